// Canvases built in code for the canvas and encoder tests, shared and peer.
#pragma once

#include <cstdint>

#include "snapshot/canvas.h"

namespace snapshot::testing {

// A canvas of pseudo-random colours, so that every byte position matters.
inline Canvas noise(uint32_t w, uint32_t h, uint32_t seed) {
  Canvas c(w, h);
  uint32_t s = seed;
  for (Rgb& p : c.pixels) {
    s = s * 1664525u + 1013904223u;
    p = {static_cast<uint8_t>(s >> 24), static_cast<uint8_t>(s >> 16),
         static_cast<uint8_t>(s >> 8)};
  }
  return c;
}

} // namespace snapshot::testing
