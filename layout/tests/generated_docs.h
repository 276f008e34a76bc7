// Deterministic random documents for property tests over the layout engine:
// paragraphs of Turkish words with single and double spaces, tabs, leading
// and trailing white space, empty paragraphs, mixed fonts, sizes and
// alignments, and small tables, long enough to wrap and to fill pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "udf-model/document.h"

namespace layout_test {

class DocRandom {
public:
  // Seed 0 starts from state 1, since a zero state would never leave zero.
  explicit DocRandom(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // In [0, n).
  std::size_t below(std::size_t n) { return n ? static_cast<std::size_t>(next() % n) : 0; }
  bool chance(std::size_t percent) { return below(100) < percent; }

private:
  uint64_t state_;
};

// Builds one document from one seed. Paragraphs write their text while they are being built, so
// they must be attached in the order they are created. A second build call would go on adding to
// the same document.
class DocBuilder {
public:
  explicit DocBuilder(uint64_t seed) : rnd_(seed) {}

  udf_model::Document build(std::size_t blocks) {
    for (std::size_t i = 0; i < blocks; ++i) {
      if (rnd_.chance(15)) {
        doc_.elements.push_back(udf_model::Element{table()});
      } else {
        doc_.elements.push_back(udf_model::Element{paragraph()});
      }
    }
    return doc_;
  }

private:
  std::size_t length() const { return chars_; }

  // Text and character count must grow together, because the count supplies the start of the next
  // run.
  void append(std::string_view utf8) {
    doc_.text += utf8;
    chars_ += base::decode_utf8_lossy(utf8).size();
  }

  std::string words() {
    static constexpr std::string_view kWords[] = {
        "Mahkeme",  "dava",        "karar", "tarafından", "davacı",  "ğüşıöç",
        "İstanbul", "ve",          "ile",   "bu",         "dilekçe", "üzerine",
        "hüküm",    "kurulmuştur", "a",     "gerekçeli"};
    // Repeated entries act as weights: a single space fills four of the eight places, so it is
    // drawn about half the time.
    static constexpr std::string_view kGaps[] = {" ", " ", " ", " ", "  ", "\t", " \t", "   "};
    std::string s;
    if (rnd_.chance(20)) {
      s += rnd_.chance(50) ? "\t" : "  ";
    }
    // The inner draw picks the limit first: about three times in ten the text has 1 to 60 words,
    // otherwise 1 to 8.
    const std::size_t n = 1 + rnd_.below(rnd_.chance(30) ? 60 : 8);
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) {
        s += kGaps[rnd_.below(std::size(kGaps))];
      }
      s += kWords[rnd_.below(std::size(kWords))];
    }
    if (rnd_.chance(15)) {
      s += "  ";
    }
    return s;
  }

  // The newline is part of the text that gets divided, so the last run covers it. An empty
  // paragraph therefore still has one run, of length 1.
  udf_model::Paragraph paragraph() {
    static constexpr std::string_view kFamilies[] = {"Times New Roman", "Arial", "Courier New"};
    udf_model::Paragraph p;
    p.style.alignment = static_cast<uint8_t>(rnd_.below(4));
    if (rnd_.chance(20)) {
      p.style.left_indent = static_cast<float>(rnd_.below(40));
    }
    const std::string body = rnd_.chance(12) ? std::string() : words();
    // One or two runs of different styles.
    const std::string utf8 = body + "\n";
    // Cutting decoded characters rather than bytes keeps a letter such as "ğ" from being split
    // between two runs.
    const std::u32string chars = base::decode_utf8_lossy(utf8);
    // For 10 characters the cut falls from 1 to 9, so both runs hold something. Without a cut it
    // equals the full length, and the loop skips the empty second part.
    const std::size_t cut =
        chars.size() > 2 && rnd_.chance(40) ? 1 + rnd_.below(chars.size() - 1) : chars.size();
    std::size_t begin = 0;
    for (const std::size_t end : {cut, chars.size()}) {
      if (end <= begin) {
        continue;
      }
      udf_model::Run r;
      r.style.family = std::string(kFamilies[rnd_.below(std::size(kFamilies))]);
      r.style.size = static_cast<float>(9 + rnd_.below(10));
      r.style.bold = rnd_.chance(20);
      // Read before the append below, which moves the count past this run.
      r.start = length();
      r.length = end - begin;
      append(base::encode_utf8(std::u32string_view(chars).substr(begin, end - begin)));
      p.inlines.push_back(udf_model::Inline{r});
      begin = end;
    }
    return p;
  }

  // Makes 2 or 3 columns, 1 to 3 rows and 1 or 2 paragraphs per cell, filled row by row so that
  // the text follows reading order.
  udf_model::Table table() {
    udf_model::Table t;
    t.column_count = static_cast<uint16_t>(2 + rnd_.below(2));
    const std::size_t rows = 1 + rnd_.below(3);
    for (std::size_t r = 0; r < rows; ++r) {
      udf_model::TableRow row;
      for (uint16_t c = 0; c < t.column_count; ++c) {
        udf_model::TableCell cell;
        const std::size_t paras = 1 + rnd_.below(2);
        for (std::size_t i = 0; i < paras; ++i) {
          cell.elements.push_back(udf_model::Element{paragraph()});
        }
        row.cells.push_back(std::move(cell));
      }
      t.rows.push_back(std::move(row));
    }
    return t;
  }

  DocRandom rnd_;
  udf_model::Document doc_;
  // Number of characters, not bytes, in the document text so far.
  std::size_t chars_ = 0;
};

// A random document of about `blocks` paragraphs and tables.
inline udf_model::Document generated_document(uint64_t seed, std::size_t blocks) {
  // Each call uses a new builder, so equal arguments give equal documents.
  return DocBuilder(seed).build(blocks);
}

} // namespace layout_test
