// Escaping, attributes and CDATA sections for the XML writers.
#include "base/xml_writer.h"

namespace base {

void xml_escape_append(std::string& out, std::string_view text) {
  // Most values need no escaping: scan first and copy them whole.
  const std::size_t first = text.find_first_of("\"&<>");
  if (first == std::string_view::npos) {
    out.append(text);
    return;
  }
  out.append(text.substr(0, first));
  for (std::size_t i = first; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
    case '"':
      out.append("&quot;");
      break;
    case '&':
      out.append("&amp;");
      break;
    case '<':
      out.append("&lt;");
      break;
    case '>':
      out.append("&gt;");
      break;
    default:
      out.push_back(c);
    }
  }
}

void xml_attribute_append(std::string& out, std::string_view name, std::string_view value) {
  out.push_back(' ');
  out.append(name);
  out.append("=\"");
  xml_escape_append(out, value);
  out.push_back('"');
}

void xml_cdata_append(std::string& out, std::string_view text) {
  out.append("<![CDATA[");
  xml_cdata_body_append(out, text);
  out.append("]]>");
}

void xml_cdata_body_append(std::string& out, std::string_view text) {
  constexpr std::string_view kEnd = "]]>";
  std::size_t pos = 0;
  for (std::size_t hit = text.find(kEnd); hit != std::string_view::npos;
       hit = text.find(kEnd, pos)) {
    // "]]" ends this section; ">" opens the next one.
    out.append(text.substr(pos, hit + 2 - pos));
    out.append("]]><![CDATA[");
    pos = hit + 2;
  }
  out.append(text.substr(pos));
}

} // namespace base
