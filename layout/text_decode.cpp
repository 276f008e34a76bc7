// Decoding the document text again only where it changed: the common start
// and end of the old and new bytes are moved back to character starts, the
// bytes between are decoded, and the kept places move with the end.
#include "layout/text_decode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/utf.h"

namespace layout {

namespace {

// Bytes compared a word at a time before the bytes of the first unequal
// word: the C library's memcmp of the wasm build goes byte by byte.
constexpr std::size_t kWord = sizeof(uint64_t);

uint64_t word_at(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, kWord);
  return w;
}

// How many leading bytes of a and b are equal.
std::size_t common_head(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i + kWord <= n && word_at(a.data() + i) == word_at(b.data() + i)) {
    i += kWord;
  }
  while (i < n && a[i] == b[i]) {
    ++i;
  }
  return i;
}

// How many trailing bytes of a and b are equal, at most `room`.
std::size_t common_tail(std::string_view a, std::string_view b, std::size_t room) {
  std::size_t t = 0;
  while (t + kWord <= room &&
         word_at(a.data() + a.size() - t - kWord) == word_at(b.data() + b.size() - t - kWord)) {
    t += kWord;
  }
  while (t < room && a[a.size() - 1 - t] == b[b.size() - 1 - t]) {
    ++t;
  }
  return t;
}

bool starts_char(std::string_view s, std::size_t pos) {
  return pos >= s.size() || (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80;
}

} // namespace

std::size_t DecodedText::chars_before(std::size_t pos) const {
  auto it = std::upper_bound(places_.begin(), places_.end(), pos,
                             [](std::size_t p, const auto& place) { return p < place.first; });
  std::size_t byte = 0, count = 0;
  if (it != places_.begin()) {
    --it;
    byte = it->first;
    count = it->second;
  }
  while (byte < pos) {
    byte += base::decode_utf8_char(bytes_, byte).length;
    ++count;
  }
  return count;
}

void DecodedText::update(std::string_view bytes) {
  const std::string_view old = bytes_;
  std::size_t head = common_head(old, bytes);
  while (head > 0 && !(starts_char(old, head) && starts_char(bytes, head))) {
    --head;
  }
  const std::size_t room = std::min(old.size(), bytes.size()) - head;
  std::size_t tail = common_tail(old, bytes, room);
  while (tail > 0 &&
         !(starts_char(old, old.size() - tail) && starts_char(bytes, bytes.size() - tail))) {
    --tail;
  }
  const std::size_t old_end = old.size() - tail;
  const std::size_t new_end = bytes.size() - tail;
  const std::size_t head_chars = chars_before(head);
  const std::size_t end_chars = chars_before(old_end);

  // The middle, with places every `spacing_` bytes or so.
  std::u32string middle;
  std::vector<std::pair<std::size_t, std::size_t>> places;
  for (const auto& place : places_) {
    if (place.first < head) {
      places.push_back(place);
    }
  }
  std::size_t pos = head;
  std::size_t last_place = places.empty() ? 0 : places.back().first;
  while (pos < new_end) {
    if (pos - last_place >= spacing_) {
      places.emplace_back(pos, head_chars + middle.size());
      last_place = pos;
    }
    const base::DecodedChar d = base::decode_utf8_char(bytes, pos);
    middle.push_back(d.value);
    pos += d.length;
  }
  // The end keeps its places, moved by the change in length.
  const std::size_t new_end_chars = head_chars + middle.size();
  for (const auto& place : places_) {
    if (place.first >= old_end) {
      places.emplace_back(place.first - old_end + new_end,
                          place.second - end_chars + new_end_chars);
    }
  }
  replaced_.assign(chars_, head_chars, end_chars - head_chars);
  chars_.replace(head_chars, end_chars - head_chars, middle);
  places_ = std::move(places);
  bytes_.replace(head, old_end - head, bytes.substr(head, new_end - head));
  decoded_ = new_end - head;
  same_head_ = head_chars;
  same_tail_ = new_end_chars;
}

} // namespace layout
