// The body walk: every paragraph and table of a body part, at any depth
// inside wrappers (w:body, content controls, custom XML), in document order,
// with Word's contextual spacing between neighbouring paragraphs.
#include "docx-import/convert.h"

namespace docx_import {

std::expected<void, DocxError> append_paragraph(base::XmlReader& reader, ImportContext& ctx,
                                                std::vector<udf_model::Element>& list,
                                                std::optional<SpacingLink>& link,
                                                bool self_closing) {
  if (auto ok = ctx.add_element(); !ok) {
    return ok;
  }
  auto p = convert_paragraph(reader, ctx, self_closing);
  if (!p) {
    return std::unexpected(std::move(p.error()));
  }
  ++ctx.stats.paragraphs;
  apply_contextual_spacing(list, link, *p);
  link = SpacingLink{p->style_id, p->contextual_spacing};
  list.emplace_back(std::move(p->paragraph));
  return {};
}

std::expected<void, DocxError> append_table(base::XmlReader& reader, ImportContext& ctx,
                                            std::vector<udf_model::Element>& list,
                                            std::optional<SpacingLink>& link) {
  if (auto ok = ctx.add_element(); !ok) {
    return ok;
  }
  auto table = convert_table(reader, ctx);
  if (!table) {
    return std::unexpected(std::move(table.error()));
  }
  ++ctx.stats.tables;
  list.emplace_back(std::move(*table));
  link.reset(); // a table always separates the paragraphs around it
  return {};
}

std::expected<std::vector<udf_model::Element>, DocxError> convert_body(std::string_view xml,
                                                                       ImportContext& ctx) {
  base::XmlReader reader(xml);
  std::vector<udf_model::Element> list;
  std::optional<SpacingLink> link;
  auto walked = walk_tags(reader, [&](const Tag& tag) -> std::expected<bool, DocxError> {
    if (tag.is_start() && tag.name == "tbl") {
      if (auto ok = append_table(reader, ctx, list, link); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
    } else if (!tag.is_end() && tag.name == "p") {
      // A paragraph written as <w:p/> (an empty line) is an empty paragraph.
      if (auto ok = append_paragraph(reader, ctx, list, link, !tag.is_start()); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
    }
    return true;
  });
  if (!walked) {
    return std::unexpected(std::move(walked.error()));
  }
  return list;
}

} // namespace docx_import
