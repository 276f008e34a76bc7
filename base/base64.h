// Base64 (standard alphabet, RFC 4648) for both targets. Documents carry their
// pictures as base64 text, so decoding is fast: megabytes of image data pass
// through here. The lenient decoder is the one documents are read with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace base {

// 4 * ceil(n / 3) characters, "=" padded, no line breaks.
std::string base64_encode(std::span<const uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

// Strict: length a multiple of 4, alphabet only, "=" only as the final one or
// two characters, and the unused bits of the last character zero (the form the
// encoder writes). Anything else is an error with a Turkish message.
std::expected<std::vector<uint8_t>, Error> base64_decode_strict(std::string_view text);

// Lenient, never fails: every byte outside A-Z a-z 0-9 + / (padding, white
// space, "-", "_", anything) is skipped wherever it stands; the 6-bit values of
// the kept characters are concatenated and each complete 8 bits give one byte;
// fewer than 8 bits left at the end are dropped.
std::vector<uint8_t> base64_decode_lenient(std::string_view text);

// As base64_decode_lenient, stopping once `max_bytes` bytes have come out
// (used to peek at a picture's header without decoding all of it).
std::vector<uint8_t> base64_decode_lenient_prefix(std::string_view text, std::size_t max_bytes);

} // namespace base
