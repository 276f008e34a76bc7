// Letter-case conversion with the Turkish rules for the dotted and dotless i:
// five pure string functions, character by character, and the mode codes
// by which the front end and the host command name them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace editor_core {

// The case mode codes; any other code converts to upper case.
enum class CaseMode : uint8_t { Upper = 0, Lower = 1, Title = 2, Sentence = 3, Toggle = 4 };

// "upper", "lower", "title", "sentence", "toggle"; any other name is upper.
CaseMode case_mode_from_name(std::string_view name);
CaseMode case_mode_from_code(uint8_t code);

// i -> İ and ı -> I, every other character its default full upper mapping
// (one to three characters: "ß" gives "SS").
std::string tr_upper(std::string_view text);
// I -> ı and İ -> i (no combining dot), every other character its default
// full lower mapping.
std::string tr_lower(std::string_view text);
// Upper case after white space and at the start, lower case elsewhere.
std::string tr_title(std::string_view text);
// Upper case for the first letter or digit at the start and after ".", "!",
// "?" or a line feed; lower case for everything else.
std::string tr_sentence(std::string_view text);
// Characters with an upper form take it; the others take their lower form.
std::string tr_toggle(std::string_view text);

// The function of the mode applied to the text.
std::string convert_case(std::string_view text, CaseMode mode);
// The same conversion over a stretch of characters, one result per
// character (a character may become several, or none).
std::vector<std::string> convert_case_per_char(std::u32string_view chars, CaseMode mode);

} // namespace editor_core
