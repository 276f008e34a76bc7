// Text stretches of elements, walked over tables and kept elements alike.
#include "layout/text_span.h"

#include "udf-model/walk.h"

namespace layout {

TextSpan element_run_span(const udf_model::Element& element) {
  TextSpan span;
  if (const auto stretch = udf_model::element_stretch(element)) {
    span.first = stretch->first;
    span.last = stretch->second;
  }
  return span;
}

namespace leaf_walk_end {

void walk(const udf_model::Element& element, std::size_t& cursor) {
  udf_model::advance_over_leaves(element, cursor);
}

} // namespace leaf_walk_end
} // namespace layout
