// Text stretches of elements, walked over tables and kept elements alike.
#include "layout/text_span.h"

#include <algorithm>

namespace layout {
namespace {

void combine(TextSpan& into, const TextSpan& child) {
  if (!child.first || !child.last) {
    return;
  }
  into.first = into.first ? std::min(*into.first, *child.first) : *child.first;
  into.last = into.last ? std::max(*into.last, *child.last) : *child.last;
}

template <class Fn> void for_each_child(const udf_model::Element& element, Fn&& fn) {
  if (const auto* table = element.table()) {
    for (const auto& row : table->rows) {
      for (const auto& cell : row.cells) {
        for (const auto& child : cell.elements) {
          fn(child);
        }
      }
    }
  } else if (const auto* other = element.other()) {
    for (const auto& child : other->children) {
      fn(child);
    }
  }
}

} // namespace

TextSpan element_run_span(const udf_model::Element& element) {
  TextSpan span;
  if (const auto* paragraph = element.paragraph()) {
    for (const auto& item : paragraph->inlines) {
      const std::size_t start = item.start();
      // Offsets are capped when read, so start + length cannot wrap.
      const std::size_t end = start + item.length();
      span.first = span.first ? std::min(*span.first, start) : start;
      span.last = span.last ? std::max(*span.last, end) : end;
    }
    return span;
  }
  for_each_child(element,
                 [&](const udf_model::Element& child) { combine(span, element_run_span(child)); });
  return span;
}

namespace leaf_walk_end {

void walk(const udf_model::Element& element, std::size_t& cursor) {
  if (element.paragraph() != nullptr) {
    const TextSpan span = element_run_span(element);
    if (span.last) {
      cursor = std::max(cursor, *span.last);
    } else {
      cursor += 1;
    }
    return;
  }
  for_each_child(element, [&](const udf_model::Element& child) { walk(child, cursor); });
}

} // namespace leaf_walk_end
} // namespace layout
