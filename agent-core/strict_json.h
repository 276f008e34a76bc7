// A strict JSON reader. nlohmann's parser keeps the last of two members with
// one name without a word; the files we read from another process must not
// pass that way. This reader runs nlohmann's tokenizer through a SAX handler
// of our own that builds the value and stops at the first name given twice
// in any object.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace agent_core {

// One JSON value, an optional UTF-8 byte-order mark before it and only
// space, tab, line feed and carriage return after it. Strings must be valid
// UTF-8. Errors are Turkish texts: "yinelenen alan: <name>" for a name given
// twice, else a text with the byte position of the syntax error.
std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text);

} // namespace agent_core
