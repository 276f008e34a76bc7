// Numeric rules that keep the native and the wasm builds identical: float
// minimum and maximum that treat NaN alike everywhere, one clamp that cannot
// fail when its bounds cross, and saturating float-to-integer conversion
// (NaN gives 0). Use these instead of std::max/std::clamp on floats and bare
// static_casts of floats to integers.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace base {

// The larger (smaller) of two floats; a NaN operand yields the other one.
template <std::floating_point F>
inline F fmax(F a, F b) {
  return std::fmax(a, b);
}
template <std::floating_point F>
inline F fmin(F a, F b) {
  return std::fmin(a, b);
}

// v limited to [lo, hi]. When the bounds cross (lo > hi) the lower bound wins,
// never undefined behaviour. A NaN value stays NaN.
template <std::floating_point F>
inline F clamp(F v, F lo, F hi) {
  if (std::isnan(v)) {
    return v;
  }
  if (v > hi) {
    v = hi;
  }
  if (v < lo) {
    v = lo;
  }
  return v;
}
template <std::integral I>
inline I clamp(I v, I lo, I hi) {
  if (v > hi) {
    v = hi;
  }
  if (v < lo) {
    v = lo;
  }
  return v;
}

// Float to integer, truncating toward zero: NaN gives 0, values beyond the
// integer's range give its minimum or maximum.
template <std::integral I, std::floating_point F>
inline I saturating_cast(F v) {
  if (std::isnan(v)) {
    return 0;
  }
  // Compare in long double so that the integer limits are exact.
  const long double x = static_cast<long double>(v);
  if (x <= static_cast<long double>(std::numeric_limits<I>::min())) {
    return std::numeric_limits<I>::min();
  }
  if (x >= static_cast<long double>(std::numeric_limits<I>::max())) {
    return std::numeric_limits<I>::max();
  }
  return static_cast<I>(v);
}

// Rounds half away from zero, then converts saturating.
template <std::integral I, std::floating_point F>
inline I round_to(F v) {
  return saturating_cast<I>(std::round(v));
}

}  // namespace base
