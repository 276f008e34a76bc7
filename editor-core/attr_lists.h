// Attribute lists, the document format's own lists (paragraph flags with
// "NumberType" and "ListLevel", drawn by the layout engine), and the
// conversion of a region's lists to and from typed lists.
#pragma once

#include "udf-model/attr_keys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor-core/editor.h"

namespace editor_core {

using udf_model::kListLevelKey;
using udf_model::kNumberTypeKey;

using ListScope = Editor::ListScope;
ListScope whole_region_scope();
ListScope char_range_scope(Offset from, Offset to);
ListScope paragraph_starts_scope(std::vector<Offset> sorted_starts);

// "ListLevel" read as a signed 32-bit decimal, at least 1; 1 when absent or
// not a number.
int32_t attr_list_level(const udf_model::Paragraph& para);

// Keeps the HTML export's list element in step with the paragraphs: when the
// tag the next paragraph needs differs from the open one, closes the open
// list and opens the new one (none closes only). `open_tag` is updated.
void sync_list(std::string& out, std::optional<std::string>& open_tag,
               const std::optional<std::string>& new_tag);

} // namespace editor_core
