// The two compressors of the PDF export: zlib streams (every /FlateDecode
// stream of the file) and image samples stored plain or with PNG predictors,
// whichever is smaller.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace udf_pdf::export_ {

// Adler-32 (RFC 1950) of the bytes, continuing from `adler` (start from 1).
uint32_t adler32(std::span<const uint8_t> bytes, uint32_t adler = 1);

// The export's level: the densest.
inline constexpr int kExportLevel = 9;

// One zlib stream (RFC 1950 header, DEFLATE at `level`, Adler-32 trailer).
std::vector<uint8_t> deflate(std::span<const uint8_t> bytes, int level = kExportLevel);

struct CompressedSamples {
  std::vector<uint8_t> data; // a zlib stream
  bool predicted = false;    // rows carry a PNG filter byte (/Predictor 15)
};

// `bytes_per_pixel` is 3 (RGB) or 1 (grey); `columns` is pixels a row.
// The smaller of the plain and the PNG-predicted form, plain on a tie.
CompressedSamples compress_samples(std::span<const uint8_t> samples, uint32_t bytes_per_pixel,
                                   uint32_t columns);

// The samples with each row preceded by its best PNG filter (the smallest
// sum of bytes read as signed, ties to the earlier filter) and filtered by
// it. Rows are cut from the start; a last row may be shorter.
std::vector<uint8_t> png_predict(std::span<const uint8_t> samples, uint32_t bytes_per_pixel,
                                 uint32_t columns);

} // namespace udf_pdf::export_
