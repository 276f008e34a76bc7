// The inputs every piece of the layout engine receives: the options record
// and the font resolver, the only way layout reaches fonts.
#pragma once

#include <cstdint>
#include <string_view>

#include "udf-model/document.h"

namespace font {
class Font;
}

namespace layout {

using udf_model::Region;

struct LayoutOptions {
  float word_spacing = 0.0f;       // extra width at word gaps, in ems of the font size
  float line_height_scale = 1.0f;  // factor on the natural height of every line
  float watermark_opacity = 0.02f; // copied into the result for the painter
  Region edit_region = Region::Body; // the region being edited
  bool verification_footer = true; // verification sentence, QR Code and watermark text
  bool advanced_mode = false;      // "fillMajorSpace" and cell shading in tables
};

// Answers every font request of a layout. It always returns a font (a
// substitute of its choosing when the family is missing); the font lives at
// least as long as the layout call. Family names come as stored in the
// document; case handling is the resolver's business.
class FontResolver {
public:
  virtual ~FontResolver() = default;
  virtual const font::Font& resolve(std::string_view family, bool bold, bool italic) = 0;
};

} // namespace layout
