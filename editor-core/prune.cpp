// Leaf pruning after a deletion: which elements lose all their text with a
// deleted range, and which leaves without runs lost their line feed.
#include "editor-core/prune.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "base/utf.h"
#include "editor-core/editor.h"

namespace editor_core::offsets {
namespace {

using udf_model::Element;

bool is_runless_leaf(const Element& e) {
  if (const auto* p = e.paragraph()) {
    return p->inlines.empty();
  }
  if (const auto* o = e.other()) {
    return o->name == udf_model::kPageBreakName && o->children.empty();
  }
  return false;
}

bool is_page_break(const Element& e) {
  const auto* o = e.other();
  return o != nullptr && o->name == udf_model::kPageBreakName;
}

struct Extent {
  Offset min = std::numeric_limits<Offset>::max();
  Offset max = 0;
};

// Smallest start and largest end over the paragraph's inlines; ends saturate.
Extent inline_extent(const udf_model::Paragraph& p) {
  Extent x;
  for (const auto& item : p.inlines) {
    const Offset s = item.start();
    const Offset len = item.length();
    const Offset e =
        s > std::numeric_limits<Offset>::max() - len ? std::numeric_limits<Offset>::max() : s + len;
    x.min = std::min(x.min, s);
    x.max = std::max(x.max, e);
  }
  return x;
}

} // namespace

CharReader::CharReader(std::string_view text) : text_(text) {
  load();
}

void CharReader::load() {
  if (pos_ >= text_.size()) {
    current_ = 0;
    current_len_ = 0;
    return;
  }
  const auto d = base::decode_utf8_char(text_, pos_);
  current_ = d.value;
  current_len_ = d.length;
}

bool CharReader::seek(Offset index) {
  while (index_ < index) {
    if (at_end()) {
      return false;
    }
    pos_ += current_len_;
    ++index_;
    // Plain ASCII is one character a byte, eight bytes at a time where no
    // byte has its high bit: the reader passes long texts on every key.
    const auto* s = reinterpret_cast<const unsigned char*>(text_.data());
    while (index - index_ >= 8 && pos_ + 8 <= text_.size()) {
      uint64_t w = 0;
      std::memcpy(&w, s + pos_, 8);
      if ((w & 0x8080808080808080ULL) != 0) {
        break;
      }
      pos_ += 8;
      index_ += 8;
    }
    while (index_ < index && pos_ < text_.size() && s[pos_] < 0x80) {
      ++pos_;
      ++index_;
    }
    load();
  }
  return true;
}

bool LazyChars::line_feed_at(Offset index) {
  if (index < reader_.index()) {
    reader_ = CharReader(text_);
  }
  return reader_.seek(index) && !reader_.at_end() && reader_.current() == U'\n';
}

void drop_list(std::vector<Element>& list, Offset& cursor, Offset start, Offset end,
               LazyChars& chars, std::size_t& count) {
  for (std::size_t i = 0; i < list.size();) {
    Element& e = list[i];
    if (is_runless_leaf(e)) {
      const Offset p = cursor;
      cursor = p + 1;
      if (start <= p && p < end) {
        if (list.size() >= 2) {
          list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
          ++count;
          continue;
        }
        if (is_page_break(e)) {
          e = udf_model::Paragraph{};
          ++count;
        }
      }
      ++i;
      continue;
    }
    if (auto* para = e.paragraph()) {
      const Extent x = inline_extent(*para);
      cursor = std::max(cursor, x.max);
      const bool inside = x.min < x.max && x.min >= start && x.max <= end;
      if (inside && list.size() >= 2) {
        const Offset last = x.max - 1;
        const bool lf_before_end = chars.line_feed_at(last);
        const bool is_last = i + 1 == list.size();
        if (lf_before_end || !is_last) {
          list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
          ++count;
          continue;
        }
      }
      ++i;
      continue;
    }
    if (auto* table = e.table()) {
      for (auto& row : table->rows) {
        for (auto& cell : row.cells) {
          drop_list(cell.elements, cursor, start, end, chars, count);
        }
      }
      ++i;
      continue;
    }
    drop_list(e.other()->children, cursor, start, end, chars, count);
    ++i;
  }
}

std::size_t remove_runless_leaves_in(Editor& ed, Offset start, Offset end) {
  if (start >= end) {
    return 0;
  }
  // Read only where a paragraph lies wholly inside the range, from the text
  // before the cut: one deleted character decodes nothing.
  LazyChars chars(internal::state(ed).doc_.text);
  std::size_t count = 0;
  Offset cursor = 0;
  auto& elements = internal::state(ed).doc_.elements;
  drop_list(elements, cursor, start, end, chars, count);
  bool has_body = false;
  std::size_t footer_at = elements.size();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& e = elements[i];
    if (e.paragraph() || e.table()) {
      has_body = true;
      break;
    }
    if (footer_at == elements.size() && e.other()->name == udf_model::kFooterName) {
      footer_at = i;
    }
  }
  if (!has_body) {
    elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(footer_at),
                    udf_model::Paragraph{});
  }
  return count;
}

void reap_list(std::vector<Element>& list, Offset& cursor, CharReader& reader, std::size_t& count) {
  for (std::size_t i = 0; i < list.size();) {
    Element& e = list[i];
    if (is_runless_leaf(e)) {
      const bool reached = reader.seek(cursor);
      bool keep = false;
      if (reached) {
        if (!reader.at_end()) {
          keep = reader.current() == U'\n';
        } else {
          keep = e.paragraph() != nullptr; // the text ends exactly at the cursor
        }
      }
      if (!keep && list.size() >= 2) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        ++count;
        continue;
      }
      ++cursor;
      ++i;
      continue;
    }
    if (const auto* para = e.paragraph()) {
      cursor = std::max(cursor, inline_extent(*para).max);
      ++i;
      continue;
    }
    if (auto* table = e.table()) {
      for (auto& row : table->rows) {
        for (auto& cell : row.cells) {
          reap_list(cell.elements, cursor, reader, count);
        }
      }
      ++i;
      continue;
    }
    // A page break with children is walked like any other kept element, as
    // drop_list and the span model walk it: counting it as one line feed
    // would put the cursor behind its children's text and reap intact leaves.
    reap_list(e.other()->children, cursor, reader, count);
    ++i;
  }
}

std::size_t reap_tree(std::vector<Element>& elements, std::string_view text) {
  CharReader reader(text);
  Offset cursor = 0;
  std::size_t count = 0;
  reap_list(elements, cursor, reader, count);
  return count;
}

} // namespace editor_core::offsets
