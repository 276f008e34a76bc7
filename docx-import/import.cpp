// The entry of the Word import: open the package, read the parts in a fixed
// order, convert the body, add the footer, determine the page format and
// assemble the document. Everything lives for the one call.
#include "docx-import/docx_import.h"

#include "base/zip.h"
#include "docx-import/context.h"
#include "docx-import/convert.h"
#include "docx-import/footer.h"
#include "docx-import/media.h"
#include "docx-import/numbering.h"
#include "docx-import/package.h"
#include "docx-import/styles.h"
#include "udf-io/limits.h"

namespace docx_import {

std::expected<ImportedDocx, DocxError> import_docx(std::span<const uint8_t> bytes,
                                                   const VectorConverter& vector_converter) {
  auto archive = base::ZipReader::open(bytes);
  if (!archive) {
    return std::unexpected(DocxError::container("ZIP açılamadı: " + archive.error().message));
  }
  const Package package(*archive);
  auto document = read_part_or_why(package, "word/document.xml");
  if (!document) {
    // There, but not readable: the package is damaged, and the zip reader
    // says how; "yok" would send the user looking for a part that exists.
    return std::unexpected(
        DocxError::container("word/document.xml okunamadı, paket bozuk: " + document.error()));
  }
  if (!*document) {
    return std::unexpected(DocxError::container("word/document.xml yok"));
  }
  const std::string_view document_xml = as_text(**document);
  const auto rels = read_part(package, "word/_rels/document.xml.rels");
  const RelationshipMap relationships =
      read_relationships(rels ? as_text(*rels) : std::string_view());
  // Read when first drawn, so that a part no paragraph draws costs nothing.
  Pictures pictures(package, relationships, vector_converter);
  const auto footer = read_part(package, "word/footer1.xml");
  const auto numbering_part = read_part(package, "word/numbering.xml");
  auto numbering =
      build_numbering_table(numbering_part ? as_text(*numbering_part) : std::string_view());
  if (!numbering) {
    return std::unexpected(std::move(numbering.error()));
  }
  const auto styles_part = read_part(package, "word/styles.xml");
  const auto styles = build_style_table(styles_part ? as_text(*styles_part) : std::string_view());
  if (!styles) {
    return std::unexpected(styles.error());
  }

  ImportContext ctx{.text = {},
                    .text_chars = 0,
                    .stats = {},
                    .relationships = relationships,
                    .pictures = pictures,
                    .numbering = *numbering,
                    .styles = *styles,
                    .depth = 0,
                    .budget = {},
                    .over_limit = false};
  std::vector<udf_model::NamedStyle> named_styles = udf_model::Document::base_styles();
  for (const udf_model::NamedStyle& style : named_styles) {
    (void)ctx.budget.add_style(); // two, far below the limit
    (void)ctx.budget.add_attributes(style.attrs.size());
  }
  auto body = convert_body(document_xml, ctx);
  if (!body) {
    return std::unexpected(std::move(body.error()));
  }
  if (footer) {
    auto element = build_footer(as_text(*footer), ctx);
    if (!element) {
      return std::unexpected(std::move(element.error()));
    }
    if (*element) {
      body->push_back(std::move(**element));
    }
  }
  if (auto covered = udf_io::limits::check_coverage(*body, ctx.text_chars); !covered) {
    return std::unexpected(DocxError::xml(std::move(covered.error().message)));
  }

  ImportedDocx out;
  udf_model::Document& doc = out.document;
  doc.format_id = std::string(udf_model::kDefaultFormatId);
  doc.text = std::move(ctx.text);
  doc.styles = std::move(named_styles);
  doc.elements = std::move(*body);
  doc.resolver = std::string(udf_model::kDefaultResolver);
  doc.page = read_page_format(document_xml);
  out.stats = std::move(ctx.stats);
  return out;
}

} // namespace docx_import
