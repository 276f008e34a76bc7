// Code 39 barcodes for barcode elements of documents: the text becomes the
// bars and spaces of the whole symbol (start, text, modulo-43 check
// character, stop), widths in narrow-module units with a 3:1 wide ratio.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace layout::code39 {

// One character of the Code 39 table.
struct Entry {
  char character;
  // The check value: 0–9 digits, 10–35 letters, then - . space $ / + % as
  // 36–42; the start/stop character "*" has 0 and is never data.
  uint32_t value;
  // Nine elements, bar first, alternating: "n" narrow, "w" wide.
  std::string_view pattern;
};

// One bar or space of the symbol.
struct Element {
  bool is_bar;
  // 1 for narrow, 3 for wide.
  uint8_t width;
  bool operator==(const Element&) const = default;
};

// The table entry of `c`; nothing below space, above "Z" or at an empty slot.
std::optional<Entry> lookup(char32_t c);

// The whole symbol for `text` (a–z taken as A–Z), without quiet zones; nothing
// when the text is empty, holds "*" or a character outside the table.
std::optional<std::vector<Element>> encode(std::string_view text);

// The width of a symbol in narrow units (16 × n + 47 for n text characters).
uint32_t total_units(std::span<const Element> elements);

// True when encode would give a symbol for `text`.
bool is_encodable(std::string_view text);

} // namespace layout::code39
