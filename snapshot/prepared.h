// Prepared documents: the bytes of a UDF file turned into the parsed
// document, a font set of just the families it uses, and its layout, ready
// for print previews, printing, thumbnails and PDF export. Native only: the
// font set is built from the font folders.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "layout/options.h"
#include "layout/result.h"
#include "snapshot/fontset.h"
#include "udf-model/document.h"

namespace snapshot {

struct PreparedDocument {
  udf_model::Document document;
  fontset::FontSet fonts;
  layout::LayoutResult layout;
};

// Appends the families of the elements' runs (tables and kept elements
// walked recursively) that `families` does not yet hold, compared exactly,
// in first-appearance order.
void collect_families(std::span<const udf_model::Element> elements,
                      std::vector<std::string>& families);

// The layout options of prepared documents: the verification footer off.
layout::LayoutOptions prepared_layout_options();

// Parses, loads the fonts (the document's families and the layout's
// fallback families) and lays out. Errors: "UDF parse: " and the parse
// error (its kind, then its cause in parentheses); the font folders failing
// to give even a fallback face.
std::expected<PreparedDocument, base::Error> prepare_document(std::span<const uint8_t> bytes);

} // namespace snapshot
