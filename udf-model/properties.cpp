// Identification data of documents issued by UYAP, looked up on demand as
// text: properties of the "documentproperties.xml" part and the web
// identifier of the top-level webID fragment. Nothing here parses XML.
#include "udf-model/document.h"

#include "udf-model/text_rules.h"

namespace udf_model {
namespace {

// Looks up single identification values by plain string search, in a preserved zip part and in the
// raw top-level fragments. Property lookups pick the part by name, reject it unless it is valid
// UTF-8, cut out the text after an exact key pattern and unescape it. The web identifier lookup
// picks a fragment and scans its opening tag for a quoted id. The UTF-8 helpers serve both paths,
// and nothing is cached, so each call searches again.
constexpr std::string_view kPropertiesPart = "documentproperties.xml";
constexpr std::string_view kWebIdTag = "<webID";
constexpr char32_t kInvalid = 0xFFFD;

// The scalar value starting at `pos` and its byte length; an invalid sequence
// gives U+FFFD of length 1.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t pos) {
  // The caller must pass a position inside the string, as this byte is read unchecked.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    return {b0, 1};
  }
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kInvalid, 1};
  }
  // Tested before the loop so that a sequence cut off by the end of the text is never read past
  // it.
  if (pos + len > s.size()) {
    return {kInvalid, 1};
  }
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      return {kInvalid, 1};
    }
    // Each continuation byte adds six bits: C3 BC starts as 3 and becomes 3 * 64 + 60 = 252,
    // U+00FC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms, such as C0 80 for zero; surrogates and values above
  // U+10FFFF are no scalar values either.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return {kInvalid, 1};
  }
  return {cp, len};
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto [cp, len] = decode_at(s, i);
    if (cp == kInvalid && len == 1) { // a real U+FFFD decodes with length 3
      return false;
    }
    i += len;
  }
  return true;
}

// The scalar value that ends just before `pos` (pos > 0).
char32_t decode_before(std::string_view s, std::size_t pos) {
  std::size_t start = pos - 1;
  // Steps back over at most three continuation bytes, the most a sequence can have after its lead
  // byte.
  while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
    --start;
  }
  const auto [cp, len] = decode_at(s, start);
  // A sequence that does not end exactly at the position means stray bytes lie between, so it
  // counts as invalid.
  return start + len == pos ? cp : kInvalid;
}

std::size_t skip_space(std::string_view s, std::size_t pos) {
  while (pos < s.size()) {
    const auto [cp, len] = decode_at(s, pos);
    if (!is_unicode_space(cp)) {
      break;
    }
    pos += len;
  }
  return pos;
}

std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) {
    return std::nullopt;
  }
  return value;
}

} // namespace

std::optional<std::string> Document::document_property(std::span<const ExtraPart> parts,
                                                       std::string_view name) {
  const ExtraPart* part = nullptr;
  for (const ExtraPart& p : parts) {
    if (p.name == kPropertiesPart) {
      part = &p;
      break;
    }
  }
  if (part == nullptr) {
    return std::nullopt;
  }
  const std::string_view text = part->data.as_chars();
  // One bad byte anywhere in the part makes every property absent, even if the value itself is
  // intact.
  if (!is_valid_utf8(text)) {
    return std::nullopt;
  }
  // The closing quote and bracket make the match exact: key="uyapsicil">12</entry> gives "12",
  // while a longer key or a further attribute after it does not match.
  std::string pattern = "key=\"";
  pattern.append(name);
  pattern.append("\">");
  const std::size_t hit = text.find(pattern);
  if (hit == std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t value_begin = hit + pattern.size();
  const std::size_t value_end = text.find('<', value_begin);
  if (value_end == std::string_view::npos) {
    return std::nullopt;
  }
  return xml_unescape(text.substr(value_begin, value_end - value_begin));
}

std::optional<std::string> Document::uyap_sicil() const {
  return non_empty(document_property(extra_parts, "uyapsicil"));
}

std::optional<std::string> Document::uyap_verification_code() const {
  return non_empty(document_property(extra_parts, "uyapdogrulamakodu"));
}

std::optional<std::string> Document::uyap_web_id() const {
  const SharedText* fragment = nullptr;
  for (const SharedText& raw : raw_extras) {
    const std::string_view f = raw.view();
    // Seven bytes are the tag start plus one, so the decode below stays in range; that next
    // character rules out longer names such as "<webIDs".
    if (f.size() < 7 || !f.starts_with(kWebIdTag)) {
      continue;
    }
    const char32_t seventh = decode_at(f, kWebIdTag.size()).first;
    if (is_unicode_space(seventh) || seventh == U'/' || seventh == U'>') {
      fragment = &raw;
      break;
    }
  }
  if (fragment == nullptr) {
    return std::nullopt;
  }
  std::string_view tag = fragment->view().substr(kWebIdTag.size());
  tag = tag.substr(0, tag.find('>'));

  for (std::size_t at = tag.find("id"); at != std::string_view::npos; at = tag.find("id", at + 1)) {
    // Requires a space before the match, so the "id" ending "uid" is passed over.
    if (at == 0 || !is_unicode_space(decode_before(tag, at))) {
      continue;
    }
    std::size_t p = skip_space(tag, at + 2);
    if (p >= tag.size() || tag[p] != '=') {
      continue;
    }
    p = skip_space(tag, p + 1);
    if (p >= tag.size()) {
      return std::nullopt;
    }
    const char quote = tag[p];
    if (quote != '"' && quote != '\'') {
      continue; // unquoted: a later id attribute may still be quoted
    }
    const std::size_t close = tag.find(quote, p + 1);
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    return non_empty(xml_unescape(tag.substr(p + 1, close - p - 1)));
  }
  return std::nullopt;
}

} // namespace udf_model
