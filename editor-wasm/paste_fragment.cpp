// Reader of the little-endian paste fragment: blocks of paragraphs and
// tables, each paragraph with an optional paragraph style, a list code and
// styled runs. Every field is read at a 64-bit position through the byte
// reader; a field that lies past the end reads as zero, and no further
// element (block, run, weight, row, cell paragraph) is begun there: a count
// near the end of a cut-off fragment must not turn a few bytes into a
// thousand rows of empty cells.
#include "editor-wasm/paste_fragment.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <string_view>

#include "base/byte_reader.h"
#include "base/utf.h"
#include "udf-model/text_rules.h"

namespace editor_wasm {
namespace {

constexpr uint8_t kTableBlock = 1;
// Run flag bits.
constexpr uint8_t kFlagBold = 1 << 0;
constexpr uint8_t kFlagItalic = 1 << 1;
constexpr uint8_t kFlagUnderline = 1 << 2;
constexpr uint8_t kFlagStrike = 1 << 3;
constexpr uint8_t kFlagSuperscript = 1 << 4;
constexpr uint8_t kFlagSubscript = 1 << 5;

class FragmentReader {
public:
  FragmentReader(std::span<const uint8_t> bytes, FragmentStyles mode,
                 const udf_model::CharStyle& caret)
      : in_(bytes), mode_(mode), caret_(caret) {}

  std::vector<editor_core::PasteBlock> blocks() {
    const uint32_t count = std::min(u32(), kFragmentMaxBlocks);
    std::vector<editor_core::PasteBlock> out;
    out.reserve(count);
    for (uint32_t i = 0; i < count && !at_end(); ++i) {
      if (u8() == kTableBlock) {
        out.emplace_back(table());
      } else {
        out.emplace_back(paragraph());
      }
    }
    return out;
  }

private:
  // A little-endian number of n bytes; the bytes that lie inside the data are
  // kept, the others count as 0. The position always moves by n.
  uint64_t number(unsigned n) {
    uint64_t value = 0;
    for (unsigned i = 0; i < n; ++i) {
      const uint64_t at = pos_ + i;
      if (at < in_.size()) {
        value |= uint64_t{in_.u8_at(static_cast<std::size_t>(at)).value_or(0)} << (8 * i);
      }
    }
    advance(n);
    return value;
  }
  uint8_t u8() { return static_cast<uint8_t>(number(1)); }
  bool at_end() const { return pos_ >= in_.size(); }
  uint32_t u32() { return static_cast<uint32_t>(number(4)); }
  float f32() { return std::bit_cast<float>(u32()); }
  // A measure: a NaN or infinite value from the bytes would be written into
  // the document as an unreadable attribute, so it counts as 0.
  float measure() {
    const float v = f32();
    return std::isfinite(v) ? v : 0.0f;
  }

  // A length-prefixed UTF-8 text: the bytes that are there, the position
  // moved by the full length.
  std::string text() {
    const uint64_t length = u32();
    std::string out;
    if (pos_ < in_.size()) {
      const uint64_t avail = std::min<uint64_t>(length, in_.size() - pos_);
      auto bytes = in_.range(static_cast<std::size_t>(pos_), static_cast<std::size_t>(avail));
      if (bytes) {
        // Control characters XML cannot hold have no meaning in a document:
        // they never reach its text or attributes.
        out = udf_model::strip_non_xml_chars(base::utf8_lossy(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
      }
    }
    advance(length);
    return out;
  }

  void advance(uint64_t n) {
    // Saturating: past the end every read is 0 anyway.
    pos_ = n > UINT64_MAX - pos_ ? UINT64_MAX : pos_ + n;
  }

  editor_core::PastePara paragraph() {
    editor_core::PastePara para;
    if (u8() != 0) {
      udf_model::ParagraphStyle style;
      const uint8_t align = u8();
      style.alignment = (align >= 1 && align <= 3) ? align : 0;
      style.left_indent = measure();
      style.right_indent = measure();
      style.first_line_indent = measure();
      style.space_above = measure();
      style.space_below = measure();
      style.line_spacing = measure();
      style.hanging = measure();
      style.bulleted = u8() != 0;
      style.numbered = u8() != 0;
      std::string code = text();
      const uint8_t level = u8();
      if (mode_ == FragmentStyles::Keep) {
        const std::size_t chars = base::utf8_char_count(code);
        if (chars >= 1 && chars <= kFragmentMaxListCode) {
          para.list_code = std::move(code);
        }
        para.level = level == 0 ? 1 : level;
        para.style = std::move(style);
      }
    }
    const uint32_t runs = std::min(u32(), kFragmentMaxRuns);
    for (uint32_t i = 0; i < runs && !at_end(); ++i) {
      para.runs.push_back(run());
    }
    return para;
  }

  editor_core::RunSeg run() {
    editor_core::RunSeg seg;
    seg.text = text();
    std::string family = text();
    const float size = f32();
    const uint8_t flags = u8();
    const uint32_t fg = u32() & 0xFFFFFF;
    const uint32_t bg = u32() & 0xFFFFFF;
    udf_model::CharStyle& style = seg.style;
    if (mode_ == FragmentStyles::Merge) {
      style = udf_model::CharStyle::default_style();
      style.family = caret_.family;
      style.size = caret_.size;
      style.foreground = caret_.foreground;
      style.background = caret_.background;
    } else {
      style = udf_model::CharStyle::default_style();
      if (!family.empty()) {
        style.family = std::move(family);
      }
      // A NaN or infinite size is no size: the default stays.
      if (std::isfinite(size) && size > 0.0f) {
        style.size = size;
      }
      style.foreground = udf_model::Color{fg};
      style.background = udf_model::Color{bg};
    }
    style.bold = (flags & kFlagBold) != 0;
    style.italic = (flags & kFlagItalic) != 0;
    style.underline = (flags & kFlagUnderline) != 0;
    style.strikethrough = (flags & kFlagStrike) != 0;
    style.superscript = (flags & kFlagSuperscript) != 0;
    style.subscript = (flags & kFlagSubscript) != 0;
    return seg;
  }

  editor_core::PasteTable table() {
    editor_core::PasteTable table;
    const uint32_t rows = std::min(u32(), kFragmentMaxRows);
    const uint32_t columns = std::min(u32(), kFragmentMaxCellsPerRow);
    const uint32_t weights = std::min(u32(), kFragmentMaxWeights);
    for (uint32_t i = 0; i < weights && !at_end(); ++i) {
      table.weights.push_back(measure());
    }
    std::string border = text();
    if (!border.empty()) {
      table.border = std::move(border);
    }
    // A row begun inside the bytes gets all its cells, so rows stay even.
    for (uint32_t r = 0; r < rows && !at_end(); ++r) {
      auto& row = table.rows.emplace_back(columns);
      for (auto& cell : row) {
        const uint32_t paras = std::min(u32(), kFragmentMaxCellParas);
        for (uint32_t p = 0; p < paras && !at_end(); ++p) {
          cell.push_back(paragraph());
        }
      }
    }
    return table;
  }

  base::ByteReader in_;
  uint64_t pos_ = 0;
  FragmentStyles mode_;
  const udf_model::CharStyle& caret_;
};

} // namespace

std::vector<editor_core::PasteBlock> read_paste_fragment(std::span<const uint8_t> bytes,
                                                         FragmentStyles mode,
                                                         const udf_model::CharStyle& caret_style) {
  return FragmentReader(bytes, mode, caret_style).blocks();
}

} // namespace editor_wasm
