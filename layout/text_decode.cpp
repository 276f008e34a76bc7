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

bool starts_char(const GappedText<char>& s, std::size_t pos) {
  return pos >= s.size() || (static_cast<unsigned char>(s.at(pos)) & 0xC0) != 0x80;
}

// Characters of bytes[from, to), from a character start.
std::size_t count_chars(std::string_view bytes, std::size_t from, std::size_t to) {
  std::size_t count = 0;
  while (from < to) {
    from += static_cast<unsigned char>(bytes[from]) < 0x80
                ? 1
                : base::decode_utf8_char(bytes, from).length;
    ++count;
  }
  return count;
}

} // namespace

template <class C> void GappedText<C>::move_gap(std::size_t at) {
  at = std::min(at, size_);
  if (gap_len_ != 0 && at < gap_at_) {
    std::char_traits<C>::move(buf_.data() + at + gap_len_, buf_.data() + at, gap_at_ - at);
  } else if (gap_len_ != 0 && at > gap_at_) {
    std::char_traits<C>::move(buf_.data() + gap_at_, buf_.data() + gap_at_ + gap_len_,
                              at - gap_at_);
  }
  gap_at_ = at;
}

template <class C>
void GappedText<C>::replace(std::size_t from, std::size_t to, std::basic_string_view<C> with,
                            bool closed) {
  from = std::min(from, size_);
  to = std::clamp(to, from, size_);
  if (closed) {
    close();
    buf_.replace(from, to - from, with);
    size_ = gap_at_ = buf_.size();
    gap_len_ = 0;
    return;
  }
  move_gap(from);
  gap_len_ += to - from;
  size_ -= to - from;
  if (with.size() > gap_len_) {
    // Room for the edits to come, so that growing stays rare.
    const std::size_t room = with.size() + std::max<std::size_t>(1024, size_ / 64);
    std::basic_string<C> grown(size_ + room, C{});
    std::char_traits<C>::copy(grown.data(), buf_.data(), gap_at_);
    std::char_traits<C>::copy(grown.data() + gap_at_ + room, buf_.data() + gap_at_ + gap_len_,
                              size_ - gap_at_);
    buf_ = std::move(grown);
    gap_len_ = room;
  }
  std::char_traits<C>::copy(buf_.data() + gap_at_, with.data(), with.size());
  gap_at_ += with.size();
  gap_len_ -= with.size();
  size_ += with.size();
}

template class GappedText<char>;
template class GappedText<char32_t>;

void DecodedText::update(std::string_view bytes) {
  // Compared in one piece: an edit the caller does not describe may lie
  // anywhere.
  bytes_.close();
  chars_.close();
  const std::string_view old = bytes_.before();
  std::size_t head = common_head(old, bytes);
  while (head > 0 && !(starts_char(old, head) && starts_char(bytes, head))) {
    --head;
  }
  const std::size_t room = std::min(old.size(), bytes.size()) - head;
  replace_middle(bytes, head, common_tail(old, bytes, room), true);
}

void DecodedText::update(std::string_view bytes, std::size_t head, std::size_t tail) {
  if (partial_) {
    update(bytes);
    return;
  }
  head = std::min({head, bytes_.size(), bytes.size()});
  while (head > 0 && !(starts_char(bytes_, head) && starts_char(bytes, head))) {
    --head;
  }
  replace_middle(bytes, head, std::min(tail, std::min(bytes_.size(), bytes.size()) - head), false);
}

void DecodedText::replace_middle(std::string_view bytes, std::size_t head, std::size_t tail,
                                 bool closed) {
  const std::size_t old_size = bytes_.size();
  while (tail > 0 &&
         !(starts_char(bytes_, old_size - tail) && starts_char(bytes, bytes.size() - tail))) {
    --tail;
  }
  const std::size_t old_end = old_size - tail;
  const std::size_t new_end = bytes.size() - tail;
  // Characters before the change, counted in the new bytes (the same there),
  // and before the old equal end, counted back from the next kept place in
  // the equal end: neither reads the old bytes that changed.
  std::size_t head_chars = 0;
  std::size_t last_place = 0;
  std::vector<std::pair<std::size_t, std::size_t>> places;
  for (const auto& place : places_) {
    if (place.first < head) {
      places.push_back(place);
    }
  }
  if (!places.empty()) {
    last_place = places.back().first;
    head_chars = places.back().second;
  }
  head_chars += count_chars(bytes, last_place, head);
  std::size_t end_chars = 0;
  const auto next =
      std::lower_bound(places_.begin(), places_.end(), old_end,
                       [](const auto& place, std::size_t p) { return place.first < p; });
  if (next != places_.end()) {
    end_chars = next->second - count_chars(bytes, new_end, new_end + (next->first - old_end));
  } else {
    end_chars = chars_.size() - count_chars(bytes, new_end, bytes.size());
  }

  // The middle, with places every `spacing_` bytes or so.
  std::u32string middle;
  decode_run(bytes, head, new_end, last_place, head_chars, middle, places);
  // The end keeps its places, moved by the change in length.
  const std::size_t new_end_chars = head_chars + middle.size();
  for (auto it = next; it != places_.end(); ++it) {
    places.emplace_back(it->first - old_end + new_end, it->second - end_chars + new_end_chars);
  }
  chars_.move_gap(head_chars);
  replaced_.assign(chars_.after().substr(head_chars, end_chars - head_chars));
  chars_.replace(head_chars, end_chars, middle, closed);
  places_ = std::move(places);
  bytes_.replace(head, old_end, bytes.substr(head, new_end - head), closed);
  decoded_ = new_end - head;
  same_head_ = head_chars;
  same_tail_ = new_end_chars;
  partial_ = false;
}

void DecodedText::decode_run(std::string_view bytes, std::size_t from, std::size_t to,
                             std::size_t& last_place, std::size_t before, std::u32string& out,
                             std::vector<std::pair<std::size_t, std::size_t>>& places) const {
  // Never more characters than bytes: written in place, then cut to size.
  const std::size_t at = out.size();
  out.resize(at + (to - from));
  char32_t* const start = out.data() + at;
  char32_t* w = start;
  std::size_t pos = from;
  while (pos < to) {
    if (pos - last_place >= spacing_) {
      places.emplace_back(pos, before + static_cast<std::size_t>(w - start));
      last_place = pos;
    }
    // Most of a text is ASCII, which needs no call to decode: eight bytes
    // at a time while they are.
    const std::size_t run_end = std::min(to, last_place + spacing_);
    while (pos + kWord <= run_end && (word_at(bytes.data() + pos) & 0x8080808080808080u) == 0) {
      for (std::size_t k = 0; k < kWord; ++k) {
        *w++ = static_cast<unsigned char>(bytes[pos + k]);
      }
      pos += kWord;
    }
    while (pos < run_end) {
      const auto b = static_cast<unsigned char>(bytes[pos]);
      if (b < 0x80) {
        *w++ = b;
        ++pos;
        if (pos % kWord == 0) {
          break; // back to whole words
        }
        continue;
      }
      const base::DecodedChar d = base::decode_utf8_char(bytes, pos);
      *w++ = d.value;
      pos += d.length;
    }
  }
  out.resize(at + static_cast<std::size_t>(w - start));
}

void DecodedText::begin_partial(std::string_view bytes) {
  clear();
  partial_ = true;
  chars_.reserve(bytes.size());
  bytes_.reserve(bytes.size());
  decode_through(bytes, 0);
}

void DecodedText::decode_through(std::string_view bytes, std::size_t chars) {
  // In steps of some pages of text, so that a reader asking element by
  // element does not decode a few characters at a time.
  constexpr std::size_t kStep = 32 * 1024;
  while (partial_ && chars_.size() <= chars) {
    const std::size_t from = bytes_.size();
    // No more characters are wanted than bytes remain (an offset from a
    // stranger's file may lie anywhere), at most four bytes each.
    const std::size_t left = bytes.size() - from;
    const std::size_t want = std::min(chars - chars_.size(), left);
    std::size_t to = from + std::min(left, std::max(kStep, want * 4));
    // A piece ends before a character's first byte: those decode alike
    // alone and together.
    while (to < bytes.size() && !starts_char(bytes, to)) {
      ++to;
    }
    std::size_t last_place = places_.empty() ? 0 : places_.back().first;
    std::u32string piece;
    decode_run(bytes, from, to, last_place, chars_.size(), piece, places_);
    chars_.replace(chars_.size(), chars_.size(), piece, true);
    bytes_.replace(from, from, bytes.substr(from, to - from), true);
    decoded_ += to - from;
    same_head_ = 0;
    same_tail_ = chars_.size();
    partial_ = to < bytes.size();
  }
}

} // namespace layout
