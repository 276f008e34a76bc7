// Key presses and text insertion as changes of the one text string and the
// element tree: typing, Enter, page breaks, Backspace and Delete by
// character and word, deletion across paragraphs, cells and regions.
#include "editor-core/typing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf.h"
#include "editor-core/blocks.h"
#include "editor-core/formatting.h"
#include "editor-core/key_edits.h"
#include "editor-core/locate.h"
#include "editor-core/offsets.h"
#include "editor-core/paste.h"
#include "editor-core/prune.h"
#include "editor-core/tables.h"
#include "editor-core/typing_hint.h"
#include "udf-model/text_rules.h"
#include "udf-model/walk.h"

namespace editor_core {

using udf_model::Element;
using udf_model::Inline;
using udf_model::Paragraph;
using udf_model::Run;

namespace {

// The element list a path's paragraph lives in, and its index there.
std::vector<Element>* list_of(std::vector<Element>& elements, const ParaPath& path,
                              std::size_t& index) {
  if (const auto* top = std::get_if<TopLevelPath>(&path)) {
    index = top->index;
    return &elements;
  }
  if (const auto* cp = std::get_if<CellPath>(&path)) {
    index = cp->para;
    return cell_elements(elements, *cp);
  }
  const auto& hf = std::get<HeaderFooterPath>(path);
  if (hf.element >= elements.size() || !elements[hf.element].other()) {
    return nullptr;
  }
  index = hf.para;
  return &elements[hf.element].other()->children;
}

bool siblings(const ParaSpan& x, const ParaSpan& y) {
  return next_in_list(x.path, y.path);
}

std::optional<ParaSpan> any_owner(const std::vector<ParaSpan>& spans, Offset offset) {
  std::optional<ParaSpan> owner;
  for (const ParaSpan& span : spans) {
    if (span.start <= offset) {
      owner = span;
    }
  }
  return owner;
}

// The [first start, last end) of the paragraphs of one table cell, those of
// tables nested in it included.
std::optional<Range> cell_extent(const std::vector<ParaSpan>& spans, const CellPath& cell) {
  return table_text::cell_range(spans, cell.table_ref(), cell.row, cell.cell);
}

const Run* last_text_run(const Paragraph& p) {
  for (auto it = p.inlines.rbegin(); it != p.inlines.rend(); ++it) {
    if (const Run* r = it->run()) {
      return r;
    }
  }
  return nullptr;
}

Run new_run(const udf_model::CharStyle& style, Offset start, Offset length) {
  Run run;
  run.style = style;
  run.start = start;
  run.length = length;
  return run;
}

void finish_edit(Editor& ed) {
  internal::state(ed).typing_ = false;
  internal::state(ed).mark_changed();
}

bool is_page_break_leaf(const Element& el) {
  const auto* o = el.other();
  return o && o->name == udf_model::kPageBreakName && o->children.empty();
}

// A kept element that holds no character: no children, no page break.
bool is_textless_kept(const Element& el) {
  const auto* o = el.other();
  return o && o->name != udf_model::kPageBreakName && o->children.empty();
}

bool has_line_feed(std::string_view text) {
  return text.find('\n') != std::string_view::npos;
}

} // namespace

std::vector<TextPiece> split_keep_newlines(std::string_view text) {
  std::vector<TextPiece> out;
  std::string piece;
  for (char c : text) {
    if (c == '\r') {
      continue;
    }
    if (c == '\n') {
      if (!piece.empty()) {
        out.push_back({std::move(piece), false});
        piece.clear();
      }
      out.push_back({{}, true});
      continue;
    }
    piece.push_back(c);
  }
  if (!piece.empty()) {
    out.push_back({std::move(piece), false});
  }
  return out;
}

std::pair<std::vector<Inline>, std::vector<Inline>> split_inlines(std::vector<Inline>&& inlines,
                                                                  Offset at) {
  std::vector<Inline> left;
  std::vector<Inline> right;
  bool cut = false;
  for (Inline& in : inlines) {
    if (auto* o = in.other()) {
      if (o->start < at) {
        left.push_back(std::move(in));
      } else {
        o->start += 1;
        right.push_back(std::move(in));
      }
      continue;
    }
    Run& r = *in.run();
    const Offset end = r.start + r.length;
    if (end <= at) {
      left.push_back(std::move(in));
    } else if (r.start >= at) {
      r.start += 1;
      right.push_back(std::move(in));
    } else {
      Run tail = r;
      tail.start = at + 1;
      tail.length = end - at;
      r.length = at + 1 - r.start;
      left.push_back(std::move(in));
      right.emplace_back(std::move(tail));
      cut = true;
    }
  }
  if (!cut && !left.empty()) {
    Run* grow = nullptr;
    for (auto it = left.rbegin(); it != left.rend(); ++it) {
      Run* r = it->run();
      if (r && r->start + r->length == at) {
        grow = r;
        break;
      }
    }
    if (grow) {
      grow->length += 1;
    } else {
      const Paragraph probe{{}, left, {}};
      const Run* last = last_text_run(probe);
      left.emplace_back(new_run(last ? last->style : udf_model::CharStyle{}, at, 1));
    }
  }
  inlines.clear();
  return {std::move(left), std::move(right)};
}

// --- insertion ---

void Editor::insert(std::string_view typed) {
  // Control characters XML cannot hold have no meaning in a document and
  // could not be saved: they are left out of what is typed or pasted.
  const std::string clean = udf_model::strip_non_xml_chars(typed);
  const std::string_view text = clean;
  if (text.empty()) {
    return;
  }
  const Offset n = base::utf8_char_count(text);
  const bool one_char = n == 1 && text != "\n";
  if (one_char && anchor_ == head_ && extra_ranges_.empty() && !pending_style_) {
    // A typed character that starts a run takes its undo step first; the
    // quick way then puts it in as it does the ones that follow.
    const bool joins = typing_;
    if (!joins) {
      snapshot();
    }
    // The index the quick way looks the caret up in moves along with it
    // (built, when stale, once a run of typing).
    if (!joins) {
      locate::tidy_index(*this);
    }
    const uint64_t before = doc_version_;
    const bool indexed = locate::current_index(*this) != nullptr;
    const Offset at = head_;
    if (typing_hint::try_type(*this, text)) {
      typing_ = true;
      mark_changed();
      key_edits::typed(*this, before, indexed, at, typing_hint_.head_byte - text.size(),
                       text.size());
      return;
    }
    insert_general(text, !joins);
    return;
  }
  insert_general(text, false);
}

void Editor::insert_general(std::string_view text, bool snapshot_taken) {
  const Offset n = base::utf8_char_count(text);
  const bool one_char = n == 1 && text != "\n";
  typing_hint::forget(*this);
  if (!snapshot_taken && !(one_char && typing_ && anchor_ == head_)) {
    snapshot();
  }
  const auto [lo, hi] = selection_bounds();
  bool in_place = false;
  if (lo < hi && extra_ranges_.empty() && !has_line_feed(text)) {
    const auto first = region_owner(lo);
    const auto last = region_owner(hi - 1);
    if (first && last && first->path == last->path) {
      const std::size_t b0 = base::utf8_byte_offset_clamped(doc_.text, lo);
      const std::size_t b1 = base::utf8_byte_offset_clamped(doc_.text, hi);
      in_place = !has_line_feed(std::string_view(doc_.text).substr(b0, b1 - b0));
    }
  }
  if (in_place) {
    insert_plain(lo, text);
    delete_range_internal(lo + n, hi + n);
    anchor_ = head_ = lo + n;
    if (pending_style_) {
      apply_char_style_range(doc_.elements, lo, lo + n,
                             char_mutation::apply_style(*pending_style_));
    }
  } else {
    if (lo < hi || !extra_ranges_.empty()) {
      delete_selection_internal();
    }
    anchor_ = head_ = escape_page_break_slot(snap_off_terminator(head_));
    const Offset before = head_;
    insert_raw(text);
    if (pending_style_ && head_ != before) {
      apply_char_style_range(doc_.elements, before, head_,
                             char_mutation::apply_style(*pending_style_));
    }
  }
  typing_ = one_char;
  mark_changed();
}

void Editor::insert_raw(std::string_view text) {
  for (const TextPiece& piece : split_keep_newlines(text)) {
    if (piece.line_break) {
      split_paragraph(head_);
      anchor_ = head_ = head_ + 1;
    } else {
      insert_plain(head_, piece.text);
      anchor_ = head_ = head_ + base::utf8_char_count(piece.text);
    }
  }
}

void Editor::insert_plain(Offset at, std::string_view text) {
  const Offset n = base::utf8_char_count(text);
  if (n == 0) {
    return;
  }
  // One walk to the byte offset serves the clamp, both neighbours and the
  // splice: a line feed is one byte and no longer character ends in 0x0A.
  const auto found = base::utf8_byte_offset(doc_.text, at);
  if (!found) {
    at = text_len();
  }
  const std::size_t b = found.value_or(doc_.text.size());
  const bool extend = at > 0 && doc_.text[b - 1] != '\n' && [&] {
    const auto owner = region_owner(at);
    return !owner || owner->start != at;
  }();
  doc_.text.insert(b, text);
  const std::size_t after = b + text.size();
  const bool lf_after = after < doc_.text.size() && doc_.text[after] == '\n';
  shift_starts(doc_.elements, at, static_cast<int64_t>(n));
  if (grow_run_in_elements(doc_.elements, at, n, extend)) {
    return;
  }
  const auto spans = paragraph_spans(doc_.elements);
  for (const ParaSpan& span : spans) {
    if (span.synthetic && span.start == at) {
      if (Paragraph* p = paragraph_mut(doc_.elements, span.path); p && p->inlines.empty()) {
        // An empty paragraph at the very end of the text (a blank or emptied
        // document) has no line feed yet: give it one, so that it ends with
        // its terminator like every paragraph.
        const bool add_lf = !lf_after && at + n == text_len();
        if (add_lf) {
          splice_buffer(doc_.text, at + n, at + n, "\n");
        }
        p->inlines.emplace_back(new_run({}, at, n + (lf_after || add_lf ? 1 : 0)));
        return;
      }
    }
  }
  std::optional<ParaSpan> target;
  if (!extend) {
    for (const ParaSpan& span : spans) {
      if (span.start == at + n) {
        target = span;
        break;
      }
    }
  }
  if (!target) {
    target = any_owner(spans, at);
  }
  if (!target) {
    return; // no paragraph at all: the text stays unowned
  }
  if (Paragraph* p = paragraph_mut(doc_.elements, target->path)) {
    const auto pos = std::find_if(p->inlines.begin(), p->inlines.end(),
                                  [at](const Inline& in) { return in.start() > at; });
    p->inlines.insert(pos, new_run({}, at, n));
  }
}

void Editor::insert_newlines(Offset at, Offset n) {
  if (n == 0) {
    return;
  }
  splice_buffer(doc_.text, at, at, std::string(n, '\n'));
  shift_starts(doc_.elements, at, static_cast<int64_t>(n));
}

void Editor::split_paragraph(Offset at) {
  at = std::min(at, text_len());
  auto owner = region_owner(at);
  if (!owner || at >= owner->end) {
    // A split outside the current region (a replace in another region)
    // belongs to the paragraph that holds the offset, whatever its region.
    const auto holder = any_owner(paragraph_spans(doc_.elements), at);
    if (holder && at < holder->end) {
      owner = holder;
    }
  }
  Paragraph* p = owner ? paragraph_mut(doc_.elements, owner->path) : nullptr;
  if (!p) {
    // No owner: a bare line feed keeps the text and the tree in step.
    splice_buffer(doc_.text, at, at, "\n");
    shift_starts(doc_.elements, at, 1);
    return;
  }
  const bool had_inlines = !p->inlines.empty();
  auto [left, right] = split_inlines(std::move(p->inlines), at);
  const bool nothing_right = right.empty();
  Offset right_start = std::numeric_limits<Offset>::max();
  for (const Inline& in : right) {
    right_start = std::min(right_start, in.start());
  }
  Paragraph right_para;
  right_para.style = p->style;
  right_para.attrs = p->attrs;
  right_para.inlines = std::move(right);
  p->inlines.clear();

  // The halves already account for the new line feed; shift everyone else.
  splice_buffer(doc_.text, at, at, "\n");
  shift_starts(doc_.elements, at, 1);

  std::size_t index = 0;
  std::vector<Element>* list = list_of(doc_.elements, owner->path, index);
  (*list)[index].paragraph()->inlines = std::move(left);
  list->insert(list->begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(right_para));
  if (had_inlines && nothing_right && index + 2 < list->size()) {
    // The new empty paragraph needs a line feed of its own.
    splice_buffer(doc_.text, at + 1, at + 1, "\n");
    shift_starts(doc_.elements, at + 1, 1);
  }
  // Characters a file left to no inline, right after the split point, would
  // open the second half with nothing holding them; they go, as a deletion
  // of what opens a paragraph takes them.
  if (!nothing_right && right_start > at + 1) {
    remove_text_span(at + 1, right_start);
  }
}

void Editor::press_enter() {
  if (key_edits::try_enter(*this)) {
    return;
  }
  if (anchor_ == head_ && extra_ranges_.empty()) {
    if (const auto owner = region_owner(head_); owner && owner->end - owner->start == 1) {
      Paragraph* p = paragraph_mut(doc_.elements, owner->path);
      if (p && (p->style.bulleted || p->style.numbered)) {
        snapshot();
        p = paragraph_mut(doc_.elements, owner->path);
        p->style.bulleted = false;
        p->style.numbered = false;
        if (std::fabs(p->style.hanging - 18.0f) <= 0.01f) {
          p->style.left_indent = 0.0f;
          p->style.hanging = 0.0f;
        }
        finish_edit(*this);
        return;
      }
    }
  }
  insert("\n");
}

void Editor::insert_page_break() {
  {
    const auto owner = any_owner(paragraph_spans(doc_.elements), head_);
    // A page break belongs to the body's top level: in a cell, and in a
    // header or footer (which repeat on every page), it is a line feed.
    if (owner &&
        (std::holds_alternative<CellPath>(owner->path) ||
         std::holds_alternative<HeaderFooterPath>(owner->path) || region_ != Region::Body)) {
      insert("\n");
      return;
    }
  }
  snapshot();
  const Offset at = escape_page_break_slot(snap_off_terminator(head_));
  split_paragraph(at);
  std::size_t before = doc_.elements.size();
  for (const TopSpan& top : top_level_spans(doc_.elements)) {
    if (top.start <= at + 1) {
      before = top.index;
    }
  }
  udf_model::OtherElement page_break;
  page_break.name = std::string(udf_model::kPageBreakName);
  // Line feed first (the break has no inlines, so the shift cannot touch it).
  splice_buffer(doc_.text, at + 1, at + 1, "\n");
  shift_starts(doc_.elements, at + 1, 1);
  doc_.elements.insert(doc_.elements.begin() + static_cast<std::ptrdiff_t>(before),
                       Element{std::move(page_break)});
  anchor_ = head_ = std::min(at + 2, text_len());
  extra_ranges_.clear();
  finish_edit(*this);
}

// --- deletion by key ---

void Editor::backspace() {
  if (key_edits::try_backspace(*this)) {
    return;
  }
  // The paragraph spans a collapsed caret's key needs, found once: each walk
  // of them costs as much as the rest of the key in a long document.
  const bool collapsed = anchor_ == head_ && extra_ranges_.empty();
  std::vector<ParaSpan> spans;
  if (collapsed) {
    spans = paragraph_spans(doc_.elements);
  }
  if (list_marker_backspace(collapsed ? &spans : nullptr)) {
    return;
  }
  if (!collapsed) {
    snapshot();
    delete_selection_internal();
    finish_edit(*this);
    return;
  }
  const Offset h = head_;
  const ParaSpan* owner = nullptr;
  for (const ParaSpan& span : spans) {
    if (span.start <= h && span.path.region() == region_) {
      owner = &span;
    }
  }
  if (owner && owner->start == h) {
    if (Paragraph* p = paragraph_mut(doc_.elements, owner->path);
        p && (p->style.bulleted || p->style.numbered)) {
      snapshot();
      p = paragraph_mut(doc_.elements, owner->path);
      p->style.bulleted = false;
      p->style.numbered = false;
      finish_edit(*this);
      return;
    }
  }
  if (h == 0) {
    return;
  }
  // The first caret position of any bounded region, the body's included:
  // the character before it belongs to another region.
  if (const auto bounds = region_caret_bounds(); bounds && h <= bounds->first) {
    return;
  }
  if (const auto mine = any_owner(spans, h)) {
    if (const auto* cp = std::get_if<CellPath>(&mine->path)) {
      if (const auto ext = cell_extent(spans, *cp); ext && ext->first == h) {
        return;
      }
    }
  }
  if (last_delete_ != 1) {
    snapshot();
  }
  delete_range_internal(h - 1, h, &spans);
  anchor_ = head_ = std::min(h - 1, text_len());
  extra_ranges_.clear();
  last_delete_ = 1;
  finish_edit(*this);
}

void Editor::delete_forward() {
  if (key_edits::try_delete(*this)) {
    return;
  }
  const auto [lo, hi] = selection_bounds();
  if (lo < hi && extra_ranges_.empty()) {
    if (const auto item = text_list_item_at(lo);
        item && item->start == lo && item->start + item->length == hi) {
      if (list_marker_backspace()) {
        return;
      }
    }
  }
  if (lo < hi || !extra_ranges_.empty()) {
    snapshot();
    delete_selection_internal();
    finish_edit(*this);
    return;
  }
  const Offset a = head_;
  const Offset len = text_len();
  if (a >= len) {
    return;
  }
  if (const auto bounds = region_caret_bounds(); bounds && a >= bounds->second) {
    return;
  }
  const auto spans = paragraph_spans(doc_.elements);
  const auto mine = any_owner(spans, a);
  if (mine) {
    if (const auto* cp = std::get_if<CellPath>(&mine->path)) {
      if (const auto ext = cell_extent(spans, *cp); !ext || a + 1 >= ext->second) {
        return;
      }
    }
    // The document's last terminator is not deletable: the paragraph that
    // owns it would be left without one.
    if (a + 1 == len && !mine->synthetic && char_at(doc_.text, a) == U'\n' && mine->end == len) {
      return;
    }
  }
  if (last_delete_ != 2) {
    snapshot();
  }
  delete_range_internal(a, a + 1, &spans);
  anchor_ = head_ = std::min(a, text_len());
  extra_ranges_.clear();
  last_delete_ = 2;
  finish_edit(*this);
}

namespace {

// Where a word deletion may reach: the paragraphs of the caret's list
// (region body, one cell, one header or footer) that join up with the
// caret's paragraph, final terminator excluded.
Range word_delete_limits(const Editor& ed, Offset caret) {
  const EditorState& st = internal::state(ed);
  const auto spans = paragraph_spans(st.doc_.elements);
  const Offset len = ed.text_len();
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].start <= caret && spans[i].path.region() == st.region_) {
      at = i;
    }
  }
  if (!at) {
    // No paragraph of the region starts before the caret (a page break
    // opens the body): the region's own caret bounds still hold.
    if (const auto bounds = ed.region_caret_bounds()) {
      return *bounds;
    }
    return {0, len};
  }
  const ParaPath& key = spans[*at].path;
  std::size_t first = *at;
  while (first > 0 && same_list(spans[first - 1].path, key)) {
    --first;
  }
  std::size_t last = *at;
  while (last + 1 < spans.size() && same_list(spans[last + 1].path, key)) {
    ++last;
  }
  Offset hi = std::min(spans[last].end, len);
  if (hi > 0 && char_at(st.doc_.text, hi - 1) == U'\n') {
    --hi;
  }
  return {spans[first].start, std::max(hi, spans[first].start)};
}

} // namespace

void Editor::delete_word_back() {
  if (anchor_ != head_ || !extra_ranges_.empty()) {
    snapshot();
    delete_selection_internal();
    finish_edit(*this);
    return;
  }
  const Offset caret = anchor_;
  const Range limits = word_delete_limits(*this, caret);
  const Offset w = std::max(word_left_of(doc_.text, caret), std::min(limits.first, caret));
  if (w >= caret) {
    return;
  }
  snapshot();
  delete_range_internal(w, caret);
  anchor_ = head_ = std::min(w, text_len());
  finish_edit(*this);
}

void Editor::delete_word_forward() {
  if (anchor_ != head_ || !extra_ranges_.empty()) {
    snapshot();
    delete_selection_internal();
    finish_edit(*this);
    return;
  }
  const Offset caret = anchor_;
  const Range limits = word_delete_limits(*this, caret);
  const Offset w = std::min(word_right_of(doc_.text, caret), std::max(limits.second, caret));
  if (w <= caret) {
    return;
  }
  snapshot();
  delete_range_internal(caret, w);
  anchor_ = head_ = std::min(caret, text_len());
  finish_edit(*this);
}

// --- deletion of ranges ---

Offset deletion_limit(const Editor& ed, Offset a) {
  return deletion_limit(ed, paragraph_spans(internal::state(ed).doc_.elements), a);
}

Offset deletion_limit(const Editor& ed, const std::vector<ParaSpan>& spans, Offset a) {
  return deletion_limit(ed, spans, a, ed.text_len());
}

Offset deletion_limit(const Editor& ed, const std::vector<ParaSpan>& spans, Offset a, Offset len) {
  const std::string& text = internal::state(ed).doc_.text;
  const auto less_lf = [&text](Offset x) {
    return x > 0 && char_at(text, x - 1) == U'\n' ? x - 1 : x;
  };
  std::optional<std::size_t> owner;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].start <= a) {
      owner = i;
    }
  }
  // A cell, header or footer paragraph that ends before `a` does not hold
  // it: `a` is then a page break's line feed after it (a body opening with a
  // page break after the header), which is body text.
  if (owner && a >= spans[*owner].end &&
      !std::holds_alternative<TopLevelPath>(spans[*owner].path)) {
    owner.reset();
  }
  // No owner: `a` lies before every paragraph (a page break opening the
  // body). It is body text all the same, limited as a body paragraph is, so
  // that the deletion cannot run into a table and leave its cells' empty
  // paragraphs without their line feeds.
  const ParaSpan* own = owner ? &spans[*owner] : nullptr;
  if (const auto* cp = own ? std::get_if<CellPath>(&own->path) : nullptr) {
    const auto ext = cell_extent(spans, *cp);
    Offset limit = ext ? less_lf(ext->second) : 0;
    // Nor into a table nested in the cell after the paragraph.
    for (std::size_t i = *owner + 1; i < spans.size(); ++i) {
      if (!same_list(spans[i].path, own->path)) {
        limit = std::min(limit, less_lf(spans[i].start));
        break;
      }
    }
    return limit;
  }
  if (const auto* hf = own ? std::get_if<HeaderFooterPath>(&own->path) : nullptr) {
    for (const TopSpan& top : top_level_spans(internal::state(ed).doc_.elements)) {
      if (top.index == hf->element) {
        return less_lf(top.end);
      }
    }
    return 0;
  }
  for (const ParaSpan& span : spans) {
    if (span.start >= a && !std::holds_alternative<TopLevelPath>(span.path)) {
      return less_lf(span.start);
    }
  }
  // The text's last line feed ends the last paragraph: it stays, as a
  // cell's or a header's last one does. Unless it is no paragraph's: a last
  // paragraph may have no line feed at all (a new document's, or the one put
  // behind a break that ended the text), and a break may end the text; the
  // line feed before is then a page break's or an earlier paragraph's, and
  // Backspace at the last paragraph must be able to take it.
  const auto& elements = internal::state(ed).doc_.elements;
  const bool last_has_no_line_feed = !spans.empty() && spans.back().start >= len;
  const bool break_ends_text = !elements.empty() && is_page_break_leaf(elements.back());
  if (len == 0 || last_char(text) != U'\n' || last_has_no_line_feed || break_ends_text) {
    return len;
  }
  return len - 1;
}

void Editor::delete_selection_internal() {
  if (!extra_ranges_.empty()) {
    const auto ranges = selection_ranges();
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
      if (it->first < it->second) {
        delete_range_internal(it->first, it->second);
      }
    }
    anchor_ = head_ = std::min(ranges.front().first, text_len());
    extra_ranges_.clear();
    // The cells' text is gone: the next Shift+arrow starts a new selection
    // from the caret instead of selecting whole cells again.
    cell_anchor_.reset();
    cell_selection_ = false;
    return;
  }
  const auto [lo, hi] = selection_bounds();
  if (lo < hi) {
    const auto spans = paragraph_spans(doc_.elements);
    const auto first = any_owner(spans, lo);
    const auto last = any_owner(spans, hi - 1);
    const auto* c0 = first ? std::get_if<CellPath>(&first->path) : nullptr;
    const auto* c1 = last ? std::get_if<CellPath>(&last->path) : nullptr;
    bool per_cell = false;
    const auto shared = c0 && c1 ? common_table(c0->table_ref(), c1->table_ref()) : std::nullopt;
    if (shared) {
      // The cells of the innermost table holding both ends; a cell's range
      // takes in the tables nested in it.
      std::vector<Range> cuts;
      std::vector<std::pair<std::size_t, std::size_t>> seen;
      for (const ParaSpan& span : spans) {
        const auto* cp = std::get_if<CellPath>(&span.path);
        const auto id = cp ? cell_in(*cp, *shared) : std::nullopt;
        if (!id || span.end <= lo || span.start >= hi) {
          continue;
        }
        if (std::find(seen.begin(), seen.end(), *id) != seen.end()) {
          continue;
        }
        seen.push_back(*id);
        const auto ext = table_text::cell_range(spans, *shared, id->first, id->second);
        Offset cell_last = ext->second;
        if (cell_last > 0 && char_at(doc_.text, cell_last - 1) == U'\n') {
          --cell_last;
        }
        const Offset s = std::max(lo, ext->first);
        const Offset e = std::min(hi, cell_last);
        if (s < e) {
          cuts.emplace_back(s, e);
        }
      }
      if (seen.size() >= 2) {
        per_cell = true;
        for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
          delete_range_internal(it->first, it->second);
        }
      }
    }
    if (!per_cell) {
      delete_range_internal(lo, hi);
    }
  }
  anchor_ = head_ = std::min(lo, text_len());
  cell_anchor_.reset();
  cell_selection_ = false;
}

namespace {

// A paragraph read from a file may leave characters between its inlines to
// no inline. Where deleting [a, e) takes every inline before such characters
// and the paragraph goes on after them, they would open the paragraph with
// nothing holding them: the deletion then reaches to the next inline it keeps.
Offset past_uncovered_opening(const std::vector<Element>& elements,
                              const std::vector<ParaSpan>& spans, Offset a, Offset e) {
  for (const ParaSpan& span : spans) {
    if (span.synthetic || span.start < a || span.start >= e || span.end <= e) {
      continue;
    }
    const Paragraph* p = paragraph_ref(elements, span.path);
    if (p == nullptr) {
      return e;
    }
    Offset first_kept = std::numeric_limits<Offset>::max();
    for (const udf_model::Inline& in : p->inlines) {
      const bool emptied = in.start() >= a && in.start() + in.length() <= e;
      if (!emptied || !pruned_when_empty(in)) {
        first_kept = std::min(first_kept, in.start());
      }
    }
    return first_kept != std::numeric_limits<Offset>::max() && first_kept > e ? first_kept : e;
  }
  return e;
}

} // namespace

void Editor::delete_range_internal(Offset a, Offset b, const std::vector<ParaSpan>* known) {
  if (a > b) {
    std::swap(a, b);
  }
  const Offset len = text_len();
  const auto bounds = body_caret_bounds();
  if (bounds && region_ == Region::Body && a <= bounds->first && b >= bounds->second) {
    // The whole body: header, one empty paragraph, footer. The empty
    // paragraph's line feed is the body's own last one, so no line feed is
    // left without an owner.
    const Offset first = bounds->first;
    Offset footer_start = len;
    std::optional<Element> header;
    std::optional<Element> footer;
    for (const TopSpan& top : top_level_spans(doc_.elements)) {
      const auto* o = doc_.elements[top.index].other();
      if (!o || o->children.empty()) {
        continue;
      }
      if (o->name == udf_model::kHeaderName) {
        header = doc_.elements[top.index];
      } else if (o->name == udf_model::kFooterName) {
        footer = doc_.elements[top.index];
        if (udf_model::element_stretch(*footer)) {
          // From its span start: empty paragraphs opening the footer keep
          // their line feeds.
          footer_start = std::min(footer_start, top.start);
        }
      }
    }
    footer_start = std::max(footer_start, first);
    const std::size_t b0 = base::utf8_byte_offset_clamped(doc_.text, first);
    const std::size_t b1 = base::utf8_byte_offset_clamped(doc_.text, footer_start);
    doc_.text = doc_.text.substr(0, b0) + "\n" + doc_.text.substr(b1);
    doc_.elements.clear();
    if (header) {
      doc_.elements.push_back(std::move(*header));
    }
    doc_.elements.emplace_back(Paragraph{});
    if (footer) {
      std::vector<Element> one{std::move(*footer)};
      shift_starts(one, footer_start,
                   static_cast<int64_t>(first + 1) - static_cast<int64_t>(footer_start));
      doc_.elements.push_back(std::move(one.front()));
    }
    anchor_ = head_ = std::min(first, text_len());
    return;
  }
  const bool kept_with_children =
      std::any_of(doc_.elements.begin(), doc_.elements.end(),
                  [](const Element& el) { return el.other() && !el.other()->children.empty(); });
  if (a == 0 && b >= len && !bounds && !kept_with_children) {
    doc_.text.clear();
    doc_.elements.clear();
    doc_.elements.emplace_back(Paragraph{});
    return;
  }

  const Offset limit = known ? deletion_limit(*this, *known, a, len) : deletion_limit(*this, a);
  Offset e = std::min(b, limit);
  if (a >= e) {
    return;
  }
  const std::size_t elements_before = doc_.elements.size();
  const std::size_t dropped = offsets::remove_runless_leaves_in(*this, a, e);
  // The known spans still hold when no element was dropped, replaced or added.
  std::vector<ParaSpan> fresh;
  if (!known || dropped != 0 || doc_.elements.size() != elements_before) {
    fresh = paragraph_spans(doc_.elements);
    known = &fresh;
  }
  e = past_uncovered_opening(doc_.elements, *known, a, e);
  bool terminator_cut = false;
  for (const ParaSpan& span : *known) {
    if (span.end > 0 && span.end - 1 >= a && span.end - 1 < e) {
      terminator_cut = true;
      break;
    }
  }
  splice_buffer(doc_.text, a, e, "");
  clamp_offsets(doc_.elements, a, e);
  prune_empty_runs(doc_.elements);
  if (terminator_cut) {
    merge_paragraphs_after_delete(*this, a);
  }
  offsets::reap_tree(doc_.elements, doc_.text);
  keep_body_paragraph(*this);
}

void Editor::remove_text_span(Offset a, Offset b) {
  if (a >= b) {
    return;
  }
  splice_buffer(doc_.text, a, b, "");
  clamp_offsets(doc_.elements, a, b);
  prune_empty_runs(doc_.elements);
}

void Editor::splice_text(Offset start, Offset end, std::string_view text) {
  const Offset n = base::utf8_char_count(text);
  // Inserting first keeps the style of the run at start; only for a range
  // within one line, as a replaced line feed may be a page break's or an
  // empty paragraph's, which no inserted text may precede.
  const std::size_t b0 = base::utf8_byte_offset_clamped(doc_.text, start);
  const std::size_t b1 = base::utf8_byte_offset_clamped(doc_.text, std::max(start, end));
  const bool one_line = !has_line_feed(std::string_view(doc_.text).substr(b0, b1 - b0));
  if (end > start && n > 0 && !has_line_feed(text) && one_line) {
    insert_plain(start, text);
    delete_range_internal(start + n, end + n);
    return;
  }
  if (end > start) {
    delete_range_internal(start, end);
  }
  // The deletion may have removed a paragraph that held only its line feed
  // before a page break, leaving start on the break's own slot, which no
  // paragraph owns: text put there would hang past the previous paragraph's
  // terminator. It goes after the break, as typed text does.
  Offset at = text.empty() ? start : escape_page_break_slot(start);
  for (const TextPiece& piece : split_keep_newlines(text)) {
    if (piece.line_break) {
      split_paragraph(at);
      at += 1;
    } else {
      insert_plain(at, piece.text);
      at += base::utf8_char_count(piece.text);
    }
  }
}

namespace {

// A line feed right after the paragraph's last inline becomes its terminator.
void cover_terminator(Paragraph& p, std::string_view text) {
  Offset e = 0;
  for (const Inline& in : p.inlines) {
    e = std::max(e, in.start() + in.length());
  }
  if (char_at(text, e) == U'\n') {
    take_terminator(p, e);
  }
}

} // namespace

void take_terminator(Paragraph& p, Offset e) {
  Run* last = nullptr;
  for (auto it = p.inlines.rbegin(); it != p.inlines.rend(); ++it) {
    if ((last = it->run())) {
      break;
    }
  }
  if (last && last->start + last->length == e) {
    last->length += 1;
  } else {
    p.inlines.emplace_back(new_run(last ? last->style : udf_model::CharStyle{}, e, 1));
  }
}

void keep_body_paragraph(Editor& ed) {
  auto& elements = internal::state(ed).doc_.elements;
  std::size_t footer_at = elements.size();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& e = elements[i];
    if (e.paragraph() || e.table()) {
      return;
    }
    if (footer_at == elements.size() && e.other()->name == udf_model::kFooterName) {
      footer_at = i;
    }
  }
  Offset at = ed.text_len();
  if (footer_at < elements.size()) {
    for (const TopSpan& top : top_level_spans(elements)) {
      if (top.index == footer_at) {
        at = std::min(top.start, at);
      }
    }
  }
  internal::Blocks::insert_newlines(ed, at, 1);
  Paragraph p;
  p.inlines.emplace_back(new_run({}, at, 1));
  elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(footer_at), Element(std::move(p)));
}

void merge_paragraphs_after_delete(Editor& ed, Offset a) {
  EditorState& st = internal::state(ed);
  auto& elements = st.doc_.elements;
  for (bool changed = true; changed;) {
    changed = false;
    const auto spans = paragraph_spans(elements);
    CharLookup chars(st.doc_.text);
    // A paragraph whose terminator was cut right before a page break takes
    // the break's line feed as its own, and the break goes: otherwise the
    // paragraph would be left without a terminator.
    for (const ParaSpan& x : spans) {
      if (x.synthetic || x.end == 0 || chars.at(x.end - 1) == U'\n') {
        continue;
      }
      std::size_t index = 0;
      std::vector<Element>* list = list_of(elements, x.path, index);
      if (!list) {
        continue;
      }
      // Kept elements without text (a footer of page numbers alone) may
      // stand between it and what follows.
      std::size_t next = index + 1;
      while (next < list->size() && is_textless_kept((*list)[next])) {
        ++next;
      }
      if (next < list->size() && is_page_break_leaf((*list)[next])) {
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(next));
        if (Paragraph* p = paragraph_mut(elements, x.path)) {
          cover_terminator(*p, st.doc_.text);
        }
        changed = true;
        break;
      }
      // Before a paragraph they go before this one: the two meet and are
      // joined below, and the text is as it was.
      if (next > index + 1 && next < list->size() && (*list)[next].paragraph()) {
        std::rotate(list->begin() + static_cast<std::ptrdiff_t>(index),
                    list->begin() + static_cast<std::ptrdiff_t>(index) + 1,
                    list->begin() + static_cast<std::ptrdiff_t>(next));
        changed = true;
        break;
      }
    }
    if (changed) {
      continue;
    }
    for (std::size_t i = 0; i + 1 < spans.size() && !changed; ++i) {
      const ParaSpan& x = spans[i];
      const ParaSpan& y = spans[i + 1];
      if (!siblings(x, y)) {
        continue;
      }
      // Characters a file left to no inline may lie between the two (what
      // the deletion left of the first one's inside): the joined paragraph
      // holds them again.
      if (!x.synthetic && x.end <= y.start && x.end > 0 && chars.at(x.end - 1) != U'\n') {
        std::size_t index = 0;
        std::vector<Element>* list = list_of(elements, y.path, index);
        Paragraph* first = paragraph_mut(elements, x.path);
        if (!list || !first || index >= list->size() || !(*list)[index].paragraph()) {
          continue;
        }
        std::vector<Inline> moved = std::move((*list)[index].paragraph()->inlines);
        const bool second_empty = moved.empty();
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
        first = paragraph_mut(elements, x.path);
        first->inlines.insert(first->inlines.end(), moved.begin(), moved.end());
        if (second_empty) {
          cover_terminator(*first, st.doc_.text);
        }
        changed = true;
        continue;
      }
      if (x.synthetic && y.start < x.end) {
        std::size_t index = 0;
        std::vector<Element>* list = list_of(elements, x.path, index);
        if (!list || list->size() <= 1) {
          continue;
        }
        // Among x and the inline-less siblings right before it, the one at a.
        std::size_t victim = i;
        for (std::size_t j = i;; --j) {
          if (!spans[j].synthetic || (j < i && !siblings(spans[j], spans[j + 1]))) {
            break;
          }
          if (spans[j].start == a) {
            victim = j;
            break;
          }
          if (j == 0) {
            break;
          }
        }
        std::size_t victim_index = 0;
        list = list_of(elements, spans[victim].path, victim_index);
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(victim_index));
        changed = true;
      }
    }
  }
}

// --- rich copy and paste ---

std::vector<RunSeg> Editor::selected_runs() const {
  const auto [lo, hi] = selection_bounds();
  return runs_and_media_in(*this, lo, hi);
}

void Editor::paste_runs(const std::vector<RunSeg>& given) {
  std::vector<RunSeg> segments = given;
  for (RunSeg& seg : segments) {
    seg.text = udf_model::strip_non_xml_chars(seg.text);
  }
  if (std::none_of(segments.begin(), segments.end(),
                   [](const RunSeg& s) { return !s.text.empty(); })) {
    return;
  }
  snapshot();
  if (anchor_ != head_ || !extra_ranges_.empty()) {
    delete_selection_internal();
  }
  // As typed text: never after the final terminator, nor on a page break's
  // own line feed (the text would join the paragraph before the break).
  anchor_ = head_ = escape_page_break_slot(snap_off_terminator(head_));
  for (const RunSeg& seg : segments) {
    if (seg.text.empty()) {
      continue;
    }
    if (!seg.media.empty()) {
      insert_segment(*this, seg);
      continue;
    }
    const Offset before = head_;
    insert_raw(seg.text);
    apply_char_style_range(doc_.elements, before, head_, char_mutation::apply_style(seg.style));
    for_each_run_in_range(doc_.elements, before, head_, [&](Run& r) {
      if (r.start >= before && r.start + r.length <= head_) {
        r.attrs = seg.attrs;
      }
    });
  }
  finish_edit(*this);
}

} // namespace editor_core
