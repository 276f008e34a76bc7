// Builders for layout-engine tests: documents from plain text pieces, a
// seeded generator of mixed documents (the same on both targets: our own
// random numbers, no standard distributions), and a serialised dump of a
// layout that compares records bit for bit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "layout/result.h"
#include "udf-model/document.h"

namespace layout_test {

// Appends `text` to the document text and returns a run over it.
udf_model::Run add_run(udf_model::Document& doc, std::string_view text,
                       udf_model::CharStyle style = {});
// A paragraph holding one run of `text` (or no inline for empty text).
udf_model::Paragraph add_paragraph(udf_model::Document& doc, std::string_view text,
                                   udf_model::ParagraphStyle style = {},
                                   udf_model::CharStyle cs = {});

// A three-column table of `rows` rows, as court documents list things: a
// row number, then two cells of one short sentence each.
udf_model::Table numbered_table(udf_model::Document& doc, int rows);

// Small deterministic generator (xorshift64*).
class Rng {
public:
  explicit Rng(uint64_t seed) : s_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  uint64_t next();
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  bool chance(uint32_t percent) { return below(100) < percent; }

private:
  uint64_t s_;
};

// A document of about `paragraphs` body paragraphs: runs of several sizes,
// faces and decorations, alignments, indents, tabs, bulleted and numbered
// lists, spacing and page breaks; no tables, headers or footers. Words stay
// shorter than the line.
udf_model::Document generated_document(uint64_t seed, int paragraphs);

// Every record of the result, one per line, floats as their bit patterns.
std::string dump_layout(const layout::LayoutResult& result);

} // namespace layout_test
