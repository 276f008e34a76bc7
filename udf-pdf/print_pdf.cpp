// Print documents: the export's shared objects, one form per distinct page
// with the page's content, and per sheet a page that draws its form through
// the placement's matrix. The form's bounding box is the page's rectangle,
// so nothing of a page reaches beyond it, as on the preview.
#include "udf-pdf/print_pdf.h"

#include <optional>
#include <string>

#include "udf-pdf/export.h"
#include "udf-pdf/pdf_writer.h"

namespace udf_pdf {
namespace {

// The name a sheet gives its page's form.
constexpr std::string_view kPageForm = "Pg";

std::unexpected<base::Error> out_of_numbers() {
  return std::unexpected(base::Error{std::string(export_::kOutOfObjectNumbers)});
}

// "q a 0 0 d e f cm /Pg Do Q": the page's unit square of points scaled and
// moved onto the sheet, whose y counts up from its bottom edge.
std::string sheet_content(const layout::LayoutResult& layout, const SheetSetup& setup) {
  const SheetPlacement& at = setup.page;
  ContentWriter c;
  c.save();
  c.transform(at.width / layout.page_width, 0, 0, at.height / layout.page_height, at.x,
              setup.height - at.y - at.height);
  c.draw_xobject(kPageForm);
  c.restore();
  return c.take();
}

} // namespace

std::expected<std::vector<uint8_t>, base::Error>
write_print_pdf(const layout::LayoutResult& layout, const snapshot::fontset::FontSet& fonts,
                std::string_view text, std::span<const uint32_t> sheets, const SheetSetup& setup,
                const SheetProgress& progress, uint32_t threads) {
  using namespace export_;
  const std::u32string chars = text_scalars(text);
  PdfWriter writer;
  ObjectCounter counter(kFirstFreeObject);
  const auto shared =
      write_shared_objects(layout, fonts, chars, nullptr, writer, counter, setup.colours, threads);
  if (!shared) {
    return out_of_numbers();
  }
  const auto resources = counter.reserve(1);
  if (!resources) {
    return out_of_numbers();
  }
  counter.advance(1);
  writer.object(*resources, shared->resources);

  // The pages the sheets show, each once, in the order of their first sheet.
  std::vector<std::size_t> distinct;
  std::vector<std::optional<std::size_t>> slot(layout.pages.size());
  for (const uint32_t page : sheets) {
    if (page < layout.pages.size() && !slot[page]) {
      slot[page] = distinct.size();
      distinct.push_back(page);
    }
  }
  std::vector<std::vector<uint8_t>> contents =
      compressed_contents(layout, distinct, *shared, setup.colours, threads);
  // Per distinct page its form, then the content every sheet of it shares.
  const std::string placed = sheet_content(layout, setup);
  const Array page_box =
      Array().integer(0).integer(0).real(layout.page_width).real(layout.page_height);
  std::vector<std::pair<int32_t, int32_t>> form_and_content(distinct.size());
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    const auto id = counter.reserve(2);
    if (!id) {
      return out_of_numbers();
    }
    counter.advance(2);
    writer.stream(*id,
                  Dict()
                      .name("Type", "XObject")
                      .name("Subtype", "Form")
                      .array("BBox", page_box)
                      .ref("Resources", *resources)
                      .name("Filter", "FlateDecode"),
                  contents[k]);
    contents[k] = {};
    writer.stream(*id + 1, Dict(),
                  std::span(reinterpret_cast<const uint8_t*>(placed.data()), placed.size()));
    form_and_content[k] = {*id, *id + 1};
  }

  writer.object(kCatalogObject, Dict().name("Type", "Catalog").ref("Pages", kPageTreeObject));
  const Array sheet_box = Array().integer(0).integer(0).real(setup.width).real(setup.height);
  Array kids;
  int64_t count = 0;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i] >= layout.pages.size()) {
      continue;
    }
    if (progress) {
      progress(i + 1);
    }
    const auto id = counter.reserve(1);
    if (!id) {
      return out_of_numbers();
    }
    counter.advance(1);
    const auto [form, content] = form_and_content[*slot[sheets[i]]];
    writer.object(*id, Dict()
                           .name("Type", "Page")
                           .ref("Parent", kPageTreeObject)
                           .array("MediaBox", sheet_box)
                           .ref("Contents", content)
                           .dict("Resources", Dict().dict("XObject", Dict().ref(kPageForm, form))));
    kids.ref(*id);
    ++count;
  }
  writer.object(kPageTreeObject,
                Dict().name("Type", "Pages").integer("Count", count).array("Kids", kids));
  return writer.finish(kCatalogObject);
}

} // namespace udf_pdf
