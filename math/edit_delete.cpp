// Deleting in a formula: the selection, forward delete, and Backspace into
// and out of structures.
#include "math/edit.h"

#include <utility>

#include "math/edit_internal.h"

namespace math::edit {

using namespace internal;

// Removes atoms and leaves the caret where they were. take_selection does the work for a
// selection: it moves the atoms out for the caller to reuse and puts the caret at the start of the
// gap, and delete_selection just discards them. The two delete keys try that first and otherwise
// act on one atom beside the caret. Their own snap makes the one inside take_selection a no-op, as
// the tree is still unchanged.
std::optional<AtomList> MathEditor::take_selection() {
  const auto span = selection_span();
  if (!span) {
    drop_empty_anchor();
    return std::nullopt;
  }
  snap();
  AtomList* list = slot_mut(root, span->path);
  if (list == nullptr) {
    anchor.reset();
    return std::nullopt;
  }
  AtomList taken(std::make_move_iterator(list->begin() + span->start),
                 std::make_move_iterator(list->begin() + span->end));
  list->erase(list->begin() + span->start, list->begin() + span->end);
  caret_path = span->path;
  caret_index = span->start;
  anchor.reset();
  return taken;
}

bool MathEditor::delete_selection() {
  return take_selection().has_value();
}

void MathEditor::delete_fwd() {
  snap();
  if (delete_selection()) {
    return;
  }
  anchor.reset();
  AtomList& list = caret_list();
  if (caret_index < list.size()) {
    list.erase(list.begin() + caret_index);
  }
}

void MathEditor::backspace() {
  snap();
  if (delete_selection()) {
    return;
  }
  anchor.reset();
  AtomList& list = caret_list();
  if (caret_index > 0) {
    list.erase(list.begin() + (caret_index - 1));
    --caret_index;
    return;
  }
  if (caret_path.empty()) {
    return;
  }
  const SlotStep last = caret_path.back();
  const SlotPath parent_path = parent_of(caret_path);
  AtomList* parent = slot_mut(root, parent_path);
  Atom& owner = (*parent)[last.index];
  if (last.kind == SlotKind::Denominator) {
    caret_path.back().kind = SlotKind::Numerator;
    caret_index = u32(std::get<Frac>(owner.field).num.size());
    return;
  }
  // Without a superscript to step into, the caret leaves the atom below.
  if (last.kind == SlotKind::Subscript && owner.sup) {
    caret_path.back().kind = SlotKind::Superscript;
    caret_index = u32(owner.sup->size());
    return;
  }
  // Only a structure with nothing in any slot is removed; otherwise the caret just moves out in
  // front of it.
  const bool remove = is_empty_atom(owner);
  caret_path = parent_path;
  caret_index = last.index;
  if (remove) {
    parent->erase(parent->begin() + last.index);
  }
}

} // namespace math::edit
