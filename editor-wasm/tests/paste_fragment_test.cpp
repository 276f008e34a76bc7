// Tests of the paste fragment reader with fragments written here byte by
// byte: a full fragment read back in both style modes, and crafted ones
// (cut short, oversized counts, lengths that would wrap a 32-bit position).
#include "editor-wasm/paste_fragment.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using editor_wasm::FragmentStyles;
using editor_wasm::read_paste_fragment;

// Writes the fragment's little-endian fields.
struct Writer {
  std::vector<uint8_t> bytes;
  Writer& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Writer& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    return *this;
  }
  Writer& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
  Writer& str(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  // A paragraph without style and with the given runs (default family).
  Writer& plain_para(std::vector<std::string_view> texts) {
    u8(0).u32(static_cast<uint32_t>(texts.size()));
    for (auto t : texts) {
      run(t, "", 0.0f, 0, 0x000000, 0xFFFFFF);
    }
    return *this;
  }
  Writer& run(std::string_view text, std::string_view family, float size, uint8_t flags,
              uint32_t fg, uint32_t bg) {
    return str(text).str(family).f32(size).u8(flags).u32(fg).u32(bg);
  }
  Writer& style(uint8_t align, std::vector<float> measures, uint8_t bullet, uint8_t numbered,
                std::string_view code, uint8_t level) {
    u8(1).u8(align);
    for (float m : measures) {
      f32(m);
    }
    return u8(bullet).u8(numbered).str(code).u8(level);
  }
};

const udf_model::CharStyle kDefault = udf_model::CharStyle::default_style();

udf_model::CharStyle caret_style() {
  udf_model::CharStyle s;
  s.family = "Arial";
  s.size = 15.0f;
  s.foreground = udf_model::Color{0x112233};
  s.background = udf_model::Color{0x445566};
  s.italic = true; // the caret's flags are not taken
  return s;
}

// One styled paragraph with two runs, then a 2 x 2 table.
Writer full_fragment() {
  Writer w;
  w.u32(2);
  w.u8(0).style(2, {10, 5, -3, 6, 8, 0.5f, 2}, 0, 1, "a)", 3).u32(2);
  w.run("Merhaba ", "Courier New", 14.0f, 0b000101, 0xFF0000, 0x00FF00);
  w.run("dünya", "", -2.0f, 0b110010, 0x1000000 | 0x0000FF, 0xFFFFFF);
  w.u8(1).u32(2).u32(2).u32(2).f32(1.0f).f32(3.0f).str("borderCell");
  for (auto text : {"a", "b", "c", ""}) {
    if (*text == '\0') {
      w.u32(0); // an empty cell
    } else {
      w.u32(1).plain_para({text});
    }
  }
  return w;
}

TEST(PasteFragment, KeepModeReadsEveryField) {
  const auto blocks =
      read_paste_fragment(full_fragment().bytes, FragmentStyles::Keep, caret_style());
  ASSERT_EQ(blocks.size(), 2u);
  const auto* para = blocks[0].para();
  ASSERT_NE(para, nullptr);
  ASSERT_TRUE(para->style.has_value());
  EXPECT_EQ(para->style->alignment, 2);
  EXPECT_EQ(para->style->left_indent, 10.0f);
  EXPECT_EQ(para->style->right_indent, 5.0f);
  EXPECT_EQ(para->style->first_line_indent, -3.0f);
  EXPECT_EQ(para->style->space_above, 6.0f);
  EXPECT_EQ(para->style->space_below, 8.0f);
  EXPECT_EQ(para->style->line_spacing, 0.5f);
  EXPECT_EQ(para->style->hanging, 2.0f);
  EXPECT_FALSE(para->style->bulleted);
  EXPECT_TRUE(para->style->numbered);
  EXPECT_EQ(para->list_code, "a)");
  EXPECT_EQ(para->level, 3);
  ASSERT_EQ(para->runs.size(), 2u);
  const auto& r0 = para->runs[0];
  EXPECT_EQ(r0.text, "Merhaba ");
  EXPECT_EQ(r0.style.family, "Courier New");
  EXPECT_EQ(r0.style.size, 14.0f);
  EXPECT_TRUE(r0.style.bold);
  EXPECT_FALSE(r0.style.italic);
  EXPECT_TRUE(r0.style.underline);
  EXPECT_EQ(r0.style.foreground.rgb, 0xFF0000u);
  EXPECT_EQ(r0.style.background.rgb, 0x00FF00u);
  const auto& r1 = para->runs[1];
  EXPECT_EQ(r1.text, "dünya");
  EXPECT_EQ(r1.style.family, kDefault.family); // empty family: default
  EXPECT_EQ(r1.style.size, kDefault.size);     // size 0 or less: default
  EXPECT_TRUE(r1.style.italic);
  EXPECT_TRUE(r1.style.superscript);
  EXPECT_TRUE(r1.style.subscript);
  EXPECT_FALSE(r1.style.bold);
  EXPECT_EQ(r1.style.foreground.rgb, 0x0000FFu); // only the low 24 bits

  const auto* table = blocks[1].table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->weights, (std::vector<float>{1.0f, 3.0f}));
  EXPECT_EQ(table->border, "borderCell");
  ASSERT_EQ(table->rows.size(), 2u);
  ASSERT_EQ(table->rows[1].size(), 2u);
  EXPECT_EQ(table->rows[0][1].at(0).runs.at(0).text, "b");
  EXPECT_EQ(table->rows[1][0].at(0).runs.at(0).text, "c");
  EXPECT_TRUE(table->rows[1][1].empty());
}

TEST(PasteFragment, MergeModeTakesTheCaretStyleAndDropsParagraphStyles) {
  const auto blocks =
      read_paste_fragment(full_fragment().bytes, FragmentStyles::Merge, caret_style());
  ASSERT_EQ(blocks.size(), 2u);
  const auto* para = blocks[0].para();
  ASSERT_NE(para, nullptr);
  EXPECT_FALSE(para->style.has_value());
  EXPECT_FALSE(para->list_code.has_value());
  ASSERT_EQ(para->runs.size(), 2u);
  for (const auto& run : para->runs) {
    EXPECT_EQ(run.style.family, "Arial");
    EXPECT_EQ(run.style.size, 15.0f);
    EXPECT_EQ(run.style.foreground.rgb, 0x112233u);
    EXPECT_EQ(run.style.background.rgb, 0x445566u);
  }
  EXPECT_TRUE(para->runs[0].style.bold);
  EXPECT_FALSE(para->runs[0].style.italic); // own flags only
  EXPECT_TRUE(para->runs[1].style.italic);
  // The table is still read whole after the dropped fields.
  ASSERT_NE(blocks[1].table(), nullptr);
  EXPECT_EQ(blocks[1].table()->rows[1][0].at(0).runs.at(0).text, "c");
}

TEST(PasteFragment, ListCodesAlignmentAndLevels) {
  struct Case {
    std::string_view code;
    uint8_t align;
    uint8_t level;
    std::optional<std::string> want_code;
    uint8_t want_align;
    uint8_t want_level;
  };
  const Case cases[] = {
      {"1.", 1, 2, "1.", 1, 2},
      {"iv)", 3, 1, "iv)", 3, 1},
      {"\xE2\x80\xA2", 0, 0, "\xE2\x80\xA2", 0, 1}, // one character in three bytes
      {"12345", 7, 4, std::nullopt, 0, 4},          // five characters: no code
      {"", 4, 9, std::nullopt, 0, 9},
  };
  for (const auto& c : cases) {
    Writer w;
    w.u32(1).u8(0).style(c.align, {0, 0, 0, 0, 0, 0, 0}, 1, 0, c.code, c.level).u32(0);
    const auto blocks = read_paste_fragment(w.bytes, FragmentStyles::Keep, kDefault);
    ASSERT_EQ(blocks.size(), 1u);
    const auto* para = blocks[0].para();
    ASSERT_NE(para, nullptr);
    EXPECT_EQ(para->list_code, c.want_code) << c.code;
    EXPECT_EQ(para->style->alignment, c.want_align) << c.code;
    EXPECT_EQ(para->level, c.want_level) << c.code;
    EXPECT_TRUE(para->style->bulleted);
  }
}

TEST(PasteFragment, NonFiniteMeasuresReadAsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Writer w;
  w.u32(2).u8(0).style(0, {nan, inf, -inf, 1, nan, 2, 3}, 0, 0, "", 1).u32(1);
  w.run("x", "", nan, 0, 0, 0xFFFFFF);
  w.u8(1).u32(1).u32(2).u32(2).f32(inf).f32(1.0f).str("");
  w.u32(0).u32(0);
  const auto blocks = read_paste_fragment(w.bytes, FragmentStyles::Keep, kDefault);
  ASSERT_EQ(blocks.size(), 2u);
  const auto& style = *blocks[0].para()->style;
  EXPECT_EQ(style.left_indent, 0.0f);
  EXPECT_EQ(style.right_indent, 0.0f);
  EXPECT_EQ(style.first_line_indent, 0.0f);
  EXPECT_EQ(style.space_above, 1.0f);
  EXPECT_EQ(style.space_below, 0.0f);
  EXPECT_EQ(blocks[0].para()->runs.at(0).style.size, kDefault.size);
  EXPECT_EQ(blocks[1].table()->weights, (std::vector<float>{0.0f, 1.0f}));
  EXPECT_FALSE(blocks[1].table()->border.has_value());
}

TEST(PasteFragment, CutShortKeepsWhatIsThere) {
  // Cut inside the foreground of the second run: its low two bytes remain.
  Writer w;
  w.u32(1).u8(0).plain_para({"ilk"});
  w.bytes[4 + 2] = 2; // two runs
  w.str("ikinci").str("Arial").f32(20.0f).u8(1);
  w.u8(0x34).u8(0x12);
  const auto blocks = read_paste_fragment(w.bytes, FragmentStyles::Keep, kDefault);
  ASSERT_EQ(blocks.size(), 1u);
  const auto& runs = blocks[0].para()->runs;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].text, "ikinci");
  EXPECT_EQ(runs[1].style.family, "Arial");
  EXPECT_TRUE(runs[1].style.bold);
  EXPECT_EQ(runs[1].style.foreground.rgb, 0x1234u);
  EXPECT_EQ(runs[1].style.background.rgb, 0u); // missing bytes read as 0

  // Cut right after the text of a run: the size reads as 0, so the default.
  Writer v;
  v.u32(1).u8(0).u8(0).u32(1).str("kes");
  const auto cut = read_paste_fragment(v.bytes, FragmentStyles::Keep, kDefault);
  ASSERT_EQ(cut.at(0).para()->runs.size(), 1u);
  EXPECT_EQ(cut[0].para()->runs[0].style.size, kDefault.size);
  EXPECT_EQ(cut[0].para()->runs[0].style.background.rgb, 0u);

  // A text cut short keeps its bytes, an invalid sequence replaced.
  Writer t;
  t.u32(1).u8(0).u8(0).u32(1).u32(100);
  t.bytes.insert(t.bytes.end(), {'a', 0xC3});
  const auto partial = read_paste_fragment(t.bytes, FragmentStyles::Keep, kDefault);
  EXPECT_EQ(partial.at(0).para()->runs.at(0).text, "a\xEF\xBF\xBD");

  EXPECT_TRUE(read_paste_fragment({}, FragmentStyles::Keep, kDefault).empty());
}

TEST(PasteFragment, OversizedCountsAreCapped) {
  // Counts beyond the caps with the elements there: only the capped number
  // is read (the rest of the bytes is left unread).
  Writer blocks;
  blocks.u32(0xFFFFFFFF);
  for (uint32_t i = 0; i <= editor_wasm::kFragmentMaxBlocks; ++i) {
    blocks.u8(0).u8(0).u32(0);
  }
  EXPECT_EQ(read_paste_fragment(blocks.bytes, FragmentStyles::Keep, kDefault).size(),
            editor_wasm::kFragmentMaxBlocks);

  Writer runs;
  runs.u32(1).u8(0).u8(0).u32(0xFFFFFFFF);
  for (uint32_t i = 0; i <= editor_wasm::kFragmentMaxRuns; ++i) {
    runs.str("").str("").f32(0).u8(0).u32(0).u32(0);
  }
  const auto r = read_paste_fragment(runs.bytes, FragmentStyles::Keep, kDefault);
  EXPECT_EQ(r.at(0).para()->runs.size(), editor_wasm::kFragmentMaxRuns);

  Writer table;
  table.u32(1).u8(1).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0xFFFFFFFF);
  for (uint32_t i = 0; i < editor_wasm::kFragmentMaxWeights; ++i) {
    table.f32(1.0f);
  }
  table.str("");
  for (uint32_t i = 0;
       i < (editor_wasm::kFragmentMaxRows + 1) * editor_wasm::kFragmentMaxCellsPerRow; ++i) {
    table.u32(0);
  }
  const auto t = read_paste_fragment(table.bytes, FragmentStyles::Keep, kDefault);
  const auto* tb = t.at(0).table();
  ASSERT_NE(tb, nullptr);
  ASSERT_EQ(tb->rows.size(), editor_wasm::kFragmentMaxRows);
  EXPECT_EQ(tb->rows[0].size(), editor_wasm::kFragmentMaxCellsPerRow);
  EXPECT_EQ(tb->weights.size(), editor_wasm::kFragmentMaxWeights);

  Writer cell;
  cell.u32(1).u8(1).u32(1).u32(1).u32(0).str("").u32(0xFFFFFFFF);
  for (uint32_t i = 0; i <= editor_wasm::kFragmentMaxCellParas; ++i) {
    cell.u8(0).u32(0);
  }
  const auto c = read_paste_fragment(cell.bytes, FragmentStyles::Keep, kDefault);
  EXPECT_EQ(c.at(0).table()->rows.at(0).at(0).size(), editor_wasm::kFragmentMaxCellParas);
}

TEST(PasteFragment, NothingIsBegunPastTheEnd) {
  // Large counts at the very end of the bytes: their elements would all be
  // empty, and are not made (a few bytes must not become 200,000 cells).
  Writer blocks;
  blocks.u32(0xFFFFFFFF);
  EXPECT_TRUE(read_paste_fragment(blocks.bytes, FragmentStyles::Keep, kDefault).empty());

  Writer table;
  table.u32(1).u8(1).u32(1000).u32(200).u32(200);
  const auto t = read_paste_fragment(table.bytes, FragmentStyles::Keep, kDefault);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(t[0].table()->rows.empty());
  EXPECT_TRUE(t[0].table()->weights.empty());

  // A row begun inside the bytes keeps all its cells, so rows stay even.
  Writer row;
  row.u32(1).u8(1).u32(1000).u32(3).u32(0).str("").u32(1).plain_para({"a"});
  const auto r = read_paste_fragment(row.bytes, FragmentStyles::Keep, kDefault);
  const auto* rt = r.at(0).table();
  ASSERT_EQ(rt->rows.size(), 1u);
  ASSERT_EQ(rt->rows[0].size(), 3u);
  EXPECT_EQ(rt->rows[0][0].at(0).runs.at(0).text, "a");
  EXPECT_TRUE(rt->rows[0][2].empty());
}

TEST(PasteFragment, CellsBeyondTheCapAreNotSkipped) {
  // 2 rows of 201 cells: only 200 per row are read, so the second row starts
  // with the 201st cell of the first.
  Writer w;
  w.u32(1).u8(1).u32(2).u32(201).u32(0).str("");
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 201; ++col) {
      const std::string name = std::to_string(row) + ":" + std::to_string(col);
      w.u32(1).plain_para({name});
    }
  }
  const auto blocks = read_paste_fragment(w.bytes, FragmentStyles::Keep, kDefault);
  const auto* table = blocks.at(0).table();
  ASSERT_EQ(table->rows.size(), 2u);
  EXPECT_EQ(table->rows[0][199].at(0).runs.at(0).text, "0:199");
  EXPECT_EQ(table->rows[1][0].at(0).runs.at(0).text, "0:200");
  EXPECT_EQ(table->rows[1][199].at(0).runs.at(0).text, "1:198");
}

TEST(PasteFragment, HugeLengthsDoNotWrapThePosition) {
  // A run whose text claims 0xFFFFFFF0 bytes, then more runs and blocks. With
  // a 32-bit position the length would wrap back into the fragment and read
  // its start again as runs; in 64 bits the reader is past the end, where
  // nothing more is begun.
  Writer w;
  w.u32(3).u8(0).u8(0).u32(3);
  w.u32(0xFFFFFFF0);
  w.str("tekrar").str("Arial").f32(30.0f).u8(1).u32(0xAA).u32(0xBB);
  const auto blocks = read_paste_fragment(w.bytes, FragmentStyles::Keep, kDefault);
  ASSERT_EQ(blocks.size(), 1u);
  const auto& runs = blocks[0].para()->runs;
  ASSERT_EQ(runs.size(), 1u);
  // The rest of the bytes are that text (its length field's control bytes
  // left out, as XML cannot hold them).
  EXPECT_TRUE(runs[0].text.starts_with("tekrar")) << runs[0].text;
  EXPECT_EQ(runs[0].style.family, kDefault.family);
  EXPECT_FALSE(runs[0].style.bold);

  // Border text of a table with a length that would wrap, then the cells.
  Writer t;
  t.u32(1).u8(1).u32(1).u32(1).u32(0).u32(0xFFFFFFFC);
  t.u32(1).plain_para({"x"});
  const auto tb = read_paste_fragment(t.bytes, FragmentStyles::Keep, kDefault);
  EXPECT_TRUE(tb.at(0).table()->rows.empty());
}

} // namespace

namespace {

// Control characters XML cannot hold are left out of every text the
// fragment carries: they would reach the document and make it unsavable.
TEST(PasteFragment, LeavesOutCharactersXmlCannotHold) {
  Writer w;
  w.u32(1).u8(0).u8(0).u32(1);
  w.run("a\x01"
        "b\x0B"
        "c",
        "Ar\x02"
        "ial",
        12.0f, 0, 0, 0xFFFFFF);
  const auto blocks = read_paste_fragment(w.bytes, FragmentStyles::Keep, kDefault);
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(blocks[0].para()->runs.size(), 1u);
  EXPECT_EQ(blocks[0].para()->runs[0].text, "abc");
  EXPECT_EQ(blocks[0].para()->runs[0].style.family, "Arial");
}

} // namespace
