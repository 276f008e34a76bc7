// Where the caret may stand in each region, and every caret move: by
// character (stepping over typed list markers), by word, to the document
// ends, word and line selection, and the rectangular cell selection.
#include <algorithm>

#include "base/unicode.h"
#include "base/utf.h"
#include "editor-core/offsets.h"
#include "editor-core/tables.h"
#include "editor-core/typing_hint.h"
#include "udf-model/walk.h"

namespace editor_core {

namespace {

// Decides the word limits for the word moves and for select_word_at. Punctuation ends a word, so
// "don't" counts as two.
bool is_word_char(char32_t c) {
  return base::unicode::is_alphanumeric(c);
}

// The span of a top-level kept element of that name with text under it.
struct KeptSpan {
  // Both offsets count characters of the text. The end lies behind the closing line feed, which is
  // why region_caret_bounds steps back by one.
  Offset start;
  Offset end;
};
std::vector<KeptSpan> kept_spans(const std::vector<udf_model::Element>& elements,
                                 std::string_view name) {
  std::vector<KeptSpan> out;
  // Most documents have no such element: a key asks this, and the spans
  // walk every top-level element.
  if (std::none_of(elements.begin(), elements.end(), [name](const udf_model::Element& el) {
        const auto* o = el.other();
        return o && o->name == name && !o->children.empty();
      })) {
    return out;
  }
  for (const TopSpan& top : top_level_spans(elements)) {
    const auto* o = elements[top.index].other();
    if (!o || o->name != name || o->children.empty()) {
      continue;
    }
    // Serves as a test for text under the element; the stretch itself is not used.
    if (udf_model::element_stretch(elements[top.index])) {
      // Its whole span, empty paragraphs at either end included: their line
      // feeds are the region's own (an Enter at the footer's start makes
      // one), so they are caret places of the region and never of the body.
      out.push_back({top.start, top.end});
    }
  }
  return out;
}

// Drops what belonged to the former selection. A caller that builds a cell selection has to run
// this first, or its ranges and cell anchor would be wiped.
void clear_selection_extras(Editor& ed) {
  EditorState& st = internal::state(ed);
  st.pending_style_.reset();
  st.extra_ranges_.clear();
  st.cell_selection_ = false;
  st.cell_anchor_.reset();
  st.typing_ = false;
  typing_hint::forget(st);
  st.last_delete_ = 0;
}

// The last paragraph span of any region starting at or before the offset.
std::optional<ParaSpan> any_owner(const std::vector<ParaSpan>& spans, Offset offset) {
  std::optional<ParaSpan> owner;
  // There is no early exit because a later match replaces an earlier one; this needs spans in
  // ascending order. An offset before the first span gives nothing.
  for (const ParaSpan& span : spans) {
    if (span.start <= offset) {
      owner = span;
    }
  }
  return owner;
}

} // namespace

// With a header at 0 to 6 and a footer starting at 50, the body's caret range is 6 to 49: the
// place before the footer would be behind the body's last line feed. No value means there is
// neither, and the whole text is open to the caret.
std::optional<Range> Editor::body_caret_bounds() const {
  const auto headers = kept_spans(doc_.elements, udf_model::kHeaderName);
  const auto footers = kept_spans(doc_.elements, udf_model::kFooterName);
  if (headers.empty() && footers.empty()) {
    return std::nullopt;
  }
  Offset first = 0;
  for (const KeptSpan& h : headers) {
    first = std::max(first, h.end);
  }
  Offset last = text_len();
  if (!footers.empty()) {
    Offset s = kNoOffset;
    for (const KeptSpan& f : footers) {
      s = std::min(s, f.start);
    }
    // Raised to `first` so that a body without text between header and footer still gives a valid
    // range.
    last = std::max(first, s > 0 ? s - 1 : 0);
  }
  return Range{first, last};
}

std::optional<Range> Editor::region_caret_bounds() const {
  if (region_ == Region::Body) {
    return body_caret_bounds();
  }
  const auto spans = kept_spans(doc_.elements, region_ == Region::Header ? udf_model::kHeaderName
                                                                         : udf_model::kFooterName);
  if (spans.empty()) {
    return std::nullopt;
  }
  // The first element of the name stands for the region. A header at 0 to 6 gives 0 to 5, in front
  // of its last line feed.
  const KeptSpan& s = spans.front();
  return Range{s.start, std::max(s.start, s.end > 0 ? s.end - 1 : 0)};
}

// Without bounds, the length of the text is the limit.
Offset Editor::clamp_to_region(Offset offset) const {
  if (const auto bounds = region_caret_bounds()) {
    return std::clamp(offset, bounds->first, std::max(bounds->first, bounds->second));
  }
  return std::min(offset, text_len());
}

Offset Editor::body_start() const {
  for (const ParaSpan& span : paragraph_spans(doc_.elements)) {
    if (span.path.region() == Region::Body) {
      return span.start;
    }
  }
  // Reached when the body has no paragraph, for instance when it holds other elements alone.
  const auto bounds = body_caret_bounds();
  return bounds ? bounds->first : 0;
}

// In "ab" plus a line feed, offset 3 lies behind the last paragraph's end and becomes 2. It stays
// 3 when an empty body paragraph starts there, since that is a place of its own.
Offset Editor::snap_off_terminator(Offset x) const {
  if (x == 0 || region_ != Region::Body) {
    return x;
  }
  // The character test first: it is what a keystroke mid-paragraph fails,
  // and the region's bounds cost a walk over every top-level element.
  if (char_at(doc_.text, x - 1) != U'\n') {
    return x;
  }
  const auto bounds = body_caret_bounds();
  const Offset last = bounds ? bounds->second : text_len();
  if (x != last) {
    return x;
  }
  for (const ParaSpan& span : paragraph_spans(doc_.elements)) {
    if (span.path.region() == Region::Body && span.start == x) {
      return x;
    }
  }
  return x - 1;
}

// Gives the offset to edit at when `x` is the place of an empty page break, and makes a paragraph
// behind the break if none follows. It can change the text and the elements but takes no snapshot.
Offset Editor::escape_page_break_slot(Offset x) {
  if (region_ != Region::Body) {
    return x;
  }
  const auto is_break = [](const udf_model::Element& el) {
    const auto* o = el.other();
    return o && o->name == udf_model::kPageBreakName && o->children.empty();
  };
  if (std::none_of(doc_.elements.begin(), doc_.elements.end(), [](const udf_model::Element& el) {
        const auto* o = el.other();
        return o && o->name == udf_model::kPageBreakName;
      })) {
    return x;
  }
  // An element starts at the text's start or after a line feed, so any other place is ruled out
  // before the walk over the spans.
  if (x > 0 && char_at(doc_.text, x - 1) != U'\n') {
    return x;
  }
  std::optional<std::size_t> found;
  for (const TopSpan& top : top_level_spans(doc_.elements)) {
    if (top.start == x && is_break(doc_.elements[top.index])) {
      found = top.index;
      break;
    }
  }
  if (!found) {
    return x;
  }
  const std::size_t k = *found;
  if (k + 1 == doc_.elements.size()) {
    doc_.elements.emplace_back(udf_model::Paragraph{});
  } else if (!doc_.elements[k + 1].paragraph()) {
    // The line feed goes in first, then the starts from there on move by one, and the new
    // paragraph is added last so that the shift does not reach it. Text and elements would
    // disagree if one step were left out.
    splice_buffer(doc_.text, x + 1, x + 1, "\n");
    shift_starts(doc_.elements, x + 1, 1);
    doc_.elements.insert(doc_.elements.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                         udf_model::Paragraph{});
  }
  return x + 1;
}

void Editor::clamp_caret_before_final_newline() {
  const auto tops = top_level_spans(doc_.elements);
  const Offset len = text_len();
  // Text left behind the last element gets an empty paragraph to belong to.
  if (!tops.empty() && tops.back().end < len) {
    doc_.elements.emplace_back(udf_model::Paragraph{});
  }
  // The last place is in front of the final character: 9 for a text of 10, and 0 for an empty one.
  const Offset cap = len > 0 ? len - 1 : 0;
  if (head_ > cap) {
    anchor_ = head_ = cap;
  }
}

void Editor::set_caret(Offset offset) {
  // Clamped before snapping, because the snap compares with the last place of the region.
  // set_selection does not snap, so a selection may include the last line feed.
  const Offset c = snap_off_terminator(clamp_to_region(offset));
  anchor_ = head_ = c;
  clear_selection_extras(*this);
}

void Editor::set_selection(Offset anchor_at, Offset head_at) {
  anchor_ = clamp_to_region(anchor_at);
  head_ = clamp_to_region(head_at);
  clear_selection_extras(*this);
}

void Editor::extend_to(Offset offset) {
  const Offset h = clamp_to_region(offset);
  // A cell selection moves anchor_ to the start of its first cell, so the point where the
  // selection began is kept in cell_anchor_. It has to be read before the extras are cleared
  // below.
  const Offset a = std::min(cell_anchor_.value_or(anchor_), text_len());
  anchor_ = a;
  head_ = h;
  clear_selection_extras(*this);

  const auto spans = paragraph_spans(doc_.elements);
  const auto oa = any_owner(spans, a);
  const auto oh = any_owner(spans, h);
  if (!oa || !oh) {
    return;
  }
  const auto* ca = std::get_if<CellPath>(&oa->path);
  const auto* ch = std::get_if<CellPath>(&oh->path);
  // The innermost table holding both ends, and the cell of each in it.
  const auto shared = ca && ch ? common_table(ca->table_ref(), ch->table_ref()) : std::nullopt;
  const auto cell_a = shared ? cell_in(*ca, *shared) : std::nullopt;
  const auto cell_h = shared ? cell_in(*ch, *shared) : std::nullopt;
  if (!cell_a || !cell_h || cell_a->first == cell_h->first) {
    return;
  }
  const auto* table = table_at(doc_.elements, *shared);
  if (!table) {
    return;
  }
  std::vector<Range> ranges;
  const std::size_t c0 = std::min(cell_a->second, cell_h->second);
  const std::size_t c1 = std::max(cell_a->second, cell_h->second);
  for (std::size_t r = std::min(cell_a->first, cell_h->first);
       r <= std::max(cell_a->first, cell_h->first); ++r) {
    if (r >= table->rows.size()) {
      break;
    }
    // Rows may differ in length, so a short row adds just the cells it has.
    for (std::size_t c = c0; c <= c1 && c < table->rows[r].cells.size(); ++c) {
      const auto range = table_text::cell_range(spans, *shared, r, c);
      if (!range) {
        ranges.emplace_back(0, 0);
      } else {
        // Leaves out the cell's closing line feed: a cell at 20 to 24 gives 20 to 23, and an empty
        // one at 20 to 21 gives 20 to 20.
        ranges.emplace_back(range->first,
                            std::max(range->first, range->second > 0 ? range->second - 1 : 0));
      }
    }
  }
  if (ranges.empty()) {
    return;
  }
  // The first cell becomes the main selection and the others go to extra_ranges_, so code that
  // acts on the selection has to look at both. head_ now marks the end of that cell, not the
  // offset passed in.
  anchor_ = ranges.front().first;
  head_ = ranges.front().second;
  extra_ranges_.assign(ranges.begin() + 1, ranges.end());
  cell_selection_ = true;
  cell_anchor_ = a;
}

// True means a marker was clicked and selected as a whole. For a marker at 10 with length 3,
// offsets 10 to 12 select it with the head in front, while 13 places a caret.
bool Editor::click_caret(Offset offset) {
  if (const auto item = text_list_item_at(offset);
      item && item->start <= offset && offset < item->start + item->length) {
    head_ = item->start;
    anchor_ = item->start + item->length;
    clear_selection_extras(*this);
    return true;
  }
  set_caret(offset);
  return false;
}

void Editor::move_right(bool extend) {
  // An existing selection is closed at its right edge without a further step.
  if (!extend && anchor_ != head_) {
    set_caret(std::max(anchor_, head_));
    return;
  }
  Offset t = std::min(head_ + 1, text_len());
  // From 9, the end of the line above, a step to a marker at 10 with length 3 lands on 13, so the
  // caret does not stop inside it.
  if (const auto item = text_list_item_at(t);
      item && item->start <= t && t < item->start + item->length) {
    t = item->start + item->length;
  }
  if (extend) {
    extend_to(t);
  } else {
    set_caret(t);
  }
}

void Editor::move_left(bool extend) {
  // One step left; a step into a marker jumps before it.
  const auto step = [this] {
    Offset t = head_ > 0 ? head_ - 1 : 0;
    if (const auto item = text_list_item_at(t);
        item && item->start <= t && t < item->start + item->length) {
      // The mirror of move_right: from 13 the step to 12 becomes 9, the end of the line above. A
      // marker that opens the text has nothing in front, so the caret stays.
      t = item->start > 0 ? item->start - 1 : head_;
    }
    return t;
  };
  if (extend) {
    extend_to(step());
    return;
  }
  if (anchor_ != head_) {
    const auto [lo, hi] = selection_bounds();
    const auto item = text_list_item_at(lo);
    // Recognises a selection of exactly one marker and leaves it for the end of the line above.
    // Any other selection is closed at its left edge.
    if (extra_ranges_.empty() && item && item->start == lo && item->start + item->length == hi) {
      set_caret(lo > 0 ? lo - 1 : 0);
    } else {
      set_caret(lo);
    }
    return;
  }
  // Right behind a marker, the first press selects it by moving the head alone; the next press
  // finds that selection above and moves on.
  if (const auto item = text_list_item_at(head_);
      item && item->length > 0 && head_ == item->start + item->length) {
    head_ = item->start;
    pending_style_.reset();
    typing_ = false;
    return;
  }
  set_caret(step());
}

void Editor::move_word_left(bool extend) {
  const Offset t = word_left_of(doc_.text, head_);
  extend ? extend_to(t) : set_caret(t);
}

void Editor::move_word_right(bool extend) {
  const Offset t = word_right_of(doc_.text, head_);
  extend ? extend_to(t) : set_caret(t);
}

// Offset 0 is clamped to the current region, so in the body this stops behind a header.
void Editor::move_doc_start(bool extend) {
  extend ? extend_to(0) : set_caret(0);
}

void Editor::move_doc_end(bool extend) {
  const Offset len = text_len();
  extend ? extend_to(len) : set_caret(len);
}

// Passes over separators and then the word: in "ab, cd" it goes from 6 to 4 and from 4 to 0, so it
// stops at word starts.
Offset Editor::word_left_of(std::string_view text, Offset offset) {
  const std::u32string chars = base::decode_utf8_lossy(text);
  Offset i = std::min<Offset>(offset, chars.size());
  while (i > 0 && !is_word_char(chars[i - 1])) {
    --i;
  }
  while (i > 0 && is_word_char(chars[i - 1])) {
    --i;
  }
  return i;
}

// Runs in the opposite order, word first and then separators, and so also stops at a word start:
// in "ab, cd" from 0 to 4.
Offset Editor::word_right_of(std::string_view text, Offset offset) {
  const std::u32string chars = base::decode_utf8_lossy(text);
  Offset i = std::min<Offset>(offset, chars.size());
  while (i < chars.size() && is_word_char(chars[i])) {
    ++i;
  }
  while (i < chars.size() && !is_word_char(chars[i])) {
    ++i;
  }
  return i;
}

void Editor::select_word_at(Offset offset) {
  const std::u32string chars = base::decode_utf8_lossy(doc_.text);
  const Offset len = chars.size();
  const Offset i = std::min(offset, len);
  // A word is taken when the offset touches it from either side, so offset 2 in "ab cd" still
  // selects 0 to 2.
  const bool here = i < len && is_word_char(chars[i]);
  const bool before = i > 0 && is_word_char(chars[i - 1]);
  if (here || before) {
    Offset s = i;
    while (s > 0 && is_word_char(chars[s - 1])) {
      --s;
    }
    Offset e = i;
    while (e < len && is_word_char(chars[e])) {
      ++e;
    }
    set_selection(s, e);
  } else if (offset < len) {
    // Between words the single character at the offset is selected; at the end of the text there
    // is none, and a caret is set.
    set_selection(i, i + 1);
  } else {
    set_caret(i);
  }
}

// The line runs between line feeds, not as wrapped on screen, and leaves its line feed out. An
// empty line gives an empty selection.
void Editor::select_line_at(Offset offset) {
  const std::u32string chars = base::decode_utf8_lossy(doc_.text);
  const Offset len = chars.size();
  const Offset i = std::min(offset, len);
  Offset s = i;
  while (s > 0 && chars[s - 1] != U'\n') {
    --s;
  }
  Offset e = i;
  while (e < len && chars[e] != U'\n') {
    ++e;
  }
  set_selection(s, e);
}

} // namespace editor_core
