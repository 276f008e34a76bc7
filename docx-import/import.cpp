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

namespace docx_import {

std::expected<ImportedDocx, DocxError> import_docx(std::span<const uint8_t> bytes,
                                                   const VectorConverter& vector_converter) {
  auto archive = base::ZipReader::open(bytes);
  if (!archive) {
    return std::unexpected(DocxError::container("ZIP açılamadı: " + archive.error().message));
  }
  const Package package(*archive);
  const auto document = read_part(package, "word/document.xml");
  if (!document) {
    return std::unexpected(DocxError::container("word/document.xml yok"));
  }
  const auto rels = read_part(package, "word/_rels/document.xml.rels");
  const RelationshipMap relationships =
      read_relationships(rels ? as_text(*rels) : std::string_view());
  MediaParts media;
  for (const auto& [id, target] : relationships) {
    if (media.contains(target)) {
      continue;
    }
    if (auto part = read_part(package, "word/" + target)) {
      media.emplace(target, std::move(*part));
    }
  }
  const auto footer = read_part(package, "word/footer1.xml");
  const auto numbering_part = read_part(package, "word/numbering.xml");
  const NumberingTable numbering =
      build_numbering_table(numbering_part ? as_text(*numbering_part) : std::string_view());
  const auto styles_part = read_part(package, "word/styles.xml");
  const StyleTable styles =
      build_style_table(styles_part ? as_text(*styles_part) : std::string_view());

  ImportContext ctx{.text = {},
                    .text_chars = 0,
                    .stats = {},
                    .relationships = relationships,
                    .media = media,
                    .numbering = numbering,
                    .styles = styles,
                    .vector_converter = vector_converter,
                    .depth = 0};
  auto body = convert_body(as_text(*document), ctx);
  if (!body) {
    return std::unexpected(std::move(body.error()));
  }
  if (footer) {
    if (auto element = build_footer(as_text(*footer), ctx)) {
      body->push_back(std::move(*element));
    }
  }

  ImportedDocx out;
  udf_model::Document& doc = out.document;
  doc.format_id = std::string(udf_model::kDefaultFormatId);
  doc.text = std::move(ctx.text);
  doc.styles = udf_model::Document::base_styles();
  doc.elements = std::move(*body);
  doc.resolver = std::string(udf_model::kDefaultResolver);
  doc.page = read_page_format(as_text(*document));
  out.stats = std::move(ctx.stats);
  return out;
}

} // namespace docx_import
