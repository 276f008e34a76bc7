// Base64 encoding and the strict and lenient decoders. Both decoders take
// four characters at a time through one lookup table while the input is
// plain alphabet, and fall back to one character at a time elsewhere.
#include "base/base64.h"

#include <array>

namespace base {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kSkip = 0x80; // not in the alphabet

constexpr std::array<uint8_t, 256> make_values() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) {
    v = kSkip;
  }
  for (uint8_t i = 0; i < 64; ++i) {
    t[static_cast<unsigned char>(kAlphabet[i])] = i;
  }
  return t;
}
constexpr std::array<uint8_t, 256> kValues = make_values();

uint8_t value_of(char c) {
  return kValues[static_cast<unsigned char>(c)];
}

// The three bytes of four alphabet characters at `in`, written to `out`;
// false, with nothing written, when any of the four is not in the alphabet.
inline bool decode_group(const char* in, uint8_t* out) {
  const uint8_t a = value_of(in[0]), b = value_of(in[1]);
  const uint8_t c = value_of(in[2]), d = value_of(in[3]);
  if (((a | b | c | d) & kSkip) != 0) {
    return false;
  }
  const uint32_t v = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | d;
  out[0] = static_cast<uint8_t>(v >> 16);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v);
  return true;
}

Error base64_error(std::string what) {
  return Error{"Geçersiz base64 verisi: " + what};
}

// Lenient decoding of at most `limit` output bytes.
std::vector<uint8_t> decode_lenient(std::string_view text, std::size_t limit) {
  // Every kept character gives 6 bits, so the output never exceeds 3/4 of the input.
  const std::size_t room = text.size() / 4 * 3 + 3;
  std::vector<uint8_t> out(room < limit ? room : limit);
  uint8_t* const o = out.data();
  const std::size_t cap = out.size();
  const std::size_t n = text.size();
  std::size_t w = 0;
  uint32_t acc = 0;
  int bits = 0;
  std::size_t i = 0;
  while (i < n && w < cap) {
    // Whole quadruples while aligned on a group of kept characters.
    if (bits == 0) {
      while (i + 4 <= n && cap - w >= 3 && decode_group(text.data() + i, o + w)) {
        w += 3;
        i += 4;
      }
      if (i >= n || w >= cap) {
        break;
      }
    }
    const uint8_t v = value_of(text[i++]);
    if (v & kSkip) {
      continue;
    }
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      o[w++] = static_cast<uint8_t>(acc >> bits);
      acc &= (1u << bits) - 1;
    }
  }
  out.resize(w);
  return out;
}

} // namespace

std::string base64_encode(std::span<const uint8_t> bytes) {
  const std::size_t n = bytes.size();
  std::string out((n + 2) / 3 * 4, '=');
  // Through local pointers: writes through char* could alias anything, which
  // would make the compiler reload the input and the string after every store.
  char* o = out.data();
  const uint8_t* in = bytes.data();
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
    o += 4;
  }
  if (i < n) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (i + 1 < n ? uint32_t{in[i + 1]} << 8 : 0);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    if (i + 1 < n) {
      o[2] = kAlphabet[(v >> 6) & 63];
    }
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<std::vector<uint8_t>, Error> base64_decode_strict(std::string_view text) {
  const std::size_t n = text.size();
  if (n % 4 != 0) {
    return std::unexpected(base64_error("uzunluk (" + std::to_string(n) + ") 4'ün katı değil"));
  }
  std::size_t pad = 0;
  if (n >= 4 && text[n - 1] == '=') {
    pad = text[n - 2] == '=' ? 2 : 1;
  }
  const std::size_t data_chars = n - pad;
  std::vector<uint8_t> out(n / 4 * 3);
  uint8_t* const o = out.data();
  std::size_t w = 0;
  uint32_t acc = 0;
  std::size_t i = 0;
  // Whole groups first; the first group with a fault goes to the checked loop below.
  for (; i + 4 <= data_chars && decode_group(text.data() + i, o + w); i += 4) {
    w += 3;
  }
  for (; i < data_chars; ++i) {
    const uint8_t v = value_of(text[i]);
    if (v & kSkip) {
      if (text[i] == '=') {
        return std::unexpected(base64_error(std::to_string(i) + ". karakterde yersiz dolgu (=)"));
      }
      return std::unexpected(
          base64_error(std::to_string(i) + ". karakter base64 alfabesinde değil"));
    }
    acc = (acc << 6) | v;
    if (i % 4 == 3) {
      o[w] = static_cast<uint8_t>(acc >> 16);
      o[w + 1] = static_cast<uint8_t>(acc >> 8);
      o[w + 2] = static_cast<uint8_t>(acc);
      w += 3;
      acc = 0;
    }
  }
  // The last group: 2 characters give 1 byte (4 bits unused), 3 give 2 (2 bits unused).
  if (pad == 2) {
    if ((acc & 0xF) != 0) {
      return std::unexpected(base64_error("son karakterin kullanılmayan bitleri sıfır değil"));
    }
    o[w++] = static_cast<uint8_t>(acc >> 4);
  } else if (pad == 1) {
    if ((acc & 0x3) != 0) {
      return std::unexpected(base64_error("son karakterin kullanılmayan bitleri sıfır değil"));
    }
    o[w] = static_cast<uint8_t>(acc >> 10);
    o[w + 1] = static_cast<uint8_t>(acc >> 2);
    w += 2;
  }
  out.resize(w);
  return out;
}

std::vector<uint8_t> base64_decode_lenient(std::string_view text) {
  return decode_lenient(text, SIZE_MAX);
}

std::vector<uint8_t> base64_decode_lenient_prefix(std::string_view text, std::size_t max_bytes) {
  return decode_lenient(text, max_bytes);
}

} // namespace base
