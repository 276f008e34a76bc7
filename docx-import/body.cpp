// The body walk: every paragraph and table of a body part, at any depth
// inside wrappers (w:body, content controls, custom XML), in document order,
// with Word's contextual spacing between neighbouring paragraphs.
#include "docx-import/convert.h"
#include "docx-import/xml_names.h"

namespace docx_import {

std::expected<std::vector<udf_model::Element>, DocxError> convert_body(std::string_view xml,
                                                                       ImportContext& ctx) {
  base::XmlReader reader(xml);
  std::vector<udf_model::Element> list;
  std::optional<SpacingLink> link;
  while (true) {
    auto ev = reader.next();
    if (!ev) {
      return std::unexpected(xml_error(ev.error()));
    }
    if (ev->type == base::XmlEventType::Eof) {
      return list;
    }
    const bool start = ev->type == base::XmlEventType::Start;
    if (!start && ev->type != base::XmlEventType::Empty) {
      continue;
    }
    const std::string name = start_local_name(*ev);
    if (name == "tbl" && start) {
      auto table = convert_table(reader, ctx);
      if (!table) {
        return std::unexpected(std::move(table.error()));
      }
      ++ctx.stats.tables;
      list.emplace_back(std::move(*table));
      link.reset();
    } else if (name == "p") {
      // A paragraph written as <w:p/> (an empty line) is an empty paragraph.
      auto p = convert_paragraph(reader, ctx, !start);
      if (!p) {
        return std::unexpected(std::move(p.error()));
      }
      ++ctx.stats.paragraphs;
      apply_contextual_spacing(list, link, *p);
      link = SpacingLink{p->style_id, p->contextual_spacing};
      list.emplace_back(std::move(p->paragraph));
    }
  }
}

} // namespace docx_import
