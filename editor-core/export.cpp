// Selection export: the plain text a copy puts on the clipboard, and the
// escapers and numbers the HTML fragment (export_html.cpp) and the RTF
// document (export_rtf.cpp) share. Other programs read this output, so
// document text is escaped for each format.
#include "editor-core/export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "base/utf.h"
#include "editor-core/attr_lists.h"
#include "editor-core/editor.h"
#include "editor-core/export_internal.h"
#include "editor-core/offsets.h"
#include "udf-model/attr_keys.h"
#include "udf-model/text_rules.h"

namespace editor_core {

using export_internal::decimal;

// ---- escapers and numbers ----

// Both escapers leave out the control characters that neither XML nor HTML
// may hold (a document opened from a file can carry them).
std::string html_escape_attr(std::string_view raw) {
  const std::string text = udf_model::strip_non_xml_chars(raw);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

std::string html_escape_pre(std::string_view raw) {
  const std::string text = udf_model::strip_non_xml_chars(raw);
  std::string out;
  out.reserve(text.size());
  char prev = 0;
  for (char c : text) {
    switch (c) {
    case '\t':
      out += "&#9;";
      break;
    case '\n':
    case '\r':
      break;
    case ' ':
      out += prev == ' ' ? "&nbsp;" : " ";
      break;
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      out += c;
    }
    prev = c;
  }
  return out;
}

std::string fmt_pt(float value) {
  // A value that is not a number has no length to give; "0" keeps the
  // markup valid where "nan" or "inf" would not be.
  if (!std::isfinite(value)) {
    return "0";
  }
  const float rounded = std::round(value);
  if (std::fabs(value - rounded) < 0.005f) {
    return decimal(base::saturating_cast<int64_t>(rounded));
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
  std::string out = buf;
  while (!out.empty() && out.back() == '0') {
    out.pop_back();
  }
  if (!out.empty() && out.back() == '.') {
    out.pop_back();
  }
  return out;
}

std::string rtf_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : base::utf8_chars(text)) {
    if (c == U'\t') {
      out += "\\tab ";
    } else if (c == U'\n' || c == U'\r') {
      // paragraph ends are written by the caller
    } else if (c == U'\\') {
      out += "\\\\";
    } else if (c == U'{') {
      out += "\\{";
    } else if (c == U'}') {
      out += "\\}";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      for (char16_t unit : base::encode_utf16(base::encode_utf8(c))) {
        out += "\\u";
        out += decimal(static_cast<int16_t>(unit));
        out += '?';
      }
    }
  }
  return out;
}

bool is_exportable_link(std::string_view url) {
  const std::string_view trimmed = udf_model::trim_unicode_space(url);
  std::string scheme;
  for (char c : trimmed) {
    if (c == ':') {
      return scheme == "http" || scheme == "https" || scheme == "mailto";
    }
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '-' || c == '.')) {
      return false;
    }
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return false;
}

// ---- plain text ----

std::string Editor::selected_text() const {
  std::string out;
  bool first = true;
  for (const Range& r : selection_ranges()) {
    if (r.first >= r.second) {
      continue;
    }
    if (!first) {
      out += '\n';
    }
    first = false;
    out += base::utf8_char_range(doc_.text, r.first, r.second - r.first);
  }
  return out;
}

} // namespace editor_core
