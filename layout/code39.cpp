// Code 39 encoder: the character table of ISO/IEC 16388 indexed from space to
// "Z", the modulo-43 check character, and the element sequence of a symbol.
#include "layout/code39.h"

#include <array>
#include <string>

namespace layout::code39 {
namespace {

constexpr char32_t kFirst = 0x20; // space
constexpr char32_t kLast = 0x5A;  // "Z"
constexpr char kStartStop = '*';
constexpr uint32_t kModulus = 43;

struct Slot {
  bool filled = false;
  Entry entry{};
};

constexpr Entry kEntries[] = {
    {'0', 0, "nnnwwnwnn"},  {'1', 1, "wnnwnnnnw"},        {'2', 2, "nnwwnnnnw"},
    {'3', 3, "wnwwnnnnn"},  {'4', 4, "nnnwwnnnw"},        {'5', 5, "wnnwwnnnn"},
    {'6', 6, "nnwwwnnnn"},  {'7', 7, "nnnwnnwnw"},        {'8', 8, "wnnwnnwnn"},
    {'9', 9, "nnwwnnwnn"},  {'A', 10, "wnnnnwnnw"},       {'B', 11, "nnwnnwnnw"},
    {'C', 12, "wnwnnwnnn"}, {'D', 13, "nnnnwwnnw"},       {'E', 14, "wnnnwwnnn"},
    {'F', 15, "nnwnwwnnn"}, {'G', 16, "nnnnnwwnw"},       {'H', 17, "wnnnnwwnn"},
    {'I', 18, "nnwnnwwnn"}, {'J', 19, "nnnnwwwnn"},       {'K', 20, "wnnnnnnww"},
    {'L', 21, "nnwnnnnww"}, {'M', 22, "wnwnnnnwn"},       {'N', 23, "nnnnwnnww"},
    {'O', 24, "wnnnwnnwn"}, {'P', 25, "nnwnwnnwn"},       {'Q', 26, "nnnnnnwww"},
    {'R', 27, "wnnnnnwwn"}, {'S', 28, "nnwnnnwwn"},       {'T', 29, "nnnnwnwwn"},
    {'U', 30, "wwnnnnnnw"}, {'V', 31, "nwwnnnnnw"},       {'W', 32, "wwwnnnnnn"},
    {'X', 33, "nwnnwnnnw"}, {'Y', 34, "wwnnwnnnn"},       {'Z', 35, "nwwnwnnnn"},
    {'-', 36, "nwnnnnwnw"}, {'.', 37, "wwnnnnwnn"},       {' ', 38, "nwwnnnwnn"},
    {'$', 39, "nwnwnwnnn"}, {'/', 40, "nwnwnnnwn"},       {'+', 41, "nwnnnwnwn"},
    {'%', 42, "nnnwnwnwn"}, {kStartStop, 0, "nwnnwnwnn"},
};

constexpr std::array<Slot, kLast - kFirst + 1> make_table() {
  std::array<Slot, kLast - kFirst + 1> table{};
  for (const Entry& e : kEntries) {
    table[static_cast<size_t>(e.character) - kFirst] = Slot{true, e};
  }
  return table;
}
constexpr auto kTable = make_table();

// The data characters in value order, for the check character.
constexpr std::string_view kByValue = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// The text upper-cased (ASCII letters only) and checked against the table;
// bytes of multi-byte UTF-8 characters are all above "Z", so such characters
// (ç, ğ, ...) are refused like any other character outside the table.
std::optional<std::string> symbol_text(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  std::string upper;
  upper.reserve(text.size());
  for (char c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
    if (c == kStartStop || !lookup(static_cast<unsigned char>(c))) {
      return std::nullopt;
    }
    upper.push_back(c);
  }
  return upper;
}

} // namespace

std::optional<Entry> lookup(char32_t c) {
  if (c < kFirst || c > kLast || !kTable[c - kFirst].filled) {
    return std::nullopt;
  }
  return kTable[c - kFirst].entry;
}

std::optional<std::vector<Element>> encode(std::string_view text) {
  auto upper = symbol_text(text);
  if (!upper) {
    return std::nullopt;
  }
  uint32_t sum = 0;
  for (char c : *upper) {
    sum += lookup(static_cast<unsigned char>(c))->value;
  }
  std::string sequence;
  sequence.reserve(upper->size() + 3);
  sequence.push_back(kStartStop);
  sequence += *upper;
  sequence.push_back(kByValue[sum % kModulus]);
  sequence.push_back(kStartStop);

  std::vector<Element> out;
  out.reserve(sequence.size() * 10);
  for (size_t i = 0; i < sequence.size(); ++i) {
    const Entry e = *lookup(static_cast<unsigned char>(sequence[i]));
    for (size_t k = 0; k < e.pattern.size(); ++k) {
      out.push_back(Element{k % 2 == 0, static_cast<uint8_t>(e.pattern[k] == 'w' ? 3 : 1)});
    }
    if (i + 1 < sequence.size()) {
      out.push_back(Element{false, 1}); // gap between characters
    }
  }
  return out;
}

uint32_t total_units(std::span<const Element> elements) {
  uint32_t sum = 0;
  for (const Element& e : elements) {
    sum += e.width;
  }
  return sum;
}

bool is_encodable(std::string_view text) {
  return symbol_text(text).has_value();
}

} // namespace layout::code39
