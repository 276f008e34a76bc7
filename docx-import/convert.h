// The converters of the Word import: the body walk over paragraphs and
// tables, the table converter, the paragraph conversion and the run
// conversion. Each reads from the one XML reader positioned after the start
// tag of its element and appends its characters to the context's text.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/xml_reader.h"
#include "docx-import/context.h"
#include "docx-import/props.h"
#include "docx-import/xml_names.h"
#include "udf-model/document.h"

namespace docx_import {

// The paragraphs and tables of a body part ("word/document.xml", or a footer
// converted as content), in document order.
std::expected<std::vector<udf_model::Element>, DocxError> convert_body(std::string_view xml,
                                                                       ImportContext& ctx);

// One converted paragraph, with what the contextual-spacing rule between
// neighbouring paragraphs needs.
struct ConvertedParagraph {
  udf_model::Paragraph paragraph;
  std::optional<std::string> style_id; // the paragraph's own (last) "pStyle"
  bool contextual_spacing = false;
};

// A paragraph whose start tag was just read. With `self_closing` (a "p"
// written as an empty-element tag) nothing is read: the paragraph is the
// document defaults' empty paragraph.
std::expected<ConvertedParagraph, DocxError>
convert_paragraph(base::XmlReader& reader, ImportContext& ctx, bool self_closing = false);

// A table whose start tag was just read, with its nested tables.
std::expected<udf_model::Table, DocxError> convert_table(base::XmlReader& reader,
                                                         ImportContext& ctx);

// A run ("r") whose start tag was just read: its characters, text runs and
// picture inlines are appended; `link` is the enclosing hyperlink's target.
std::expected<void, DocxError> convert_run(base::XmlReader& reader, ImportContext& ctx,
                                           std::vector<udf_model::Inline>& inlines,
                                           const std::optional<std::string>& link,
                                           const RunProps& base_props);

// The pending span of run text (start, length in characters).
struct Span {
  std::size_t start = 0;
  std::size_t length = 0;
};

// Closes the pending span into a text run (when it holds a character),
// leaving no span pending; fails when the document's inline items are full.
std::expected<void, DocxError> flush_text_run(ImportContext& ctx, std::optional<Span>& pending,
                                              const udf_model::CharStyle& style,
                                              const std::optional<std::string>& link,
                                              std::vector<udf_model::Inline>& inlines);

// The contextual-spacing rule before `next` joins `list`; `link` holds the
// previous paragraph's style id and flag (empty after a table or at the start).
struct SpacingLink {
  std::optional<std::string> style_id;
  bool contextual_spacing = false;
};
void apply_contextual_spacing(std::vector<udf_model::Element>& list,
                              const std::optional<SpacingLink>& link, ConvertedParagraph& next);

// The XML reader's error as a conversion error.
inline DocxError xml_error(const base::Error& e) {
  return DocxError::xml(e.message);
}

// Hands each tag to `visit`, which returns std::expected<bool, DocxError>:
// true to go on, false when its element has ended. The end of the input ends
// the walk too; a reader error or the visitor's error ends it with that error.
template <typename Visit>
std::expected<void, DocxError> walk_tags(base::XmlReader& reader, Visit&& visit) {
  while (true) {
    auto next = next_tag(reader);
    if (!next) {
      return std::unexpected(xml_error(next.error()));
    }
    if (!*next) {
      return {};
    }
    std::expected<bool, DocxError> go_on = visit(**next);
    if (!go_on) {
      return std::unexpected(std::move(go_on.error()));
    }
    if (!*go_on) {
      return {};
    }
  }
}

// The paragraph (or table) whose start tag was just read, converted, counted
// and appended to a block list with the contextual-spacing rule; the body
// and every table cell keep their own list and link.
std::expected<void, DocxError> append_paragraph(base::XmlReader& reader, ImportContext& ctx,
                                                std::vector<udf_model::Element>& list,
                                                std::optional<SpacingLink>& link,
                                                bool self_closing);
std::expected<void, DocxError> append_table(base::XmlReader& reader, ImportContext& ctx,
                                            std::vector<udf_model::Element>& list,
                                            std::optional<SpacingLink>& link);

} // namespace docx_import
