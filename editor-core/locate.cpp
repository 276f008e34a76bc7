// The document index: built in one pass over the elements and the text,
// checking on the way that the document is tidy; lookups by binary search
// over the entries and then the spans of one top-level element, which in a
// tidy document are exactly what the walks over every span find.
#include "editor-core/locate.h"

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

#include "base/utf.h"
#include "editor-core/offsets.h"
#include "udf-model/walk.h"

namespace editor_core {

using udf_model::Element;
using udf_model::Inline;
using udf_model::Paragraph;

// Picks the last entry that starts at or before the offset. Entries can share a start, since an
// empty header or footer takes no characters: with starts 0, 5, 5, offset 5 gives entry 2. An
// offset past the text still gives the last entry, so callers check it against `chars` or the
// entry's end. The size of `tops` means that no entry starts early enough.
std::size_t DocIndex::top_at(Offset offset) const {
  const auto it = std::upper_bound(tops.begin(), tops.end(), offset,
                                   [](Offset o, const TopEntry& e) { return o < e.start; });
  return it == tops.begin() ? tops.size() : static_cast<std::size_t>(it - tops.begin()) - 1;
}

namespace locate {
namespace {

// The edits a change log keeps, enough for the steps between two snapshots
// or two layouts of a run of keys.
constexpr std::size_t kLoggedChanges = 64;

// Walks the elements and the text together; `ok` stays true while the
// document is tidy.
struct Builder {
  std::string_view text;
  std::size_t byte = 0;
  Offset chars = 0;
  bool ok = true;

  // Used for whatever owns exactly one line feed and no inlines: an empty paragraph or a page
  // break.
  void leaf() {
    if (!ok || byte >= text.size() || text[byte] != '\n') {
      ok = false;
      return;
    }
    ++byte;
    ++chars;
  }
  void paragraph(const Paragraph& p) {
    if (p.inlines.empty()) {
      leaf();
      return;
    }
    Offset at = chars;
    for (const Inline& in : p.inlines) {
      // The inlines must follow one another without gap, overlap or empty piece, starting where
      // the previous element ended. A character takes at least one byte, so a length above the
      // text's byte count cannot be right.
      if (in.start() != at || in.length() == 0 || in.length() > text.size()) {
        ok = false;
        return;
      }
      at += in.length();
    }
    // Turns the paragraph's character count into bytes, counted from the paragraph's first byte,
    // so nothing before it is read again.
    const auto n = base::utf8_byte_offset(text.substr(byte), at - chars);
    // Valid text with one line feed, at the end.
    if (!n || *n == 0 || text[byte + *n - 1] != '\n' ||
        text.substr(byte, *n - 1).find('\n') != std::string_view::npos ||
        !base::is_valid_utf8(text.substr(byte, *n))) {
      ok = false;
      return;
    }
    // Both counters move only after every check has passed, and together, so they name the same
    // place in the text.
    byte += *n;
    chars = at;
  }
  // `tables` is true for cells, which may nest further tables to any depth, and false for headers
  // and footers, where a table makes the document untidy. A page break or other kept element
  // inside either does the same.
  void list(const std::vector<Element>& elements, bool tables) {
    for (const Element& e : elements) {
      if (!ok) {
        return;
      }
      if (const Paragraph* p = e.paragraph()) {
        paragraph(*p);
      } else if (tables && e.table()) {
        table(*e.table());
      } else {
        ok = false;
      }
    }
  }
  void table(const udf_model::Table& t) {
    for (const auto& row : t.rows) {
      for (const auto& cell : row.cells) {
        list(cell.elements, true);
      }
    }
  }
};

// The kind of a kept element a tidy document may hold: a page break
// without children, a header or footer with paragraphs or with none; none
// for any other.
std::optional<TopKind> tidy_kept_kind(const udf_model::OtherElement& o) {
  if (o.name == udf_model::kPageBreakName) {
    return o.children.empty() ? std::optional(TopKind::PageBreak) : std::nullopt;
  }
  if (o.name != udf_model::kHeaderName && o.name != udf_model::kFooterName) {
    return std::nullopt;
  }
  if (o.children.empty()) {
    // Such an entry keeps its place in `tops`, so entry numbers match element numbers, but it
    // covers no text and is not listed in `regions`.
    return TopKind::Textless;
  }
  return o.name == udf_model::kHeaderName ? TopKind::Header : TopKind::Footer;
}

// Walks until the first element that is not tidy, so that an untidy
// document costs little to find out about.
DocIndex build(const EditorState& st) {
  DocIndex index;
  // The stamps are set before any early return, so an untidy answer counts as current too and is
  // not worked out again until the document changes.
  index.built = true;
  index.version = st.doc_version_;
  index.bytes = st.doc_.text.size();
  index.top_count = st.doc_.elements.size();
  if (st.doc_.elements.empty()) {
    return index;
  }
  // Elements of a kind no tidy document holds are told by themselves: found
  // first, they spare walking the text up to them (a footer of page numbers
  // alone stands last).
  for (const Element& e : st.doc_.elements) {
    if (const auto* o = e.other(); o != nullptr && !tidy_kept_kind(*o)) {
      return index;
    }
  }
  Builder b{st.doc_.text};
  std::vector<TopEntry> tops;
  tops.reserve(st.doc_.elements.size());
  for (const Element& e : st.doc_.elements) {
    // Taken before the element is walked, so the entry holds the character and byte where the
    // element begins.
    TopEntry entry{b.chars, b.byte, TopKind::Paragraph};
    const Offset before = b.chars;
    if (const Paragraph* p = e.paragraph()) {
      entry.kind = p->inlines.empty() ? TopKind::EmptyParagraph : TopKind::Paragraph;
      b.paragraph(*p);
    } else if (const auto* t = e.table()) {
      entry.kind = TopKind::Table;
      b.table(*t);
      // A table without rows or cells passes the walk without reading anything; it is refused here
      // because its entry would cover no text.
      b.ok = b.ok && b.chars > before;
    } else {
      // Every kept element is of a tidy kind (checked above).
      const auto& o = *e.other();
      entry.kind = *tidy_kept_kind(o);
      if (entry.kind == TopKind::PageBreak) {
        b.leaf();
      } else if (entry.kind != TopKind::Textless) {
        b.list(o.children, false);
        b.ok = b.ok && b.chars > before;
      }
    }
    if (!b.ok) {
      // `regions` is filled directly in the result while `tops` is still local, so a walk that
      // fails halfway must empty it.
      index.regions.clear();
      return index;
    }
    if (entry.kind == TopKind::Header || entry.kind == TopKind::Footer) {
      // The size before the push is the number this entry is about to get.
      index.regions.push_back(tops.size());
    }
    tops.push_back(entry);
  }
  // Text left over after the last element belongs to no paragraph, so the document is not tidy.
  if (b.byte != st.doc_.text.size()) {
    index.regions.clear();
    return index;
  }
  index.chars = b.chars;
  index.tidy = true;
  index.tops = std::move(tops);
  return index;
}

// The sizes are compared besides the version, so a splice of the text or the element list that
// changes a size makes the index stale even before the version moves.
bool is_current(const EditorState& st) {
  const DocIndex& index = st.doc_index_;
  return index.built && index.version == st.doc_version_ && index.bytes == st.doc_.text.size() &&
         index.top_count == st.doc_.elements.size();
}

bool in_region(TopKind kind, Region region) {
  switch (region) {
  case Region::Header:
    return kind == TopKind::Header;
  case Region::Footer:
    return kind == TopKind::Footer;
  case Region::Body:
    break;
  }
  // Page breaks and empty headers or footers belong to no region.
  return kind == TopKind::Paragraph || kind == TopKind::EmptyParagraph || kind == TopKind::Table;
}

// The last span of entry j that starts at or before `offset`.
std::optional<ParaSpan> last_span_of(const EditorState& st, const DocIndex& index, std::size_t j,
                                     Offset offset) {
  const TopEntry& e = index.tops[j];
  // A top-level paragraph has one span, which the entry already gives; only tables, headers and
  // footers need a walk, and that walk is kept to the one element.
  if (e.kind == TopKind::Paragraph || e.kind == TopKind::EmptyParagraph) {
    return ParaSpan{TopLevelPath{j}, e.start, index.end_of(j), e.kind == TopKind::EmptyParagraph};
  }
  return last_span_at(st.doc_.elements, TopSpan{j, e.start, index.end_of(j), false}, offset);
}

} // namespace

// Never builds: it gives an index that edits may move along, or null when the kept one is stale or
// untidy. The quick keys call `tidy_index` first so that there is one to find.
DocIndex* current_index(EditorState& st) {
  return is_current(st) && st.doc_index_.tidy ? &st.doc_index_ : nullptr;
}

const DocIndex* tidy_index(const EditorState& st) {
  if (!is_current(st)) {
    // The index is a cache inside a const state, rebuilt in place; a pointer from an earlier call
    // therefore sees the new contents.
    st.doc_index_ = build(st);
  }
  return st.doc_index_.tidy ? &st.doc_index_ : nullptr;
}

namespace {

// The walks' answers kept for the document's state now.
EditorState::Walked& walked(const EditorState& st) {
  EditorState::Walked& w = st.walked_;
  if (w.version != st.doc_version_ || w.bytes != st.doc_.text.size() ||
      w.top_count != st.doc_.elements.size()) {
    // One stale stamp drops the kept owners, bounds and style together, since all were found in
    // the same document state.
    w = EditorState::Walked{};
    w.version = st.doc_version_;
    w.bytes = st.doc_.text.size();
    w.top_count = st.doc_.elements.size();
  }
  return w;
}

// The walk over every span, once per state and question; a walk for the
// caret's region finds the owner in any region too.
std::optional<ParaSpan> walked_owner(const EditorState& st, Offset offset,
                                     std::optional<Region> region) {
  // The kept answers are for the caret's region only, so a question about another region is walked
  // afresh and not kept.
  if (region && *region != st.region_) {
    return last_owner(st.doc_.elements, offset, region);
  }
  auto& kept = walked(st).owners;
  // Only the last offset asked about is kept. The region is part of the key because `in_region`
  // depends on it and the caret's region is not among the stamps checked by `walked`.
  if (!kept || kept->offset != offset || kept->region != st.region_) {
    LastOwners found = last_owners(st.doc_.elements, offset, st.region_);
    kept = EditorState::Walked::Owners{offset, st.region_, std::move(found.in_region),
                                       std::move(found.any)};
  }
  return region ? kept->in_region : kept->any;
}

} // namespace

std::optional<ParaSpan> owner_between_edits(const Editor& ed, Offset offset) {
  const EditorState& st = internal::state(ed);
  if (const DocIndex* index = tidy_index(st)) {
    return region_owner(st, *index, offset, st.region_);
  }
  return walked_owner(st, offset, st.region_);
}

std::optional<ParaSpan> any_owner_between_edits(const Editor& ed, Offset offset) {
  const EditorState& st = internal::state(ed);
  if (const DocIndex* index = tidy_index(st)) {
    return any_owner(st, *index, offset);
  }
  return walked_owner(st, offset, std::nullopt);
}

std::optional<Range> region_bounds_between_edits(const Editor& ed) {
  const EditorState& st = internal::state(ed);
  const DocIndex* index = tidy_index(st);
  if (index == nullptr) {
    auto& kept = walked(st).bounds;
    if (!kept || kept->first != st.region_) {
      kept.emplace(st.region_, ed.region_caret_bounds());
    }
    return kept->second;
  }
  if (st.region_ == Region::Body) {
    return body_caret_bounds(*index);
  }
  const TopKind kind = st.region_ == Region::Header ? TopKind::Header : TopKind::Footer;
  // The first header or footer with text decides; with none, there are no bounds.
  for (const std::size_t j : index->regions) {
    if (index->tops[j].kind == kind) {
      const Offset s = index->tops[j].start;
      const Offset e = index->end_of(j);
      // The last caret position is before the region's final line feed: a header over characters 0
      // to 6, end excluded, gives 0 and 5.
      return Range{s, std::max(s, e > 0 ? e - 1 : 0)};
    }
  }
  return std::nullopt;
}

std::optional<udf_model::CharStyle> style_covering_between_edits(const Editor& ed, Offset offset) {
  const EditorState& st = internal::state(ed);
  std::optional<udf_model::CharStyle> style;
  const DocIndex* index = tidy_index(st);
  if (index == nullptr) {
    auto& kept = walked(st).style;
    if (!kept || kept->first != offset) {
      run_style_covering::walk(st.doc_.elements, offset, style);
      // An offset that no run covers is kept as well, as an empty style, so asking again does not
      // repeat the walk.
      kept.emplace(offset, style);
    }
    return kept->second;
  }
  // Only the element holding the offset has runs covering it.
  const std::size_t k = index->top_at(offset);
  // `top_at` would give the last entry for an offset past the text, so the end is checked
  // separately.
  if (k == index->tops.size() || offset >= index->chars) {
    return style;
  }
  const auto covering = [&](const Paragraph& p) {
    for (const Inline& in : p.inlines) {
      const udf_model::Run* r = in.run();
      // The inlines of a tidy paragraph do not overlap, so at most one run matches; an offset over
      // another kind of inline leaves the style empty.
      if (r && r->start <= offset && offset < r->start + r->length) {
        style = r->style;
      }
    }
  };
  // In a table, the paragraph whose span holds the offset: a walk of the
  // table's thousands of paragraphs that ends past it.
  if (index->tops[k].kind == TopKind::Table) {
    if (const auto span = last_span_of(st, *index, k, offset)) {
      if (const Paragraph* p = paragraph_ref(st.doc_.elements, span->path)) {
        covering(*p);
      }
    }
    return style;
  }
  udf_model::walk_paragraphs(std::span<const Element>(&st.doc_.elements[k], 1), covering);
  return style;
}

std::optional<ParaSpan> region_owner(const EditorState& st, const DocIndex& index, Offset offset,
                                     Region region) {
  // Later entries start after the offset, and an earlier entry of the
  // region has all its spans before it.
  const std::size_t k = index.top_at(offset);
  // Starts at entry `k` itself and goes back; when `top_at` found nothing the loop does not run.
  // The answer is the nearest earlier owner and need not hold the offset: on a page break it is
  // the paragraph or table before it. Callers that need the offset inside compare it with the
  // span's end.
  for (std::size_t j = k == index.tops.size() ? 0 : k + 1; j-- > 0;) {
    if (in_region(index.tops[j].kind, region)) {
      return last_span_of(st, index, j, offset);
    }
  }
  return std::nullopt;
}

std::optional<ParaSpan> any_owner(const EditorState& st, const DocIndex& index, Offset offset) {
  const std::size_t k = index.top_at(offset);
  for (std::size_t j = k == index.tops.size() ? 0 : k + 1; j-- > 0;) {
    if (index.tops[j].kind != TopKind::PageBreak && index.tops[j].kind != TopKind::Textless) {
      return last_span_of(st, index, j, offset);
    }
  }
  return std::nullopt;
}

std::size_t byte_of(const EditorState& st, const DocIndex& index, Offset offset) {
  // Past this check an entry is sure to exist, because a tidy index with characters has a first
  // entry starting at 0.
  if (offset >= index.chars) {
    return index.bytes;
  }
  const std::size_t k = index.top_at(offset);
  const TopEntry& e = index.tops[k];
  // Decodes only from the entry's start. With an entry at character 10 and byte 12, offset 13 lies
  // three characters on; if one of them takes two bytes, the result is 16.
  return e.byte + base::utf8_byte_offset_clamped(std::string_view(st.doc_.text).substr(e.byte),
                                                 offset - e.start);
}

char32_t char_at(const EditorState& st, const DocIndex& index, Offset offset) {
  const std::size_t b = byte_of(st, index, offset);
  return b < st.doc_.text.size() ? base::decode_utf8_char(st.doc_.text, b).value : 0;
}

std::optional<Range> body_caret_bounds(const DocIndex& index) {
  bool any = false;
  Offset first = 0;
  std::optional<Offset> footer;
  for (const std::size_t j : index.regions) {
    if (index.tops[j].kind == TopKind::Header) {
      any = true;
      // Several headers or footers may exist: the body begins after the furthest header end and
      // stops before the earliest footer start.
      first = std::max(first, index.end_of(j));
    } else if (index.tops[j].kind == TopKind::Footer) {
      any = true;
      footer = std::min(footer.value_or(index.tops[j].start), index.tops[j].start);
    }
  }
  if (!any) {
    return std::nullopt;
  }
  Offset last = index.chars;
  if (footer) {
    // One before the footer is the body's last line feed, where the caret may still stand. A
    // header ending at 6 and a footer starting at 20 give 6 and 19. The maximum keeps the range
    // from turning around when no body text lies between them.
    last = std::max(first, *footer > 0 ? *footer - 1 : 0);
  }
  return Range{first, last};
}

// Moves the entries from `first` on and also the totals, so one edit calls it once, even when
// `first` is past the last entry. Deleting a two-byte character in entry 3 is `first` 4, `chars`
// -1, `bytes` -2. The sums are made in signed numbers so that negative moves work on unsigned
// fields.
void shift_from(DocIndex& index, std::size_t first, int64_t chars, int64_t bytes) {
  for (std::size_t i = first; i < index.tops.size(); ++i) {
    index.tops[i].start = static_cast<Offset>(static_cast<int64_t>(index.tops[i].start) + chars);
    index.tops[i].byte = static_cast<std::size_t>(static_cast<int64_t>(index.tops[i].byte) + bytes);
  }
  index.chars = static_cast<Offset>(static_cast<int64_t>(index.chars) + chars);
  index.bytes = static_cast<std::size_t>(static_cast<int64_t>(index.bytes) + bytes);
}

// The entry goes in with its final start and byte; Enter therefore shifts the later entries first,
// or the new one would move twice.
void insert_entry(DocIndex& index, std::size_t at, const TopEntry& entry) {
  index.tops.insert(index.tops.begin() + static_cast<std::ptrdiff_t>(at), entry);
  for (std::size_t& r : index.regions) {
    // `regions` holds entry numbers, so a header or footer at or after the insertion point is now
    // one further on.
    r += r >= at ? 1 : 0;
  }
}

// For entries that are not in `regions`: a number equal to `at` is left as it is, and only later
// ones step back. Starts and bytes are not touched, which is why callers follow it with
// `shift_from`.
void erase_entry(DocIndex& index, std::size_t at) {
  index.tops.erase(index.tops.begin() + static_cast<std::ptrdiff_t>(at));
  for (std::size_t& r : index.regions) {
    r -= r > at ? 1 : 0;
  }
}

// Call it once the text, the elements and the index entries are changed and the version has moved.
// It stamps the moved index as current, which spares the next lookup a rebuild, so entries left
// wrong before this call would be taken as right.
void record(EditorState& st, DocChange change) {
  change.after = st.doc_version_;
  DocIndex& index = st.doc_index_;
  index.version = st.doc_version_;
  index.bytes = st.doc_.text.size();
  index.top_count = st.doc_.elements.size();
  if (st.changes_.size() >= kLoggedChanges) {
    st.changes_.erase(st.changes_.begin());
  }
  st.changes_.push_back(change);
}

std::optional<DocChange> changes_since(const EditorState& st, uint64_t version) {
  DocChange all;
  all.before = all.after = st.doc_version_;
  // With no change to add up, the whole document counts as untouched head and the tail as nothing.
  all.head_tops = st.doc_.elements.size();
  all.head_bytes = st.doc_.text.size();
  all.tail_tops = 0;
  all.tail_bytes = 0;
  bool first = true;
  for (auto it = st.changes_.rbegin(); it != st.changes_.rend() && all.before != version; ++it) {
    // Each change must end at the version where the next one began. A gap means an edit that was
    // not logged, so what it touched is unknown.
    if (it->after != all.before) {
      return std::nullopt;
    }
    all.before = it->before;
    // What stayed untouched through all changes is the smallest head and the smallest tail: heads
    // 3 and 4 with tails 5 and 2 give head 3 and tail 2.
    all.head_tops = std::min(all.head_tops, it->head_tops);
    all.head_bytes = std::min(all.head_bytes, it->head_bytes);
    // The tail starts at 0, which would win every minimum, so the newest change sets it and older
    // ones can only lower it.
    all.tail_tops = first ? it->tail_tops : std::min(all.tail_tops, it->tail_tops);
    all.tail_bytes = first ? it->tail_bytes : std::min(all.tail_bytes, it->tail_bytes);
    all.chars += it->chars;
    all.bytes += it->bytes;
    all.tops += it->tops;
    first = false;
  }
  // The log ran out before reaching the version, which may be older than the changes still kept.
  if (all.before != version) {
    return std::nullopt;
  }
  return all;
}

} // namespace locate

std::optional<DocChange> Editor::changes_since(uint64_t version) const {
  return locate::changes_since(*this, version);
}

namespace locate {

std::optional<std::string> problem(const EditorState& st) {
  // A stale index is rebuilt before use, so only one that claims to be current is compared with a
  // fresh build. The first difference found is reported.
  if (!is_current(st)) {
    return std::nullopt;
  }
  const DocIndex& kept = st.doc_index_;
  const DocIndex fresh = build(st);
  if (kept.tidy != fresh.tidy || kept.chars != fresh.chars) {
    return "the kept document index says tidy " + std::to_string(kept.tidy) + " with " +
           std::to_string(kept.chars) + " characters, a fresh one tidy " +
           std::to_string(fresh.tidy) + " with " + std::to_string(fresh.chars);
  }
  // Must come before the loop below, which reads both lists by the same number.
  if (kept.tops.size() != fresh.tops.size()) {
    return "the kept document index has " + std::to_string(kept.tops.size()) + " entries, not " +
           std::to_string(fresh.tops.size());
  }
  if (kept.regions != fresh.regions) {
    return "the kept document index has other header and footer entries";
  }
  for (std::size_t i = 0; i < kept.tops.size(); ++i) {
    const TopEntry& a = kept.tops[i];
    const TopEntry& b = fresh.tops[i];
    if (a.start != b.start || a.byte != b.byte || a.kind != b.kind) {
      return "the kept document index's entry " + std::to_string(i) + " starts at " +
             std::to_string(a.start) + " (byte " + std::to_string(a.byte) + "), not " +
             std::to_string(b.start) + " (byte " + std::to_string(b.byte) + ")";
    }
  }
  return std::nullopt;
}

} // namespace locate
} // namespace editor_core
