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
  // Both bounds are exact in F: the minimum is 0 or -2^N and the limit above
  // is 2^N = maximum + 1, both powers of two; everything between truncates
  // into range. (Comparing in long double is exact too, but wasm32's long
  // double is a software 128-bit float: a library call per comparison.)
  constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
  constexpr F above = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * F{2};
  if (v <= lo) {
    return std::numeric_limits<I>::min();
  }
  if (v >= above) {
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
