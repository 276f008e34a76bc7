// The measured items of one paragraph: every character of its runs and
// fields becomes at most one item with glyph, width and style, images and
// barcodes become object items, and missing glyphs come from fallback fonts.
// Line breaking works on the words, spaces and tabs that tokenize groups.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "layout/options.h"
#include "layout/style.h"
#include "udf-model/attr_keys.h"
#include "udf-model/document.h"

namespace layout {

// Families tried, in this order, for a character the run's font lacks.
inline constexpr std::string_view kFallbackFamilies[] = {"Cambria", "Segoe UI Symbol",
                                                         "Arial Unicode MS"};
// A run carrying this attribute (any value) is drawn as a link.
using udf_model::kUrlLinkKey;
inline constexpr udf_model::Color kLinkColor{0x0000EE};
// A barcode is this many points per narrow unit wide and this high.
inline constexpr float kBarcodeUnitWidth = 0.9f;
inline constexpr float kBarcodeHeight = 44.0f;
// Picture pixels to points: 63/68 points per pixel.
inline constexpr float kPointsPerPixel = 63.0f / 68.0f;
// Size of a picture whose size is neither given nor readable (24 pixels).
inline constexpr float kDefaultImageSide = 22.235294f;

enum class ItemKind : uint8_t { Glyph = 0, Space = 1, Tab = 2, Object = 3 };

struct Item {
  char32_t ch = 0;     // glyph items only
  float width = 0;     // advance in points
  uint32_t style = 0;  // index into the paragraph's style table
  uint32_t offset = 0; // in characters; an object's inline start
  int32_t object = -1; // index into the object list, objects only
  float height = 0;    // objects only
  float descent = 0;   // objects only, below the baseline
  uint16_t glyph = 0;  // in the style's font; 0 for objects
  ItemKind kind = ItemKind::Glyph;
};

// An image ("imageData" as stored, base64 of the file) or a barcode.
struct InlineObject {
  udf_model::SharedText image;        // empty for a barcode
  std::optional<std::string> barcode; // the "barcodeData" text of a barcode
  float width = 0;
  float height = 0;
  float descent = 0; // how far a formula image reaches below the baseline
  bool border = false;
};

// The units of line breaking. A word views the items it was made from (the
// paragraph's, which must outlive its tokens) rather than copying them: a
// paragraph of millions of characters is not held twice.
struct WordToken {
  std::span<const Item> items; // glyphs and objects, at least one
  float width = 0;
};
struct SpaceToken {
  float width = 0;
  uint32_t offset = 0;
};
struct TabToken {
  uint32_t offset = 0;
};
struct Token : std::variant<WordToken, SpaceToken, TabToken> {
  using variant::variant;
  const WordToken* word() const { return std::get_if<WordToken>(this); }
  const SpaceToken* space() const { return std::get_if<SpaceToken>(this); }
  const TabToken* tab() const { return std::get_if<TabToken>(this); }
};

struct ParagraphItems {
  std::vector<Item> items;
  std::vector<InlineObject> objects;
};

// The items of a paragraph's inlines over the document text (characters).
// Styles are appended to `table`; `word_spacing` is LayoutOptions::word_spacing.
ParagraphItems build_items(std::span<const udf_model::Inline> inlines, std::u32string_view text,
                           FontResolver& resolver, StyleTable& table, float word_spacing);

// Words (runs of glyphs and objects), spaces and tabs, in order. The words
// view `items`, which must outlive the tokens.
std::vector<Token> tokenize(std::span<const Item> items);

// The size in points of a picture from its PNG header (the first 24 bytes of
// the base64 text decoded), or nothing when that is not a PNG header with a
// non-zero width and height.
std::optional<std::pair<float, float>> png_header_size(std::string_view base64_image);

} // namespace layout
