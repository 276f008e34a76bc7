// Selection export: the text escapers and number format shared by the HTML,
// RTF and plain-text renderings the editor puts on the clipboard.
#pragma once

#include <string>
#include <string_view>

namespace editor_core {

// Text for an HTML attribute value in double quotes: & " < > escaped.
std::string html_escape_attr(std::string_view text);
// Text for HTML element content: tabs as character references, line breaks
// dropped, runs of spaces kept with no-break spaces, & < > escaped.
std::string html_escape_pre(std::string_view text);
// A length as a short decimal: "12", "10.5", "10.25".
std::string fmt_pt(float value);
// Text for RTF: \ { } escaped, tabs as \tab, line breaks dropped, non-ASCII
// as \uN? (UTF-16 units, signed).
std::string rtf_escape(std::string_view text);
// True for a link target the HTML export writes as a link: an http, https or
// mailto URL. Anything else (javascript:, data:, file:, ...) stays text.
bool is_exportable_link(std::string_view url);

} // namespace editor_core
