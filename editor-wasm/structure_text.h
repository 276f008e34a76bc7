// The small text formats of the structural exports: column weights, the
// style spec and the two style JSON results, and the page-number spec.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor-core/regions.h"
#include "udf-model/document.h"

namespace editor_wasm {

// Numbers separated by commas, each trimmed; pieces that do not parse as a
// finite 32-bit float are skipped.
std::vector<float> parse_column_weights(std::string_view text);

// Line 1 the name, line 2 the label (empty or missing: none), further lines
// key=value at the first "=" (no "=" or an empty key: skipped; later keys
// win; nothing trimmed, a carriage return stays in the line).
struct StyleSpec {
  std::string name;
  std::optional<std::string> label;
  udf_model::AttrMap attrs;
};
StyleSpec parse_style_spec(std::string_view text);

// [{"n":name,"l":label},...] and {"key":"value",...}, without spaces, every
// text escaped as JSON wants it (a style name or value may hold tabs and
// carriage returns).
std::string style_list_json(const std::vector<std::pair<std::string, std::string>>& styles);
std::string style_attrs_json(const std::vector<std::pair<std::string, std::string>>& attrs);

// Eleven fields joined by U+001F; a missing or invalid field takes its default.
editor_core::PageNumberSpec parse_page_number_spec(std::string_view text);

} // namespace editor_wasm
