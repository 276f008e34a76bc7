// Small documents for the text-editing tests, built in code: paragraphs of
// styled runs, empty paragraphs, page breaks, tables, header and footer, the
// text growing in element order as the offset model wants it.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/offsets.h"
#include "editor-core/testing/checker.h"
#include "udf-model/document.h"

namespace editor_test {

using editor_core::Offset;

struct Seg {
  std::string text;
  udf_model::CharStyle style{};
  udf_model::AttrMap attrs{};
};

class DocBuilder {
public:
  DocBuilder() {
    doc.elements.clear();
    doc.text.clear();
  }

  udf_model::Paragraph make_para(const std::vector<Seg>& segs) {
    udf_model::Paragraph p;
    for (const Seg& s : segs) {
      udf_model::Run r;
      r.style = s.style;
      r.attrs = s.attrs;
      r.start = len();
      r.length = base::utf8_char_count(s.text);
      doc.text += s.text;
      p.inlines.emplace_back(std::move(r));
    }
    return p;
  }
  udf_model::Paragraph make_empty() {
    doc.text += "\n";
    return {};
  }

  DocBuilder& para(const std::string& text) { return runs({{text}}); }
  DocBuilder& runs(const std::vector<Seg>& segs) {
    doc.elements.emplace_back(make_para(segs));
    return *this;
  }
  DocBuilder& styled(const std::string& text, const udf_model::ParagraphStyle& style) {
    udf_model::Paragraph p = make_para({{text}});
    p.style = style;
    doc.elements.emplace_back(std::move(p));
    return *this;
  }
  DocBuilder& empty() {
    doc.elements.emplace_back(make_empty());
    return *this;
  }
  DocBuilder& page_break() {
    udf_model::OtherElement pb;
    pb.name = std::string(udf_model::kPageBreakName);
    doc.text += "\n";
    doc.elements.emplace_back(std::move(pb));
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
  Offset len() const { return base::utf8_char_count(doc.text); }

  udf_model::Document doc = udf_model::Document::blank();
};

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
