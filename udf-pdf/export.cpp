// The order of an export: fonts, then pictures, then the catalog, the page
// tree and each page with its content stream; all shared objects come
// before the catalog, and every page lists every font and picture.
#include "udf-pdf/export.h"

#include "layout/document.h"
#include "snapshot/prepared.h"
#include "udf-io/parse.h"
#include "udf-pdf/compress.h"
#include "udf-pdf/font_embed.h"
#include "udf-pdf/page_content.h"
#include "udf-pdf/pdf_writer.h"

namespace udf_pdf::export_ {
namespace {

// Shared by both places in write_pdf where the counter can refuse: the fonts and pictures, and the
// page numbers.
std::unexpected<base::Error> out_of_numbers() {
  return std::unexpected(base::Error{std::string(kOutOfObjectNumbers)});
}

} // namespace

std::optional<std::vector<std::pair<int32_t, int32_t>>>
alloc_page_refs(const std::vector<layout::Page>& pages, ObjectCounter& counter) {
  std::vector<std::pair<int32_t, int32_t>> refs;
  refs.reserve(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Reserving only asks whether two numbers are left; the counter moves in the separate advance
    // below. From 8, two pages get (8, 9) and (10, 11).
    const auto id = counter.reserve(2);
    if (!id) {
      return std::nullopt;
    }
    counter.advance(2);
    refs.emplace_back(*id, *id + 1);
  }
  return refs;
}

// Works in two phases: the fonts are built in parallel, then numbered and written one after
// another in table order. Keeping every use of the writer and the counter for fonts out of the
// parallel part is what makes the file independent of the thread count.
std::optional<SharedObjects> write_shared_objects(const layout::LayoutResult& layout,
                                                  const snapshot::fontset::FontSet& fonts,
                                                  std::u32string_view text, const PrintSizes* sizes,
                                                  PdfWriter& writer, ObjectCounter& counter,
                                                  Colours colours, uint32_t threads) {
  FontTable font_table(layout.pages, fonts, text, threads);
  std::vector<FontEntry>& entries = font_table.entries();
  std::vector<font_embed::FontObjects> made(entries.size());
  // Each call fills only its own slot of `made`, which was sized beforehand, so the threads share
  // no growing container.
  for_each_index(entries.size(), threads, [&](std::size_t i) {
    made[i] = font_embed::make_font_objects(*entries[i].face, entries[i].family, entries[i].glyphs,
                                            entries[i].to_unicode);
  });
  Dict font_resources;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The whole group is reserved before anything of it is written, so a font is never left half
    // numbered. Starting at 3, the first group takes 3 to 7 and the next begins at 8.
    const auto base = counter.reserve(kFontGroupObjects);
    if (!base) {
      return std::nullopt;
    }
    entries[i].object = font_embed::write_font_objects(writer, *base, made[i]);
    // Lets go of this font's compressed program and map now instead of holding all of them until
    // the function returns.
    made[i] = {};
    counter.advance(kFontGroupObjects);
    font_resources.ref(entries[i].resource, entries[i].object);
  }

  // Runs after the font loop because it draws from the same counter, which now stands past the
  // last font group.
  auto images = build_image_table(layout.pages, fonts, sizes, writer, counter, colours, threads);
  if (!images) {
    return std::nullopt;
  }
  // One resource dictionary serves every page.
  Dict resources;
  resources.dict("Font", font_resources);
  // A document without pictures gets no XObject entry at all, rather than an empty dictionary.
  if (!images->images.empty()) {
    Dict xobjects;
    for (const auto& [name, id] : images->images) {
      xobjects.ref(name, id);
    }
    resources.dict("XObject", xobjects);
  }
  return SharedObjects{std::move(font_table), std::move(*images), std::move(resources)};
}

// Slot i of the result belongs to page pages[i], not to page i, so a caller with a partial list
// has to map back through its own list. The slots exist before the threads start and each is
// written once.
std::vector<std::vector<uint8_t>> compressed_contents(const layout::LayoutResult& layout,
                                                      std::span<const std::size_t> pages,
                                                      const SharedObjects& shared, Colours colours,
                                                      uint32_t threads) {
  std::vector<std::vector<uint8_t>> out(pages.size());
  for_each_index(pages.size(), threads, [&](std::size_t i) {
    const std::size_t page = pages[i];
    // The page index selects both the layout page and its entry in the image table, so `shared`
    // must come from the same layout.
    const std::string content = write_page_content(layout.pages[page], shared.images.pages[page],
                                                   shared.fonts, layout.page_height, colours);
    out[i] = deflate(std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
  });
  return out;
}

std::expected<std::vector<uint8_t>, base::Error> write_pdf(const layout::LayoutResult& layout,
                                                           const snapshot::fontset::FontSet& fonts,
                                                           std::string_view text,
                                                           bool compress_images, uint32_t threads) {
  // Glyph offsets count characters, not UTF-8 bytes, so the text is decoded once here and looked
  // up by index afterwards.
  const std::u32string chars = text_scalars(text);
  // Stays empty when pictures are not to be compressed; write_shared_objects then receives null
  // and sets no target size.
  std::optional<PrintSizes> sizes;
  if (compress_images) {
    sizes = survey_print_sizes(layout.pages);
  }

  PdfWriter writer;
  ObjectCounter counter(kFirstFreeObject);
  const auto shared = write_shared_objects(layout, fonts, chars, sizes ? &*sizes : nullptr, writer,
                                           counter, Colours::rgb, threads);
  if (!shared) {
    return out_of_numbers();
  }
  // The page numbers are fixed before any page is written, since the page tree's Kids array below
  // has to name them all.
  const auto refs = alloc_page_refs(layout.pages, counter);
  if (!refs) {
    return out_of_numbers();
  }

  writer.object(kCatalogObject, Dict().name("Type", "Catalog").ref("Pages", kPageTreeObject));
  Array kids;
  for (const auto& [page, content] : *refs) {
    kids.ref(page);
  }
  writer.object(kPageTreeObject, Dict()
                                     .name("Type", "Pages")
                                     .integer("Count", static_cast<int64_t>(refs->size()))
                                     .array("Kids", kids));

  const Array media_box =
      Array().integer(0).integer(0).real(layout.page_width).real(layout.page_height);
  // compressed_contents takes a list of pages; a whole file simply asks for 0, 1, 2 and so on, so
  // contents[i] below is page i.
  std::vector<std::size_t> every_page(layout.pages.size());
  for (std::size_t i = 0; i < every_page.size(); ++i) {
    every_page[i] = i;
  }
  // All contents are compressed before the first page is written, so they are in memory together
  // at this point; the loop below then writes them in page order and drops each one once it is
  // out.
  std::vector<std::vector<uint8_t>> contents =
      compressed_contents(layout, every_page, *shared, Colours::rgb, threads);
  for (std::size_t i = 0; i < layout.pages.size(); ++i) {
    const auto [page_id, content_id] = (*refs)[i];
    writer.object(page_id, Dict()
                               .name("Type", "Page")
                               .ref("Parent", kPageTreeObject)
                               .array("MediaBox", media_box)
                               .ref("Contents", content_id)
                               .dict("Resources", shared->resources));
    writer.stream(content_id, Dict().name("Filter", "FlateDecode"), contents[i]);
    contents[i] = {};
  }
  // The catalog is the root from which a reader finds the page tree and, through it, every page.
  return writer.finish(kCatalogObject);
}

// The prepared document brings its layout, its fonts and its text together, so the three are
// certain to match when passed on.
std::expected<std::vector<uint8_t>, base::Error>
export_udf_to_pdf(std::span<const uint8_t> udf, bool compress_images, uint32_t threads) {
  auto prepared = snapshot::prepare_document(udf);
  if (!prepared) {
    return std::unexpected(prepared.error());
  }
  return write_pdf(prepared->layout, prepared->fonts, prepared->document.text, compress_images,
                   threads);
}

std::expected<std::vector<uint8_t>, base::Error>
export_udf_to_pdf_with(std::span<const uint8_t> udf, bool compress_images,
                       const snapshot::fontset::FontSet& fonts, uint32_t threads) {
  auto doc = udf_io::parse_udf(udf);
  if (!doc) {
    return std::unexpected(base::Error{"UDF parse: " + doc.error().to_string()});
  }
  // The layout asks through a mutable resolver; select itself never changes
  // the set.
  auto& resolver = const_cast<snapshot::fontset::FontSet&>(fonts);
  // `resolver` is the caller's own set under another type, not a copy. Layout and write_pdf
  // therefore see the same fonts, which they must, because the glyph numbers chosen here are
  // looked up in those faces when they are embedded.
  const layout::LayoutResult laid_out =
      layout::layout_document_with(*doc, resolver, snapshot::prepared_layout_options());
  return write_pdf(laid_out, fonts, doc->text, compress_images, threads);
}

} // namespace udf_pdf::export_
