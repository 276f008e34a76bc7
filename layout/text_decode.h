// The document text as characters, kept from one layout call to the next so
// that after an edit only the bytes between the unchanged start and end are
// decoded again. Lossy decoding replaces each maximal invalid subpart, so a
// byte that is not a continuation byte always begins a character of its own:
// the text splits there into pieces that decode alike alone and together.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace layout {

class DecodedText {
public:
  // Roughly how many bytes lie between two kept (byte, character) places.
  static constexpr std::size_t kDefaultSpacing = 4096;
  explicit DecodedText(std::size_t spacing = kDefaultSpacing) : spacing_(spacing) {}

  // Brings the characters up to `bytes`: exactly base::decode_utf8_lossy(bytes).
  void update(std::string_view bytes);
  const std::u32string& chars() const { return chars_; }
  // Bytes decoded by the last update.
  std::size_t decoded() const { return decoded_; }
  // The characters the last update left as they were: those before
  // same_head() and those from same_tail() on (in the new text), which are
  // the old text's last characters.
  std::size_t same_head() const { return same_head_; }
  std::size_t same_tail() const { return same_tail_; }
  // The characters the last update replaced (between same_head() and the
  // old text's equal end), so that the old text can still be read.
  std::u32string_view replaced() const { return replaced_; }
  void clear() { *this = DecodedText(spacing_); }

private:
  // Characters before byte `pos` of the kept bytes, a character start.
  std::size_t chars_before(std::size_t pos) const;

  std::size_t spacing_;
  std::string bytes_;
  std::u32string chars_;
  std::u32string replaced_;
  std::vector<std::pair<std::size_t, std::size_t>> places_; // (byte, character), ascending
  std::size_t decoded_ = 0;
  std::size_t same_head_ = 0, same_tail_ = 0;
};

} // namespace layout
