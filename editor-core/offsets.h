// Offset bookkeeping of the editor: the spans of top-level elements and
// paragraphs, paragraph lookup by path, runs by offset, and the upkeep of
// inline offsets after characters are spliced in or cut out of the text.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor-core/editor.h"
#include "udf-model/document.h"
#include "udf-model/walk.h"

namespace editor_core {

// An offset no inline has: "none" in offset searches.
inline constexpr Offset kNoOffset = static_cast<Offset>(-1);

// One span per top-level element, in order.
std::vector<TopSpan> top_level_spans(const std::vector<udf_model::Element>& elements);
// Every paragraph's span, in text order (body, table cells, header, footer).
std::vector<ParaSpan> paragraph_spans(const std::vector<udf_model::Element>& elements);
// The last of them that starts at or before `offset`, of `region` only
// when one is given (Editor::region_owner), without the list.
std::optional<ParaSpan> last_owner(const std::vector<udf_model::Element>& elements, Offset offset,
                                   std::optional<Region> region);
// In one walk, the last span at or before `offset` of `region` and of any.
struct LastOwners {
  std::optional<ParaSpan> in_region, any;
};
LastOwners last_owners(const std::vector<udf_model::Element>& elements, Offset offset,
                       Region region);
// The spans paragraph_spans gives for one top-level element, whose span is
// `top`, appended to `out`.
void top_element_spans(const std::vector<udf_model::Element>& elements, const TopSpan& top,
                       std::vector<ParaSpan>& out);
// The last of those spans that starts at or before `offset`, without the
// list (a long table holds thousands); for a tidy document (doc_index.h),
// whose spans come in order, so that the walk ends past the offset.
std::optional<ParaSpan> last_span_at(const std::vector<udf_model::Element>& elements,
                                     const TopSpan& top, Offset offset);

// The paragraph a path names; null for a stale path.
udf_model::Paragraph* paragraph_mut(std::vector<udf_model::Element>& elements,
                                    const ParaPath& path);
const udf_model::Paragraph* paragraph_ref(const std::vector<udf_model::Element>& elements,
                                          const ParaPath& path);

// The table a reference names, at any depth; null for a stale reference.
udf_model::Table* table_at(std::vector<udf_model::Element>& elements, const TableRef& ref);
const udf_model::Table* table_at(const std::vector<udf_model::Element>& elements,
                                 const TableRef& ref);
// The element list of the cell a path's paragraph lies in; null when stale.
std::vector<udf_model::Element>* cell_elements(std::vector<udf_model::Element>& elements,
                                               const CellPath& path);
// The cell (row, cell) of table `t` that holds the path's paragraph, at any
// depth below it; none when the paragraph is not inside that table.
std::optional<std::pair<std::size_t, std::size_t>> cell_in(const CellPath& path, const TableRef& t);
// The innermost table holding both tables (either may be the other); none
// when they lie in different top-level tables.
std::optional<TableRef> common_table(const TableRef& a, const TableRef& b);
// Paragraphs of one list: the body's top level, one cell, or one header or
// footer. `list_index` is the paragraph's index in that list.
bool same_list(const ParaPath& a, const ParaPath& b);
std::size_t list_index(const ParaPath& path);
// True when `b` is the paragraph right after `a` in the same list.
bool next_in_list(const ParaPath& a, const ParaPath& b);

// Replaces the characters [start, end) of `text`; offsets past the end are
// cut at the end.
void splice_buffer(std::string& text, Offset start, Offset end, std::string_view replacement);

// Every inline starting at or after `at` moves by delta (never below 0).
using udf_model::shift_starts;
// Maps every inline's start and end after the characters [a, b) were removed.
void clamp_offsets(std::vector<udf_model::Element>& elements, Offset a, Offset b);
// Drops zero-length text runs and zero-length images and barcodes.
void prune_empty_runs(std::vector<udf_model::Element>& elements);
// Whether prune_empty_runs drops the inline once it has no characters.
bool pruned_when_empty(const udf_model::Inline& in);
// Gives n characters spliced in at `at` (starts already shifted) to a run;
// false when no paragraph took them.
bool grow_run_in_elements(std::vector<udf_model::Element>& elements, Offset at, Offset n,
                          bool extend_containing);
// The same for one paragraph: the first one in walk order for which this is
// true is the one grow_run_in_elements changes.
bool grow_run_in_paragraph(udf_model::Paragraph& p, Offset at, Offset n, bool extend_containing);

using CharData = std::pair<udf_model::CharStyle, udf_model::AttrMap>;

namespace char_data_at {
// The style and attributes of the last text run covering the offset.
void walk(const std::vector<udf_model::Element>& elements, Offset offset,
          std::optional<CharData>& out);
} // namespace char_data_at

namespace run_style_covering {
// The style of the last text run covering the offset.
void walk(const std::vector<udf_model::Element>& elements, Offset offset,
          std::optional<udf_model::CharStyle>& out);
} // namespace run_style_covering

// Calls f with each text run overlapping [start, end), in walk order.
void for_each_run_in_range(std::vector<udf_model::Element>& elements, Offset start, Offset end,
                           const std::function<void(udf_model::Run&)>& f);
void for_each_run_in_range(const std::vector<udf_model::Element>& elements, Offset start,
                           Offset end, const std::function<void(const udf_model::Run&)>& f);

// Calls f with every paragraph at any depth, in walk order.
void for_each_paragraph(std::vector<udf_model::Element>& elements,
                        const std::function<void(udf_model::Paragraph&)>& f);
void for_each_paragraph(const std::vector<udf_model::Element>& elements,
                        const std::function<void(const udf_model::Paragraph&)>& f);

// The styled segments covering [start, min(end, length)) without gaps, equal
// neighbours merged. `chars`, when given, is the document text decoded once.
std::vector<RunSeg> runs_in_with(const Editor& editor, Offset start, Offset end,
                                 const std::u32string* chars = nullptr);
// As runs_in_with, but every picture, barcode or formula inline in the range
// is a segment of its own (`media` set) instead of a character of the text
// around it: the editor's own copy carries them whole.
std::vector<RunSeg> runs_and_media_in(const Editor& editor, Offset start, Offset end,
                                      const std::u32string* chars = nullptr);
// Turns the character at `at`, held by a text run, into a media inline
// with the given name and attributes (the run is cut around it).
void carve_media(std::vector<udf_model::Element>& elements, Offset at, std::string_view name,
                 const udf_model::AttrMap& attrs);

namespace runs_in_with_detail {
void push_seg(std::vector<RunSeg>& out, std::u32string_view text, const udf_model::CharStyle& style,
              const udf_model::AttrMap& attrs);
} // namespace runs_in_with_detail

// The character at a character offset of UTF-8 text; 0 past the end.
char32_t char_at(std::string_view text, Offset index);

// char_at(text, character count - 1), read from the end; 0 for no text.
char32_t last_char(std::string_view text);

// char_at for lookups at rising indexes: each goes on from the one before
// instead of from the text's start (and from the start again for a lower
// index), so a walk over every paragraph end reads the text once.
class CharLookup {
public:
  explicit CharLookup(std::string_view text) : text_(text) {}
  char32_t at(Offset index);

private:
  std::string_view text_;
  bool known_ = false;
  Offset index_ = 0;
  std::size_t byte_ = 0; // where character index_ starts, clamped to the size
};

// The span of a paragraph: smallest inline start, largest inline end; none
// without inlines.
std::optional<Range> inline_span(const udf_model::Paragraph& para);

} // namespace editor_core
