// Decimal formatting through std::to_chars, so that the native host and the
// wasm engine write the same bytes.
#include "base/number_text.h"

#include <algorithm>
#include <charconv>

namespace base {
namespace {

// Room for every double in positional notation (309 integer digits, or 324
// fractional ones for the smallest subnormal) and for 100 fixed decimals.
constexpr std::size_t kBuffer = 1100;
constexpr int kMaxDecimals = 100;

template <class F> std::string shortest(F value) {
  char buf[kBuffer];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

} // namespace

std::string shortest_fixed(float value) {
  return shortest(value);
}

std::string shortest_fixed(double value) {
  return shortest(value);
}

std::string fixed_digits(double value, int decimals) {
  char buf[kBuffer];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                               std::clamp(decimals, 0, kMaxDecimals));
  return std::string(buf, r.ptr);
}

} // namespace base
