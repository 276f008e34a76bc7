// Code 39 encoder: the character table, refusals, check characters and the
// element sequence of whole symbols.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "layout/code39.h"

namespace {

using layout::code39::Element;

// The symbol characters of an element list, read back through the table:
// nine elements per character, one narrow space between characters.
std::optional<std::string> read_back(const std::vector<Element>& elements) {
  std::string text;
  // A symbol of c characters has 10c - 1 elements, since no gap follows the last one. Stepping by
  // ten therefore lands on the start of each character, and a tail of fewer than nine elements is
  // refused.
  for (size_t pos = 0; pos < elements.size(); pos += 10) {
    if (pos + 9 > elements.size()) {
      return std::nullopt;
    }
    std::string pattern;
    for (size_t k = 0; k < 9; ++k) {
      const Element& e = elements[pos + k];
      // Bars sit at even positions, so a character begins and ends with a bar. Only widths 1 and 3
      // count as narrow and wide.
      if (e.is_bar != (k % 2 == 0) || (e.width != 1 && e.width != 3)) {
        return std::nullopt;
      }
      pattern.push_back(e.width == 3 ? 'w' : 'n');
    }
    if (pos + 9 < elements.size() && elements[pos + 9] != Element{false, 1}) {
      return std::nullopt;
    }
    std::optional<char> found;
    // The range from space to 'Z' holds the whole table, '*' included, so the start and stop
    // characters show up in the result as asterisks.
    for (char32_t c = 0x20; c <= 0x5A; ++c) {
      if (auto e = layout::code39::lookup(c); e && e->pattern == pattern) {
        found = e->character;
      }
    }
    if (!found) {
      return std::nullopt;
    }
    text.push_back(*found);
  }
  return text;
}

TEST(Code39, TableHoldsTheStandardCharacters) {
  std::set<uint32_t> values;
  size_t filled = 0;
  for (char32_t c = 0; c < 0x80; ++c) {
    const auto e = layout::code39::lookup(c);
    if (!e) {
      continue;
    }
    ++filled;
    EXPECT_EQ(static_cast<char32_t>(e->character), c);
    ASSERT_EQ(e->pattern.size(), 9u);
    size_t wide_bars = 0;
    size_t wide_spaces = 0;
    for (size_t k = 0; k < 9; ++k) {
      if (e->pattern[k] == 'w') {
        ++(k % 2 == 0 ? wide_bars : wide_spaces);
      }
    }
    // Only the sum is fixed: '$', '/', '+' and '%' have three wide spaces and no wide bar, the
    // others two wide bars and one wide space.
    EXPECT_EQ(wide_bars + wide_spaces, 3u) << char(c);
    // The start/stop character takes no part in the check sum. Without it, 43 distinct values with
    // a maximum of 42 must be exactly 0 to 42.
    if (c != '*') {
      values.insert(e->value);
    }
  }
  EXPECT_EQ(filled, 44u);
  EXPECT_EQ(values.size(), 43u);
  EXPECT_EQ(*values.rbegin(), 42u);
  EXPECT_EQ(layout::code39::lookup('*')->pattern, "nwnnwnwnn");
  EXPECT_EQ(layout::code39::lookup('%')->value, 42u);
  EXPECT_EQ(layout::code39::lookup(' ')->value, 38u);
  // These include the direct neighbours of the accepted ranges: 0x1F before space, '@' before 'A',
  // 0x5B after 'Z'. Lower case is refused here, while encode accepts it and yields capitals.
  for (char32_t c : {U'!', U'#', U':', U'?', U'a', U'@', U'\x1F', U'ç', U'\x5B'}) {
    EXPECT_FALSE(layout::code39::lookup(c)) << uint32_t(c);
  }
}

TEST(Code39, EncodesWithCheckCharacterOrRefuses) {
  // The check character is the sum of the values modulo 43: A, B and C give 10 + 11 + 12 = 33,
  // which is X.
  struct Case {
    const char* text;
    const char* symbol; // nullptr: refused
  } cases[] = {
      {"abc", "*ABCX*"},   {"ABC", "*ABCX*"},     {"aBc", "*ABCX*"}, {"12345", "*12345F*"},
      {"Z8", "*Z80*"},                            // 35 + 8 = 43
      {"%", "*%%*"},       {"A-B C", "*A-B CL*"}, // 10 + 36 + 11 + 38 + 12 = 107 = 2 × 43 + 21
      {"", nullptr},       {"A*B", nullptr},      {"*", nullptr},    {"AB!", nullptr},
      {"dava:1", nullptr}, {"ç", nullptr},        {"\xC3", nullptr}, // a lone UTF-8 lead byte
      {"A\nB", nullptr},
  };
  for (const auto& c : cases) {
    const auto elements = layout::code39::encode(c.text);
    EXPECT_EQ(layout::code39::is_encodable(c.text), c.symbol != nullptr) << c.text;
    if (!c.symbol) {
      EXPECT_FALSE(elements) << c.text;
      continue;
    }
    ASSERT_TRUE(elements) << c.text;
    // A malformed element list reads back as nullopt, which equals no string, so it fails here
    // too.
    EXPECT_EQ(read_back(*elements), std::string(c.symbol)) << c.text;
    const size_t n = std::string_view(c.text).size();
    // Start, check and stop add three characters to the n of the text, and the last has no gap.
    // Bytes can stand for characters because the accepted texts are ASCII.
    EXPECT_EQ(elements->size(), 10 * (n + 3) - 1);
    // Six narrow and three wide elements make 15 units, 16 with the gap: 16 × (n + 3) - 1 = 16n +
    // 47.
    EXPECT_EQ(layout::code39::total_units(*elements), 16 * n + 47) << c.text;
  }
}

TEST(Code39, SymbolOfAbcElementByElement) {
  const auto elements = layout::code39::encode("abc");
  ASSERT_TRUE(elements);
  EXPECT_EQ(layout::code39::total_units(*elements), 95u);
  // The start character: narrow bar, wide space, narrow bar, narrow space,
  // wide bar, narrow space, wide bar, narrow space, narrow bar; then the gap.
  const std::vector<Element> start = {{true, 1},  {false, 3}, {true, 1},  {false, 1}, {true, 3},
                                      {false, 1}, {true, 3},  {false, 1}, {true, 1},  {false, 1}};
  EXPECT_EQ(std::vector<Element>(elements->begin(), elements->begin() + 10), start);
  // The stop character repeats the start pattern, but without the gap.
  EXPECT_EQ(std::vector<Element>(elements->end() - 9, elements->end()),
            std::vector<Element>(start.begin(), start.end() - 1));
  EXPECT_EQ(layout::code39::total_units({}), 0u);
}

} // namespace
