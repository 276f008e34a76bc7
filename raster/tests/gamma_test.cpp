// The text gamma table: sample entries, shape, and the same bytes in both
// builds (the wasm libc's powf must not move an entry).
#include <gtest/gtest.h>

#include <cstdint>

#include "raster/gamma.h"

namespace {

TEST(GammaLut, SampleEntries) {
  struct Case {
    int index;
    int value;
  };
  const Case cases[] = {{0, 0},     {1, 5},     {2, 8},     {4, 13},    {8, 21},
                        {16, 35},   {32, 57},   {64, 94},   {96, 126},  {128, 155},
                        {160, 182}, {192, 208}, {224, 232}, {254, 254}, {255, 255}};
  const auto& g = raster::gamma_lut();
  for (const Case& c : cases) {
    EXPECT_EQ(g[static_cast<std::size_t>(c.index)], c.value) << "entry " << c.index;
  }
}

TEST(GammaLut, RisesAndLiftsEveryMidtone) {
  const auto& g = raster::gamma_lut();
  for (std::size_t i = 1; i < 256; ++i) {
    EXPECT_GE(g[i], g[i - 1]) << i;
    EXPECT_GE(g[i], i) << i; // heavier text: never lighter than linear
  }
  EXPECT_EQ(&g, &raster::gamma_lut()); // one table, built once
}

TEST(GammaLut, WholeTableIsStable) {
  // FNV-1a of all 256 entries as the native build computes them; the wasm
  // build must produce the same table.
  uint32_t h = 2166136261u;
  for (uint8_t v : raster::gamma_lut()) {
    h = (h ^ v) * 16777619u;
  }
  EXPECT_EQ(h, 2346555461u); // also what Python computes in double precision
}

} // namespace
