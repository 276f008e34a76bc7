// Tables, headers, footers, page numbers and the verification footer
// through the whole document layout: start pages, grids on continuation
// pages, hostile attribute values, deep nesting, and properties over
// generated documents (deterministic, font advances, inside the page, every
// character placed once and in order).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/utf.h"
#include "layout/document.h"
#include "layout/header_footer.h"
#include "layout/table.h"
#include "layout/tests/test_fonts.h"

namespace {

using udf_model::Document;
using udf_model::Element;

// Builds a document's text and elements together so offsets always match.
class DocBuilder {
public:
  Document doc = empty_doc();

  // Text and elements are cleared because chars_ starts at 0: any text left in doc would put the
  // offsets of later runs too low.
  static Document empty_doc() {
    Document d = Document::blank();
    d.elements.clear();
    d.text.clear();
    return d;
  }

  // A paragraph of the words, one run per entry of `runs` (cut evenly).
  udf_model::Paragraph paragraph(const std::vector<std::string>& words,
                                 std::vector<udf_model::CharStyle> runs = {{}}) {
    // The paragraph's text goes into the document at once, but the paragraph itself is only
    // returned. Callers therefore have to build paragraphs in the order in which they place them,
    // or the offsets will not rise along the body.
    udf_model::Paragraph p;
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
      joined += (i ? " " : "") + words[i];
    }
    // Has to be read before append() moves chars_ on, since it is the offset of the paragraph's
    // first character.
    const std::size_t start = chars_;
    // Counted in code points, not bytes, because run offsets index the decoded text: "Şirket" is 7
    // bytes but 6 characters.
    const std::size_t n = base::decode_utf8_lossy(joined).size();
    append(joined);
    for (std::size_t k = 0; k < runs.size() && n > 0; ++k) {
      // Multiplying before dividing makes each run start where the one before it ended and the
      // last one end at start + n. With n = 10 and 3 runs the cuts lie at 0, 3, 6 and 10.
      const std::size_t a = start + n * k / runs.size();
      const std::size_t b = start + n * (k + 1) / runs.size();
      // With more runs than characters some slices are empty, and those are left out: n = 1 with 2
      // runs gives 0 to 0 and 0 to 1, so only the second is kept.
      if (b > a) {
        udf_model::Run run;
        run.style = runs[k];
        run.start = a;
        run.length = b - a;
        p.inlines.push_back(run);
      }
    }
    // The newline separates the paragraph from the next one in the text and belongs to no run. It
    // still counts in chars_, so the next paragraph starts one further on.
    append("\n");
    return p;
  }

  std::size_t chars() const { return chars_; }

private:
  // The single place where text is added, so that doc.text (bytes) and chars_ (code points) grow
  // together. Text added to doc.text directly would shift the offsets of later paragraphs.
  void append(const std::string& s) {
    doc.text += s;
    chars_ += base::decode_utf8_lossy(s).size();
  }
  std::size_t chars_ = 0;
};

// The children's text must already be in the builder; this only wraps the elements and sets the
// attributes. Called with no children it gives a region that carries attributes alone, as the page
// number test needs.
udf_model::OtherElement region(std::string_view name, std::vector<Element> children,
                               std::initializer_list<std::pair<const char*, const char*>> a = {}) {
  udf_model::OtherElement e;
  e.name = std::string(name);
  e.children = std::move(children);
  for (const auto& [k, v] : a) {
    e.attrs[k] = v;
  }
  return e;
}

udf_model::OtherElement page_break() {
  udf_model::OtherElement e;
  e.name = "page-break";
  return e;
}

// Deterministic filler. The step 7 has no factor in common with 12, so any 12 words in a row are
// all different; the seed only moves the starting point. words(3) takes entries 0, 7 and 2: "dava
// gereği karar". Several words hold letters of more than one byte, which keeps byte and character
// offsets apart.
std::vector<std::string> words(std::size_t n, std::size_t seed = 0) {
  static const char* kWords[] = {"dava",      "mahkeme", "karar",    "tarafından",
                                 "verilen",   "hüküm",   "ışığında", "gereği",
                                 "düşünüldü", "Şirket",  "ödeme",    "İzmir"};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(kWords[(i * 7 + seed) % 12]);
  }
  return out;
}

class PassesDocument : public ::testing::Test {
protected:
  layout_test::TestFonts fonts;
  layout::LayoutOptions options = no_footer();

  // The verification footer is off by default here, because the tests below count the runs on a
  // page and compute the body's bottom from the plain footer alone. The property test turns it on
  // again.
  static layout::LayoutOptions no_footer() {
    layout::LayoutOptions o;
    o.verification_footer = false;
    return o;
  }
};

TEST_F(PassesDocument, HeaderFromItsStartPageAndFooterLimits) {
  DocBuilder b;
  const auto header = b.paragraph(words(3));
  const auto footer = b.paragraph(words(2));
  b.doc.elements.push_back(region("header", {header}, {{"startPage", "2"}}));
  b.doc.elements.push_back(region("footer", {footer}));
  b.doc.elements.push_back(b.paragraph(words(5)));
  b.doc.elements.push_back(page_break());
  b.doc.elements.push_back(b.paragraph(words(5, 3)));
  const auto r = layout::layout_document_with(b.doc, fonts, options);
  ASSERT_EQ(r.pages.size(), 2u);
  // The header and footer are laid out a second time on their own, between the same margins, to
  // get the heights and run counts expected of the document. Their baselines count from the
  // block's own top, so the checks below add the place of the block on the page.
  const auto hblock =
      layout::build_hf_block(b.doc.elements, base::decode_utf8_lossy(b.doc.text), fonts, "header",
                             r.margin_left, r.page_width - r.margin_right, options);
  const auto fblock =
      layout::build_hf_block(b.doc.elements, base::decode_utf8_lossy(b.doc.text), fonts, "footer",
                             r.margin_left, r.page_width - r.margin_right, options);
  ASSERT_TRUE(hblock && fblock);
  // Header offset 20 plus the block against the top margin 42.52.
  EXPECT_FLOAT_EQ(r.body_top, std::fmax(20.0f + hblock->height, 42.52f));
  // The footer block ends 20 above the page's lower edge, and the body stops 6 above the block
  // unless the bottom margin is stricter.
  const float footer_top = 841.89f - 20.0f - fblock->height;
  EXPECT_FLOAT_EQ(r.body_bottom, std::fmin(841.89f - 42.52f, footer_top - 6.0f));
  // Page 1: body runs and the footer copy, no header; page 2: all three.
  const auto header_runs = hblock->runs.size();
  const auto footer_runs = fblock->runs.size();
  // The five body words have one style and fit on one line, so they make a single run.
  EXPECT_EQ(r.pages[0].runs.size(), 1u + footer_runs);
  EXPECT_EQ(r.pages[1].runs.size(), 1u + header_runs + footer_runs);
  // Index 1 relies on the order of runs in a page: body first, then the header, then the footer.
  // Page 1 has no header, so there index 1 is the footer's first run.
  EXPECT_FLOAT_EQ(r.pages[1].runs[1].baseline, hblock->runs[0].baseline + 20.0f);
  EXPECT_FLOAT_EQ(r.pages[0].runs[1].baseline, fblock->runs[0].baseline + footer_top);
}

TEST_F(PassesDocument, PageNumbersFollowTheBody) {
  DocBuilder b;
  b.doc.elements.push_back(region("footer", {}, {{"pageNumber-spec", "BSP32_2088"}}));
  for (int i = 0; i < 3; ++i) {
    b.doc.elements.push_back(b.paragraph(words(4)));
    b.doc.elements.push_back(page_break());
  }
  // Drops the break after the last paragraph, leaving two breaks between three paragraphs and so
  // three pages.
  b.doc.elements.pop_back();
  const auto r = layout::layout_document_with(b.doc, fonts, options);
  ASSERT_EQ(r.pages.size(), 3u);
  for (const auto& p : r.pages) {
    ASSERT_EQ(p.runs.size(), 2u); // body, then the number
    EXPECT_FLOAT_EQ(p.runs[1].baseline, 841.89f - 20.0f);
    // A digit, a space and a digit; this holds only while both the page number and the page count
    // are below 10.
    EXPECT_EQ(p.runs[1].glyphs.size(), 3u); // "n 3"
  }
}

TEST_F(PassesDocument, TableAcrossPagesUnderAHeader) {
  DocBuilder b;
  b.doc.elements.push_back(region("header", {b.paragraph(words(2))}));
  udf_model::Table t;
  for (int r = 0; r < 60; ++r) {
    udf_model::TableRow row;
    if (r == 0) {
      row.attrs["rowType"] = "headerRow";
    }
    for (int c = 0; c < 3; ++c) {
      udf_model::TableCell cell;
      cell.elements.push_back(b.paragraph(words(2, static_cast<std::size_t>(r + c))));
      row.cells.push_back(cell);
    }
    t.rows.push_back(row);
  }
  const std::size_t table_start = 0;
  b.doc.elements.push_back(t);
  b.doc.elements.push_back(b.paragraph(words(3)));
  const auto r = layout::layout_document_with(b.doc, fonts, options);
  ASSERT_GE(r.pages.size(), 2u);
  // A set, because the same row index may turn up in the grids of several pages, for instance when
  // the header row is repeated. The size at the end shows that none of the 60 rows was lost.
  std::set<std::size_t> rows;
  for (std::size_t i = 0; i < r.pages.size(); ++i) {
    const auto& p = r.pages[i];
    if (p.tables.empty()) {
      continue;
    }
    ASSERT_EQ(p.tables.size(), 1u);
    const auto& g = p.tables[0];
    // Three columns have four edges, and a continuation page must carry the full set, not just the
    // edges of the rows it shows.
    EXPECT_EQ(g.col_edges.size(), 4u);
    EXPECT_FLOAT_EQ(g.col_edges.front(), r.margin_left);
    // The right edge gets a tolerance because it comes from adding up column widths, where
    // rounding can build up; the left edge is the margin itself.
    EXPECT_NEAR(g.col_edges.back(), r.page_width - r.margin_right, 1e-3f);
    EXPECT_GE(p.table_of(g.table), table_start);
    if (i > 0) {
      EXPECT_FLOAT_EQ(g.top, r.body_top); // above the copied header row
    }
    EXPECT_LE(g.bottom, r.body_bottom + 0.01f);
    for (const auto& row : g.rows) {
      rows.insert(row.row);
    }
  }
  EXPECT_EQ(rows.size(), 60u);
}

TEST_F(PassesDocument, HostileValuesFinishWithASaneLayout) {
  DocBuilder b;
  udf_model::CharStyle huge;
  // Just under the largest float, about 3.4e38: finite as given, but infinite as soon as it is
  // doubled, so a size has to be limited before any arithmetic.
  huge.size = 3e38f;
  udf_model::OtherElement footer =
      region("footer", {b.paragraph(words(2), {huge})},
             {{"pageNumber-spec", "BSP32_2088"}, {"pageNumber-fontSize", "3e38"}});
  b.doc.elements.push_back(footer);
  udf_model::Table t;
  // Mixes the ways a number can go bad: infinite, not a number, beyond the range of a float, and
  // negative. One such value added into a total would spoil the widths of all columns.
  t.attrs["columnSpans"] = "inf,nan,1e39,-5";
  t.attrs["rowSpans"] = "inf,3e38";
  t.column_count = 65535;
  udf_model::TableRow row;
  udf_model::TableCell cell;
  // The span fits in 32 bits but must be cut down before it is used as a number of columns. The
  // limit on col_edges below would show an uncut one.
  cell.attrs["cellSpan"] = "1000000000";
  cell.attrs["borderWidth"] = "inf";
  cell.elements.push_back(b.paragraph(words(6)));
  row.cells.push_back(cell);
  udf_model::TableCell big;
  big.elements.push_back(b.paragraph(words(3), {huge}));
  row.cells.push_back(big);
  row.attrs["columnSpans"] = "inf,1";
  t.rows.push_back(row);
  b.doc.elements.push_back(t);
  b.doc.elements.push_back(b.paragraph(words(4), {huge}));
  const auto r = layout::layout_document_with(b.doc, fonts, options);
  // A generous bound rather than an exact count: it shows that oversized text does not produce
  // page after page.
  EXPECT_LE(r.pages.size(), 64u);
  for (const auto& p : r.pages) {
    for (const auto& c : p.cells) {
      EXPECT_TRUE(std::isfinite(c.x0) && std::isfinite(c.x1));
      // "rowSpans" may widen a table by up to 72 points, and a cell past the
      // grid keeps the minimum width of 1.
      EXPECT_LE(c.x1, r.page_width - r.margin_right + 72.0f + 1.0f + 0.01f);
    }
    for (const auto& bx : p.borders) {
      EXPECT_TRUE(std::isfinite(bx.width));
    }
    for (const auto& g : p.tables) {
      EXPECT_LE(g.col_edges.size(), layout::kMaxTableColumns + 1);
      for (const float e : g.col_edges) {
        EXPECT_TRUE(std::isfinite(e));
      }
    }
  }
}

TEST_F(PassesDocument, NestingBeyondTheReadersLimitFinishes) {
  DocBuilder b;
  // Tables in cells, 200 deep (the reader stops at 64), and a header whose
  // paragraphs sit under 200 kept elements.
  Element inner = b.paragraph(words(2));
  // Each round wraps the result of the last, so after the loop inner is the outermost table and
  // the two words lie 200 tables down. A layout that recursed without a limit would go through
  // them all.
  for (int i = 0; i < 200; ++i) {
    udf_model::Table t;
    udf_model::TableRow row;
    udf_model::TableCell cell;
    cell.elements.push_back(inner);
    row.cells.push_back(cell);
    t.rows.push_back(row);
    inner = t;
  }
  Element kept = b.paragraph(words(1));
  for (int i = 0; i < 200; ++i) {
    kept = region("div", {kept});
  }
  b.doc.elements.push_back(region("header", {kept}));
  b.doc.elements.push_back(inner);
  b.doc.elements.push_back(b.paragraph(words(2)));
  const auto r = layout::layout_document_with(b.doc, fonts, options);
  // The nested tables take no room that would push the last paragraph to a second page.
  ASSERT_EQ(r.pages.size(), 1u);
  // The outer table's only cell holds a nested table: its row is dropped.
  EXPECT_TRUE(r.pages[0].cells.empty());
  EXPECT_FLOAT_EQ(r.body_top, r.margin_top); // the header has no paragraph child
}

// ---- Properties over generated documents ----

struct Rng {
  uint32_t s;
  // A linear congruential generator modulo 2^32, relying on the defined wrap of uint32_t. The low
  // 8 bits are dropped because they repeat after short periods, the lowest one simply alternating,
  // and below() with a small n would show that pattern. The same seed gives the same sequence.
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  // n must be at least 1, since 0 would divide by zero. The result runs from 0 to n - 1.
  std::size_t below(std::size_t n) { return next() % n; }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
};

udf_model::CharStyle random_style(Rng& rng) {
  static const char* kFamilies[] = {"Times New Roman", "Arial", "Courier New"};
  static const float kSizes[] = {9, 10, 11, 12, 14};
  udf_model::CharStyle s;
  s.family = kFamilies[rng.below(3)];
  s.size = kSizes[rng.below(5)];
  s.bold = rng.chance(30);
  s.italic = rng.chance(20);
  s.underline = rng.chance(10);
  return s;
}

udf_model::Paragraph random_paragraph(DocBuilder& b, Rng& rng, std::size_t max_words) {
  std::vector<udf_model::CharStyle> runs;
  // The number of runs is drawn in the loop's initialiser so that it is drawn once; in the
  // condition it would be drawn again each round. The loops in generated() do the same.
  for (std::size_t k = 0, n = 1 + rng.below(3); k < n; ++k) {
    runs.push_back(random_style(rng));
  }
  auto p = b.paragraph(words(1 + rng.below(max_words), rng.below(12)), runs);
  p.style.alignment = static_cast<uint8_t>(rng.below(4));
  p.style.numbered = rng.chance(15);
  // A paragraph is never both numbered and bulleted. The second draw happens only for paragraphs
  // without a number, so about 8.5 in 100 get a bullet.
  p.style.bulleted = !p.style.numbered && rng.chance(10);
  p.style.space_above = rng.chance(30) ? 6.0f : 0.0f;
  p.style.left_indent = rng.chance(20) ? 20.0f : 0.0f;
  return p;
}

// Each draw moves the generator on, so adding, removing or reordering one changes all that follows
// in the document for that seed. Header, footer and body are built in the order they are placed,
// which the check of body order relies on.
Document generated(uint32_t seed) {
  Rng rng{seed};
  DocBuilder b;
  if (rng.chance(70)) {
    std::vector<Element> kids;
    for (std::size_t i = 0, n = 1 + rng.below(2); i < n; ++i) {
      kids.push_back(random_paragraph(b, rng, 6));
    }
    b.doc.elements.push_back(region("header", kids, {{"startPage", rng.chance(30) ? "2" : "1"}}));
  }
  if (rng.chance(70)) {
    std::vector<Element> kids = {random_paragraph(b, rng, 6)};
    static const char* kSpecs[] = {"BSP32_2088", "BSP32_24", "BSP32_72", "BSP32_4136"};
    b.doc.elements.push_back(region("footer", kids, {{"pageNumber-spec", kSpecs[rng.below(4)]}}));
  }
  for (std::size_t e = 0, n = 4 + rng.below(10); e < n; ++e) {
    if (rng.chance(30)) {
      udf_model::Table t;
      static const char* kBorders[] = {"borderNone", "borderTable", "borderRow", "borderCell"};
      t.attrs["border"] = kBorders[rng.below(4)];
      const std::size_t cols = 1 + rng.below(4);
      if (rng.chance(40)) {
        std::string spans;
        for (std::size_t c = 0; c < cols; ++c) {
          // Relative widths from 1 to 5, one for each column, such as "3,1,5" for three columns.
          spans += (c ? "," : "") + std::to_string(1 + rng.below(5));
        }
        t.attrs["columnSpans"] = spans;
      }
      // Three tables in ten may have up to 40 rows, so that some of them cross a page; the others
      // have at most 6.
      for (std::size_t r = 0, rows = 1 + rng.below(rng.chance(30) ? 40 : 6); r < rows; ++r) {
        udf_model::TableRow row;
        if (r == 0 && rng.chance(40)) {
          row.attrs["rowType"] = "headerRow";
        }
        std::size_t used = 0;
        while (used < cols) {
          udf_model::TableCell cell;
          std::size_t span = 1;
          // A cell spans two columns only while two are left, so the spans of a row add up to
          // exactly cols and no cell reaches past the grid.
          if (cols - used >= 2 && rng.chance(20)) {
            span = 2;
            cell.attrs["cellSpan"] = "2";
          }
          for (std::size_t k = 0, m = 1 + rng.below(2); k < m; ++k) {
            cell.elements.push_back(random_paragraph(b, rng, 12));
          }
          row.cells.push_back(cell);
          used += span;
        }
        t.rows.push_back(row);
      }
      b.doc.elements.push_back(t);
    } else if (rng.chance(8)) {
      b.doc.elements.push_back(page_break());
    } else {
      b.doc.elements.push_back(random_paragraph(b, rng, 80));
    }
  }
  return b.doc;
}

// Body and cell characters that must show as glyphs: every non-blank
// character of their inlines (header and footer copies carry no offsets).
void body_offsets(const std::vector<Element>& elements, const std::u32string& text,
                  std::set<std::size_t>& out) {
  // Elements that are neither paragraph nor table are passed over, which leaves out headers,
  // footers and page breaks. Cells are searched recursively into the same set.
  for (const auto& e : elements) {
    if (const auto* p = e.paragraph()) {
      for (const auto& in : p->inlines) {
        for (std::size_t i = in.start(); i < in.start() + in.length() && i < text.size(); ++i) {
          if (text[i] != U' ' && text[i] != U'\n') {
            out.insert(i);
          }
        }
      }
    } else if (const auto* t = e.table()) {
      for (const auto& row : t->rows) {
        for (const auto& cell : row.cells) {
          body_offsets(cell.elements, text, out);
        }
      }
    }
  }
}

std::string dump_offsets(const layout::LayoutResult& r) {
  std::string s;
  for (const auto& p : r.pages) {
    // One line for each page, so that a failed comparison points to the page that differs. Glyphs
    // without a character are included, as kNoOffset, so a change in their number shows too.
    s += std::to_string(p.fingerprint()) + ":";
    for (const auto& run : p.runs) {
      for (const auto& g : run.glyphs) {
        s += std::to_string(p.glyph_offset(run, g)) + ",";
      }
    }
    for (const auto& g : p.tables) {
      s += "T" + std::to_string(g.rows.size()) + "/" + std::to_string(g.top) + "/" +
           std::to_string(g.bottom);
    }
    s += "\n";
  }
  return s;
}

TEST_F(PassesDocument, PropertiesOverGeneratedDocuments) {
  options.verification_footer = true;
  // What the generated documents exercised, so that the properties are not
  // checked over trivial layouts only.
  std::size_t split_tables = 0, pages_total = 0, cell_total = 0;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Document doc = generated(seed);
    // Added after generation, so neither the text nor the offsets of the document move.
    doc.raw_extras.push_back(
        udf_model::SharedText("<webID id=\"ID-" + std::to_string(seed) + "\"/>"));
    const auto r = layout::layout_document_with(doc, fonts, options);
    const auto again = layout::layout_document_with(doc, fonts, options);
    ASSERT_EQ(dump_offsets(r), dump_offsets(again)); // deterministic

    const std::u32string text = base::decode_utf8_lossy(doc.text);
    std::set<std::size_t> want;
    body_offsets(doc.elements, text, want);
    std::multiset<std::size_t> seen;
    std::size_t last_outside_tables = 0;
    pages_total += r.pages.size();
    std::map<std::size_t, int> grids_of_table;
    for (const auto& p : r.pages) {
      cell_total += p.cells.size();
      for (const auto& g : p.tables) {
        // Compared with 2 and not "at least 2", so a table on three or more pages is counted once.
        // The key comes from table_of(), which has to give the same table the same number on each
        // of its pages.
        if (++grids_of_table[p.table_of(g.table)] == 2) {
          ++split_tables;
        }
      }
    }
    for (const auto& p : r.pages) {
      // Tells table text from body text by position alone, with a small tolerance for rounding.
      // Cells stand side by side and may go on over the page, so their characters need not follow
      // the text's order from page to page and are left out of that check.
      auto in_cell = [&](float x, float y) {
        for (const auto& c : p.cells) {
          if (x >= c.x0 - 0.01f && x <= c.x1 + 0.01f && y >= c.y0 - 0.01f && y <= c.y1 + 0.01f) {
            return true;
          }
        }
        return false;
      };
      for (const auto& run : p.runs) {
        const font::Font& f = fonts.resolve(run.family, run.bold, run.italic);
        EXPECT_GE(run.baseline, 0.0f);
        EXPECT_LE(run.baseline, r.page_height);
        std::size_t prev = 0;
        bool have_prev = false;
        for (const auto& g : run.glyphs) {
          const auto adv = f.advance(g.glyph);
          ASSERT_TRUE(adv.has_value());
          // Advances are stored in font units: 1024 in a font of 2048 units per em gives 6 at size
          // 12. Justified text must pass as well, so the extra width of a line may move x but
          // never change an advance.
          EXPECT_NEAR(g.advance,
                      static_cast<float>(*adv) * run.size / static_cast<float>(f.units_per_em),
                      1e-3f);
          EXPECT_GE(g.x, -0.01f);
          EXPECT_LE(g.x + g.advance, r.page_width + 0.01f);
          const std::size_t offset = p.glyph_offset(run, g);
          // Glyphs without a character, such as list markers and page numbers, are held to the
          // position checks above but not to the order and completeness checks below.
          if (offset == layout::kNoOffset) {
            continue;
          }
          seen.insert(offset);
          // The flag is needed because prev starts at 0, which is also the offset of a possible
          // first character.
          if (have_prev) {
            EXPECT_GT(offset, prev); // in order along a run
          }
          prev = offset;
          have_prev = true;
          if (!in_cell(g.x, run.baseline)) {
            // Means offset >= last_outside_tables, written so that offset 0 passes at the start.
            // An equal offset passes here too; the count of seen catches repeats.
            EXPECT_GT(offset + 1, last_outside_tables); // body text in order across pages
            last_outside_tables = offset;
          }
        }
      }
      for (const auto& c : p.cells) {
        EXPECT_GE(c.x0, -0.01f);
        EXPECT_LE(c.x1, r.page_width + 0.01f);
        EXPECT_GE(c.y0, 0.0f);
        EXPECT_LE(c.y1, r.page_height);
        EXPECT_LE(c.y0, c.y1);
      }
      for (const auto& f : p.fills) {
        EXPECT_GE(f.x, -0.01f);
        EXPECT_LE(f.x + f.w, r.page_width + 0.01f);
        EXPECT_LE(f.y + f.h, r.page_height + 0.01f);
      }
      for (const auto& o : p.overlays) {
        EXPECT_LE(o.x + o.w, r.page_width + 0.01f);
        EXPECT_LE(o.y + o.h, r.page_height + 0.01f);
      }
    }
    // Fails both for a lost character and for an unexpected one, such as a space that was given a
    // glyph with an offset.
    EXPECT_EQ(std::set<std::size_t>(seen.begin(), seen.end()), want);
    // seen keeps repeats: offsets 4, 4, 5 equal the wanted 4, 5 as a set but differ in size. A
    // repeated header row must therefore carry no offsets in its copies.
    EXPECT_EQ(seen.size(), want.size()); // each character once
  }
  // These totals cover all 24 seeds. A change to the generator or to the order of its draws can
  // push them below the limits without any fault in the layout.
  EXPECT_GE(split_tables, 3u);
  EXPECT_GE(pages_total, 40u);
  EXPECT_GE(cell_total, 500u);
}

} // namespace
