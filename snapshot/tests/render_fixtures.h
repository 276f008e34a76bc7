// Documents and fonts for renderer tests: a font set of the Debian test
// fonts under the Windows family names, and a handful of real-looking
// documents built in code (letter with header and footer, a table across
// pages, lists, pictures, a barcode, the verification footer, a landscape
// page), each laid out with the options it needs.
#pragma once

#include <string>
#include <vector>

#include "layout/options.h"
#include "layout/result.h"
#include "snapshot/fontset.h"
#include "udf-model/document.h"

namespace render_test {

// Times New Roman, Arial, Courier New and Consolas from Liberation Serif,
// Sans and Mono (all four styles), read once.
const snapshot::fontset::FontSet& test_fonts();

struct Fixture {
  std::string name;
  udf_model::Document document;
  layout::LayoutOptions options;
};

// The fixture documents, in a fixed order.
std::vector<Fixture> fixtures();

layout::LayoutResult lay_out(const Fixture& fixture);

// A small RGBA picture as base64 PNG: a colour gradient with a transparent
// corner, `seed` varying the colours (same size, other bytes).
std::string picture_base64(uint32_t width, uint32_t height, uint32_t seed = 0);

} // namespace render_test
