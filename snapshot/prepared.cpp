// Preparing a UDF file for rendering outside the editor: parse, collect the
// families, load just those fonts, lay out with the verification footer off.
#include "snapshot/prepared.h"

#include <algorithm>

#include "layout/document.h"
#include "layout/items.h"
#include "layout/options.h"
#include "udf-io/parse.h"
#include "udf-model/attr_keys.h"

namespace snapshot {
namespace {

// Turns UDF bytes into a document, its fonts and its layout, in that order: the parse yields
// elements and styles, their family names choose the fonts, and the layout needs both. One family
// list passes through the recursive element walk and then the style scan, and each name goes in
// through a linear search that keeps it free of duplicates. A failed parse or font load ends the
// work before any layout.
void add_family(std::vector<std::string>& families, std::string_view family) {
  // An empty family names no face: it is not listed.
  if (family.empty() || std::find(families.begin(), families.end(), family) != families.end()) {
    return;
  }
  families.emplace_back(family);
}

} // namespace

// The same list goes down into table cells and kept elements, so a nested table adds its names at
// the point where it stands. Inlines other than runs add nothing.
void collect_families(std::span<const udf_model::Element> elements,
                      std::vector<std::string>& families) {
  for (const auto& element : elements) {
    if (const auto* para = std::get_if<udf_model::Paragraph>(&element)) {
      for (const auto& in : para->inlines) {
        if (const auto* run = std::get_if<udf_model::Run>(&in)) {
          add_family(families, run->style.family);
        }
      }
    } else if (const auto* table = std::get_if<udf_model::Table>(&element)) {
      for (const auto& row : table->rows) {
        for (const auto& cell : row.cells) {
          collect_families(cell.elements, families);
        }
      }
    } else if (const auto* other = std::get_if<udf_model::OtherElement>(&element)) {
      collect_families(other->children, families);
    }
  }
}

std::expected<PreparedDocument, base::Error> prepare_document(std::span<const uint8_t> bytes) {
  auto doc = udf_io::parse_udf(bytes);
  if (!doc) {
    return std::unexpected(base::Error{"UDF parse: " + doc.error().to_string()});
  }
  std::vector<std::string> families;
  collect_families(doc->elements, families);
  // Styles come after the elements, so a family that only a style names stands at the end of the
  // list.
  for (const auto& style : doc->styles) {
    if (auto it = style.attrs.find(udf_model::kFamilyKey); it != style.attrs.end()) {
      add_family(families, it->second.view());
    }
  }
  auto fonts = fontset::FontSet::for_families(families);
  if (!fonts) {
    return std::unexpected(fonts.error());
  }
  PreparedDocument out{std::move(*doc), std::move(*fonts), {}};
  // Must read the members of out: doc and fonts have been moved from by now.
  out.layout = layout::layout_document_with(out.document, out.fonts, prepared_layout_options());
  return out;
}

layout::LayoutOptions prepared_layout_options() {
  layout::LayoutOptions options;
  options.word_spacing = 0.0f;
  options.line_height_scale = 1.0f;
  options.watermark_opacity = 0.02f;
  options.edit_region = udf_model::Region::Body;
  options.verification_footer = false;
  options.advanced_mode = false;
  return options;
}

} // namespace snapshot
