// Typed list markers: a list marker written as text at the start of a
// paragraph ("1.", "a)", "iv.", "1.2.", a bullet, each followed by a tab).
// Recognising markers, numbering kinds and values, marker texts per level,
// the short format codes of the engine interface and the "NumberType" values
// of attribute lists. Pure functions over strings and numbers; none fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace editor_core::text_list {

// The six bullet characters recognised as typed bullet markers.
inline constexpr char32_t kDefaultBullet = U'\u2022'; // •
inline constexpr char32_t kBullets[] = {
    U'\u2022', // • bullet
    U'\u25E6', // ◦ white bullet
    U'\u25A0', // ■ black square
    U'\u25BA', // ► black right-pointing pointer
    U'\u25CB', // ○ white circle
    U'\u2013', // – en dash
};
bool is_bullet_char(char32_t c);

// Markers are looked for only in the first this many characters.
inline constexpr std::size_t kMarkerScanChars = 40;

enum class KindTag : uint8_t { Bullet, Number, CharSmall, CharBig, RomanSmall, RomanBig };

// A numbering kind; `bullet` is the bullet character of a Bullet kind and 0
// for every other kind.
struct ListKind {
  KindTag tag = KindTag::Number;
  char32_t bullet = 0;

  static constexpr ListKind make_bullet(char32_t c) { return {KindTag::Bullet, c}; }
  static constexpr ListKind of(KindTag tag) { return {tag, 0}; }
  bool is_bullet() const { return tag == KindTag::Bullet; }

  friend bool operator==(const ListKind&, const ListKind&) = default;
};

// The format of a typed list. The suffix is ')' or '.' for numbered kinds and
// a space for bullets (a placeholder, never written).
struct ListFormat {
  char32_t suffix = U'.';
  ListKind kind;

  // Marker body for the value n ("12", "bb", "iv", the bullet).
  static std::string body(ListKind kind, uint64_t n);
  // Body, suffix and tab ("iv.\t"); for a bullet the bullet and a tab.
  std::string marker(uint64_t n) const;
  // The short format code: body for 1 and suffix ("1.", "a)", "I."), or the
  // bullet character alone.
  std::string code() const;
  static std::optional<ListFormat> from_code(std::string_view code);

  friend bool operator==(const ListFormat&, const ListFormat&) = default;
};

// A marker found at the start of a text.
struct ParsedMarker {
  char32_t suffix = U'.';         // ')' or '.', '.' for multi-level, ' ' for a bullet
  std::optional<char32_t> bullet; // the bullet of a bullet marker
  std::string body;               // marker text without suffix and tab ("12", "1.2", "•")
  std::vector<uint64_t> levels;   // numbers of a multi-level marker, else empty
  std::size_t length = 0;         // characters, tab included

  bool is_multi_level() const { return !levels.empty(); }
  friend bool operator==(const ParsedMarker&, const ParsedMarker&) = default;
};

// The typed marker at the start of `text` (only its first 40 characters are
// read), or none.
std::optional<ParsedMarker> parse_marker(std::string_view text);

// The marker of an item at `level` with the running counters of all levels
// (entry 0 unused, level 1 outermost). The level is clamped into
// [1, counters.size() - 1].
std::string level_marker(const ListFormat& format, std::span<const uint64_t> counters,
                         std::size_t level);

// Roman numeral of n (1 to 3999); other values as decimal digits.
std::string roman(uint64_t n, bool upper);
// Value of a canonical Roman numeral (either case), or none.
std::optional<uint64_t> roman_value(std::string_view text);

// The marker's value read as `kind`, or none when it cannot be of that kind.
std::optional<uint64_t> value_in(const ParsedMarker& marker, ListKind kind);
// The most likely kind of a marker seen alone.
ListKind guess_kind(const ParsedMarker& marker);

// The "NumberType" value of a numbered attribute list; empty means the
// paragraph carries no "NumberType" attribute.
std::string number_type_for(char32_t suffix, ListKind kind, bool multi_level);
// The format a "NumberType" value stands for (absent or empty gives 1.).
ListFormat format_for_number_type(std::string_view number_type);

} // namespace editor_core::text_list
