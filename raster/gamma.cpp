// Builds the text gamma table once per process.
#include "raster/gamma.h"

#include <cmath>

#include "base/numeric.h"

namespace raster {
namespace {

constexpr float kTextGamma = 0.72f;

std::array<uint8_t, 256> build_gamma() {
  std::array<uint8_t, 256> g{};
  for (int i = 0; i < 256; ++i) {
    const float linear = static_cast<float>(i) / 255.0f;
    const float v = std::pow(linear, kTextGamma) * 255.0f + 0.5f;
    g[static_cast<std::size_t>(i)] = base::saturating_cast<uint8_t>(base::clamp(v, 0.0f, 255.0f));
  }
  return g;
}

} // namespace

const std::array<uint8_t, 256>& gamma_lut() {
  // A function-local static: the compiler's one-time initialisation makes
  // concurrent first callers wait for the one that builds it.
  static const std::array<uint8_t, 256> table = build_gamma();
  return table;
}

} // namespace raster
