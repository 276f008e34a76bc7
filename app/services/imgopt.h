// Image optimisation: the pictures of a document are stored at no more than
// 300 dots per inch of the size they are shown at, never enlarged;
// photographs become JPEG at quality 85, everything else (and everything
// with transparency) PNG; a result that is not smaller than what it would
// replace is thrown away. optimize_udf runs on every save; a signed document
// is never touched. prepare_inserted_image turns a picture file the user
// inserts into the base64 text and size of a new image element.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ipc/ipc_json.h"
#include "app/services/picture.h"
#include "udf-model/document.h"

namespace norvak_app {

// A picture prepared for insertion.
struct ImageOut {
  std::string data_base64; // the picture file to store
  float w_pt = 0;          // size to show, points
  float h_pt = 0;
};
void to_json(ipc::OrderedJson& j, const ImageOut& image);

namespace imgopt {

inline constexpr float kTargetDpi = 300.0f;
inline constexpr float kPointsPerPixel = 72.0f / 96.0f;
inline constexpr std::size_t kSmallestImageChars = 40000;
inline constexpr float kSmallestUsableWidthPt = 1.0f;
inline constexpr uint64_t kPhotoSamples = 20000;
inline constexpr double kPhotoThreshold = 0.25;
inline constexpr float kIntegralTolerance = 0.005f;
inline constexpr float kSmallestAspectRatio = 0.000001f;
inline constexpr float kLargestInsertedWidthPt = 500.0f;

struct OptimizeReport {
  uint64_t total = 0;     // images with imageData (formulas and barcodes too)
  uint64_t converted = 0; // images whose imageData the returned bytes replace
  uint64_t before = 0;    // base64 characters of those images before
  uint64_t after = 0;     // the same after
  bool skipped_signed = false;
  bool operator==(const OptimizeReport&) const = default;
};
void to_json(ipc::OrderedJson& j, const OptimizeReport& report);

struct Optimized {
  std::vector<uint8_t> bytes; // the bytes to write: optimised, or the input unchanged
  OptimizeReport report;      // converted is 0 whenever the input comes back
};

// Never fails: whatever goes wrong, the input bytes come back.
Optimized optimize_udf(std::span<const uint8_t> bytes);

// optimize_udf for bytes already parsed into `document` by the caller (the
// save checks first that what it is given is a readable document).
Optimized optimize_parsed(std::span<const uint8_t> bytes, udf_model::Document document);

std::optional<ImageOut> prepare_inserted_image(std::span<const uint8_t> file,
                                               float largest_width_pt);

// Inline elements named "image" in the elements, recursively (with or
// without imageData).
uint64_t count_images(std::span<const udf_model::Element> elements);

// Applies the document rule to every image, in document order.
void optimize_elements(std::vector<udf_model::Element>& elements, OptimizeReport& report);

// The new imageData of an image shown `width_pt` wide, or nothing when it
// stays as it is.
std::optional<std::string> reencode_embedded(std::string_view base64, float width_pt);

bool looks_like_photo(const Picture& picture);

// Lenient: characters outside the alphabet skipped, stops at the first "=".
std::vector<uint8_t> decode_base64(std::string_view text);

// An attribute value of width or height: a whole number when within 0.005
// of one, else two decimals.
std::string format_dimension(float value);

} // namespace imgopt
} // namespace norvak_app
