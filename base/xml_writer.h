// Writing XML text: escaping of attribute values and character data, quoted
// attributes, and CDATA sections that carry any text (a "]]>" inside is split
// across two sections, which a reader joins back into the same text).
#pragma once

#include <string>
#include <string_view>

namespace base {

// Appends `text` with the four characters that matter in attribute values
// and character data replaced: " by &quot;, & by &amp;, < by &lt;, > by &gt;.
// Apostrophes, tabs and line ends are written as they are.
void xml_escape_append(std::string& out, std::string_view text);

// Appends ` name="value"`: one blank, the name unchanged, the escaped value.
void xml_attribute_append(std::string& out, std::string_view name, std::string_view value);

// Appends `text` as one or more adjacent CDATA sections whose contents join
// to exactly `text`: each "]]>" is cut after "]]" and continued in a new
// section, so the output stays well-formed.
void xml_cdata_append(std::string& out, std::string_view text);

// The inside of such sections, for a caller that writes "<![CDATA[" and
// "]]>" itself: `text` with each "]]>" written as "]]]]><![CDATA[>".
void xml_cdata_body_append(std::string& out, std::string_view text);

} // namespace base
