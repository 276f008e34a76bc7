// UTF-8 and UTF-16 decoding and encoding, and character/byte offset
// conversion. ASCII runs are handled eight bytes at a time, since document
// text is mostly ASCII and offsets are converted on every edit and layout.
#include "base/utf.h"

#include <bit>
#include <cstring>

#include "base/byte_reader.h"

namespace base {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// One bit per continuation byte (10xxxxxx) of w, at the byte's lowest bit.
// Such flags of several words may be added up by lane before they are summed.
uint64_t continuation_flags(uint64_t w) {
  return (w & ~(w << 1) & kHighBits) >> 7;
}

// The sum of w's eight bytes, which must stay under 256: the multiply adds
// the bytes into the top one (std::popcount is a library call on targets
// without a popcount instruction, wasm32 and baseline x86-64 among them).
std::size_t byte_sum(uint64_t w) {
  return static_cast<std::size_t>((w * 0x0101010101010101ULL) >> 56);
}

// Number of continuation bytes among the eight bytes of w.
std::size_t continuation_count(uint64_t w) {
  return byte_sum(continuation_flags(w));
}

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Length of the ASCII prefix of text[pos..].
std::size_t skip_ascii(std::string_view text, std::size_t pos) {
  const std::size_t n = text.size();
  while (pos + 8 <= n && (load8(text.data() + pos) & kHighBits) == 0) {
    pos += 8;
  }
  while (pos < n && static_cast<unsigned char>(text[pos]) < 0x80) {
    ++pos;
  }
  return pos;
}

Error utf8_error(std::size_t pos) {
  return Error{"Geçersiz UTF-8 verisi: " + std::to_string(pos) + ". baytta bozuk karakter"};
}

void put_unit(std::vector<uint8_t>& out, char16_t unit, ByteOrder order) {
  const auto hi = static_cast<uint8_t>(unit >> 8);
  const auto lo = static_cast<uint8_t>(unit & 0xFF);
  if (order == ByteOrder::kLittleEndian) {
    out.push_back(lo);
    out.push_back(hi);
  } else {
    out.push_back(hi);
    out.push_back(lo);
  }
}

bool is_high_surrogate(char32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Walks UTF-16 units, calling emit(code point) with U+FFFD for an unpaired
// surrogate; returns the index of the first unpaired one when `stop_at_error`,
// otherwise npos.
template <class Next, class Emit>
std::size_t walk_utf16(std::size_t count, Next next, Emit emit, bool stop_at_error) {
  std::size_t i = 0;
  while (i < count) {
    const char32_t u = next(i);
    if (is_high_surrogate(u) && i + 1 < count) {
      const char32_t v = next(i + 1);
      if (is_low_surrogate(v)) {
        emit(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (is_high_surrogate(u) || is_low_surrogate(u)) {
      if (stop_at_error) {
        return i;
      }
      emit(kReplacementChar);
    } else {
      emit(u);
    }
    ++i;
  }
  return std::string::npos;
}

Error utf16_error(std::size_t unit) {
  return Error{"Geçersiz UTF-16 verisi: " + std::to_string(unit) +
               ". birimde eşi olmayan vekil (surrogate)"};
}

} // namespace

// ---- UTF-8 encoding ----

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  if (!is_scalar_value(c)) {
    c = kReplacementChar;
  }
  char buf[4];
  std::size_t n;
  if (c < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (c >> 6));
    n = 2;
  } else if (c < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (c >> 12));
    n = 3;
  } else {
    buf[0] = static_cast<char>(0xF0 | (c >> 18));
    n = 4;
  }
  for (std::size_t i = 1; i < n; ++i) {
    buf[i] = static_cast<char>(0x80 | ((c >> (6 * (n - 1 - i))) & 0x3F));
  }
  out.append(buf, n);
}

std::string encode_utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    append_utf8(out, c);
  }
  return out;
}

// ---- UTF-8 decoding ----

DecodedChar utf_internal::decode_utf8_sequence(std::string_view text, std::size_t pos) {
  const std::size_t n = text.size();
  if (pos >= n) {
    return {};
  }
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char b0 = s[pos];
  if (b0 < 0x80) {
    return {b0, 1, true};
  }
  // Length and the allowed range of the second byte for each lead byte; the
  // narrower ranges after E0, ED, F0 and F4 refuse overlongs, surrogates and
  // values beyond U+10FFFF at the second byte, which is what makes the
  // maximal subpart end there.
  uint32_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t c;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    c = b0 & 0x0F;
    if (b0 == 0xE0)
      lo = 0xA0;
    if (b0 == 0xED)
      hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    c = b0 & 0x07;
    if (b0 == 0xF0)
      lo = 0x90;
    if (b0 == 0xF4)
      hi = 0x8F;
  } else {
    return {kReplacementChar, 1, false};
  }
  for (uint32_t i = 1; i < len; ++i) {
    if (pos + i >= n) {
      return {kReplacementChar, i, false};
    }
    const unsigned char b = s[pos + i];
    if (b < lo || b > hi) {
      return {kReplacementChar, i, false};
    }
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (b & 0x3F);
  }
  return {c, len, true};
}

bool is_valid_utf8(std::string_view text) {
  return check_utf8(text).has_value();
}

namespace {

// The word's first byte is its lowest: the first high bit found from the
// bottom is the first byte that is not ASCII.
static_assert(std::endian::native == std::endian::little);

// Where the first invalid sequence starts; npos for valid text. Turkish text
// has a letter beyond ASCII every few bytes: a word with a high bit is not
// walked byte by byte up to it, and two-byte letters are checked in line.
std::size_t utf8_fault(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    if (pos + 8 <= n) {
      const uint64_t high = load8(text.data() + pos) & kHighBits;
      if (high == 0) {
        pos += 8;
        continue;
      }
      pos += static_cast<std::size_t>(std::countr_zero(high)) >> 3;
    } else if (s[pos] < 0x80) {
      ++pos;
      continue;
    }
    const unsigned char b0 = s[pos];
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      if (pos + 1 >= n || (s[pos + 1] & 0xC0) != 0x80) {
        return pos;
      }
      pos += 2;
      continue;
    }
    const DecodedChar d = utf_internal::decode_utf8_sequence(text, pos);
    if (!d.valid) {
      return pos;
    }
    pos += d.length;
  }
  return std::string_view::npos;
}

} // namespace

std::expected<void, Error> check_utf8(std::string_view text) {
  if (const std::size_t fault = utf8_fault(text); fault != std::string_view::npos) {
    return std::unexpected(utf8_error(fault));
  }
  return {};
}

std::expected<std::u32string, Error> decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const DecodedChar d = decode_utf8_char(text, pos);
    if (!d.valid) {
      return std::unexpected(utf8_error(pos));
    }
    out.push_back(d.value);
    pos += d.length;
  }
  return out;
}

std::u32string decode_utf8_lossy(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const DecodedChar d = decode_utf8_char(text, pos);
    out.push_back(d.value);
    pos += d.length;
  }
  return out;
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t ascii_end = skip_ascii(text, pos);
    out.append(text.data() + pos, ascii_end - pos);
    pos = ascii_end;
    if (pos >= text.size()) {
      break;
    }
    const DecodedChar d = decode_utf8_char(text, pos);
    if (d.valid) {
      out.append(text.data() + pos, d.length);
    } else {
      append_utf8(out, kReplacementChar);
    }
    pos += d.length;
  }
  return out;
}

// ---- Character offsets ----

std::size_t utf8_char_count(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t continuations = 0;
  std::size_t i = 0;
  // Eight words' flags summed by lane, then folded by one multiply: the
  // whole sum stays under 256, so no lane carries into the next.
  for (; i + 64 <= n; i += 64) {
    uint64_t ones = 0;
    for (int k = 0; k < 8; ++k) {
      ones += continuation_flags(load8(text.data() + i + 8 * k));
    }
    continuations += byte_sum(ones);
  }
  for (; i + 8 <= n; i += 8) {
    continuations += continuation_count(load8(text.data() + i));
  }
  for (; i < n; ++i) {
    continuations += is_continuation(static_cast<unsigned char>(text[i])) ? 1 : 0;
  }
  return n - continuations;
}

std::optional<std::size_t> utf8_byte_offset(std::string_view text, std::size_t index) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  std::size_t remaining = index; // lead bytes still to pass
  // Four words at a time while the character sought lies beyond them (an
  // editor asks this for offsets deep in a long text on every keystroke);
  // each byte's bit sums to at most 4, so the byte sums cannot carry.
  while (i + 32 <= n) {
    const char* p = text.data() + i;
    uint64_t ones = 0;
    for (int k = 0; k < 4; ++k) {
      ones += continuation_flags(load8(p + 8 * k));
    }
    const std::size_t leads = 32 - byte_sum(ones);
    if (leads > remaining) {
      break;
    }
    remaining -= leads;
    i += 32;
  }
  // Whole words while the character sought lies beyond them.
  while (i + 8 <= n) {
    const std::size_t leads = 8 - continuation_count(load8(text.data() + i));
    if (leads > remaining) {
      break;
    }
    remaining -= leads;
    i += 8;
  }
  for (; i < n; ++i) {
    if (!is_continuation(static_cast<unsigned char>(text[i]))) {
      if (remaining == 0) {
        return i;
      }
      --remaining;
    }
  }
  if (remaining == 0) {
    return n;
  }
  return std::nullopt;
}

std::size_t utf8_byte_offset_clamped(std::string_view text, std::size_t index) {
  return utf8_byte_offset(text, index).value_or(text.size());
}

std::size_t utf8_char_index(std::string_view text, std::size_t offset) {
  return utf8_char_count(text.substr(0, offset < text.size() ? offset : text.size()));
}

bool is_utf8_char_boundary(std::string_view text, std::size_t offset) {
  if (offset == 0 || offset == text.size()) {
    return true;
  }
  if (offset > text.size()) {
    return false;
  }
  return !is_continuation(static_cast<unsigned char>(text[offset]));
}

std::string_view utf8_char_range(std::string_view text, std::size_t start, std::size_t length) {
  const std::size_t begin = utf8_byte_offset_clamped(text, start);
  const std::string_view rest = text.substr(begin);
  return rest.substr(0, utf8_byte_offset_clamped(rest, length));
}

// ---- UTF-16 ----

std::expected<std::string, Error> decode_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  const std::size_t bad = walk_utf16(
      units.size(), [&](std::size_t i) { return static_cast<char32_t>(units[i]); },
      [&](char32_t c) { append_utf8(out, c); }, true);
  if (bad != std::string::npos) {
    return std::unexpected(utf16_error(bad));
  }
  return out;
}

std::string decode_utf16_lossy(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  walk_utf16(
      units.size(), [&](std::size_t i) { return static_cast<char32_t>(units[i]); },
      [&](char32_t c) { append_utf8(out, c); }, false);
  return out;
}

namespace {

std::string decode_utf16_bytes_impl(std::span<const uint8_t> bytes, ByteOrder order, bool strict,
                                    std::size_t* bad_unit) {
  const ByteReader reader(bytes);
  const bool little = order == ByteOrder::kLittleEndian;
  auto unit_at = [&](std::size_t i) -> char32_t {
    const auto v = little ? reader.u16le_at(2 * i) : reader.u16_at(2 * i);
    return v.value_or(0);
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  *bad_unit = walk_utf16(
      bytes.size() / 2, unit_at, [&](char32_t c) { append_utf8(out, c); }, strict);
  return out;
}

} // namespace

std::expected<std::string, Error> decode_utf16_bytes(std::span<const uint8_t> bytes,
                                                     ByteOrder order) {
  if (bytes.size() % 2 != 0) {
    return std::unexpected(
        Error{"Geçersiz UTF-16 verisi: bayt sayısı tek (" + std::to_string(bytes.size()) + ")"});
  }
  std::size_t bad = 0;
  std::string out = decode_utf16_bytes_impl(bytes, order, true, &bad);
  if (bad != std::string::npos) {
    return std::unexpected(utf16_error(bad));
  }
  return out;
}

std::string decode_utf16_bytes_lossy(std::span<const uint8_t> bytes, ByteOrder order) {
  std::size_t units = bytes.size() / 2;
  const bool odd = bytes.size() % 2 != 0;
  // A high surrogate followed only by the odd byte is one truncated character,
  // one U+FFFD for both (as WHATWG's decoder and Python count it).
  if (odd && units > 0) {
    const ByteReader reader(bytes);
    const std::size_t at = 2 * (units - 1);
    const auto last = order == ByteOrder::kLittleEndian ? reader.u16le_at(at) : reader.u16_at(at);
    if (is_high_surrogate(last.value_or(0))) {
      --units;
    }
  }
  std::size_t bad = 0;
  std::string out = decode_utf16_bytes_impl(bytes.first(2 * units), order, false, &bad);
  if (odd) {
    append_utf8(out, kReplacementChar);
  }
  return out;
}

std::u16string encode_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : utf8_chars(text)) {
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

std::vector<uint8_t> encode_utf16_bytes(std::string_view text, ByteOrder order) {
  const std::u16string units = encode_utf16(text);
  std::vector<uint8_t> out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    put_unit(out, u, order);
  }
  return out;
}

} // namespace base
