// Styling the formula editor's selection: bold and italic toggles and the
// font family.
#include "math/edit.h"

#include "math/edit_internal.h"

namespace math::edit {

using namespace internal;

// An empty anchor is dropped when there is no selection.
template <typename F> bool MathEditor::style_selection(F style) {
  const auto span = selection_span();
  if (!span) {
    drop_empty_anchor();
    return false;
  }
  snap();
  AtomList* list = slot_mut(root, span->path);
  if (list == nullptr) {
    return false;
  }
  // The callback gets a half-open range of one list: start is included, end is not.
  style(*list, span->start, span->end);
  return true;
}

bool MathEditor::toggle_selection(StyleByte which) {
  return style_selection([which](AtomList& list, uint32_t start, uint32_t end) {
    // The style goes off only if each selected atom has it on. A mixed selection turns fully on
    // first, and a second toggle turns it off. Only the selected atoms themselves are asked, not
    // the lists inside them, and an inherited style counts as not on.
    bool all_on = true;
    for (uint32_t i = start; i < end; ++i) {
      const Atom& a = list[i];
      all_on = all_on && (which == StyleByte::Bold ? a.bold : a.italic) == kStyleOn;
    }
    for (uint32_t i = start; i < end; ++i) {
      // Off is written as kStyleOff rather than kStyleInherit, so an italic toggle leaves
      // explicitly upright atoms, not automatic ones.
      style_deep(list[i], which, all_on ? kStyleOff : kStyleOn);
    }
  });
}

bool MathEditor::toggle_selection_bold() {
  return toggle_selection(StyleByte::Bold);
}

bool MathEditor::toggle_selection_italic() {
  return toggle_selection(StyleByte::Italic);
}

bool MathEditor::set_selection_font(uint8_t family) {
  return style_selection([family](AtomList& list, uint32_t start, uint32_t end) {
    for (uint32_t i = start; i < end; ++i) {
      // Family 0 is the value that the LaTeX writer leaves without an \nrfont wrapper.
      style_deep(list[i], StyleByte::Family, family);
    }
  });
}

} // namespace math::edit
