// Small documents for the editing tests, built in code: paragraphs of styled
// runs, empty paragraphs, page breaks, tables, header and footer. One builder
// for every test; DocOptions names the ways the tests differ.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/offsets.h"
#include "editor-core/testing/checker.h"
#include "editor-core/testing/raw_state.h"
#include "udf-model/attr_keys.h"
#include "udf-model/document.h"
#include "udf-model/page_number.h"

namespace editor_test {

using editor_core::Offset;

struct Seg {
  std::string text;
  udf_model::CharStyle style{};
  udf_model::AttrMap attrs{};
};

// How a builder reads the texts it is given; the tests differ in these.
struct DocOptions {
  // Texts come without their paragraph's line feed: the builder adds it, and
  // the paragraph's last run covers it (a paragraph without segments gets one
  // run over its line feed alone). Off: the texts carry their line feeds and
  // the runs cover exactly the texts given.
  bool add_line_feed = false;
  // The attributes of every table grid() makes (unless the call gives its
  // own), and the style of its cell paragraphs.
  udf_model::AttrMap table_attrs{};
  udf_model::ParagraphStyle cell_style{};
};

// A cell paragraph's indents as the editor gives them (3 pt left, 1 pt right).
inline udf_model::ParagraphStyle indented_cell() {
  udf_model::ParagraphStyle style;
  style.left_indent = 3;
  style.right_indent = 1;
  return style;
}

// Builds a document element by element, starting empty; the text grows in
// element order as the offset model wants it.
class DocBuilder {
public:
  explicit DocBuilder(DocOptions options = {}) : options_(std::move(options)) {
    doc.elements.clear();
    doc.text.clear();
  }

  udf_model::Paragraph make_para(const std::vector<Seg>& segs,
                                 const udf_model::ParagraphStyle& style = {}) {
    udf_model::Paragraph p;
    p.style = style;
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const bool last = i + 1 == segs.size();
      udf_model::Run r;
      r.style = segs[i].style;
      r.attrs = segs[i].attrs;
      r.start = len();
      r.length = base::utf8_char_count(segs[i].text) + (options_.add_line_feed && last ? 1 : 0);
      doc.text += segs[i].text;
      p.inlines.emplace_back(std::move(r));
    }
    if (options_.add_line_feed) {
      if (segs.empty()) {
        udf_model::Run r;
        r.start = len();
        r.length = 1;
        p.inlines.emplace_back(std::move(r));
      }
      doc.text += "\n";
    }
    return p;
  }
  udf_model::Paragraph make_empty() {
    doc.text += "\n";
    return {};
  }
  udf_model::OtherElement make_page_break() {
    udf_model::OtherElement pb;
    pb.name = std::string(udf_model::kPageBreakName);
    doc.text += "\n";
    return pb;
  }

  DocBuilder& para(const std::string& text, const udf_model::ParagraphStyle& style = {}) {
    return runs({{text}}, style);
  }
  DocBuilder& runs(const std::vector<Seg>& segs, const udf_model::ParagraphStyle& style = {}) {
    doc.elements.emplace_back(make_para(segs, style));
    return *this;
  }
  DocBuilder& styled(const std::string& text, const udf_model::ParagraphStyle& style) {
    return para(text, style);
  }
  DocBuilder& empty() {
    doc.elements.emplace_back(make_empty());
    return *this;
  }
  DocBuilder& page_break() {
    doc.elements.emplace_back(make_page_break());
    return *this;
  }
  // Each cell: its paragraphs' texts ("" for an empty paragraph).
  DocBuilder& table(const std::vector<std::vector<std::vector<std::string>>>& rows) {
    udf_model::Table t;
    for (const auto& row : rows) {
      udf_model::TableRow tr;
      for (const auto& cell : row) {
        udf_model::TableCell tc;
        for (const std::string& text : cell) {
          tc.elements.emplace_back(text.empty() ? make_empty() : make_para({{text}}));
        }
        tr.cells.push_back(std::move(tc));
      }
      t.rows.push_back(std::move(tr));
    }
    t.column_count = rows.empty() ? 0 : static_cast<uint16_t>(rows.front().size());
    doc.elements.emplace_back(std::move(t));
    return *this;
  }
  // One paragraph a cell, in the options' cell style; the table takes the
  // options' attributes unless the call gives its own.
  DocBuilder& grid(const std::vector<std::vector<std::string>>& cells,
                   const std::optional<udf_model::AttrMap>& attrs = std::nullopt) {
    udf_model::Table t;
    t.attrs = attrs.value_or(options_.table_attrs);
    t.column_count = cells.empty() ? 0 : static_cast<uint16_t>(cells.front().size());
    for (const auto& row : cells) {
      udf_model::TableRow tr;
      for (const std::string& text : row) {
        udf_model::TableCell cell;
        cell.elements.emplace_back(make_para({{text}}, options_.cell_style));
        tr.cells.push_back(std::move(cell));
      }
      t.rows.push_back(std::move(tr));
    }
    doc.elements.emplace_back(std::move(t));
    return *this;
  }
  DocBuilder& kept(std::string_view name, const std::vector<std::string>& paras) {
    udf_model::OtherElement o;
    o.name = std::string(name);
    for (const std::string& text : paras) {
      o.children.emplace_back(text.empty() ? make_empty() : make_para({{text}}));
    }
    doc.elements.emplace_back(std::move(o));
    return *this;
  }
  DocBuilder& header(const std::vector<std::string>& paras) {
    return kept(udf_model::kHeaderName, paras);
  }
  DocBuilder& footer(const std::vector<std::string>& paras) {
    return kept(udf_model::kFooterName, paras);
  }

  editor_core::Editor editor() const { return editor_core::Editor(doc); }
  // The selection placed as is (see editor_testing::place).
  editor_core::Editor editor(Offset anchor, Offset head) const {
    editor_core::Editor ed(doc);
    editor_testing::place(ed, anchor, head);
    return ed;
  }
  Offset len() const { return base::utf8_char_count(doc.text); }

  udf_model::Document doc = udf_model::Document::blank();

private:
  DocOptions options_;
};

// Paragraphs of one run each, over its text and the line feed added to it.
// A footer that shows page numbers (the fallback setting) and holds no
// paragraph.
inline udf_model::OtherElement page_number_footer() {
  udf_model::OtherElement footer;
  footer.name = std::string(udf_model::kFooterName);
  footer.attrs.emplace(udf_model::kPageNumberSpecKey,
                       udf_model::page_number::format(udf_model::page_number::kFallback));
  return footer;
}

inline udf_model::Document paras_doc(const std::vector<std::string>& texts) {
  DocBuilder b({.add_line_feed = true});
  for (const std::string& text : texts) {
    b.para(text);
  }
  return b.doc;
}

inline std::string consistency(const editor_core::Editor& ed) {
  const auto problem = editor_testing::check_document(ed);
  return problem ? *problem : std::string();
}

// The texts of the paragraphs in text order, each followed by "|".
inline std::string para_texts(const editor_core::Editor& ed) {
  const std::u32string chars = base::decode_utf8_lossy(ed.document().text);
  std::string out;
  for (const auto& span : editor_core::paragraph_spans(ed.document().elements)) {
    const Offset s = std::min<Offset>(span.start, chars.size());
    const Offset e = std::min<Offset>(span.end, chars.size());
    std::u32string_view part = std::u32string_view(chars).substr(s, e - s);
    if (!part.empty() && part.back() == U'\n') {
      part.remove_suffix(1);
    }
    out += base::encode_utf8(part) + "|";
  }
  return out;
}

} // namespace editor_test
