// Code 39 barcodes drawn onto a page canvas with their caption, and the
// stand-alone barcode and QR Code pictures (base64 PNG) that the engine hands
// to the editor for insertion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "layout/result.h"
#include "snapshot/canvas.h"
#include "snapshot/fontset.h"

namespace snapshot {

// Height of the bars in points; the caption stands below them.
inline constexpr float kBarcodeBarHeightPt = 30.0f;
// Caption size in pixels per unit of scale (10.08 pt).
inline constexpr float kBarcodeCaptionPt = 10.08f;
// The stand-alone picture: 3 pixels a point, 0.9 points a narrow unit, 44
// points (132 pixels) high.
inline constexpr float kBarcodePictureScale = 3.0f;
inline constexpr float kBarcodeUnitPt = 0.9f;
inline constexpr uint32_t kBarcodePictureRows = 132;
inline constexpr float kBarcodePictureHeightPt = 44.0f;
// Widest stand-alone barcode picture in pixels (about 7000 characters).
inline constexpr uint32_t kMaxScaledSideForBarcode = 1u << 20;

// Draws the barcode of `text` at the item's x, y and width. `row_offset` is
// added to page rows to give canvas rows (−y0 for a canvas starting at page
// row y0); the bars are limited to page rows y0..y1−1, the caption only by
// the canvas. A text Code 39 cannot carry draws nothing at all.
void draw_barcode(Canvas& canvas, const fontset::FontSet& fonts, std::string_view text,
                  const layout::PlacedObject& item, float s, int64_t row_offset, uint32_t y0,
                  uint32_t y1);

struct BarcodePicture {
  std::string base64; // an 8-bit RGB PNG
  float width_pt = 0;
  float height_pt = 0;
};

// The barcode of `text` as a picture; nothing when Code 39 cannot carry the
// text or the picture cannot be encoded.
std::optional<BarcodePicture> barcode_png_base64(std::string_view text,
                                                 const fontset::FontSet& fonts);

// Largest side of a QR Code picture: module sizes beyond this are refused
// rather than allocating a picture of gigabytes.
inline constexpr uint64_t kMaxQrSidePx = 8192;

// The QR Code of `text` as a greyscale PNG in base64, with a quiet zone of
// four modules, `module_px` pixels a module (0 counts as 1); nothing when
// the text cannot be encoded or the picture would be too large.
std::optional<std::string> qr_png_base64(std::string_view text, uint32_t module_px);

// An 8-bit greyscale PNG (colour type 0) of `grey` (width × height bytes,
// row-major); nothing for an empty or oversized image.
std::optional<std::vector<uint8_t>> encode_grey_png(std::span<const uint8_t> grey, uint32_t width,
                                                    uint32_t height);

} // namespace snapshot
