// The one walk of the element tree: top-level elements, table cells row by
// row, tables nested in cells, and the children of kept elements (header,
// footer, page break), in text order; and the offset stretches the editor and
// the layout derive from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "udf-model/document.h"

namespace udf_model {

// What a visitor asks of the walk after seeing an element.
enum class WalkStep {
  kInto, // go on, into the element's content first
  kOver, // go on with the next element, past its content
  kStop, // end the walk
};

namespace walk_detail {
template <class Visit, class E> WalkStep answer(Visit& visit, E& element) {
  if constexpr (std::is_void_v<decltype(visit(element))>) {
    visit(element);
    return WalkStep::kInto;
  } else {
    return visit(element);
  }
}
} // namespace walk_detail

// Calls visit(element) for every element of the list at any depth, each
// before its content; a visitor returns a WalkStep or nothing (kInto).
// `Elems` is a const or mutable element vector; false when stopped.
template <class Elems, class Visit> bool walk_elements(Elems&& elements, Visit&& visit) {
  for (auto& element : elements) {
    const WalkStep step = walk_detail::answer(visit, element);
    if (step == WalkStep::kStop) {
      return false;
    }
    if (step == WalkStep::kOver) {
      continue;
    }
    if (auto* table = element.table()) {
      for (auto& row : table->rows) {
        for (auto& cell : row.cells) {
          if (!walk_elements(cell.elements, visit)) {
            return false;
          }
        }
      }
    } else if (auto* other = element.other()) {
      if (!walk_elements(other->children, visit)) {
        return false;
      }
    }
  }
  return true;
}

// The same walk from one element, the element itself first.
template <class E, class Visit> bool walk_element(E& element, Visit&& visit) {
  return walk_elements(std::span<E>(&element, 1), visit);
}

// Calls f with every paragraph at any depth, in text order. When f returns
// bool, true ends the walk; the result is false when it was ended.
template <class Elems, class F> bool walk_paragraphs(Elems&& elements, F&& f) {
  return walk_elements(std::forward<Elems>(elements), [&](auto& element) {
    auto* paragraph = element.paragraph();
    if (paragraph == nullptr) {
      return WalkStep::kInto;
    }
    if constexpr (std::is_same_v<decltype(f(*paragraph)), bool>) {
      return f(*paragraph) ? WalkStep::kStop : WalkStep::kOver;
    } else {
      f(*paragraph);
      return WalkStep::kOver;
    }
  });
}

// [start, end) of text characters.
using TextStretch = std::pair<Offset, Offset>;

// Smallest inline start and largest inline end of a paragraph; none without
// inlines.
std::optional<TextStretch> paragraph_stretch(const Paragraph& paragraph);
// The same over every paragraph under the element, at any depth.
std::optional<TextStretch> element_stretch(const Element& element);
// Moves a character cursor over the element's leaf paragraphs: to the end of
// a paragraph's inlines when further, or one on for a paragraph without any
// (it stands for its paragraph end).
void advance_over_leaves(const Element& element, Offset& cursor);

// Moves every inline under the elements that starts at or after `at` by
// `delta` (never below 0): offsets are absolute, so an edit moves all later
// ones.
void shift_starts(std::span<Element> elements, Offset at, int64_t delta);

} // namespace udf_model
