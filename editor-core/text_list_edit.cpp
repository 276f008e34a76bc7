// Typed lists edited as text: markers written at paragraph starts, applied,
// removed and renumbered over the region's paragraphs; Tab, Enter and
// Backspace inside list items; the marker ranges linked to a selection.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/numeric.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "editor-core/key_edits.h"
#include "editor-core/locate.h"
#include "editor-core/offsets.h"
#include "editor-core/typing.h"

namespace editor_core {

using text_list::ListFormat;
using text_list::ListKind;
using text_list::ParsedMarker;

namespace {

constexpr float kLevelIndent = 18.0f; // points per typed list level
// Levels index the counters in renumber_text_list, so this must stay below the size of that array.
constexpr int64_t kMaxLevel = 4;

// Parses the marker at the start of a span, where chars is the text that the span's offsets count
// into. Both ends are clamped to the text, and the slice stops at the span's end, so a marker
// cannot borrow characters from the next paragraph.
std::optional<ParsedMarker> marker_of(const ParaSpan& span, std::u32string_view chars) {
  const Offset start = std::min<Offset>(span.start, chars.size());
  const Offset end =
      std::min<Offset>({span.end, chars.size(), start + text_list::kMarkerScanChars});
  if (end <= start) {
    return std::nullopt;
  }
  auto marker = text_list::parse_marker(base::encode_utf8(chars.substr(start, end - start)));
  // apply_text_list uses length 0 to mean "no marker", so a parsed marker must never have it.
  if (marker && marker->length == 0) {
    return std::nullopt;
  }
  return marker;
}

bool neighbours(const ParaSpan& x, const ParaSpan& y) {
  return next_in_list(x.path, y.path);
}

// The level exactly as the indent gives it: 0 pt is 0, 18 pt is 1, 36 pt is 2. Backspace and Enter
// use this value to decide whether there is a level to step out of.
int64_t raw_level(const udf_model::Paragraph& p) {
  return base::round_to<int64_t>(p.style.left_indent / kLevelIndent);
}
// The level used for numbering, limited to 1 to kMaxLevel. A missing paragraph and an unindented
// one both count as level 1.
int64_t typed_level(const udf_model::Paragraph* p) {
  return p ? std::clamp<int64_t>(raw_level(*p), 1, kMaxLevel) : 1;
}

// Matches tab stops from 17.5 to 18.5 pt. Adding and removing lists share this test, so the stop
// that one adds is recognised by the other.
bool tab_at_list_stop(const udf_model::TabStop& t) {
  return std::fabs(t.position - kLevelIndent) <= 0.5f;
}

// Picks the last paragraph that starts at or before the offset. An offset beyond the final
// paragraph still yields that one; an offset before the first yields none.
std::optional<std::size_t> caret_index(const std::vector<ParaSpan>& paras, Offset offset) {
  std::optional<std::size_t> out;
  for (std::size_t i = 0; i < paras.size(); ++i) {
    if (paras[i].start <= offset) {
      out = i;
    }
  }
  return out;
}

ListFormat bullet_format(char32_t c) {
  return ListFormat{U' ', ListKind::make_bullet(c)};
}
ListFormat number_format() {
  return ListFormat{U'.', ListKind::of(text_list::KindTag::Number)};
}

} // namespace

// Does the work of marker_of without decoding the whole document: it finds the byte where the
// paragraph starts, through the index when there is one, and decodes at most kMarkerScanChars
// characters from there.
std::optional<ParsedMarker> paragraph_marker(const EditorState& st, const ParaSpan& span) {
  const std::string_view text = st.doc_.text;
  const DocIndex* index = locate::tidy_index(st);
  const std::size_t b0 = index ? locate::byte_of(st, *index, span.start)
                               : base::utf8_byte_offset_clamped(text, span.start);
  const std::size_t b1 =
      base::utf8_byte_offset_clamped(text.substr(b0), text_list::kMarkerScanChars);
  const std::u32string chars = base::decode_utf8_lossy(text.substr(b0, b1));
  // The decoded piece starts at the paragraph, so the span is moved to begin at 0 and keeps its
  // length. A span that ends before it starts becomes empty and has no marker.
  ParaSpan local = span;
  local.start = 0;
  local.end = span.end >= span.start ? span.end - span.start : 0;
  return marker_of(local, chars);
}

std::size_t Editor::insert_text_list(bool numbered) {
  return apply_text_list(numbered ? number_format() : bullet_format(text_list::kDefaultBullet));
}

std::size_t Editor::insert_text_list_fmt(const ListFormat& format) {
  return apply_text_list(format);
}

std::size_t Editor::clear_text_list() {
  return apply_text_list(std::nullopt);
}

// Writes the format's markers on the paragraphs touched by the selection, or removes markers when
// the format is empty. Applying a format that all touched paragraphs already show removes it, so
// the command works as a toggle. With a format the result counts the touched paragraphs, otherwise
// those that had a marker.
std::size_t Editor::apply_text_list(const std::optional<ListFormat>& format) {
  const Offset s = std::min(anchor_, head_);
  Offset e = std::max(anchor_, head_);
  // A bare caret is widened by one character so that the overlap test below can match its
  // paragraph.
  if (e == s) {
    e = s + 1;
  }
  const auto paras = region_spans();
  const std::u32string chars = base::decode_utf8_lossy(doc_.text);
  // Offsets, lengths and formats are recorded against the text before any edit.
  struct Touched {
    std::size_t index;
    Offset start;
    Offset marker_len;
    std::optional<ListFormat> format;
  };
  std::vector<Touched> touched;
  // Ensures that the paragraph holding the selection's start is included even when it overlaps
  // nothing, for example an empty span at the end of the text.
  const auto at_start = caret_index(paras, s);
  for (std::size_t i = 0; i < paras.size(); ++i) {
    // Both comparisons are strict, so a paragraph that begins exactly where the selection ends is
    // left alone.
    if ((paras[i].start < e && paras[i].end > s) || (at_start && *at_start == i)) {
      const auto m = marker_of(paras[i], chars);
      touched.push_back({i, paras[i].start, m ? m->length : 0,
                         m ? resolve_list_format(paras, i, chars) : std::nullopt});
    }
  }
  if (touched.empty()) {
    return 0;
  }
  const std::size_t with_marker = static_cast<std::size_t>(std::count_if(
      touched.begin(), touched.end(), [](const Touched& t) { return t.marker_len > 0; }));
  bool remove = false;
  if (!format) {
    if (with_marker == 0) {
      return 0;
    }
    remove = true;
  } else {
    // One touched paragraph without a marker, or with another format, is enough to turn this into
    // applying rather than removing.
    remove = std::all_of(touched.begin(), touched.end(),
                         [&](const Touched& t) { return t.marker_len > 0 && t.format == format; });
  }

  begin_undo_group();
  snapshot();
  Offset caret = touched.front().start;
  bool caret_set = false;
  // Works from the last paragraph to the first, so edits do not shift the recorded starts still to
  // be used. It also leaves the caret at the topmost paragraph changed.
  for (std::size_t k = touched.size(); k-- > 0;) {
    const Touched& t = touched[k];
    const ParaPath path = paras[t.index].path;
    if (remove) {
      // Reached when clearing a mix of list items and plain paragraphs; the plain ones keep their
      // style.
      if (t.marker_len == 0) {
        continue;
      }
      delete_range_internal(t.start, t.start + t.marker_len);
      if (udf_model::Paragraph* p = paragraph_mut(doc_.elements, path)) {
        p->style.bulleted = false;
        p->style.numbered = false;
        p->style.hanging = 0.0f;
        p->style.left_indent = 0.0f;
        std::erase_if(p->style.tabs, tab_at_list_stop);
      }
      caret = t.start;
      caret_set = true;
      continue;
    }
    // Numbers follow the position among the touched paragraphs: three of them get "1.", "2." and
    // "3.", with the third written first.
    const std::string marker = format->marker(k + 1);
    const Offset n = base::utf8_char_count(marker);
    anchor_ = head_ = t.start;
    insert_raw(marker);
    // The old marker now sits behind the new one. If "a)\t" stood at 10 and "1.\t" was inserted
    // there, the old text occupies 13 to 16.
    if (t.marker_len > 0) {
      delete_range_internal(t.start + n, t.start + n + t.marker_len);
    }
    if (udf_model::Paragraph* p = paragraph_mut(doc_.elements, path)) {
      // The marker is now text in the paragraph, so the attribute list flags are cleared along
      // with writing it.
      p->style.bulleted = false;
      p->style.numbered = false;
      p->style.hanging = kLevelIndent;
      p->style.left_indent = kLevelIndent;
      auto& tabs = p->style.tabs;
      // Adds the stop only if none lies close to it, so applying a format repeatedly does not pile
      // up stops. The sort keeps them in ascending position.
      if (std::none_of(tabs.begin(), tabs.end(), tab_at_list_stop)) {
        tabs.push_back(udf_model::TabStop{kLevelIndent, 0, 0});
        std::stable_sort(tabs.begin(), tabs.end(),
                         [](const auto& a, const auto& b) { return a.position < b.position; });
      }
    }
    caret = t.start + n;
    caret_set = true;
  }
  if (caret_set) {
    set_caret(caret);
  }
  end_undo_group();
  typing_ = false;
  mark_changed();
  return format ? touched.size() : with_marker;
}

// Finds the format of one item from its context. It walks back to the first item of the run,
// guesses the kind there and keeps the item's own suffix. "v." alone would be a letter, but in a
// run that begins with "i." it is Roman 5.
std::optional<ListFormat> Editor::resolve_list_format(const std::vector<ParaSpan>& paras,
                                                      std::size_t index,
                                                      std::u32string_view chars) const {
  if (index >= paras.size()) {
    return std::nullopt;
  }
  const auto own = marker_of(paras[index], chars);
  if (!own) {
    return std::nullopt;
  }
  std::size_t j = index;
  std::optional<ParsedMarker> first = own;
  while (j > 0 && neighbours(paras[j - 1], paras[j])) {
    const auto prev = marker_of(paras[j - 1], chars);
    // A different suffix or bullet starts another run, so the walk ends before that paragraph.
    if (!prev || prev->suffix != own->suffix || prev->bullet != own->bullet) {
      break;
    }
    first = prev;
    --j;
  }
  ListKind kind = text_list::guess_kind(*first);
  // The run's kind may not fit this item: "b." after "1." cannot be read as a number, so the item
  // is judged alone and becomes a letter.
  if (!text_list::value_in(*own, kind)) {
    kind = text_list::guess_kind(*own);
  }
  return ListFormat{own->suffix, kind};
}

// Rewrites all markers in the unbroken run of items around index and returns the run's first and
// last paragraph indexes, or none if index has no marker. It opens no undo group and does not
// place the caret. Its callers do both, and they must fetch spans again because marker lengths can
// change.
std::optional<std::pair<std::size_t, std::size_t>> Editor::renumber_text_list(std::size_t index) {
  const auto paras = region_spans();
  const std::u32string chars = base::decode_utf8_lossy(doc_.text);
  if (index >= paras.size()) {
    return std::nullopt;
  }
  std::vector<std::optional<ParsedMarker>> markers(paras.size());
  // Parses a marker on first use and keeps it, since the loops below ask for the same paragraphs
  // several times.
  const auto marker = [&](std::size_t i) -> const std::optional<ParsedMarker>& {
    if (!markers[i]) {
      markers[i] = marker_of(paras[i], chars);
    }
    return markers[i];
  };
  if (!marker(index)) {
    return std::nullopt;
  }
  std::size_t first = index;
  // Any marker continues the run here, whatever its suffix or kind, which is wider than the run
  // used by resolve_list_format.
  while (first > 0 && neighbours(paras[first - 1], paras[first]) && marker(first - 1)) {
    --first;
  }
  std::size_t last = index;
  while (last + 1 < paras.size() && neighbours(paras[last], paras[last + 1]) && marker(last + 1)) {
    ++last;
  }
  std::optional<ListFormat> numbered;
  std::optional<char32_t> bullet;
  // The first numbered item decides the format of all numbered items in the run, and the first
  // bullet decides the character for all bullet items.
  for (std::size_t i = first; i <= last; ++i) {
    if (marker(i)->bullet) {
      bullet = bullet ? bullet : marker(i)->bullet;
    } else if (!numbered) {
      numbered = resolve_list_format(paras, i, chars);
      if (!numbered) {
        numbered = number_format();
      }
    }
  }
  const ListFormat num_format = numbered.value_or(number_format());
  const ListFormat bul_format = bullet_format(bullet.value_or(text_list::kDefaultBullet));

  struct Note {
    Offset start;
    Offset old_len;
    std::string marker;
  };
  std::vector<Note> notes;
  // Entry 0 stays unused because levels start at 1, as level_marker expects.
  std::array<uint64_t, 10> counters{};
  for (std::size_t i = first; i <= last; ++i) {
    const auto level =
        static_cast<std::size_t>(typed_level(paragraph_ref(doc_.elements, paras[i].path)));
    const ParsedMarker& m = *marker(i);
    std::string text;
    // Bullets leave the counters alone, so numbering carries on across a bullet between two
    // numbered items.
    if (m.bullet) {
      text = text_list::level_marker(bul_format, counters, level);
    } else {
      // Counts the item and restarts the deeper levels. With the "1." format, levels 1, 2, 2, 1
      // come out as "1.", "1.1.", "1.2." and "2.".
      counters[level] += 1;
      for (std::size_t l = level + 1; l < counters.size(); ++l) {
        counters[l] = 0;
      }
      // An outer level with no item so far counts as 1, so a run that opens at level 2 starts with
      // "1.1." and not "0.1.".
      for (std::size_t l = 1; l <= level; ++l) {
        if (counters[l] == 0) {
          counters[l] = 1;
        }
      }
      text = text_list::level_marker(num_format, counters, level);
    }
    // Edits are collected first, since chars and the spans describe the text as it was before
    // them.
    notes.push_back({paras[i].start, m.length, std::move(text)});
  }
  // Applied from the end backwards, so the starts recorded for earlier items stay valid.
  for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
    replace_list_marker(it->start, it->old_len, it->marker);
  }
  return std::pair{first, last};
}

// Swaps the marker at a character offset. With an old length of 0 it is a plain insertion.
void Editor::replace_list_marker(Offset at, Offset old_length, std::string_view marker) {
  if (old_length == 0) {
    insert_plain(at, marker);
    return;
  }
  const std::size_t b0 = base::utf8_byte_offset_clamped(doc_.text, at);
  const std::size_t b1 = base::utf8_byte_offset_clamped(doc_.text, at + old_length);
  // A marker that already reads correctly is left untouched, so renumbering edits just the items
  // that change. The comparison needs byte positions because the text is UTF-8 while offsets count
  // characters.
  if (std::string_view(doc_.text).substr(b0, b1 - b0) == marker) {
    return;
  }
  const Offset n = base::utf8_char_count(marker);
  insert_plain(at, marker);
  // The insertion pushed the old marker back by n characters.
  delete_range_internal(at + n, at + n + old_length);
}

std::optional<Editor::TextListItem> Editor::text_list_item_at(Offset offset) const {
  return text_list_item_in(paragraph_spans(doc_.elements), offset);
}

// Takes the spans from the caller, so that one who already has them need not build them again.
std::optional<Editor::TextListItem> Editor::text_list_item_in(const std::vector<ParaSpan>& spans,
                                                              Offset offset) const {
  // The last region paragraph starting at or before `offset`, and its index
  // among the region's paragraphs.
  std::optional<std::size_t> k;
  const ParaSpan* found = nullptr;
  std::size_t index = 0;
  for (const ParaSpan& s : spans) {
    // Paragraphs of other regions are not counted, which makes the index usable with
    // region_spans(), as list_marker_backspace does.
    if (s.path.region() != region_) {
      continue;
    }
    if (s.start <= offset) {
      k = index;
      found = &s;
    }
    ++index;
  }
  if (!k) {
    return std::nullopt;
  }
  const auto m = paragraph_marker(*this, *found);
  if (!m) {
    return std::nullopt;
  }
  return TextListItem{*k, found->start, m->length};
}

// When the selection covers exactly one marker, tab included, returns the ranges of all markers in
// the surrounding run. Any other selection gives an empty result.
std::vector<Range> Editor::linked_list_markers() const {
  const auto [lo, hi] = selection_bounds();
  if (lo >= hi) {
    return {};
  }
  const auto paras = region_spans();
  const std::u32string chars = base::decode_utf8_lossy(doc_.text);
  std::optional<std::size_t> k;
  for (std::size_t i = 0; i < paras.size(); ++i) {
    if (paras[i].start == lo) {
      k = i;
    }
  }
  if (!k) {
    return {};
  }
  const auto m = marker_of(paras[*k], chars);
  // The selection must end right behind the tab; a partly selected marker or one with text after
  // it links nothing.
  if (!m || lo + m->length != hi) {
    return {};
  }
  const bool is_bullet = m->bullet.has_value();
  // Compares only whether both are bullets or both numbered. Suffix, kind and level may differ,
  // and a paragraph without a marker ends the run.
  const auto same_sort = [&](std::size_t i) {
    const auto other = marker_of(paras[i], chars);
    return other && other->bullet.has_value() == is_bullet;
  };
  std::size_t first = *k;
  while (first > 0 && same_sort(first - 1)) {
    --first;
  }
  std::size_t last = *k;
  while (last + 1 < paras.size() && same_sort(last + 1)) {
    ++last;
  }
  std::vector<Range> out;
  for (std::size_t i = first; i <= last; ++i) {
    // Each paragraph in first to last has been seen to carry a marker, so the result can be
    // dereferenced.
    out.emplace_back(paras[i].start, paras[i].start + marker_of(paras[i], chars)->length);
  }
  return out;
}

// Moves the item by delta levels and renumbers its run. The result tells whether the request was
// handled here; false means that nothing was changed.
bool Editor::text_list_indent(int32_t delta) {
  const auto paras = region_spans();
  const auto k = caret_index(paras, head_);
  if (!k) {
    return false;
  }
  const std::u32string chars = base::decode_utf8_lossy(doc_.text);
  const auto m = marker_of(paras[*k], chars);
  // Applies only with the caret at the paragraph's start or directly behind the marker, not inside
  // the item's text.
  if (!m || (head_ != paras[*k].start && head_ != paras[*k].start + m->length)) {
    return false;
  }
  const ParaPath path = paras[*k].path;
  const udf_model::Paragraph* p = paragraph_ref(doc_.elements, path);
  if (!p) {
    return false;
  }
  const int64_t level = typed_level(p);
  const int64_t wanted = std::clamp<int64_t>(level + delta, 1, kMaxLevel);
  // The level is already at its limit. Moving out at level 1 still counts as handled, while moving
  // in at level 4 does not.
  if (wanted == level) {
    return delta < 0;
  }
  begin_undo_group();
  snapshot();
  // The indent has to be set before renumbering, because renumber_text_list derives the level from
  // it.
  paragraph_mut(doc_.elements, path)->style.left_indent = static_cast<float>(wanted) * kLevelIndent;
  renumber_text_list(*k);
  // The new level can change the marker's length, for instance from "2." to "1.1.", so the caret
  // position comes from fresh spans and text.
  const auto again = region_spans();
  const std::u32string now = base::decode_utf8_lossy(doc_.text);
  if (*k < again.size()) {
    const auto nm = marker_of(again[*k], now);
    set_caret(again[*k].start + (nm ? nm->length : 0));
  }
  end_undo_group();
  typing_ = false;
  mark_changed();
  return true;
}

// Works in two steps. With the caret right behind a marker, the first call selects the marker and
// edits nothing. With the marker selected, the next call moves the item out one level, or removes
// the marker at the outermost level. False means that the caller's own handling applies.
bool Editor::list_marker_backspace(const std::vector<ParaSpan>* spans) {
  const auto [lo, hi] = selection_bounds();
  if (lo < hi && extra_ranges_.empty()) {
    const auto item = text_list_item_at(lo);
    if (!item || item->start != lo || item->start + item->length != hi) {
      return false;
    }
    const auto paras = region_spans();
    const udf_model::Paragraph* p = paragraph_ref(doc_.elements, paras[item->index].path);
    if (p && raw_level(*p) > 1) {
      // text_list_indent requires the head at the item's start or behind its marker, so the
      // selection is collapsed there first.
      set_caret(hi);
      text_list_indent(-1);
      return true;
    }
    begin_undo_group();
    snapshot();
    // Collapsing the selection limits apply_text_list to this one paragraph. Its own undo group
    // nests in the one opened above.
    set_caret(lo);
    apply_text_list(std::nullopt);
    // The item just cleared no longer joins the run, so the items below are numbered as a list of
    // their own.
    if (item->index + 1 < region_spans().size()) {
      renumber_text_list(item->index + 1);
    }
    // Edits happened at or after this offset, so the recorded start still holds.
    set_caret(item->start);
    end_undo_group();
    typing_ = false;
    mark_changed();
    return true;
  }
  if (lo == hi) {
    const auto item = spans ? text_list_item_in(*spans, head_) : text_list_item_at(head_);
    if (item && head_ == item->start + item->length) {
      // The anchor stays behind the marker and the head moves to its start, so the whole marker
      // including the tab is selected for the next call.
      anchor_ = head_;
      head_ = item->start;
      pending_style_.reset();
      typing_ = false;
      return true;
    }
  }
  return false;
}

// Expects the paragraph to have been split already: the caret stands at the start of the new
// paragraph and the one before it holds the marker. It either continues the list or, if the item
// was empty, steps out of it.
bool Editor::continue_text_list() {
  if (key_edits::no_list_to_continue(*this)) {
    return false;
  }
  const auto paras = region_spans();
  const auto k = caret_index(paras, head_);
  if (!k || *k < 1 || head_ != paras[*k].start) {
    return false;
  }
  const std::u32string chars = base::decode_utf8_lossy(doc_.text);
  const ParaSpan prev = paras[*k - 1];
  const ParaSpan cur = paras[*k];
  const auto m = marker_of(prev, chars);
  if (!m) {
    return false;
  }
  // The item's text behind its marker, with both ends clamped to the text. Line feeds at the end
  // are dropped so that they do not count as content.
  const Offset rest_start = std::min<Offset>(prev.start + m->length, chars.size());
  const Offset rest_end = std::clamp<Offset>(prev.end, rest_start, chars.size());
  std::string rest =
      base::encode_utf8(std::u32string_view(chars).substr(rest_start, rest_end - rest_start));
  while (!rest.empty() && rest.back() == '\n') {
    rest.pop_back();
  }
  const bool new_empty = cur.start < chars.size() && chars[cur.start] == U'\n';
  // Nothing follows the marker and the new paragraph is empty too, so the item is moved out or
  // ended rather than continued.
  if (new_empty && base::unicode::trim(rest).empty()) {
    begin_undo_group();
    const udf_model::Paragraph* pp = paragraph_ref(doc_.elements, prev.path);
    // In a nested item, the line feed before the caret is deleted to undo the split, and the item
    // moves out one level with a new number.
    if (pp && raw_level(*pp) >= 2 && head_ > 0 && chars[head_ - 1] == U'\n') {
      const int64_t level = typed_level(pp);
      delete_range_internal(head_ - 1, head_);
      if (udf_model::Paragraph* p = paragraph_mut(doc_.elements, prev.path)) {
        p->style.left_indent = static_cast<float>(level - 1) * kLevelIndent;
      }
      renumber_text_list(*k - 1);
      const auto again = region_spans();
      const std::u32string now = base::decode_utf8_lossy(doc_.text);
      if (*k - 1 < again.size()) {
        const auto nm = marker_of(again[*k - 1], now);
        set_caret(again[*k - 1].start + (nm ? nm->length : 0));
      }
    } else {
      // At the outermost level the marker goes, and both paragraphs lose the list's indent and tab
      // stop.
      delete_range_internal(prev.start, prev.start + m->length);
      for (const ParaPath& path : {prev.path, cur.path}) {
        if (udf_model::Paragraph* p = paragraph_mut(doc_.elements, path)) {
          p->style.hanging = 0.0f;
          p->style.left_indent = 0.0f;
          std::erase_if(p->style.tabs, tab_at_list_stop);
        }
      }
      // The emptied item is the previous paragraph, now holding only its
      // line feed; the caret goes to its start.
      set_caret(prev.start);
    }
    end_undo_group();
    typing_ = false;
    mark_changed();
    return true;
  }
  // Resolved from the run, so that "v." after "iv." continues as "vi." and not as the letter "w.".
  const auto format = resolve_list_format(paras, *k - 1, chars);
  if (!format) {
    return false;
  }
  begin_undo_group();
  const auto value = text_list::value_in(*m, format->kind);
  // This number is provisional. After "1.2." the value 2 gives "3.", and renumber_text_list then
  // turns it into "1.3." from the item's level.
  const std::string marker = format->marker(value ? *value + 1 : 1);
  const udf_model::Paragraph* pp = paragraph_ref(doc_.elements, prev.path);
  if (udf_model::Paragraph* np = paragraph_mut(doc_.elements, cur.path); np && pp) {
    // The new paragraph takes over the indent before renumbering, otherwise it would be counted at
    // the wrong level.
    np->style.left_indent = pp->style.left_indent;
    np->style.hanging = pp->style.hanging;
    np->style.tabs = pp->style.tabs;
  }
  insert_raw(marker);
  renumber_text_list(*k);
  // Renumbering may have replaced the inserted marker by a longer or shorter one, so its length is
  // read again before placing the caret behind it.
  const auto again = region_spans();
  const std::u32string now = base::decode_utf8_lossy(doc_.text);
  if (*k < again.size()) {
    const auto nm = marker_of(again[*k], now);
    set_caret(again[*k].start + (nm ? nm->length : 0));
  }
  end_undo_group();
  typing_ = false;
  mark_changed();
  return true;
}

// The format of the list at the caret, or none outside a list. The caret may be anywhere in the
// item.
std::optional<ListFormat> Editor::current_text_list_format() const {
  const auto paras = region_spans();
  const auto k = caret_index(paras, head_);
  if (!k) {
    return std::nullopt;
  }
  return resolve_list_format(paras, *k, base::decode_utf8_lossy(doc_.text));
}

// Goes through paragraph_marker, which decodes just the start of the paragraph, unlike
// current_text_list_format, which decodes the whole text.
MarkerKind Editor::text_list_marker_kind() const {
  const auto owner = locate::owner_between_edits(*this, head_);
  if (!owner) {
    return MarkerKind::None;
  }
  const auto m = paragraph_marker(*this, *owner);
  if (!m) {
    return MarkerKind::None;
  }
  return m->bullet ? MarkerKind::Bullet : MarkerKind::Numbered;
}

} // namespace editor_core
