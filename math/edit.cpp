// The structured formula editor: made from and written as LaTeX, laid out
// for its view, and its capped undo history. Movement, insertion, deletion,
// styles and matrices each have a file of their own (edit_*.cpp).
#include "math/edit.h"

#include <utility>

#include "math/edit_internal.h"
#include "math/latex.h"
#include "math/parser.h"
#include "math/typeset.h"

namespace math::edit {

using namespace internal;

MathEditor MathEditor::from_latex(std::string_view latex) {
  MathEditor e;
  e.root = parse(latex);
  e.caret_index = u32(e.root.size());
  return e;
}

std::string MathEditor::to_latex() const {
  return list_to_latex(root);
}

std::string MathEditor::selected_latex() const {
  const auto span = selection_span();
  if (!span) {
    return {};
  }
  const AtomList* list = slot_ref(root, span->path);
  if (list == nullptr) {
    return {};
  }
  return list_to_latex(std::span<const Atom>(*list).subspan(span->start, span->end - span->start));
}

MathLayout MathEditor::layout(const TypesetContext& ctx, float size) const {
  return layout_list(root, ctx, size, SlotPath{});
}

AtomList& MathEditor::caret_list() {
  AtomList* list = slot_mut(root, caret_path);
  if (list == nullptr) {
    // The invariant says this cannot happen; fall back to the root list
    // rather than write through nothing.
    caret_path.clear();
    caret_index = u32(root.size());
    return root;
  }
  if (caret_index > list->size()) {
    caret_index = u32(list->size());
  }
  return *list;
}

void MathEditor::snap() {
  if (!undo_stack.empty() && undo_stack.back().root == root) {
    return;
  }
  undo_stack.push_back(Snapshot{root, caret_path, caret_index});
  if (undo_stack.size() > kUndoLimit) {
    undo_stack.erase(undo_stack.begin());
  }
  redo_stack.clear();
}

bool MathEditor::undo() {
  while (!undo_stack.empty() && undo_stack.back().root == root) {
    undo_stack.pop_back();
  }
  if (undo_stack.empty()) {
    return false;
  }
  swap_in(undo_stack, redo_stack);
  return true;
}

bool MathEditor::redo() {
  if (redo_stack.empty()) {
    return false;
  }
  swap_in(redo_stack, undo_stack);
  return true;
}

// Takes the newest state of `from` and keeps the current one on `to`.
void MathEditor::swap_in(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
  Snapshot s = std::move(from.back());
  from.pop_back();
  to.push_back(Snapshot{std::move(root), caret_path, caret_index});
  root = std::move(s.root);
  caret_path = std::move(s.caret_path);
  caret_index = s.caret_index;
  anchor.reset();
}

} // namespace math::edit
