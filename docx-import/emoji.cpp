// Emoji removal: a quick scan that hands clean text back untouched, and for
// text with candidates a keycap pass, a sequence pass and a clean-up pass over
// code points. The range table was generated from the Unicode 16.0 character
// data (Extended_Pictographic and, of those, Emoji=Yes or unassigned).
#include "docx-import/emoji.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/utf.h"

namespace docx_import::emoji {

// Takes pictographs out of UTF-8 text and reports how many went, working on decoded code points so
// that a sequence of several counts as one. strip_emoji decides whether there is work at all, then
// runs keycap_pass, sequence_pass and a final erase, the two passes adding to one shared count.
// The erase has to come last, because both passes recognise sequences by the selectors, keycap
// marks and skin tones it deletes. Membership is looked up in this table by binary search, so its
// ranges must stay ascending and must not overlap.
const std::array<CodePointRange, 156> EMOJI_RANGES = {{
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},
    {0x2122, 0x2122},   {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},
    {0x231A, 0x231B},   {0x2328, 0x2328},   {0x23CF, 0x23CF},   {0x23E9, 0x23F3},
    {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},   {0x25B6, 0x25B6},
    {0x25C0, 0x25C0},   {0x25FB, 0x25FE},   {0x2600, 0x2604},   {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2614, 0x2615},   {0x2618, 0x2618},   {0x261D, 0x261D},
    {0x2620, 0x2620},   {0x2622, 0x2623},   {0x2626, 0x2626},   {0x262A, 0x262A},
    {0x262E, 0x262F},   {0x2638, 0x263A},   {0x2640, 0x2640},   {0x2642, 0x2642},
    {0x2648, 0x2653},   {0x265F, 0x2660},   {0x2663, 0x2663},   {0x2665, 0x2666},
    {0x2668, 0x2668},   {0x267B, 0x267B},   {0x267E, 0x267F},   {0x2692, 0x2697},
    {0x2699, 0x2699},   {0x269B, 0x269C},   {0x26A0, 0x26A1},   {0x26A7, 0x26A7},
    {0x26AA, 0x26AB},   {0x26B0, 0x26B1},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26C8, 0x26C8},   {0x26CE, 0x26CF},   {0x26D1, 0x26D1},   {0x26D3, 0x26D4},
    {0x26E9, 0x26EA},   {0x26F0, 0x26F5},   {0x26F7, 0x26FA},   {0x26FD, 0x26FD},
    {0x2702, 0x2702},   {0x2705, 0x2705},   {0x2708, 0x270D},   {0x270F, 0x270F},
    {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716},   {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2728, 0x2728},   {0x2733, 0x2734},   {0x2744, 0x2744},
    {0x2747, 0x2747},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2763, 0x2764},   {0x2795, 0x2797},   {0x27A1, 0x27A1},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2934, 0x2935},   {0x2B05, 0x2B07},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x3030, 0x3030},
    {0x303D, 0x303D},   {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F004, 0x1F004},
    {0x1F02C, 0x1F02F}, {0x1F094, 0x1F09F}, {0x1F0AF, 0x1F0B0}, {0x1F0C0, 0x1F0C0},
    {0x1F0CF, 0x1F0D0}, {0x1F0F6, 0x1F0FF}, {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1AE, 0x1F1E5}, {0x1F201, 0x1F20F},
    {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F}, {0x1F232, 0x1F23A}, {0x1F23C, 0x1F23F},
    {0x1F249, 0x1F25F}, {0x1F266, 0x1F321}, {0x1F324, 0x1F393}, {0x1F396, 0x1F397},
    {0x1F399, 0x1F39B}, {0x1F39E, 0x1F3F0}, {0x1F3F3, 0x1F3F5}, {0x1F3F7, 0x1F3FA},
    {0x1F400, 0x1F4FD}, {0x1F4FF, 0x1F53D}, {0x1F549, 0x1F54E}, {0x1F550, 0x1F567},
    {0x1F56F, 0x1F570}, {0x1F573, 0x1F57A}, {0x1F587, 0x1F587}, {0x1F58A, 0x1F58D},
    {0x1F590, 0x1F590}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A5}, {0x1F5A8, 0x1F5A8},
    {0x1F5B1, 0x1F5B2}, {0x1F5BC, 0x1F5BC}, {0x1F5C2, 0x1F5C4}, {0x1F5D1, 0x1F5D3},
    {0x1F5DC, 0x1F5DE}, {0x1F5E1, 0x1F5E1}, {0x1F5E3, 0x1F5E3}, {0x1F5E8, 0x1F5E8},
    {0x1F5EF, 0x1F5EF}, {0x1F5F3, 0x1F5F3}, {0x1F5FA, 0x1F64F}, {0x1F680, 0x1F6C5},
    {0x1F6CB, 0x1F6D2}, {0x1F6D5, 0x1F6E5}, {0x1F6E9, 0x1F6E9}, {0x1F6EB, 0x1F6F0},
    {0x1F6F3, 0x1F6FF}, {0x1F777, 0x1F77A}, {0x1F7DA, 0x1F7FF}, {0x1F80C, 0x1F80F},
    {0x1F848, 0x1F84F}, {0x1F85A, 0x1F85F}, {0x1F888, 0x1F88F}, {0x1F8AE, 0x1F8AF},
    {0x1F8BC, 0x1F8BF}, {0x1F8C2, 0x1F8FF}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1F9FF}, {0x1FA54, 0x1FA5F}, {0x1FA6E, 0x1FAFF}, {0x1FC00, 0x1FFFD},
}};

namespace {

// Neither a candidate nor erased at the end: a joiner outside a pictograph sequence stays in the
// text.
constexpr char32_t kZwj = 0x200D;
constexpr char32_t kTextSelector = 0xFE0E;
constexpr char32_t kEmojiSelector = 0xFE0F;
constexpr char32_t kKeycapMark = 0x20E3;
// Pictographic symbols up to here keep their plain form when a sequence
// around them is reduced: the copyright, registered, double exclamation,
// exclamation-question, trade mark and information signs.
constexpr char32_t kKeepPlainUpTo = 0x218F;

bool is_selector(char32_t c) {
  return c == kTextSelector || c == kEmojiSelector;
}
// The table skips these five (one range ends at 0x1F3FA, the next starts at 0x1F400), so a tone
// with no pictograph before it starts no sequence and is erased uncounted.
bool is_skin_tone(char32_t c) {
  return c >= 0x1F3FB && c <= 0x1F3FF;
}
// Also absent from the table, which is why sequence_pass tests for them before it asks
// is_pictographic.
bool is_regional(char32_t c) {
  return c >= 0x1F1E6 && c <= 0x1F1FF;
}
bool is_tag(char32_t c) {
  return c >= 0xE0020 && c <= 0xE007F;
}
bool is_keycap_base(char32_t c) {
  return c == '#' || c == '*' || (c >= '0' && c <= '9');
}

// Must cover whatever the passes or the final erase can remove, or strip_emoji returns early.
// Keycap bases are left out: a plain digit changes only when a keycap mark follows, and the mark
// is itself a candidate.
bool is_candidate(char32_t c) {
  return is_pictographic(c) || is_selector(c) || c == kKeycapMark || is_skin_tone(c) ||
         is_regional(c) || is_tag(c);
}

// Reduces a keycap to its base character: '1', 0xFE0F, 0x20E3 becomes '1' and counts once. The
// selector is optional.
std::u32string keycap_pass(const std::u32string& in, std::size_t& count) {
  std::u32string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char32_t c = in[i];
    if (is_keycap_base(c)) {
      std::size_t k = i + 1;
      if (k < in.size() && in[k] == kEmojiSelector) {
        ++k;
      }
      if (k < in.size() && in[k] == kKeycapMark) {
        out.push_back(c);
        ++count;
        // Rests on the mark, so the loop's own increment moves past it.
        i = k;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

std::u32string sequence_pass(const std::u32string& in, std::size_t& count) {
  std::u32string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const char32_t c = in[i];
    if (is_regional(c)) {
      // Two neighbours form one flag; an odd one left over is dropped and counted alone, so three
      // in a row count as two.
      i += (i + 1 < in.size() && is_regional(in[i + 1])) ? 2 : 1;
      ++count;
      continue;
    }
    if (!is_pictographic(c)) {
      out.push_back(c);
      ++i;
      continue;
    }
    // The sequence: selector, skin tone, joined pictographs each with their
    // own selector and skin tone, then tag characters.
    std::size_t j = i + 1;
    bool marked = false; // holds a joiner, an emoji selector or a skin tone
    const auto modifiers = [&] {
      if (j < in.size() && is_selector(in[j])) {
        marked = marked || in[j] == kEmojiSelector;
        ++j;
      }
      if (j < in.size() && is_skin_tone(in[j])) {
        marked = true;
        ++j;
      }
    };
    modifiers();
    // Only a joiner with a pictograph behind it extends the sequence; a trailing joiner is left
    // for the main loop, which copies it out.
    while (j + 1 < in.size() && in[j] == kZwj && is_pictographic(in[j + 1])) {
      marked = true;
      j += 2;
      modifiers();
    }
    while (j < in.size() && is_tag(in[j])) {
      ++j;
    }
    // Above 0xFFFF the whole sequence goes, even with a text selector. Below, only a marked one
    // does: 0x2764 alone stays, 0x2764 with 0xFE0F is removed, and 0x00A9 with 0xFE0F leaves
    // 0x00A9 but still counts.
    if (c > 0xFFFF) {
      ++count;
    } else if (marked) {
      ++count;
      if (c <= kKeepPlainUpTo) {
        out.push_back(c);
      }
    } else {
      // Copied with any text selector or tags, which the final erase then takes out.
      out.append(in, i, j - i);
    }
    i = j;
  }
  return out;
}

} // namespace

// upper_bound gives the first range starting after c, so only the one before it can hold c: 0x2195
// falls in 0x2194 to 0x2199, while 0x219A reaches the same range and fails on its end. The begin
// test covers values below 0x00A9, which have no range before them.
bool is_pictographic(char32_t c) {
  const auto it =
      std::upper_bound(EMOJI_RANGES.begin(), EMOJI_RANGES.end(), static_cast<uint32_t>(c),
                       [](uint32_t v, const CodePointRange& r) { return v < r.first; });
  return it != EMOJI_RANGES.begin() && static_cast<uint32_t>(c) <= std::prev(it)->last;
}

Stripped strip_emoji(std::string_view text) {
  bool any = false;
  for (const char32_t c : base::utf8_chars(text)) {
    // No candidate lies below 0xA9, so the comparison spares ASCII text the table search.
    if (c >= 0xA9 && is_candidate(c)) {
      any = true;
      break;
    }
  }
  if (!any) {
    return {};
  }
  Stripped result;
  // Set once a candidate is seen, even if the passes put everything back: a lone 0x2122 gives the
  // same text with a count of 0.
  result.changed = true;
  const std::u32string points = base::decode_utf8_lossy(text);
  const std::u32string keyed = keycap_pass(points, result.count);
  std::u32string seq = sequence_pass(keyed, result.count);
  // Strays that belonged to no removed sequence go here without being counted.
  std::erase_if(seq, [](char32_t c) {
    return is_selector(c) || c == kKeycapMark || is_skin_tone(c) || is_tag(c);
  });
  result.text = base::encode_utf8(seq);
  return result;
}

} // namespace docx_import::emoji
