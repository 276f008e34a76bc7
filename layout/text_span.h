// Which stretch of the document text an element covers, for the driver, the
// header and footer blocks and the table layout.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "udf-model/document.h"

namespace layout {

struct TextSpan {
  std::optional<std::size_t> first; // smallest inline start inside the element
  std::optional<std::size_t> last;  // largest inline end (start + length)
};

// Both bounds are absent when the element holds no inline at any depth.
TextSpan element_run_span(const udf_model::Element& element);

namespace leaf_walk_end {
// Moves the character cursor over the leaf paragraphs of the element: to the
// end of a paragraph's inlines, or one further for a paragraph without any
// (it stands for its paragraph end).
void walk(const udf_model::Element& element, std::size_t& cursor);
} // namespace leaf_walk_end

} // namespace layout
