// Unicode white space, the decimal grammars of attribute values and a
// locale-free, correctly rounded float conversion for both targets.
#include "udf-model/text_rules.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#if !defined(__wasi__)
#include <locale.h>
#endif

namespace udf_model {
namespace {

// White-space characters beyond ASCII, as UTF-8 byte sequences.
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// The range from tab to carriage return also takes in line feed, vertical tab and form feed. Bytes
// of multi-byte characters never match, so a byte-wise test is enough here.
bool is_ascii_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Only `a` is lowered, so `b` must be given in lower case. The plain arithmetic keeps the result
// independent of the locale, which tolower would not.
bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') {
      x = static_cast<char>(x - 'A' + 'a');
    }
    if (x != b[i]) {
      return false;
    }
  }
  return true;
}

// Whether `t` matches the decimal float grammar (sign already removed).
bool is_decimal_float(std::string_view t) {
  std::size_t i = 0;
  std::size_t int_digits = 0;
  while (i < t.size() && is_digit(t[i])) {
    ++i;
    ++int_digits;
  }
  std::size_t frac_digits = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) {
      ++i;
      ++frac_digits;
    }
  }
  // A digit on either side of the point is enough: ".5" and "5." pass, "." and "e3" do not.
  if (int_digits + frac_digits == 0) {
    return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      ++i;
    }
    std::size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) {
      ++i;
      ++exp_digits;
    }
    // An exponent mark needs digits after it. strtod would read "1e" as 1 and ignore the rest, so
    // the check has to be made here.
    if (exp_digits == 0) {
      return false;
    }
  }
  // Anything left over fails the match: "1,5" stops at the comma with i at 1 of 3.
  return i == t.size();
}

// Splits off the sign; gives the special value for inf/infinity/nan words.
struct FloatText {
  bool negative = false;
  // A view into the caller's text, valid only as long as that text is.
  std::string_view body;
  std::optional<double> special;
};

// Takes off one sign at most, so "++1" leaves "+1", which the grammar refuses. The special value
// is stored without its sign; parse_f64 and parse_f32 apply `negative` themselves.
std::optional<FloatText> check_float(std::string_view text) {
  FloatText f;
  f.body = text;
  if (!f.body.empty() && (f.body[0] == '+' || f.body[0] == '-')) {
    f.negative = f.body[0] == '-';
    f.body.remove_prefix(1);
  }
  if (iequals_ascii(f.body, "inf") || iequals_ascii(f.body, "infinity")) {
    f.special = std::numeric_limits<double>::infinity();
  } else if (iequals_ascii(f.body, "nan")) {
    f.special = std::numeric_limits<double>::quiet_NaN();
  } else if (!is_decimal_float(f.body)) {
    return std::nullopt;
  }
  return f;
}

#if defined(__wasi__)
// wasi-libc's strtod family ignores the locale's decimal point.
double c_strtod(const char* s) {
  return std::strtod(s, nullptr);
}
float c_strtof(const char* s) {
  return std::strtof(s, nullptr);
}
#else
locale_t c_locale() {
  // Created on first use and kept for the life of the process, so each conversion reuses the same
  // handle and sees "." as the decimal point.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}
// No end pointer is asked for, because check_float has already matched the whole text.
double c_strtod(const char* s) {
  return strtod_l(s, nullptr, c_locale());
}
float c_strtof(const char* s) {
  return strtof_l(s, nullptr, c_locale());
}
#endif

} // namespace

// Accepts the same characters as trim_unicode_space, which works from is_ascii_space and
// kWideSpaces; a change to one set has to be made in the other.
bool is_unicode_space(char32_t c) {
  switch (c) {
  case 0x09:
  case 0x0A:
  case 0x0B:
  case 0x0C:
  case 0x0D:
  case 0x20:
  case 0x85:
  case 0xA0:
  case 0x1680:
  case 0x2028:
  case 0x2029:
  case 0x202F:
  case 0x205F:
  case 0x3000:
    return true;
  default:
    return c >= 0x2000 && c <= 0x200A;
  }
}

// Removes one character per pass, first from the front and then from the back, until a pass finds
// nothing. Text made only of white space ends as an empty view.
std::string_view trim_unicode_space(std::string_view text) {
  bool changed = true;
  while (changed && !text.empty()) {
    changed = false;
    if (is_ascii_space(text.front())) {
      text.remove_prefix(1);
      changed = true;
      continue;
    }
    for (std::string_view w : kWideSpaces) {
      if (text.starts_with(w)) {
        text.remove_prefix(w.size());
        changed = true;
        break;
      }
    }
  }
  // The first loop can leave the flag false, and without this reset the end would not be trimmed.
  changed = true;
  while (changed && !text.empty()) {
    changed = false;
    if (is_ascii_space(text.back())) {
      text.remove_suffix(1);
      changed = true;
      continue;
    }
    for (std::string_view w : kWideSpaces) {
      // Each listed sequence begins with a UTF-8 lead byte, so in valid text a match at the end is
      // a whole character and never the tail of another.
      if (text.ends_with(w)) {
        text.remove_suffix(w.size());
        changed = true;
        break;
      }
    }
  }
  return text;
}

std::optional<uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) {
      return std::nullopt;
    }
    const auto d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, as unsigned overflow would wrap silently. With value at
    // 1844674407370955161 a next digit of 5 gives exactly the maximum and passes; for 6 the limit
    // drops to 1844674407370955160 and the text is refused.
    if (value > (std::numeric_limits<uint64_t>::max() - d) / 10) {
      return std::nullopt;
    }
    value = value * 10 + d;
  }
  return value;
}

std::optional<int64_t> parse_signed(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // parse_unsigned accepts a plus of its own, so "-+1" and "++1" have to be stopped here.
  if (text.empty() || text[0] == '+') {
    return std::nullopt;
  }
  const auto magnitude = parse_unsigned(text);
  if (!magnitude) {
    return std::nullopt;
  }
  constexpr auto kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    // The negative side reaches one further than the positive: 9223372036854775808 is allowed only
    // after a minus.
    if (*magnitude > kMaxPositive + 1) {
      return std::nullopt;
    }
    return static_cast<int64_t>(0 - *magnitude); // two's complement, INT64_MIN included
  }
  if (*magnitude > kMaxPositive) {
    return std::nullopt;
  }
  return static_cast<int64_t>(*magnitude);
}

std::optional<double> parse_f64(std::string_view text) {
  const auto f = check_float(text);
  if (!f) {
    return std::nullopt;
  }
  // The view need not end in a null character, which strtod requires, hence the copy into a
  // string. Values beyond the range, such as 1e400, come back as infinity.
  double v = f->special ? *f->special : c_strtod(std::string(f->body).c_str());
  return f->negative ? -v : v;
}

// The double nearest to 1.00000005960464477539062500001 is exactly halfway between two floats and
// would then round down to 1, whereas direct conversion sees the last digit and rounds up.
std::optional<float> parse_f32(std::string_view text) {
  const auto f = check_float(text);
  if (!f) {
    return std::nullopt;
  }
  // Straight to single precision: going through double would round twice.
  float v = f->special ? static_cast<float>(*f->special) : c_strtof(std::string(f->body).c_str());
  return f->negative ? -v : v;
}

} // namespace udf_model

namespace udf_model {
namespace {

// Byte length of the non-XML character starting at text[i], or 0 when the
// character there is allowed (or is not one we recognise by its bytes).
std::size_t non_xml_char_length(std::string_view text, std::size_t i) {
  // char may be signed, and bytes such as 0xEF would then compare as negative numbers.
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x20) {
    return b0 == '\t' || b0 == '\n' || b0 == '\r' ? 0 : 1;
  }
  // Both following bytes must exist before they are read; a sequence cut off by the end of the
  // text counts as allowed.
  if ((b0 == 0xEF || b0 == 0xED) && i + 2 < text.size()) {
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    if (b0 == 0xEF && b1 == 0xBF && (b2 == 0xBE || b2 == 0xBF)) {
      return 3; // U+FFFE, U+FFFF
    }
    if (b0 == 0xED && b1 >= 0xA0 && b1 <= 0xBF && b2 >= 0x80 && b2 <= 0xBF) {
      return 3; // a surrogate
    }
  }
  return 0;
}

// Calls `emit` once for each character that is not allowed, letting it append a substitute or
// nothing, and copies other bytes unchanged. The index advances in the body because a removed
// character may be one or three bytes long.
template <class Emit> std::string rewrite_non_xml(std::string_view text, Emit emit) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = non_xml_char_length(text, i)) {
      emit(out);
      i += n;
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

} // namespace

bool is_xml_char(char32_t c) {
  if (c < 0x20) {
    return c == U'\t' || c == U'\n' || c == U'\r';
  }
  return (c < 0xD800 || c > 0xDFFF) && c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

bool has_non_xml_chars(std::string_view text) {
  // Stepping by single bytes is enough: continuation bytes lie from 0x80 to 0xBF, so none is taken
  // for the start of a refused character.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (non_xml_char_length(text, i) != 0) {
      return true;
    }
  }
  return false;
}

std::string strip_non_xml_chars(std::string_view text) {
  if (!has_non_xml_chars(text)) {
    return std::string(text);
  }
  return rewrite_non_xml(text, [](std::string&) {});
}

// A control character grows from one byte to three here, so byte offsets into the text may shift
// even though character offsets do not.
std::string replace_non_xml_chars(std::string_view text) {
  if (!has_non_xml_chars(text)) {
    return std::string(text);
  }
  return rewrite_non_xml(text, [](std::string& out) { out += "\xEF\xBF\xBD"; });
}

std::vector<float> parse_number_list(std::string_view text) {
  std::vector<float> out;
  while (true) {
    // Without a comma the position is npos and substr takes the whole rest, so the last piece is
    // read before the loop returns. Empty text is one empty piece, which does not parse and leaves
    // the list empty.
    const std::size_t comma = text.find(',');
    if (const auto v = parse_f32(trim_unicode_space(text.substr(0, comma)))) {
      out.push_back(*v);
    }
    if (comma == std::string_view::npos) {
      return out;
    }
    text.remove_prefix(comma + 1);
  }
}

} // namespace udf_model
