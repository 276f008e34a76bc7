// Local names, attribute lookup and number texts for the Word import. The
// attribute walk is lenient: a damaged attribute is passed over and the walk
// goes on, since one bad attribute must not hide the others of a tag.
#include "docx-import/xml_names.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/utf.h"
#include "udf-model/text_rules.h"

namespace docx_import {
namespace {

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

std::string local_of(std::string_view raw) {
  std::string decoded = is_ascii(raw) ? std::string(raw) : base::utf8_lossy(raw);
  const std::size_t colon = decoded.find(':');
  if (colon != std::string::npos) {
    decoded.erase(0, colon + 1);
  }
  return decoded;
}

bool local_equals(std::string_view raw, std::string_view wanted) {
  if (is_ascii(raw)) {
    const std::size_t colon = raw.find(':');
    return (colon == std::string_view::npos ? raw : raw.substr(colon + 1)) == wanted;
  }
  return local_of(raw) == wanted;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Walks the attribute text of a tag and gives the raw value of the first
// attribute whose name satisfies `match`.
template <typename Match>
std::optional<std::string_view> find_attribute(std::string_view s, Match match) {
  std::size_t i = 0;
  const auto skip_space = [&] {
    while (i < s.size() && is_space(s[i])) {
      ++i;
    }
  };
  while (true) {
    skip_space();
    if (i >= s.size()) {
      return std::nullopt;
    }
    const std::size_t key_at = i;
    while (i < s.size() && !is_space(s[i]) && s[i] != '=' && s[i] != '"' && s[i] != '\'') {
      ++i;
    }
    const std::string_view key = s.substr(key_at, i - key_at);
    skip_space();
    if (i >= s.size() || s[i] != '=') {
      if (key.empty()) {
        ++i; // a stray "=" or quote: step over it
      }
      continue; // a name without a value
    }
    ++i;
    skip_space();
    if (i >= s.size()) {
      return std::nullopt;
    }
    if (s[i] != '"' && s[i] != '\'') {
      while (i < s.size() && !is_space(s[i])) {
        ++i; // an unquoted value: passed over
      }
      continue;
    }
    const std::size_t close = s.find(s[i], i + 1);
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view value = s.substr(i + 1, close - i - 1);
    i = close + 1;
    if (!key.empty() && match(key)) {
      return value;
    }
  }
}

std::string lossy(std::string_view s) {
  return is_ascii(s) ? std::string(s) : base::utf8_lossy(s);
}

// The decimal form both float parsers accept; the sign is checked here so
// that "inf", "nan" and hexadecimal forms never reach from_chars.
std::optional<std::string_view> decimal_body(std::string_view text, bool& negative) {
  negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '.')) {
    return std::nullopt;
  }
  return text;
}

// Overflow is no usable number; underflow (a negative exponent) reads as
// zero, as the format's other readers take it.
template <typename F> std::optional<F> parse_float(std::string_view text) {
  bool negative = false;
  const auto body = decimal_body(text, negative);
  if (!body) {
    return std::nullopt;
  }
  F v = 0;
  const auto [end, ec] =
      std::from_chars(body->data(), body->data() + body->size(), v, std::chars_format::general);
  if (end != body->data() + body->size()) {
    return std::nullopt;
  }
  if (ec == std::errc::result_out_of_range) {
    const std::size_t e = body->find_first_of("eE");
    if (e == std::string_view::npos || e + 1 >= body->size() || (*body)[e + 1] != '-') {
      return std::nullopt;
    }
    v = 0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

} // namespace

std::string start_local_name(const base::XmlEvent& tag) {
  return local_of(tag.name);
}

std::string end_local_name(std::string_view raw_name) {
  return local_of(raw_name);
}

std::optional<std::string> attr_value(const base::XmlEvent& tag, std::string_view wanted) {
  const auto v =
      find_attribute(tag.value, [&](std::string_view key) { return local_equals(key, wanted); });
  if (!v) {
    return std::nullopt;
  }
  return lossy(*v);
}

std::optional<std::string> attr_value_by_full_name(const base::XmlEvent& tag,
                                                   std::string_view wanted) {
  const auto v = find_attribute(tag.value, [&](std::string_view key) {
    return is_ascii(key) ? key == wanted : base::utf8_lossy(key) == wanted;
  });
  if (!v) {
    return std::nullopt;
  }
  return lossy(*v);
}

std::optional<double> parse_f64(std::string_view text) {
  return parse_float<double>(text);
}

std::optional<float> parse_f32(std::string_view text) {
  return parse_float<float>(text);
}

std::optional<uint64_t> parse_u64(std::string_view text) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto d = static_cast<uint64_t>(c - '0');
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) {
      return std::nullopt;
    }
    v = v * 10 + d;
  }
  return v;
}

bool on_off(const std::optional<std::string>& val) {
  return !val || (*val != "0" && *val != "false");
}

std::expected<std::string, base::Error> decode_text(std::string_view raw) {
  if (auto valid = base::check_utf8(raw); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  auto text = base::unescape_xml(raw);
  if (text && udf_model::has_non_xml_chars(*text)) {
    // A control character (raw, or as a character reference) has no meaning
    // in a document and could not be saved; it goes, as typing leaves it out.
    return udf_model::strip_non_xml_chars(*text);
  }
  return text;
}

std::expected<std::optional<Tag>, base::Error> next_tag(base::XmlReader& reader) {
  while (true) {
    auto ev = reader.next();
    if (!ev) {
      return std::unexpected(std::move(ev.error()));
    }
    switch (ev->type) {
    case base::XmlEventType::Eof:
      return std::nullopt;
    case base::XmlEventType::Start:
    case base::XmlEventType::Empty:
      return Tag{*ev, start_local_name(*ev)};
    case base::XmlEventType::End:
      return Tag{*ev, end_local_name(ev->name)};
    default:
      break;
    }
  }
}

std::expected<void, base::Error> skip_element(base::XmlReader& reader, std::size_t depth_inside) {
  while (true) {
    auto ev = reader.next();
    if (!ev) {
      return std::unexpected(ev.error());
    }
    if (ev->type == base::XmlEventType::Eof) {
      return {};
    }
    if (ev->type == base::XmlEventType::End && reader.depth() + 1 == depth_inside) {
      return {};
    }
  }
}

} // namespace docx_import
