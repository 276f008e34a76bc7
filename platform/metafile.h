// Enhanced metafiles (EMF) as PNG pictures: Word documents carry vector
// pictures as metafiles, which a UDF document cannot hold. The Word import
// calls emf_to_png as its vector-picture converter. Metafiles come from
// outside: their structure and size are checked before any library sees
// them. Played through libemf2svg, then drawn by librsvg with cairo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// The longer side of the picture, in pixels, at most.
inline constexpr uint32_t kEmfMaxSide = 2400;
// Pictures are played at this resolution of their frame, never enlarged.
inline constexpr float kEmfDotsPerInch = 200.0f;
// Metafiles larger than this, or with more records, are not converted: the
// SVG made on the way grows with every record.
inline constexpr std::size_t kEmfMaxBytes = std::size_t{32} << 20;
inline constexpr std::size_t kEmfMaxRecords = 500000;

struct EmfPixelSize {
  uint32_t width = 1;
  uint32_t height = 1;
  friend bool operator==(const EmfPixelSize&, const EmfPixelSize&) = default;
};

// The size the metafile is drawn at: its frame at 200 dpi (or its bounds
// when the frame gives no finite size), scaled down so the longer side is at
// most `max_side`; each side at least 1. Nothing when the bytes are not a
// well-formed enhanced metafile (signature, header and record chain).
std::optional<EmfPixelSize> emf_pixel_size(std::span<const uint8_t> metafile,
                                           uint32_t max_side = kEmfMaxSide);

// An 8-bit RGB PNG of the metafile drawn on white, or nothing for anything
// that is not an enhanced metafile (a Windows metafile of the older kind
// included) or cannot be drawn. Safe to call from several threads.
std::optional<std::vector<uint8_t>> emf_to_png(std::span<const uint8_t> metafile,
                                               uint32_t max_side = kEmfMaxSide);

} // namespace platform
