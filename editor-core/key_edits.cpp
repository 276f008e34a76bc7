// The quick Enter, Backspace and Delete. Why each is the general operation's
// result: in a tidy document every paragraph's inlines run one after another
// over its own text, which ends with its only line feed, and every other
// line feed is an empty paragraph's or a page break's own. A deleted
// character inside a paragraph then shrinks the one inline over it and moves
// every later inline back, which is all the offset mapping does; the pruning
// removes only that inline when it is left empty; no leaf loses its line
// feed and no other paragraph its terminator, so the merging joins only the
// two paragraphs around a deleted terminator and the reaping finds nothing.
// A split divides one paragraph as split_paragraph does; an empty line or a
// page break whose line feed is deleted is dropped as the leaf pruning drops
// it. The same holds for the paragraphs of one table cell, the table being
// the one changed element. Every case that needs more (list paragraphs and
// markers, a cell's ends and its empty lines, headers and footers, the
// body's ends, kept inline items left empty) is left to the general
// operation.
#include "editor-core/key_edits.h"

#include <algorithm>
#include <optional>
#include <span>

#include "base/utf.h"
#include "editor-core/locate.h"
#include "editor-core/offsets.h"
#include "editor-core/typing.h"

namespace editor_core::key_edits {

using udf_model::Element;
using udf_model::Inline;
using udf_model::Paragraph;

namespace {

constexpr uint8_t kBackspace = 1;
constexpr uint8_t kDelete = 2;

// The caret's entry when the key may go the quick way: a collapsed caret in
// a top-level body paragraph of a tidy document.
struct Place {
  DocIndex* index = nullptr;
  std::size_t k = 0;
  Offset start = 0, end = 0;
};

std::optional<Place> caret_paragraph(EditorState& st) {
  if (st.anchor_ != st.head_ || !st.extra_ranges_.empty() || st.region_ != Region::Body) {
    return std::nullopt;
  }
  locate::tidy_index(st);
  DocIndex* index = locate::current_index(st);
  if (index == nullptr) {
    return std::nullopt;
  }
  const std::size_t k = index->top_at(st.head_);
  if (k == index->tops.size() || (index->tops[k].kind != TopKind::Paragraph &&
                                  index->tops[k].kind != TopKind::EmptyParagraph)) {
    return std::nullopt;
  }
  const Place place{index, k, index->tops[k].start, index->end_of(k)};
  if (st.head_ >= place.end) {
    return std::nullopt;
  }
  return place;
}

bool is_media(const Inline& in) {
  const auto* o = in.other();
  return o != nullptr && (o->name == "image" || o->name == "barcode");
}

void move_start(Inline& in, int64_t by) {
  const Offset s = static_cast<Offset>(static_cast<int64_t>(in.start()) + by);
  if (auto* r = in.run()) {
    r->start = s;
  } else {
    in.other()->start = s;
  }
}

void shrink(Inline& in) {
  if (auto* r = in.run()) {
    r->length -= 1;
  } else {
    in.other()->length -= 1;
  }
}

// What every quick deletion ends with, as the general one does.
void finish_deletion(EditorState& st, Offset caret, uint8_t key) {
  st.anchor_ = st.head_ = caret;
  st.extra_ranges_.clear();
  st.last_delete_ = key;
  st.typing_ = false;
  st.mark_changed();
}

void log_change(EditorState& st, uint64_t before, std::size_t changed_top, std::size_t tops_after,
                std::size_t at_byte, std::size_t bytes_after, int64_t chars, int64_t bytes,
                int64_t tops) {
  DocChange change;
  change.bytes = bytes;
  change.tops = tops;
  change.before = before;
  change.head_tops = changed_top;
  change.tail_tops = st.doc_.elements.size() - tops_after;
  change.head_bytes = at_byte;
  change.tail_bytes = st.doc_.text.size() - bytes_after;
  change.chars = chars;
  locate::record(st, change);
}

// The inline of `p` over character `a` when deleting that character leaves
// the document tidy; none where the general deletion must decide (any inline
// but a run or a picture left empty would stay).
std::optional<std::size_t> inline_to_cut(const Paragraph& p, Offset a) {
  std::size_t i = 0;
  while (i < p.inlines.size() && p.inlines[i].start() + p.inlines[i].length() <= a) {
    ++i;
  }
  if (i == p.inlines.size()) {
    return std::nullopt;
  }
  const Inline& over = p.inlines[i];
  if (!over.run() && !is_media(over) && over.length() < 2) {
    return std::nullopt;
  }
  return i;
}

// Takes the character at byte `b0` out of the text and out of inline `i` of
// the paragraph `paragraph()` gives once the undo step is recorded, and the
// inline too when it is left empty. The character's bytes, and whether the
// inline went.
struct Cut {
  std::size_t bytes = 0;
  bool dropped = false;
};
template <class ParagraphOf>
Cut cut_character(Editor& ed, EditorState& st, std::size_t b0, std::size_t i, uint8_t key,
                  ParagraphOf paragraph) {
  const std::size_t n = base::decode_utf8_char(st.doc_.text, b0).length;
  if (st.last_delete_ != key) {
    ed.snapshot();
  }
  st.doc_.text.erase(b0, n);
  Paragraph& q = paragraph();
  shrink(q.inlines[i]);
  const bool dropped = q.inlines[i].length() == 0;
  if (dropped) {
    q.inlines.erase(q.inlines.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return {n, dropped};
}

// Deletes character `a`, not a line feed, inside paragraph entry j.
bool delete_inside(Editor& ed, EditorState& st, DocIndex& index, std::size_t j, Offset a,
                   uint8_t key) {
  const auto i = inline_to_cut(*st.doc_.elements[j].paragraph(), a);
  if (!i) {
    return false;
  }
  const uint64_t before = st.doc_version_;
  const std::size_t b0 = locate::byte_of(st, index, a);
  const auto paragraph = [&]() -> Paragraph& { return *st.doc_.elements[j].paragraph(); };
  const Cut cut = cut_character(ed, st, b0, *i, key, paragraph);
  Paragraph& q = paragraph();
  for (std::size_t m = *i + (cut.dropped ? 0 : 1); m < q.inlines.size(); ++m) {
    move_start(q.inlines[m], -1);
  }
  shift_starts(std::span<Element>(st.doc_.elements).subspan(j + 1), a + 1, -1);
  finish_deletion(st, a, key);
  const auto n = static_cast<int64_t>(cut.bytes);
  locate::shift_from(index, j + 1, -1, -n);
  log_change(st, before, j, j + 1, b0, b0, -1, -n, 0);
  return true;
}

// Deletes the terminator of paragraph entry j, joining the paragraph after
// it (with text or empty) to it.
bool join_next(Editor& ed, EditorState& st, DocIndex& index, std::size_t j, uint8_t key) {
  auto& elements = st.doc_.elements;
  if (j + 1 >= index.tops.size() || index.tops[j].kind != TopKind::Paragraph) {
    return false;
  }
  const TopKind next = index.tops[j + 1].kind;
  // A paragraph that is only its line feed is dropped, not joined.
  const Offset a = index.tops[j + 1].start - 1;
  if ((next != TopKind::Paragraph && next != TopKind::EmptyParagraph) ||
      a - index.tops[j].start < 1 || !elements[j].paragraph()->inlines.back().run()) {
    return false;
  }
  const uint64_t before = st.doc_version_;
  const std::size_t b0 = index.tops[j + 1].byte - 1;
  if (st.last_delete_ != key) {
    ed.snapshot();
  }
  st.doc_.text.erase(b0, 1);
  Paragraph& first = *elements[j].paragraph();
  shrink(first.inlines.back());
  if (first.inlines.back().length() == 0) {
    first.inlines.pop_back();
  }
  if (next == TopKind::Paragraph) {
    for (Inline& in : elements[j + 1].paragraph()->inlines) {
      move_start(in, -1);
      first.inlines.push_back(std::move(in));
    }
  } else {
    // The empty paragraph's line feed, now at `a`, becomes the terminator.
    take_terminator(first, a);
  }
  elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(j) + 1);
  shift_starts(std::span<Element>(elements).subspan(j + 1), a + 1, -1);
  finish_deletion(st, a, key);
  locate::erase_entry(index, j + 1);
  locate::shift_from(index, j + 1, -1, -1);
  log_change(st, before, j, j + 1, b0, b0, -1, -1, -1);
  return true;
}

// Deletes the line feed of the empty paragraph or page break at entry j,
// which the general deletion drops as a leaf left without text.
bool drop_leaf(EditorState& st, DocIndex& index, std::size_t j, uint8_t key, Editor& ed) {
  const uint64_t before = st.doc_version_;
  const Offset a = index.tops[j].start;
  const std::size_t b0 = index.tops[j].byte;
  if (st.last_delete_ != key) {
    ed.snapshot();
  }
  auto& elements = st.doc_.elements;
  st.doc_.text.erase(b0, 1);
  elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(j));
  shift_starts(std::span<Element>(elements).subspan(j), a + 1, -1);
  finish_deletion(st, a, key);
  locate::erase_entry(index, j);
  locate::shift_from(index, j, -1, -1);
  log_change(st, before, j, j, b0, b0, -1, -1, -1);
  return true;
}

bool in_body(TopKind kind) {
  return kind == TopKind::Paragraph || kind == TopKind::EmptyParagraph || kind == TopKind::Table;
}

// Whether Backspace at `h`, or Delete at `a`, meets the body's ends, which
// are the general deletion's (as is the whole body): nothing before the
// body's first position goes, and the text's last terminator and the body's
// last position stay.
bool backspace_at_body_end(const DocIndex& index, Offset h) {
  const auto bounds = locate::body_caret_bounds(index);
  return h == 0 ||
         (bounds && (h <= bounds->first || (h - 1 <= bounds->first && h >= bounds->second)));
}
bool delete_at_body_end(const DocIndex& index, Offset a) {
  const auto bounds = locate::body_caret_bounds(index);
  return a + 1 >= index.chars ||
         (bounds && (a >= bounds->second || (a <= bounds->first && a + 1 >= bounds->second)));
}

// The caret's paragraph in a table cell (of a table at any depth) when the
// key may go the quick way: a collapsed caret before the paragraph's line
// feed, in a top-level table of a tidy document. The table is the one
// changed element; the cells after the caret's move with the elements after
// the table.
struct CellPlace {
  DocIndex* index = nullptr;
  std::size_t k = 0; // the table's entry
  ParaSpan span;
  CellPath path;
};

std::optional<CellPlace> caret_cell_paragraph(EditorState& st) {
  if (st.anchor_ != st.head_ || !st.extra_ranges_.empty() || st.region_ != Region::Body) {
    return std::nullopt;
  }
  locate::tidy_index(st);
  DocIndex* index = locate::current_index(st);
  if (index == nullptr || st.head_ >= index->chars) {
    return std::nullopt;
  }
  const std::size_t k = index->top_at(st.head_);
  if (k == index->tops.size() || index->tops[k].kind != TopKind::Table) {
    return std::nullopt;
  }
  auto span = locate::region_owner(st, *index, st.head_, Region::Body);
  const auto* path = span ? std::get_if<CellPath>(&span->path) : nullptr;
  if (path == nullptr || st.head_ >= span->end) {
    return std::nullopt;
  }
  return CellPlace{index, k, *span, *path};
}

// Deletes character `a`, not a line feed, inside the cell paragraph of
// `place`.
bool delete_in_cell(Editor& ed, EditorState& st, const CellPlace& place, Offset a, uint8_t key) {
  auto& elements = st.doc_.elements;
  const Paragraph* p = paragraph_ref(elements, place.span.path);
  const auto i = p ? inline_to_cut(*p, a) : std::nullopt;
  if (!i) {
    return false;
  }
  DocIndex& index = *place.index;
  const uint64_t before = st.doc_version_;
  const std::size_t b0 = locate::byte_of(st, index, a);
  const Cut cut = cut_character(ed, st, b0, *i, key, [&]() -> Paragraph& {
    return *paragraph_mut(elements, place.span.path);
  });
  // The paragraph's later inlines, the later cells and the later elements.
  shift_starts(std::span<Element>(elements).subspan(place.k), a + 1, -1);
  finish_deletion(st, a, key);
  const auto n = static_cast<int64_t>(cut.bytes);
  locate::shift_from(index, place.k + 1, -1, -n);
  log_change(st, before, place.k, place.k + 1, b0, b0, -1, -n, 0);
  return true;
}

// The paragraph after `path` in the same cell.
bool next_in_cell(const CellPath& path, const CellPath& next) {
  CellPath expected = path;
  expected.para += 1;
  return next == expected;
}

// Deletes the terminator of the cell paragraph `first`, joining `second`,
// the paragraph after it in the same cell (with text or empty), to it.
bool join_in_cell(Editor& ed, EditorState& st, const CellPlace& place, const ParaSpan& first,
                  const ParaSpan& second, uint8_t key) {
  const auto* fp = std::get_if<CellPath>(&first.path);
  const auto* sp = std::get_if<CellPath>(&second.path);
  if (fp == nullptr || sp == nullptr || !next_in_cell(*fp, *sp) || first.synthetic ||
      first.end != second.start) {
    return false;
  }
  auto& elements = st.doc_.elements;
  std::vector<Element>* list = cell_elements(elements, *fp);
  const std::size_t at = fp->para;
  if (list == nullptr || at + 1 >= list->size() || !(*list)[at].paragraph() ||
      !(*list)[at + 1].paragraph()) {
    return false;
  }
  const Offset a = second.start - 1;
  // A paragraph that is only its line feed is dropped, not joined.
  const Paragraph& left = *(*list)[at].paragraph();
  if (a - first.start < 1 || left.inlines.empty() || !left.inlines.back().run()) {
    return false;
  }
  DocIndex& index = *place.index;
  const uint64_t before = st.doc_version_;
  const std::size_t b0 = locate::byte_of(st, index, a);
  if (st.last_delete_ != key) {
    ed.snapshot();
  }
  list = cell_elements(elements, *fp);
  st.doc_.text.erase(b0, 1);
  std::vector<Inline> moved = std::move((*list)[at + 1].paragraph()->inlines);
  list->erase(list->begin() + static_cast<std::ptrdiff_t>(at) + 1);
  Paragraph& joined = *(*list)[at].paragraph();
  shrink(joined.inlines.back());
  if (joined.inlines.back().length() == 0) {
    joined.inlines.pop_back();
  }
  // The later cells and elements, before the second paragraph's inlines
  // come back one character on.
  shift_starts(std::span<Element>(elements).subspan(place.k), a + 1, -1);
  if (!moved.empty()) {
    for (Inline& in : moved) {
      move_start(in, -1);
      joined.inlines.push_back(std::move(in));
    }
  } else {
    // The empty paragraph's line feed, now at `a`, becomes the terminator.
    take_terminator(joined, a);
  }
  finish_deletion(st, a, key);
  locate::shift_from(index, place.k + 1, -1, -1);
  log_change(st, before, place.k, place.k + 1, b0, b0, -1, -1, 0);
  return true;
}

// The halves of `para` split at `h` as split_paragraph splits it: the
// inlines before the split (which cover the new line feed) and the
// paragraph after it, of the same style. `para` is left without inlines.
struct Halves {
  std::vector<Inline> left;
  Paragraph right;
};
Halves split_halves(Paragraph& para, Offset h) {
  auto [left, right] = split_inlines(std::move(para.inlines), h);
  Halves halves{std::move(left), {}};
  halves.right.style = para.style;
  halves.right.attrs = para.attrs;
  halves.right.inlines = std::move(right);
  para.inlines.clear();
  return halves;
}

// Enter in a cell paragraph: split as split_paragraph splits it.
bool enter_in_cell(Editor& ed, EditorState& st) {
  const auto place = caret_cell_paragraph(st);
  if (!place) {
    return false;
  }
  const Offset h = st.head_;
  auto& elements = st.doc_.elements;
  const Paragraph* p = paragraph_ref(elements, place->span.path);
  // An empty list paragraph ends its list instead.
  if (p == nullptr ||
      (place->span.end - place->span.start == 1 && (p->style.bulleted || p->style.numbered))) {
    return false;
  }
  const std::size_t at = place->path.para;
  if (const std::vector<Element>* list = cell_elements(elements, place->path);
      list == nullptr || at >= list->size() || (*list)[at].paragraph() != p) {
    return false;
  }
  const uint64_t before = st.doc_version_;
  DocIndex& index = *place->index;
  const std::size_t byte = locate::byte_of(st, index, h);
  ed.snapshot();
  std::vector<Element>* list = cell_elements(elements, place->path);
  Halves halves = split_halves(*(*list)[at].paragraph(), h);
  st.doc_.text.insert(byte, 1, '\n');
  // The halves already account for the new line feed; the later cells and
  // elements move.
  shift_starts(std::span<Element>(elements).subspan(place->k), h, 1);
  (*list)[at].paragraph()->inlines = std::move(halves.left);
  list->insert(list->begin() + static_cast<std::ptrdiff_t>(at) + 1,
               Element(std::move(halves.right)));
  st.anchor_ = st.head_ = h + 1;
  st.typing_ = false;
  st.mark_changed();
  locate::shift_from(index, place->k + 1, 1, 1);
  log_change(st, before, place->k, place->k + 1, byte, byte + 1, 1, 1, 0);
  return true;
}

} // namespace

bool try_enter(Editor& ed) {
  EditorState& st = internal::state(ed);
  if (st.pending_style_) {
    return false;
  }
  const auto place = caret_paragraph(st);
  if (!place) {
    return enter_in_cell(ed, st);
  }
  const Offset h = st.head_;
  const std::size_t k = place->k;
  const Paragraph& p = *st.doc_.elements[k].paragraph();
  // An empty list paragraph ends its list instead.
  if (place->end - place->start == 1 && (p.style.bulleted || p.style.numbered)) {
    return false;
  }
  // The caret is on a character of its paragraph, which is no page break's
  // line feed, and after a line feed only at the paragraph's start: neither
  // moves it.
  const uint64_t before = st.doc_version_;
  DocIndex& index = *place->index;
  const std::size_t byte = locate::byte_of(st, index, h);
  ed.snapshot();
  auto& elements = st.doc_.elements;
  Paragraph& para = *elements[k].paragraph();
  Halves halves = split_halves(para, h);
  para.inlines = std::move(halves.left);
  Paragraph right_para = std::move(halves.right);
  const bool left_empty = para.inlines.empty();
  st.doc_.text.insert(byte, 1, '\n');
  shift_starts(std::span<Element>(elements).subspan(k + 1), h, 1);
  elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                  Element(std::move(right_para)));
  st.anchor_ = st.head_ = h + 1;
  st.typing_ = false;
  st.mark_changed();
  if (left_empty) {
    index.tops[k].kind = TopKind::EmptyParagraph;
  }
  locate::shift_from(index, k + 1, 1, 1);
  locate::insert_entry(index, k + 1,
                       TopEntry{h + 1, byte + 1,
                                elements[k + 1].paragraph()->inlines.empty()
                                    ? TopKind::EmptyParagraph
                                    : TopKind::Paragraph});
  log_change(st, before, k, k + 2, byte, byte + 1, 1, 1, 1);
  return true;
}

// Backspace and Delete in a cell paragraph: inside it, or joining it to
// the paragraph before or after it in the same cell; the cell's own ends
// are the general deletion's.
bool backspace_in_cell(Editor& ed, EditorState& st) {
  const auto place = caret_cell_paragraph(st);
  const Offset h = st.head_;
  if (!place || backspace_at_body_end(*place->index, h)) {
    return false;
  }
  if (const auto m = paragraph_marker(st, place->span); m && h == place->span.start + m->length) {
    return false;
  }
  if (h > place->span.start) {
    return delete_in_cell(ed, st, *place, h - 1, kBackspace);
  }
  // A list paragraph's start leaves its list.
  const Paragraph* p = paragraph_ref(st.doc_.elements, place->span.path);
  if (p == nullptr || p->style.bulleted || p->style.numbered) {
    return false;
  }
  const auto prev = locate::region_owner(st, *place->index, h - 1, Region::Body);
  return prev && join_in_cell(ed, st, *place, *prev, place->span, kBackspace);
}

bool delete_forward_in_cell(Editor& ed, EditorState& st) {
  const auto place = caret_cell_paragraph(st);
  const Offset a = st.head_;
  if (!place || delete_at_body_end(*place->index, a)) {
    return false;
  }
  if (a + 1 < place->span.end) {
    return delete_in_cell(ed, st, *place, a, kDelete);
  }
  const auto next = locate::region_owner(st, *place->index, place->span.end, Region::Body);
  return next && join_in_cell(ed, st, *place, place->span, *next, kDelete);
}

bool try_backspace(Editor& ed) {
  EditorState& st = internal::state(ed);
  const auto place = caret_paragraph(st);
  if (!place) {
    return backspace_in_cell(ed, st);
  }
  const Offset h = st.head_;
  const std::size_t k = place->k;
  DocIndex& index = *place->index;
  const Paragraph& p = *st.doc_.elements[k].paragraph();
  // A typed list marker right before the caret is selected instead, and a
  // list paragraph's start leaves its list.
  const ParaSpan span{TopLevelPath{k}, place->start, place->end,
                      index.tops[k].kind == TopKind::EmptyParagraph};
  if (const auto m = paragraph_marker(st, span); m && h == place->start + m->length) {
    return false;
  }
  if (h == place->start && (p.style.bulleted || p.style.numbered)) {
    return false;
  }
  if (backspace_at_body_end(index, h)) {
    return false;
  }
  if (h > place->start) {
    return delete_inside(ed, st, index, k, h - 1, kBackspace);
  }
  if (k == 0) {
    return false;
  }
  // After an empty line, or a page break after a body paragraph (whose span
  // then holds the break's line feed), the line or the break goes.
  const TopKind before = index.tops[k - 1].kind;
  const bool paragraph_before_break = k == 1 || index.tops[k - 2].kind == TopKind::Paragraph ||
                                      index.tops[k - 2].kind == TopKind::EmptyParagraph;
  if (before == TopKind::EmptyParagraph ||
      (before == TopKind::PageBreak && paragraph_before_break)) {
    return drop_leaf(st, index, k - 1, kBackspace, ed);
  }
  return join_next(ed, st, index, k - 1, kBackspace);
}

bool try_delete(Editor& ed) {
  EditorState& st = internal::state(ed);
  const auto place = caret_paragraph(st);
  if (!place) {
    return delete_forward_in_cell(ed, st);
  }
  const Offset a = st.head_;
  DocIndex& index = *place->index;
  if (delete_at_body_end(index, a)) {
    return false;
  }
  if (a + 1 < place->end) {
    return delete_inside(ed, st, index, place->k, a, kDelete);
  }
  // An empty line before a paragraph goes (before a table the deletion
  // stops at the table and does nothing).
  const std::size_t k = place->k;
  if (index.tops[k].kind == TopKind::EmptyParagraph) {
    const TopKind next = index.tops[k + 1].kind;
    return (next == TopKind::Paragraph || next == TopKind::EmptyParagraph) &&
           drop_leaf(st, index, k, kDelete, ed);
  }
  return join_next(ed, st, index, k, kDelete);
}

bool no_list_to_continue(const Editor& ed) {
  const EditorState& st = internal::state(ed);
  const DocIndex* index = st.region_ == Region::Body ? locate::tidy_index(st) : nullptr;
  if (index == nullptr) {
    return false;
  }
  const std::size_t k = index->top_at(st.head_);
  if (k < index->tops.size() && index->tops[k].kind == TopKind::Table) {
    // A cell paragraph: the one before it in the body's order is the last
    // span starting before its own start.
    const auto own = locate::region_owner(st, *index, st.head_, Region::Body);
    if (!own || own->start != st.head_ || st.head_ == 0) {
      return true;
    }
    const auto prev = locate::region_owner(st, *index, st.head_ - 1, Region::Body);
    return prev && !paragraph_marker(st, *prev);
  }
  if (k == index->tops.size() || (index->tops[k].kind != TopKind::Paragraph &&
                                  index->tops[k].kind != TopKind::EmptyParagraph)) {
    return false;
  }
  if (index->tops[k].start != st.head_) {
    return true;
  }
  for (std::size_t j = k; j-- > 0;) {
    if (in_body(index->tops[j].kind)) {
      const auto prev = locate::region_owner(st, *index, index->end_of(j) - 1, Region::Body);
      return prev && !paragraph_marker(st, *prev);
    }
  }
  return true;
}

void typed(EditorState& st, uint64_t before, bool indexed, Offset at, std::size_t at_byte,
           std::size_t bytes) {
  if (!indexed || at == 0) {
    return;
  }
  DocIndex& index = st.doc_index_;
  // The character went to the paragraph of the one before it.
  const std::size_t k = index.top_at(at - 1);
  locate::shift_from(index, k + 1, 1, static_cast<int64_t>(bytes));
  log_change(st, before, k, k + 1, at_byte, at_byte + bytes, 1, static_cast<int64_t>(bytes), 0);
}

} // namespace editor_core::key_edits
