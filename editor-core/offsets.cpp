// How the editor addresses the document text: paragraph paths and spans,
// runs by offset, and the offset upkeep after the text changes.
#include "editor-core/offsets.h"

#include <algorithm>

#include "base/utf.h"
#include "udf-model/walk.h"

namespace editor_core {

using udf_model::Element;
using udf_model::Inline;
using udf_model::Paragraph;
using udf_model::Run;

// A path into a table cell counts as body at any depth, since only a HeaderFooterPath is tested.
// Tables inside a header or footer get no paths at all (see header_footer_spans).
Region ParaPath::region() const {
  if (const auto* hf = std::get_if<HeaderFooterPath>(this)) {
    return hf->header ? Region::Header : Region::Footer;
  }
  return Region::Body;
}

// --- walking ---

namespace {

void set_start(Inline& in, Offset start) {
  if (auto* r = in.run()) {
    r->start = start;
  } else if (auto* o = in.other()) {
    o->start = start;
  }
}
void set_length(Inline& in, Offset length) {
  if (auto* r = in.run()) {
    r->length = length;
  } else if (auto* o = in.other()) {
    o->length = length;
  }
}

bool is_header_footer(const udf_model::OtherElement& o) {
  return o.name == udf_model::kHeaderName || o.name == udf_model::kFooterName;
}

// Where the walks below put the spans they find: every one in a list, or
// only the last that starts at or before an offset, the walk ending at the
// first that starts after it (spans come in order in a tidy document). An
// add that returns false ends the walk.
struct SpanList {
  // The caller's list, held by reference, so it has to outlive the sink.
  std::vector<ParaSpan>& out;
  bool add(ParaSpan&& span) {
    out.push_back(std::move(span));
    return true;
  }
};
// Holds only for spans that come in order. With spans starting at 0, 5 and 9 and offset 7, it
// keeps the first, replaces it by the second and stops at the third. Of two spans starting at the
// same offset the later one stays.
struct LastSpanAt {
  Offset offset;
  std::optional<ParaSpan> found;
  bool add(ParaSpan&& span) {
    if (span.start > offset) {
      return false;
    }
    found = std::move(span);
    return true;
  }
};

// The offsets kept in the inlines win over the count: the cursor is set to their end, not moved on
// by a length. Only a paragraph without a stretch is placed by the cursor, so at cursor 12 it gets
// 12 to 13, its one line feed, and is flagged empty.
template <class Sink>
bool paragraph_span(const Paragraph& p, ParaPath path, Offset& cursor, Sink& out) {
  if (auto span = inline_span(p)) {
    const Offset start = span->first;
    cursor = span->second;
    return out.add(ParaSpan{std::move(path), start, span->second, false});
  }
  cursor += 1;
  return out.add(ParaSpan{std::move(path), cursor - 1, cursor, true});
}

// An element that holds no paragraph path moves the cursor over its inlines.
void skip_element(const Element& el, Offset& cursor) {
  // Without a stretch the cursor stays where it is, so such an element takes up no character for
  // the paragraphs after it.
  if (const auto stretch = udf_model::element_stretch(el)) {
    cursor = stretch->second;
  }
}

// Spans of the paragraphs of a table at any depth: tables nested in a cell
// give their paragraphs paths too, so that every edit finds their owner.
template <class Sink>
bool table_spans(const udf_model::Table& t, const TableRef& ref, Offset& cursor, Sink& out) {
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    for (std::size_t c = 0; c < t.rows[r].cells.size(); ++c) {
      const auto& list = t.rows[r].cells[c].elements;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const Element& el = list[i];
        if (const Paragraph* p = el.paragraph()) {
          // The index stored is the position among all the cell's elements, not among its
          // paragraphs. In a cell of paragraph, table, paragraph the second paragraph has index 2,
          // which is how paragraph_ref looks it up again.
          if (!paragraph_span(*p, ParaPath{CellPath{ref.table, r, c, i, ref.outer}}, cursor, out)) {
            return false;
          }
        } else if (const auto* nested = el.table()) {
          // A copy, so that the step into this nested table does not leak into the paths of the
          // cells after it. For a table at element 2 of row 1, cell 0 in top-level table 4, the
          // paths inside keep table 4 and gain the outer step 1, 0, 2; row and cell then count
          // within the nested table.
          TableRef inner = ref;
          inner.outer.push_back(CellStep{r, c, i});
          if (!table_spans(*nested, inner, cursor, out)) {
            // Passed up through every level, so a sink that is done ends the outer tables' loops
            // as well.
            return false;
          }
        } else {
          skip_element(el, cursor);
        }
      }
    }
  }
  return true;
}

// Spans of the paragraphs of a header or footer.
template <class Sink>
void header_footer_spans(const std::vector<Element>& list, std::size_t element, bool header,
                         Offset& cursor, Sink& out) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (const Paragraph* p = list[i].paragraph()) {
      if (!paragraph_span(*p, ParaPath{HeaderFooterPath{element, i, header}}, cursor, out)) {
        return;
      }
    } else {
      // A table here only moves the cursor: its paragraphs get no path and so never appear as
      // owners.
      skip_element(list[i], cursor);
    }
  }
}

// One body for the const and the mutable table_at: the pointer type follows from the list's
// constness. The elements[0] in decltype is never evaluated, so an empty list does no harm. Null
// comes back as soon as a step is out of range or does not lead to a table.
template <class Elems> auto* table_walk(Elems& elements, const TableRef& ref) {
  using TablePtr = decltype(elements[0].table());
  if (ref.table >= elements.size()) {
    return static_cast<TablePtr>(nullptr);
  }
  TablePtr t = elements[ref.table].table();
  for (const CellStep& step : ref.outer) {
    // A null t here means that the top-level element or the step before was not a table.
    if (!t || step.row >= t->rows.size() || step.cell >= t->rows[step.row].cells.size()) {
      return static_cast<TablePtr>(nullptr);
    }
    auto& list = t->rows[step.row].cells[step.cell].elements;
    t = step.element < list.size() ? list[step.element].table() : nullptr;
  }
  return t;
}

} // namespace

// Counts from the start of the text on each call. For many lookups with rising offsets CharLookup
// goes on from its last position instead.
char32_t char_at(std::string_view text, Offset index) {
  const std::size_t pos = base::utf8_byte_offset_clamped(text, index);
  if (pos >= text.size()) {
    return 0;
  }
  return base::decode_utf8_char(text, pos).value;
}

char32_t last_char(std::string_view text) {
  // The last character starts at the last byte that is not a continuation,
  // which is where counting every character but the last from the start ends.
  std::size_t i = text.size();
  // For "aé", bytes 61 C3 A9, the last byte has the top bits 10 and is passed over, then C3 is a
  // lead byte and decoding starts there. An empty text gives 0.
  while (i > 0) {
    --i;
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      return base::decode_utf8_char(text, i).value;
    }
  }
  return 0;
}

// The position is kept between calls, so rising offsets cost only the distance between them: after
// 100, asking for 103 counts three characters. A smaller offset starts over from the text's
// beginning. The text must not change while the lookup is in use, or the kept byte no longer
// matches the kept offset.
char32_t CharLookup::at(Offset index) {
  // Counting on from a character's start passes exactly the lead bytes after
  // it, so the position found is the one counted from the start.
  if (!known_ || index < index_) {
    byte_ = base::utf8_byte_offset_clamped(text_, index);
  } else {
    byte_ += base::utf8_byte_offset_clamped(text_.substr(byte_), index - index_);
  }
  known_ = true;
  // Kept as asked for even when the byte stopped at the text's end. A larger offset then counts on
  // over nothing and stays at the end, and a smaller one is counted afresh.
  index_ = index;
  if (byte_ >= text_.size()) {
    return 0;
  }
  return base::decode_utf8_char(text_, byte_).value;
}

std::optional<Range> inline_span(const Paragraph& para) {
  return udf_model::paragraph_stretch(para);
}

void for_each_paragraph(std::vector<Element>& elements, const std::function<void(Paragraph&)>& f) {
  udf_model::walk_paragraphs(elements, f);
}
void for_each_paragraph(const std::vector<Element>& elements,
                        const std::function<void(const Paragraph&)>& f) {
  udf_model::walk_paragraphs(elements, f);
}

namespace {

// The span of top-level element i, which starts at `cursor`; moves the
// cursor to its end.
TopSpan top_span(const Element& el, std::size_t i, Offset& cursor) {
  // One character is the default. It stays for an empty paragraph, and for a page break or another
  // element that has no stretch.
  TopSpan span{i, cursor, cursor + 1, false};
  const auto* kept = el.other();
  if (el.table()) {
    Offset end = cursor;
    udf_model::advance_over_leaves(el, end);
    // A table takes at least one character, even when its leaves take none. A header or footer
    // below has no such minimum and may end where it starts.
    span.end = std::max(end, cursor + 1);
  } else if (kept && is_header_footer(*kept)) {
    // From the cursor over its leaves, like a table: a header or footer
    // that begins with empty paragraphs owns their line feeds too, and
    // one without paragraphs owns no character.
    Offset end = cursor;
    udf_model::advance_over_leaves(el, end);
    span.end = end;
  } else if (kept && kept->name != udf_model::kPageBreakName && kept->children.empty()) {
    span.end = cursor; // carried along; owns no character
  } else {
    const auto* para = el.paragraph();
    if (const auto stretch =
            para ? udf_model::paragraph_stretch(*para) : udf_model::element_stretch(el)) {
      // Read from the inlines, so the start can differ from the cursor when the stored offsets
      // leave a gap or overlap.
      span.start = stretch->first;
      span.end = stretch->second;
    } else {
      span.empty_paragraph = el.paragraph() != nullptr;
    }
  }
  // The next element is placed from here, so a wrong end would shift every following element that
  // has no offsets of its own.
  cursor = span.end;
  return span;
}

} // namespace

// Gives one entry for each element, including those that own no character, so entry i describes
// element i.
std::vector<TopSpan> top_level_spans(const std::vector<Element>& elements) {
  std::vector<TopSpan> out;
  out.reserve(elements.size());
  Offset cursor = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    out.push_back(top_span(elements[i], i, cursor));
  }
  return out;
}

namespace {

// Needs nothing but the element and its own span, because the cursor starts at top.start. That
// lets last_span_at look into a single element without walking the ones before it. Elements that
// are not a paragraph, a table, a header or a footer add nothing.
template <class Sink>
void element_spans(const std::vector<Element>& elements, const TopSpan& top, Sink& out) {
  const Element& el = elements[top.index];
  if (el.paragraph()) {
    out.add(ParaSpan{TopLevelPath{top.index}, top.start, top.end, top.empty_paragraph});
  } else if (const auto* t = el.table()) {
    Offset cursor = top.start;
    table_spans(*t, TableRef{top.index, {}}, cursor, out);
  } else if (const auto* o = el.other(); o && is_header_footer(*o)) {
    Offset cursor = top.start;
    header_footer_spans(o->children, top.index, o->name == udf_model::kHeaderName, cursor, out);
  }
}

} // namespace

void top_element_spans(const std::vector<Element>& elements, const TopSpan& top,
                       std::vector<ParaSpan>& out) {
  SpanList list{out};
  element_spans(elements, top, list);
}

// Looks at this one element only. None is returned when it has no paragraph path or its first span
// starts after the offset.
std::optional<ParaSpan> last_span_at(const std::vector<Element>& elements, const TopSpan& top,
                                     Offset offset) {
  LastSpanAt last{offset, std::nullopt};
  element_spans(elements, top, last);
  // The member is not moved by itself on return, so without std::move the span and the steps in
  // its path would be copied.
  return std::move(last.found);
}

namespace {

// Every paragraph span of the document in order, into `out`, without the
// lists: an untidy document has no index, and a keystroke's queries walk it.
template <class Sink> void all_spans(const std::vector<Element>& elements, Sink& out) {
  Offset cursor = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // element_spans does not report a false from add, so a sink could only end the element at
    // hand, not this loop. The sinks used here always return true.
    element_spans(elements, top_span(elements[i], i, cursor), out);
  }
}

// The last span that starts at or before an offset, in one region or in any.
struct LastOwner {
  Offset offset;
  std::optional<Region> region;
  std::optional<ParaSpan> found;
  // Never stops early, because an untidy document may have a later span that starts earlier. Last
  // means last in document order, not the greatest start: for starts 0, 9, 5 and offset 6 the
  // third span is kept.
  bool add(ParaSpan&& span) {
    if (span.start <= offset && (!region || span.path.region() == *region)) {
      found = std::move(span);
    }
    return true;
  }
};

// The same for one region and for any at once.
struct BothOwners {
  Offset offset;
  Region region;
  LastOwners found;
  bool add(ParaSpan&& span) {
    if (span.start <= offset) {
      if (span.path.region() == region) {
        // Copied first and moved into `any` afterwards. The other way round, the region's span
        // would be taken from an emptied path.
        found.in_region = span;
      }
      found.any = std::move(span);
    }
    return true;
  }
};

} // namespace

std::vector<ParaSpan> paragraph_spans(const std::vector<Element>& elements) {
  std::vector<ParaSpan> out;
  out.reserve(elements.size());
  SpanList list{out};
  all_spans(elements, list);
  return out;
}

std::optional<ParaSpan> last_owner(const std::vector<Element>& elements, Offset offset,
                                   std::optional<Region> region) {
  LastOwner owner{offset, region, std::nullopt};
  all_spans(elements, owner);
  return std::move(owner.found);
}

LastOwners last_owners(const std::vector<Element>& elements, Offset offset, Region region) {
  BothOwners owners{offset, region, {}};
  all_spans(elements, owners);
  return std::move(owners.found);
}

Paragraph* paragraph_mut(std::vector<Element>& elements, const ParaPath& path) {
  // Casting const away is allowed here because the list came in as mutable; the lookup itself
  // lives in one place, paragraph_ref.
  return const_cast<Paragraph*>(paragraph_ref(elements, path));
}

// Null for a path that no longer fits the document: an index out of range, or an element that is
// not a paragraph. Callers holding a path across an edit have to check.
const Paragraph* paragraph_ref(const std::vector<Element>& elements, const ParaPath& path) {
  if (const auto* top = std::get_if<TopLevelPath>(&path)) {
    return top->index < elements.size() ? elements[top->index].paragraph() : nullptr;
  }
  if (const auto* cp = std::get_if<CellPath>(&path)) {
    // The cast only serves to share cell_elements, which does not change the list; the result is
    // taken as const again.
    const auto* list = cell_elements(const_cast<std::vector<Element>&>(elements), *cp);
    return list && cp->para < list->size() ? (*list)[cp->para].paragraph() : nullptr;
  }
  const auto& hf = std::get<HeaderFooterPath>(path);
  if (hf.element >= elements.size()) {
    return nullptr;
  }
  const auto* o = elements[hf.element].other();
  if (!o || !is_header_footer(*o) || hf.para >= o->children.size()) {
    return nullptr;
  }
  return o->children[hf.para].paragraph();
}

udf_model::Table* table_at(std::vector<Element>& elements, const TableRef& ref) {
  return table_walk(elements, ref);
}
const udf_model::Table* table_at(const std::vector<Element>& elements, const TableRef& ref) {
  return table_walk(elements, ref);
}

// The pointer leads into the table itself, so it is good only until the rows, cells or an
// enclosing element list change.
std::vector<Element>* cell_elements(std::vector<Element>& elements, const CellPath& path) {
  udf_model::Table* t = table_at(elements, path.table_ref());
  if (!t || path.row >= t->rows.size() || path.cell >= t->rows[path.row].cells.size()) {
    return nullptr;
  }
  return &t->rows[path.row].cells[path.cell].elements;
}

// Answers which cell of `t` holds the path, directly or through nested tables. For t = table 4 and
// a path with outer step 1, 0, 2, the answer is row 1, cell 0, the cell around the nested table,
// whatever the path's own row and cell are. A path outside `t` gives none.
std::optional<std::pair<std::size_t, std::size_t>> cell_in(const CellPath& path,
                                                           const TableRef& t) {
  const std::size_t depth = t.outer.size();
  // The length is tested before std::equal, which would otherwise read past the end of a shorter
  // path.
  if (path.table != t.table || path.outer.size() < depth ||
      !std::equal(t.outer.begin(), t.outer.end(), path.outer.begin())) {
    return std::nullopt;
  }
  if (path.outer.size() == depth) {
    return std::make_pair(path.row, path.cell);
  }
  return std::make_pair(path.outer[depth].row, path.outer[depth].cell);
}

// The innermost table around both, found as the common start of their steps. With steps A, B and
// A, C the result has step A only; with different top-level tables there is none.
std::optional<TableRef> common_table(const TableRef& a, const TableRef& b) {
  if (a.table != b.table) {
    return std::nullopt;
  }
  TableRef ref{a.table, {}};
  for (std::size_t k = 0; k < a.outer.size() && k < b.outer.size() && a.outer[k] == b.outer[k];
       ++k) {
    ref.outer.push_back(a.outer[k]);
  }
  return ref;
}

bool same_list(const ParaPath& a, const ParaPath& b) {
  if (std::holds_alternative<TopLevelPath>(a)) {
    return std::holds_alternative<TopLevelPath>(b);
  }
  if (const auto* x = std::get_if<CellPath>(&a)) {
    const auto* y = std::get_if<CellPath>(&b);
    return y && x->table == y->table && x->outer == y->outer && x->row == y->row &&
           x->cell == y->cell;
  }
  const auto& x = std::get<HeaderFooterPath>(a);
  const auto* y = std::get_if<HeaderFooterPath>(&b);
  // The element index alone decides, as one top-level element is either a header or a footer.
  return y && x.element == y->element;
}

std::size_t list_index(const ParaPath& path) {
  if (const auto* top = std::get_if<TopLevelPath>(&path)) {
    return top->index;
  }
  if (const auto* cp = std::get_if<CellPath>(&path)) {
    return cp->para;
  }
  return std::get<HeaderFooterPath>(path).para;
}

// True only for `b` directly after `a`, not the other way round. A table between two paragraphs
// takes an index of its own, so they are not neighbours.
bool next_in_list(const ParaPath& a, const ParaPath& b) {
  return same_list(a, b) && list_index(a) + 1 == list_index(b);
}

// Takes character offsets, clamped to the text, and changes the text only; the inlines' offsets
// are brought along separately. An end at or before the start replaces nothing, so the replacement
// is inserted at the start.
void splice_buffer(std::string& text, Offset start, Offset end, std::string_view replacement) {
  const std::size_t b0 = base::utf8_byte_offset_clamped(text, start);
  // The end counted on from the start's character, not from the text's start.
  const std::size_t b1 =
      end > start
          ? b0 + base::utf8_byte_offset_clamped(std::string_view(text).substr(b0), end - start)
          : b0;
  text.replace(b0, b1 - b0, replacement);
}

void clamp_offsets(std::vector<Element>& elements, Offset a, Offset b) {
  if (b < a) {
    std::swap(a, b);
  }
  // Offsets up to `a` stay, those inside the removed stretch fall to `a`, and those from `b` on
  // move back. Removing 5 to 8 turns an inline at 3 to 10 into 3 to 7, one at 8 to 12 into 5 to 9,
  // and one at 6 to 7 into an empty one at 5, which stays until prune_empty_runs.
  const auto map = [a, b](Offset x) {
    if (x <= a) {
      return x;
    }
    return x < b ? a : x - (b - a);
  };
  udf_model::walk_paragraphs(elements, [&](Paragraph& p) {
    for (Inline& in : p.inlines) {
      // Both ends are worked out before either is written, since the end depends on the old start.
      const Offset s = map(in.start());
      const Offset e = map(in.start() + in.length());
      set_start(in, s);
      set_length(in, e > s ? e - s : 0);
    }
  });
}

// Runs, pictures and barcodes vanish with their text. Inlines of any other name stay, even at
// length 0.
bool pruned_when_empty(const Inline& in) {
  const auto* o = in.other();
  return !o || o->name == "image" || o->name == "barcode";
}

void prune_empty_runs(std::vector<Element>& elements) {
  udf_model::walk_paragraphs(elements, [](Paragraph& p) {
    std::erase_if(p.inlines,
                  [](const Inline& in) { return in.length() == 0 && pruned_when_empty(in); });
  });
}

namespace {

// Text typed at a field looks like the field but must not become part of it, so the style and
// attributes are copied without the field's identity.
Run plain_run_like(const Run& field, Offset start, Offset length) {
  Run run;
  run.style = field.style;
  run.attrs = field.attrs;
  udf_model::strip_field_identity(run.attrs);
  run.start = start;
  run.length = length;
  return run;
}

} // namespace

// Gives `n` characters inserted at `at` to a neighbouring run. The runs behind the insertion must
// already have moved by `n`, since the second search looks for a start at at + n. False means no
// run fitted and the paragraph is unchanged.
bool grow_run_in_paragraph(Paragraph& p, Offset at, Offset n, bool extend_containing) {
  if (extend_containing) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < p.inlines.size(); ++i) {
      const Run* r = p.inlines[i].run();
      // A run ending exactly at `at` counts, one starting there does not. If several match, the
      // last is taken.
      if (r && r->start < at && at <= r->start + r->length) {
        found = i;
      }
    }
    if (found) {
      Run& r = *p.inlines[*found].run();
      if (!r.is_field()) {
        r.length += n;
        return true;
      }
      const Offset old_end = r.start + r.length;
      Run plain = plain_run_like(r, at, n);
      if (old_end == at) {
        p.inlines.insert(p.inlines.begin() + static_cast<std::ptrdiff_t>(*found) + 1, plain);
        return true;
      }
      Run rest = r;
      rest.start = at + n;
      rest.length = old_end - at;
      // A field 10 to 16 with 2 characters inserted at 13 becomes the field 10 to 13, plain text
      // 13 to 15 and the field 15 to 18. The cut comes before the inserts, which may move the
      // inlines and leave `r` dangling.
      r.length = at - r.start;
      const auto pos = p.inlines.begin() + static_cast<std::ptrdiff_t>(*found) + 1;
      p.inlines.insert(p.inlines.insert(pos, plain) + 1, rest);
      return true;
    }
  }
  for (std::size_t i = 0; i < p.inlines.size(); ++i) {
    Run* r = p.inlines[i].run();
    if (!r || r->start != at + n) {
      continue;
    }
    if (!r->is_field()) {
      // The run is stretched backwards over the new text: with `at` 13 and `n` 2, a run at 15 to
      // 20 becomes 13 to 20.
      r->start = at;
      r->length += n;
      return true;
    }
    Run plain = plain_run_like(*r, at, n);
    p.inlines.insert(p.inlines.begin() + static_cast<std::ptrdiff_t>(i), plain);
    return true;
  }
  return false;
}

bool grow_run_in_elements(std::vector<Element>& elements, Offset at, Offset n,
                          bool extend_containing) {
  return !udf_model::walk_paragraphs(
      elements, [&](Paragraph& p) { return grow_run_in_paragraph(p, at, n, extend_containing); });
}

namespace char_data_at {
// The walk does not stop at a match, so the last covering run wins. `out` is left as it was when
// no run covers the offset.
void walk(const std::vector<Element>& elements, Offset offset, std::optional<CharData>& out) {
  udf_model::walk_paragraphs(elements, [&](const Paragraph& p) {
    for (const Inline& in : p.inlines) {
      const Run* r = in.run();
      if (r && r->start <= offset && offset < r->start + r->length) {
        out = CharData{r->style, r->attrs};
      }
    }
  });
}
} // namespace char_data_at

namespace run_style_covering {
void walk(const std::vector<Element>& elements, Offset offset,
          std::optional<udf_model::CharStyle>& out) {
  udf_model::walk_paragraphs(elements, [&](const Paragraph& p) {
    for (const Inline& in : p.inlines) {
      const Run* r = in.run();
      if (r && r->start <= offset && offset < r->start + r->length) {
        out = r->style;
      }
    }
  });
}
} // namespace run_style_covering

// Ranges are half open, so a run at 3 to 7 is not met by the range 7 to 9. `f` gets the whole run,
// not the part inside the range, and must not add or remove inlines of the paragraph being looped
// over.
void for_each_run_in_range(std::vector<Element>& elements, Offset start, Offset end,
                           const std::function<void(Run&)>& f) {
  udf_model::walk_paragraphs(elements, [&](Paragraph& p) {
    for (Inline& in : p.inlines) {
      Run* r = in.run();
      if (r && r->start < end && start < r->start + r->length) {
        f(*r);
      }
    }
  });
}

void for_each_run_in_range(const std::vector<Element>& elements, Offset start, Offset end,
                           const std::function<void(const Run&)>& f) {
  udf_model::walk_paragraphs(elements, [&](const Paragraph& p) {
    for (const Inline& in : p.inlines) {
      const Run* r = in.run();
      if (r && r->start < end && start < r->start + r->length) {
        f(*r);
      }
    }
  });
}

namespace runs_in_with_detail {
void push_seg(std::vector<RunSeg>& out, std::u32string_view text, const udf_model::CharStyle& style,
              const udf_model::AttrMap& attrs) {
  if (text.empty()) {
    return;
  }
  // Neighbours that look alike are joined, so the number of segments does not tell the number of
  // runs.
  if (!out.empty() && out.back().style == style && out.back().attrs == attrs) {
    out.back().text += base::encode_utf8(text);
    return;
  }
  out.push_back(RunSeg{base::encode_utf8(text), style, attrs});
}
} // namespace runs_in_with_detail

// Cuts a range into styled segments without gaps: text that no run covers comes out with the
// default style and no attributes. `chars`, when given, must be the decoded text of this same
// document, as the offsets index straight into it.
std::vector<RunSeg> runs_in_with(const Editor& editor, Offset start, Offset end,
                                 const std::u32string* chars) {
  std::vector<RunSeg> out;
  if (start >= end) {
    return out;
  }
  std::u32string own;
  if (!chars) {
    own = base::decode_utf8_lossy(internal::state(editor).doc_.text);
    chars = &own;
  }
  struct Piece {
    Offset start;
    Offset end;
    udf_model::CharStyle style;
    udf_model::AttrMap attrs;
  };
  std::vector<Piece> pieces;
  for_each_run_in_range(internal::state(editor).doc_.elements, start, end, [&](const Run& r) {
    Piece piece{std::max(r.start, start), std::min(r.start + r.length, end), r.style, r.attrs};
    // Done on the copy, so fields come out as ordinary text while the document keeps them.
    udf_model::strip_field_identity(piece.attrs);
    pieces.push_back(std::move(piece));
  });
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const Piece& a, const Piece& b) { return a.start < b.start; });
  const std::u32string_view all(*chars);
  const Offset stop = std::min<Offset>(end, all.size());
  Offset cursor = std::min(start, stop);
  const udf_model::CharStyle plain;
  const udf_model::AttrMap none;
  for (const Piece& piece : pieces) {
    const Offset piece_end = std::min(piece.end, stop);
    if (piece_end <= cursor) {
      continue;
    }
    if (piece.start > cursor) {
      runs_in_with_detail::push_seg(out, all.substr(cursor, piece.start - cursor), plain, none);
    }
    // Where runs overlap, the earlier one wins and the later gives only its rest. For the range 0
    // to 10 with runs 2 to 5 and 4 to 8, the segments are 0 to 2 plain, 2 to 5, 5 to 8 and 8 to 10
    // plain.
    const Offset from = std::max(piece.start, cursor);
    runs_in_with_detail::push_seg(out, all.substr(from, piece_end - from), piece.style,
                                  piece.attrs);
    cursor = piece_end;
  }
  runs_in_with_detail::push_seg(out, all.substr(cursor, stop - cursor), plain, none);
  return out;
}

// --- the editor's state queries ---

Offset Editor::text_len() const {
  return base::utf8_char_count(doc_.text);
}

std::vector<Range> Editor::selection_ranges() const {
  std::vector<Range> out;
  out.reserve(1 + extra_ranges_.size());
  out.emplace_back(std::min(anchor_, head_), std::max(anchor_, head_));
  out.insert(out.end(), extra_ranges_.begin(), extra_ranges_.end());
  // Sorting mixes the main range in with the extra ones, so the first entry need not be the main
  // selection; selection_bounds gives that one.
  std::stable_sort(out.begin(), out.end(),
                   [](const Range& a, const Range& b) { return a.first < b.first; });
  return out;
}

Range Editor::selection_bounds() const {
  return {std::min(anchor_, head_), std::max(anchor_, head_)};
}

std::vector<ParaSpan> Editor::region_spans() const {
  std::vector<ParaSpan> out;
  for (ParaSpan& span : paragraph_spans(doc_.elements)) {
    if (span.path.region() == region_) {
      out.push_back(std::move(span));
    }
  }
  return out;
}

// Only the start is compared, so the span found may end before the offset, for instance when the
// offset lies in another region. None when the region has no span starting at or before it.
std::optional<ParaSpan> Editor::region_owner(Offset offset) const {
  return last_owner(doc_.elements, offset, region_);
}

namespace {

bool is_media_inline(const udf_model::OtherInline& o) {
  return o.name == "image" || o.name == "barcode";
}

} // namespace

std::vector<RunSeg> runs_and_media_in(const Editor& editor, Offset start, Offset end,
                                      const std::u32string* chars) {
  std::vector<const udf_model::OtherInline*> media;
  for_each_paragraph(internal::state(editor).doc_.elements, [&](const Paragraph& p) {
    for (const Inline& in : p.inlines) {
      const auto* o = in.other();
      // Only items wholly inside the range count. One cut by an end of the range is left to
      // runs_in_with, which sees runs only and treats its character as uncovered text.
      if (o && is_media_inline(*o) && o->length > 0 && o->start >= start &&
          o->start + o->length <= end) {
        media.push_back(o);
      }
    }
  });
  std::stable_sort(media.begin(), media.end(),
                   [](const auto* a, const auto* b) { return a->start < b->start; });
  std::u32string own;
  if (chars == nullptr) {
    // Decoded once and handed to each runs_in_with call below, which would otherwise decode the
    // whole text again for every stretch between items.
    own = base::decode_utf8_lossy(internal::state(editor).doc_.text);
    chars = &own;
  }
  std::vector<RunSeg> out;
  Offset cursor = start;
  for (const udf_model::OtherInline* o : media) {
    if (o->start < cursor) {
      continue; // overlapping items: the first one wins
    }
    for (RunSeg& seg : runs_in_with(editor, cursor, o->start, chars)) {
      out.push_back(std::move(seg));
    }
    RunSeg seg;
    seg.text = base::encode_utf8(
        std::u32string_view(*chars).substr(std::min<Offset>(o->start, chars->size()), o->length));
    seg.attrs = o->attrs;
    seg.media = o->name;
    out.push_back(std::move(seg));
    cursor = o->start + o->length;
  }
  for (RunSeg& seg : runs_in_with(editor, cursor, end, chars)) {
    out.push_back(std::move(seg));
  }
  return out;
}

// Turns the character at `at` into a media inline by splitting the run over it; the text itself is
// not touched and must already hold that character. A run at 4 to 9 carved at 6 gives 4 to 6, the
// media at 6 to 7 and 7 to 9. Without a run there, nothing changes.
void carve_media(std::vector<Element>& elements, Offset at, std::string_view name,
                 const udf_model::AttrMap& attrs) {
  udf_model::walk_paragraphs(elements, [&](Paragraph& p) {
    for (std::size_t i = 0; i < p.inlines.size(); ++i) {
      Run* r = p.inlines[i].run();
      if (r == nullptr || r->start > at || at >= r->start + r->length) {
        continue;
      }
      // A copy, because the original run is erased below while its parts are still built from it.
      const Run whole = *r;
      std::vector<Inline> parts;
      if (whole.start < at) {
        Run left = whole;
        left.length = at - whole.start;
        parts.emplace_back(std::move(left));
      }
      udf_model::OtherInline media;
      media.name = std::string(name);
      media.start = at;
      media.length = 1;
      media.attrs = attrs;
      parts.emplace_back(std::move(media));
      if (at + 1 < whole.start + whole.length) {
        Run right = whole;
        right.start = at + 1;
        right.length = whole.start + whole.length - at - 1;
        parts.emplace_back(std::move(right));
      }
      p.inlines.erase(p.inlines.begin() + static_cast<std::ptrdiff_t>(i));
      p.inlines.insert(p.inlines.begin() + static_cast<std::ptrdiff_t>(i),
                       std::make_move_iterator(parts.begin()),
                       std::make_move_iterator(parts.end()));
      // Leaves the loop at once: the inlines were just replaced, so `r` is no longer valid.
      return true;
    }
    return false;
  });
}

} // namespace editor_core
