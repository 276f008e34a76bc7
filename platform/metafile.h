// Enhanced metafiles (EMF) as PNG pictures: Word documents carry vector
// pictures as metafiles, which a UDF document cannot hold. The Word import
// calls emf_to_png as its vector-picture converter. Metafiles come from
// outside: their structure and size are checked before any library sees
// them, and the drawing itself (libemf2svg, then librsvg with cairo) runs in
// a child process bounded in processor time and memory, so that a heavy or
// damaged metafile costs at most its picture.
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
// Processor seconds one picture may take, and all the pictures of one import
// together; a picture past either is left out.
inline constexpr unsigned kEmfCpuSeconds = 4;
inline constexpr double kEmfImportCpuSeconds = 8.0;
// Memory the drawing process may take beyond what it starts with.
inline constexpr uint64_t kEmfChildMemoryBytes = uint64_t{512} << 20;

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

// The processor time left for the metafiles of one import. Each conversion
// spends what its drawing process used; once too little is left, the
// remaining pictures are not drawn. One budget serves one thread.
class EmfBudget {
public:
  explicit EmfBudget(double cpu_seconds = kEmfImportCpuSeconds) : cpu_left_(cpu_seconds) {}
  double cpu_seconds_left() const { return cpu_left_; }
  void spend(double cpu_seconds) { cpu_left_ -= cpu_seconds; }

private:
  double cpu_left_;
};

// An 8-bit RGB PNG of the metafile drawn on white, or nothing for anything
// that is not an enhanced metafile (a Windows metafile of the older kind
// included), cannot be drawn, or would take more than its share of `budget`
// or kEmfCpuSeconds. Safe to call from several threads, each with a budget
// of its own.
std::optional<std::vector<uint8_t>> emf_to_png(std::span<const uint8_t> metafile, EmfBudget& budget,
                                               uint32_t max_side = kEmfMaxSide);
// The same for a picture on its own (a budget of kEmfCpuSeconds).
std::optional<std::vector<uint8_t>> emf_to_png(std::span<const uint8_t> metafile,
                                               uint32_t max_side = kEmfMaxSide);

} // namespace platform
