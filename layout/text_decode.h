// The document text as characters, kept from one layout call to the next so
// that after an edit only the bytes between the unchanged start and end are
// decoded again. Lossy decoding replaces each maximal invalid subpart, so a
// byte that is not a continuation byte always begins a character of its own:
// the text splits there into pieces that decode alike alone and together.
// The characters (and the bytes they came from) may be held in two pieces
// around a gap, so that an edit in a long text moves only what lies between
// it and the last one, not everything after it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace layout {

// A text in one buffer with a gap at `gap()`: the characters before it are
// read through before(), those from it on through after(); each view is
// indexed by position in the text and holds size() characters, of which only
// its own side is the text.
template <class C> class GappedText {
public:
  std::size_t size() const { return size_; }
  std::size_t gap() const { return gap_at_; }
  std::basic_string_view<C> before() const { return {buf_.data(), size_}; }
  std::basic_string_view<C> after() const { return {buf_.data() + gap_len_, size_}; }
  C at(std::size_t i) const { return i < gap_at_ ? buf_[i] : buf_[i + gap_len_]; }
  // Moves the gap to `at` (the end closes it: the text is then before()).
  void move_gap(std::size_t at);
  // The text in one piece, exactly: whole() is then all of it.
  void close() {
    move_gap(size_);
    buf_.resize(size_);
    gap_len_ = 0;
  }
  const std::basic_string<C>& whole() const { return buf_; }
  // Replaces [from, to) by `with`; the gap is left right after it, or the
  // text kept in one piece with `closed`.
  void replace(std::size_t from, std::size_t to, std::basic_string_view<C> with, bool closed);
  void clear() { *this = GappedText(); }
  // Room for `n` in all, so that a text growing at its end keeps its place.
  void reserve(std::size_t n) { buf_.reserve(n); }

private:
  std::basic_string<C> buf_;
  std::size_t size_ = 0, gap_at_ = 0, gap_len_ = 0;
};

class DecodedText {
public:
  // Roughly how many bytes lie between two kept (byte, character) places.
  static constexpr std::size_t kDefaultSpacing = 4096;
  explicit DecodedText(std::size_t spacing = kDefaultSpacing) : spacing_(spacing) {}

  // Brings the characters up to `bytes`: exactly base::decode_utf8_lossy(bytes),
  // in one piece.
  void update(std::string_view bytes);
  // The same when the caller knows that the first `head` bytes and the last
  // `tail` bytes did not change: they are not compared, and the characters
  // are left around a gap at the change until move_gap says where it goes.
  void update(std::string_view bytes, std::size_t head, std::size_t tail);
  // Decodes only as far as a reader asks (the first screen of a long text):
  // clears, then decode_through() brings in more of the same `bytes`. Until
  // the characters come to their end, the text is partial(): a described
  // update compares the whole text instead, as the decoded bytes are only
  // the text's start.
  void begin_partial(std::string_view bytes);
  // At least the first `chars` characters of `bytes` (all of them when it
  // holds fewer), in one piece; nothing when the text is not partial.
  void decode_through(std::string_view bytes, std::size_t chars);
  bool partial() const { return partial_; }
  // Puts the gap at character `at` (size() puts the text in one piece).
  void move_gap(std::size_t at) {
    if (at >= chars_.size()) {
      chars_.close();
    } else {
      chars_.move_gap(at);
    }
  }
  std::size_t gap() const { return chars_.gap(); }
  std::size_t size() const { return chars_.size(); }
  // The characters around the gap (GappedText); in one piece, also chars().
  std::u32string_view before() const { return chars_.before(); }
  std::u32string_view after() const { return chars_.after(); }
  const std::u32string& chars() const { return chars_.whole(); }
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
  // Decodes the bytes between an equal start and end of the old and new text.
  void replace_middle(std::string_view bytes, std::size_t head, std::size_t tail, bool closed);
  // Appends the characters of bytes[from, to) (from a character start) to
  // `out`, keeping places past `last_place` for characters counted from
  // `before` on.
  void decode_run(std::string_view bytes, std::size_t from, std::size_t to, std::size_t& last_place,
                  std::size_t before, std::u32string& out,
                  std::vector<std::pair<std::size_t, std::size_t>>& places) const;

  std::size_t spacing_;
  GappedText<char> bytes_;
  GappedText<char32_t> chars_;
  std::u32string replaced_;
  std::vector<std::pair<std::size_t, std::size_t>> places_; // (byte, character), ascending
  std::size_t decoded_ = 0;
  std::size_t same_head_ = 0, same_tail_ = 0;
  bool partial_ = false;
};

} // namespace layout
