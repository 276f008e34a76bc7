// Named styles as the editor edits them: the keys it gives a meaning of its
// own, the base styles it never creates or deletes, and the tree walk that
// forgets a deleted style.
#pragma once

#include <string_view>
#include <vector>

#include "udf-model/attr_keys.h"
#include "udf-model/document.h"

namespace editor_core {

// The label shown for a style in lists.
inline constexpr std::string_view kStyleDescriptionKey = "description";
// Kept from the file; an update without it keeps the old value.
inline constexpr std::string_view kStyleFontAttributeKey = "FONT_ATTRIBUTE_KEY";
// The paragraph (and run) attribute naming the style in use.
using udf_model::kResolverKey;
inline constexpr std::string_view kBaseStyleDefault = "default";
inline constexpr std::string_view kBaseStyleHvlDefault = "hvl-default";

bool is_base_style_name(std::string_view name);

// Removes every paragraph and run "resolver" equal to the name, at any depth.
void strip_resolver_everywhere(std::vector<udf_model::Element>& elements, std::string_view name);

} // namespace editor_core
