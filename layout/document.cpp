// The document driver: page geometry, header and footer measurement, the
// body walk with its character-offset bookkeeping and list numbering,
// top-level paragraphs placed line by line through the pager, then the
// finishing passes (page numbers, header and footer copies, verification
// footer) and the page background.
#include "layout/document.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/numeric.h"
#include "base/utf.h"
#include "layout/header_footer.h"
#include "layout/items.h"
#include "layout/line_cache.h"
#include "layout/lines.h"
#include "layout/lists.h"
#include "layout/pager.h"
#include "layout/paragraph.h"
#include "layout/style.h"
#include "layout/table.h"
#include "layout/text_decode.h"
#include "layout/text_span.h"
#include "layout/verification.h"
#include "udf-model/text_rules.h"
#include "udf-model/walk.h"

namespace layout {

namespace {

// Styles are resolved on a copy only from this many named styles on (the two
// base styles alone change nothing), and only when some element takes a
// value from them: a document keeps styles it never applies, and the copy
// costs a key the whole document and the pages about it first.
constexpr std::size_t kResolveStylesFrom = 3;
bool resolves_styles(const udf_model::Document& document) {
  return document.styles.size() >= kResolveStylesFrom &&
         styles_change_elements(document.elements, document.styles, document.resolver);
}
// The elements a layout call reads: the document's own, or with its named
// styles written in, kept with the cache and brought up to date by a
// described edit. `as_was` says whether the unchanged ones are those of the
// last call with the cache (with the same styles written in, or none).
std::span<const udf_model::Element> styled_elements(const udf_model::Document& document,
                                                    LineCache* cache, const EditHint* hint,
                                                    std::vector<udf_model::Element>& copy,
                                                    bool& as_was) {
  if (!resolves_styles(document)) {
    as_was = true;
    if (cache) {
      as_was = !cache->resolved().held();
      cache->resolved().clear();
    }
    return document.elements;
  }
  if (cache == nullptr) {
    copy = document.elements;
    resolve_elements(copy, document.styles, document.resolver);
    as_was = false;
    return copy;
  }
  ResolvedElements& resolved = cache->resolved();
  as_was = resolved.update(document, hint ? std::optional(ResolvedElements::Unchanged{
                                                hint->head_elements, hint->tail_elements})
                                          : std::nullopt);
  return resolved.elements();
}

constexpr float kMinContentWidth = 1.0f;
constexpr float kIndentShare = 0.25f;
constexpr float kIndentKeep = 72.0f;
constexpr float kFooterBodyGap = 6.0f;
constexpr float kMinBodyHeight = 1.0f;
constexpr float kMinBackgroundSide = 1.0f;

// A stored length as f32. Values that are not finite in single precision
// (inf, nan, or beyond its range) count as absent and give the fallback.
float stored_length(double value, double fallback) {
  if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(FLT_MAX)) {
    return static_cast<float>(fallback);
  }
  return static_cast<float>(value);
}

float indent_budget(float width) {
  return base::fmax(width - base::fmin(kIndentShare * width, kIndentKeep), 0.0f);
}

bool is_list(const udf_model::ParagraphStyle& style) {
  return style.bulleted || style.numbered;
}

// A background margin: trimmed, parsed as f32; absent, malformed or not
// finite gives 0.
float background_margin(const udf_model::AttrMap& attrs, std::string_view key) {
  const auto it = attrs.find(key);
  if (it == attrs.end()) {
    return 0.0f;
  }
  const auto v = udf_model::parse_f32(udf_model::trim_unicode_space(it->second.view()));
  return v && std::isfinite(*v) ? *v : 0.0f;
}

std::string_view trimmed_attr(const udf_model::AttrMap& attrs, std::string_view key) {
  const auto it = attrs.find(key);
  return it == attrs.end() ? std::string_view{} : udf_model::trim_unicode_space(it->second.view());
}

// Keeps every line line breaking hands over, with its items copied.
class RecordingSink : public LineSink {
public:
  explicit RecordingSink(CachedParagraph& out) : out_(out) {}
  void emit(const BrokenLine& line) override {
    CachedLine l;
    l.first = out_.items.size();
    l.count = line.items.size();
    l.start_x = line.start_x;
    l.gaps = line.gaps;
    l.last = line.last;
    l.end_caret = line.end_caret;
    l.trailing = line.trailing;
    l.lead_offset = line.lead_offset;
    l.metrics = line_metrics(out_.default_style, out_.styles, out_.objects, line.items);
    mark_movable(l, line.items);
    l.low = lowest_placed(line);
    out_.items.insert(out_.items.end(), line.items.begin(), line.items.end());
    out_.lines.push_back(l);
  }

private:
  // The smallest offset placing the line writes but the empty line's anchor:
  // its lead's, its end caret's and those of the items that are drawn.
  std::size_t lowest_placed(const BrokenLine& line) const {
    std::size_t low = line.end_caret ? line.end_caret->offset : kNoOffset;
    if (!line.items.empty()) {
      low = std::min(low, line.lead_offset);
    }
    for (const LineItem& item : line.items) {
      const bool drawn = item.object >= 0
                             ? static_cast<std::size_t>(item.object) < out_.objects.size()
                             : item.style < out_.styles.size();
      if (drawn) {
        low = std::min(low, static_cast<std::size_t>(item.offset));
      }
    }
    return low;
  }

  // A line is movable when every style it draws with shifts its baseline by
  // the same amount (bit for bit) and draws no rule, and it holds no object.
  void mark_movable(CachedLine& l, std::span<const LineItem> items) const {
    std::optional<uint32_t> shift;
    for (const LineItem& item : items) {
      if (item.object >= 0) {
        return;
      }
      if (item.style >= out_.styles.size()) {
        continue; // drawn with no font: nothing is placed for it
      }
      const ResolvedStyle& style = out_.styles[item.style];
      const uint32_t bits = std::bit_cast<uint32_t>(style.baseline_shift);
      if (style.underline || style.strikethrough || (shift && *shift != bits)) {
        return;
      }
      shift = bits;
    }
    l.movable = true;
    l.baseline_shift = std::bit_cast<float>(shift.value_or(0));
  }

  CachedParagraph& out_;
};

struct Body {
  const PageGeometry& page;
  std::u32string_view text;
  FontResolver& resolver;
  const LayoutOptions& options;
  Pager& pager;
  LineCache* cache = nullptr;
  uint64_t call = 0;
  std::size_t cached_chars = 0;   // characters of the entries this call kept
  std::size_t skeleton_lines = 0; // lines of the skeletons this call kept
  // The previous call's pages, whose lines an element placed from the same
  // entry again is moved from.
  std::vector<Page>* old_pages = nullptr;
  // An element given a `likely` entry equals the element it was placed from
  // then, as the document holds it (no styles written in).
  bool likely_as_was = false;
  // Every line placed from an entry in this call, for the caret index.
  std::vector<PlacedLine>* placed = nullptr;
  // With a page count, the walk stops before the next element once that many
  // pages are closed (`cut` then says it did): the head of a layout.
  std::size_t head_pages = 0;
  bool cut = false;
  // The head may instead end `head_extra` pages after the one being filled
  // when the walk reaches element `head_after`.
  std::size_t head_after = std::numeric_limits<std::size_t>::max();
  std::size_t head_extra = 0;
  // A table the edit changed may end the head too, `head_extra` pages after
  // its first row past this offset (the end of the changed text).
  std::size_t cut_after = kNoOffset;
  // A head's text, decoded as the walk comes to each element's characters.
  DecodedText* partial = nullptr;
  std::string_view bytes = {};
};

// How many characters the layout of an element may read, from the walk's
// offset before it: through its inlines and the paragraph ends after them.
std::size_t text_reach(const udf_model::Element& e, std::size_t offset) {
  std::size_t cursor = offset;
  leaf_walk_end::walk(e, cursor);
  const std::size_t reach = std::max({element_run_span(e).last.value_or(0), cursor, offset});
  return reach == std::numeric_limits<std::size_t>::max() ? reach : reach + 1;
}

// The lines an element was placed from last time: where they stand on the
// old pages (its old mark) and how far its text moved since.
struct OldLines {
  FlowMark* mark = nullptr;
  std::size_t delta = 0; // new offset - old offset, modulo 2^64
};

// Where a body paragraph's lines stand between the page margins, all but
// the first line's start, which waits for the marker.
ParagraphGeometry top_geometry(const PageGeometry& pg, const udf_model::ParagraphStyle& ps) {
  const float L = pg.left;
  const float band_right = pg.width - pg.right;
  const float cw = base::fmax(band_right - L, kMinContentWidth);
  const float m = indent_budget(cw);
  // With a negative left margin further out than the indent limit the range
  // is empty; the limit wins so the paragraph keeps its width.
  const float li = base::fmin(base::fmax(ps.left_indent, -L), m);
  const float ri = base::clamp(ps.right_indent, 0.0f, base::fmax(m - base::fmax(li, 0.0f), 0.0f));
  ParagraphGeometry g;
  g.left = L;
  g.right = band_right;
  g.para_left = L + li;
  g.para_right = base::fmax(band_right - ri, g.para_left + 1.0f);
  g.break_limit =
      base::fmax(L + std::ceil(pg.width - L - pg.right) - ps.right_indent, g.para_left + 1.0f);
  g.cont_start = is_list(ps) ? g.para_left : g.para_left + ps.hanging;
  return g;
}

// The first line's start after the marker's glyphs.
float top_first_start(const ParagraphGeometry& g, const udf_model::ParagraphStyle& ps,
                      std::span<const MarkerGlyph> marker) {
  const float pw = base::fmax(g.para_right - g.para_left, 0.0f);
  const float lo = is_list(ps) ? 0.0f : -g.para_left;
  const float hi = base::fmax(indent_budget(pw), lo);
  return g.para_left +
         first_indent_after_marker(marker, g.para_left, base::clamp(ps.first_line_indent, lo, hi));
}

// Measures and breaks a body paragraph into `out`: bounds from the page
// margins, marker glyphs where the list layout puts them, no cell moves.
void break_top_paragraph(
    const Body& body, const udf_model::Paragraph& paragraph, std::string_view number,
    CachedParagraph& out,
    const std::function<void(std::span<const Token>, const ParagraphGeometry&)>& place) {
  const udf_model::ParagraphStyle& ps = paragraph.style;
  const ParagraphItems items = build_items(paragraph.inlines, body.text, body.resolver, out.styles,
                                           body.options.word_spacing);
  out.objects = items.objects;
  out.default_style = paragraph_default_style(paragraph.inlines, body.resolver, out.styles);
  ParagraphGeometry g = top_geometry(body.page, ps);
  out.marker = list_marker_glyphs(ps, out.default_style, body.resolver, g.para_left, number);
  g.first_start = top_first_start(g, ps, out.marker);
  out.para_right = g.para_right;

  const std::vector<Token> tokens = tokenize(items.items);
  place(tokens, g);
}

// Gives an entry's lines another list number: its marker is made afresh and
// the lines stay when the first of them starts where it did. False when the
// new marker moves the first line, which then breaks afresh.
bool take_number(const Body& body, const udf_model::ParagraphStyle& ps, CachedParagraph& c,
                 std::string_view number) {
  if (c.number == number) {
    return true;
  }
  const ParagraphGeometry g = top_geometry(body.page, ps);
  std::vector<MarkerGlyph> marker =
      list_marker_glyphs(ps, c.default_style, body.resolver, g.para_left, number);
  if (top_first_start(g, ps, marker) != top_first_start(g, ps, c.marker)) {
    return false;
  }
  c.marker = std::move(marker);
  c.number = number;
  return true;
}

LineContext line_context(const Body& body, const udf_model::ParagraphStyle& ps,
                         const CachedParagraph& lines, std::size_t start) {
  LineContext context;
  context.styles = &lines.styles;
  context.default_style = &lines.default_style;
  context.objects = lines.objects;
  context.marker = lines.marker;
  context.line_spacing = ps.line_spacing;
  context.alignment = ps.alignment;
  context.right = lines.para_right;
  context.start_offset = start;
  context.line_height_scale = body.options.line_height_scale;
  return context;
}

// Lines straight onto the pages as line breaking hands them over.
class PageSink : public LineSink {
public:
  PageSink(Pager& pager, std::optional<float>& pending, LineContext& context)
      : pager_(pager), pending_(pending), context_(context) {}
  void emit(const BrokenLine& line) override {
    emit_line_onto_page(pager_, pending_, context_, line);
  }

private:
  Pager& pager_;
  std::optional<float>& pending_;
  LineContext& context_;
};

// A paragraph not kept: measured, broken and placed in one pass, never
// holding more than one line's items beside the paragraph's own.
void stream_top_paragraph(Body& body, const udf_model::Paragraph& paragraph, std::size_t start,
                          std::string_view number) {
  CachedParagraph lines;
  const udf_model::ParagraphStyle& ps = paragraph.style;
  break_top_paragraph(body, paragraph, number, lines,
                      [&](std::span<const Token> tokens, const ParagraphGeometry& g) {
                        std::optional<float> pending = ps.space_above;
                        LineContext context = line_context(body, ps, lines, start);
                        PageSink sink(body.pager, pending, context);
                        place_tokens(tokens, ps, g, !lines.marker.empty(), false, sink);
                      });
  body.pager.y += ps.space_below;
}

// Breaks the paragraph into `lines`, every line kept; `chars` is the length
// of its text, about its number of items.
void record_top_paragraph(const Body& body, const udf_model::Paragraph& paragraph,
                          std::string_view number, CachedParagraph& lines, std::size_t chars) {
  lines.items.reserve(chars);
  break_top_paragraph(body, paragraph, number, lines,
                      [&](std::span<const Token> tokens, const ParagraphGeometry& g) {
                        RecordingSink sink(lines);
                        place_tokens(tokens, paragraph.style, g, !lines.marker.empty(), false,
                                     sink);
                      });
}

// The cache holds the items of about 1,000 pages: lists grown by doubling
// would hold up to as much again unused.
void trim_entry(CachedParagraph& lines) {
  if (lines.items.capacity() - lines.items.size() > lines.items.size() / 8) {
    lines.items.shrink_to_fit();
  }
  lines.lines.shrink_to_fit();
}

PageCounts page_counts(const Page& p) {
  return {p.fills.size(),   p.runs.size(),     p.rules.size(),  p.objects.size(), p.borders.size(),
          p.anchors.size(), p.overlays.size(), p.tables.size(), p.cells.size(),   p.leads.size()};
}

constexpr std::size_t kRunsAt = 1, kAnchorsAt = 5, kLeadsAt = 9; // in PageCounts

// The ranges of an old page's runs, anchors and leads a line slot names;
// none when the page no longer holds the line.
struct SlotRanges {
  std::size_t r0 = 0, r1 = 0, a0 = 0, a1 = 0, l0 = 0, l1 = 0;
};
std::optional<SlotRanges> slot_ranges(const Page& from, const LineSlot& slot,
                                      const PageCounts& at) {
  const SlotRanges r{at[kRunsAt] + slot.runs,       at[kRunsAt] + slot.runs_end,
                     at[kAnchorsAt] + slot.anchors, at[kAnchorsAt] + slot.anchors_end,
                     at[kLeadsAt] + slot.leads,     at[kLeadsAt] + slot.leads_end};
  if (r.r1 < r.r0 || r.r1 > from.runs.size() || r.a1 < r.a0 || r.a1 > from.anchors.size() ||
      r.l1 < r.l0 || r.l1 > from.leads.size()) {
    return std::nullopt;
  }
  for (std::size_t i = r.r0; i < r.r1; ++i) {
    if (from.runs[i].glyphs.empty()) {
      return std::nullopt; // moved away already: a run is never placed empty
    }
  }
  return r;
}

// The baseline a moved line stood on: its lead's or anchor's, written as
// top plus ascent (a run's adds its shift).
float line_baseline(const Page& from, const SlotRanges& r) {
  if (r.l0 < r.l1) {
    return from.leads[r.l0].baseline;
  }
  if (r.a0 < r.a1) {
    return from.anchors[r.a0].baseline;
  }
  return r.r0 < r.r1 ? from.runs[r.r0].baseline : 0.0f;
}

// Moves a line the last call placed from the same entry off its old page onto
// the pager's page being filled, its top now at y: the positions that depend
// on the top are written as placing the line writes them. Its offsets stay
// as the old page stores them; the page moves them by `add` (the old page's
// base plus the distance the text moved) as it closes, `low` being their
// smallest so moved. No glyph is copied or visited.
void move_line(Pager& pager, Page& from, const SlotRanges& r, float ascent, float baseline_shift,
               float y, std::size_t add, std::size_t low) {
  Page& to = pager.current;
  Pager::Pending part;
  part.from = page_counts(to);
  part.add = add;
  part.low = low;
  const float baseline = y + ascent;
  for (std::size_t i = r.r0; i < r.r1; ++i) {
    GlyphRun& run = to.runs.emplace_back(std::move(from.runs[i]));
    run.baseline = baseline + baseline_shift;
  }
  for (std::size_t i = r.a0; i < r.a1; ++i) {
    CaretAnchor& anchor = to.anchors.emplace_back(from.anchors[i]);
    anchor.top = y;
    anchor.baseline = baseline;
  }
  for (std::size_t i = r.l0; i < r.l1; ++i) {
    LineLead& lead = to.leads.emplace_back(from.leads[i]);
    lead.baseline = baseline;
  }
  part.to = page_counts(to);
  // Parts moved one after another are moved alike when they came with one add.
  if (!pager.pending.empty() && pager.pending.back().to == part.from &&
      pager.pending.back().add == add) {
    pager.pending.back().to = part.to;
    pager.pending.back().low = std::min(pager.pending.back().low, low);
  } else {
    pager.pending.push_back(part);
  }
}

BrokenLine broken_line(const CachedParagraph& lines, const CachedLine& l, std::size_t shift) {
  BrokenLine line;
  line.items = std::span<const LineItem>(lines.items).subspan(l.first, l.count);
  line.start_x = l.start_x;
  line.gaps = l.gaps;
  line.last = l.last;
  line.end_caret = l.end_caret;
  if (line.end_caret) {
    line.end_caret->offset += shift;
  }
  line.trailing = l.trailing;
  line.lead_offset = l.lead_offset == kNoOffset ? kNoOffset : l.lead_offset + shift;
  return line;
}

// A skeleton's lines are all movable: it is kept of no other.
bool movable_line(const CachedLine& l) {
  return l.movable;
}
constexpr bool movable_line(const LineShape&) {
  return true;
}

// Where a line the last call placed stands on the old pages, when it still
// does.
Page* old_page_of(const Body& body, const OldLines& old, const LineSlot& s) {
  const std::size_t page = old.mark->page + s.page;
  return body.old_pages != nullptr && page < body.old_pages->size() ? &(*body.old_pages)[page]
                                                                    : nullptr;
}
std::optional<SlotRanges> old_ranges(const Page& from, const OldLines& old, const LineSlot& s) {
  return slot_ranges(from, s, s.page == 0 ? old.mark->counts : PageCounts{});
}

// Puts the broken lines onto the pages; every offset moves by `shift` (the
// distance from where the lines were broken to where the paragraph is now).
// With `old`, the lines the last call placed of the same element are moved
// over where they can be; `mark`, the element's mark when given, gets where
// each line stands. The lines are an entry's, or a skeleton's (no entry),
// every one of which the caller made sure is moved.
template <class Line>
void place_top_paragraph(Body& body, const udf_model::ParagraphStyle& ps,
                         std::span<const Line> lines, const CachedParagraph* entry,
                         std::size_t start, std::size_t shift, const OldLines* old = nullptr,
                         FlowMark* mark = nullptr) {
  std::optional<float> pending = ps.space_above;
  LineContext context;
  if (entry) {
    context = line_context(body, ps, *entry, start);
  } else {
    context.line_spacing = ps.line_spacing;
    context.start_offset = start;
    context.line_height_scale = body.options.line_height_scale;
  }
  context.item_shift = static_cast<uint32_t>(shift);
  Pager& pager = body.pager;
  std::vector<LineSlot>* slots = mark ? &mark->slots : nullptr;
  const std::size_t first_page = mark ? mark->page : 0;
  const PageCounts first_counts = mark ? mark->counts : PageCounts{};
  const std::size_t n = lines.size();
  // The old slots are read line by line and then overwritten with the new.
  const bool from_old = old != nullptr && body.old_pages != nullptr && old->mark->slots.size() == n;
  std::vector<LineSlot> out;
  if (from_old) {
    out = std::move(old->mark->slots);
  } else if (slots) {
    out.resize(n);
  }
  for (std::size_t k = 0; k < n; ++k) {
    const Line& l = lines[k];
    const std::size_t page_before = pager.index();
    PageCounts before = page_counts(pager.current);
    std::optional<SlotRanges> ranges;
    Page* from = nullptr;
    PageLine told;
    std::size_t new_low = kNoOffset;
    // The first line of a list item is moved too when its old place ends in
    // the old marker's run, which is left behind: the marker is written
    // afresh (its number may have changed).
    const bool marker_due = !context.marker.empty() && !context.marker_emitted;
    if (from_old && movable_line(l) && (!marker_due || out[k].marker)) {
      from = old_page_of(body, *old, out[k]);
      if (from) {
        ranges = old_ranges(*from, *old, out[k]);
      }
      if (ranges && marker_due && ranges->r1 == ranges->r0) {
        ranges.reset();
      }
    }
    // Moved or placed, the same steps first: the pending space, the break test.
    const float height = line_height(l.metrics, context.line_height_scale, context.line_spacing);
    told.top = pager.line_slot(height, pending);
    if (ranges) {
      told.from = old->mark->page + out[k].page;
      told.from_baseline = line_baseline(*from, *ranges);
      told.shift = old->delta;
      const std::size_t was_low = out[k].low;
      new_low = was_low == kNoOffset ? kNoOffset : start + was_low;
      SlotRanges moved = *ranges;
      moved.r1 -= marker_due ? 1 : 0;
      move_line(pager, *from, moved, l.metrics.ascent, l.baseline_shift, told.top,
                from->base + old->delta, new_low);
      emit_marker(LineTargets::of(pager.current), context, told.top + l.metrics.ascent);
    } else if constexpr (std::is_same_v<Line, CachedLine>) {
      emit_line_at_top(pager, context, broken_line(*entry, l, shift), told.top, height, l.metrics);
      new_low = l.low == kNoOffset ? kNoOffset : l.low + shift;
      if (l.count == 0) {
        new_low = std::min(new_low, start); // the empty line's anchor
      }
    }
    if (pager.index() != page_before) {
      before = PageCounts{};
    }
    const PageCounts now = page_counts(pager.current);
    if (body.placed) {
      told.baseline = told.top + l.metrics.ascent;
      told.runs_end = now[kRunsAt];
      told.anchors_end = now[kAnchorsAt];
      told.leads_end = now[kLeadsAt];
      body.placed->push_back(
          PlacedLine{pager.index(), before[kRunsAt], before[kAnchorsAt], before[kLeadsAt], told,
                     movable_line(l) && std::bit_cast<uint32_t>(l.baseline_shift) == 0});
    }
    if (slots && out.size() == n) {
      const bool first = pager.index() == first_page;
      const auto rel = [&](std::size_t list, const PageCounts& c) {
        return c[list] - (first ? first_counts[list] : 0);
      };
      out[k] = LineSlot{pager.index() - first_page,
                        rel(kRunsAt, before),
                        rel(kRunsAt, now),
                        rel(kAnchorsAt, before),
                        rel(kAnchorsAt, now),
                        rel(kLeadsAt, before),
                        rel(kLeadsAt, now),
                        new_low == kNoOffset ? kNoOffset : new_low - start,
                        marker_due};
    }
  }
  pager.y += ps.space_below;
  if (slots) {
    *slots = out.size() == n ? std::move(out) : std::vector<LineSlot>{};
  }
}

// Offsets past this are saturated by the item lists, so lines reaching it
// are never moved to another place.
constexpr std::size_t kMovableOffsets = std::numeric_limits<uint32_t>::max() / 2;
// The cache holds a copy of each paragraph's items; a paragraph longer than
// this, or one past the cache's character budget in a call, is laid out
// afresh each time so that the largest documents stay within their memory
// bounds (the latter keeping a skeleton of its lines to move them).
constexpr std::size_t kMaxCachedParagraph = std::size_t{1} << 16;
// Entries a call left unused stay until they outnumber this share of the
// used ones plus a few, so that dropping them costs nothing per call.
constexpr std::size_t kStaleShare = 8;
constexpr std::size_t kStaleSlack = 16;

// True when every offset of the broken lines lies in [first, end]: then
// they describe the paragraph wherever its text is.
bool offsets_within(const CachedParagraph& lines, std::size_t first, std::size_t end) {
  const auto inside = [&](std::size_t o) { return o >= first && o <= end; };
  for (const LineItem& item : lines.items) {
    if (!inside(item.offset)) {
      return false;
    }
  }
  for (const CachedLine& l : lines.lines) {
    if ((l.end_caret && !inside(l.end_caret->offset)) ||
        (l.lead_offset != kNoOffset && !inside(l.lead_offset))) {
      return false;
    }
  }
  return true;
}

// Two inlines of one kind carry the same style and attributes (a run) or the
// same name and attributes (another item).
bool same_content(const udf_model::Inline& x, const udf_model::Inline& y) {
  if (const udf_model::Run* r = x.run()) {
    return r->style == y.run()->style && r->attrs == y.run()->attrs;
  }
  return x.other()->name == y.other()->name && x.other()->attrs == y.other()->attrs;
}

// Equal inlines apart from where they start, each measured from its base.
bool same_inlines(std::span<const udf_model::Inline> a, std::size_t a_base,
                  std::span<const udf_model::Inline> b, std::size_t b_base) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const udf_model::Inline& x = a[i];
    const udf_model::Inline& y = b[i];
    if (x.index() != y.index() || x.start() - a_base != y.start() - b_base ||
        x.length() != y.length()) {
      return false;
    }
    if (!same_content(x, y)) {
      return false;
    }
  }
  return true;
}

// Not the list number: an entry serves its text under any number whose
// marker leaves the first line where it was (take_number).
uint64_t paragraph_key(std::u32string_view text, std::size_t n_inlines) {
  const uint64_t h = std::hash<std::u32string_view>{}(text);
  return h ^ (n_inlines * 0xff51afd7ed558ccdULL);
}

// The skeleton of broken lines, when every one of them can be moved.
std::unique_ptr<ParagraphSkeleton> skeleton_of(const CachedParagraph& lines,
                                               std::string_view number, std::size_t chars) {
  if (!lines.marker.empty()) {
    return nullptr; // the first line draws the marker, which is never moved
  }
  auto skeleton = std::make_unique<ParagraphSkeleton>();
  skeleton->lines.reserve(lines.lines.size());
  for (const CachedLine& l : lines.lines) {
    if (!l.movable) {
      return nullptr;
    }
    skeleton->lines.push_back({l.metrics, l.baseline_shift});
  }
  skeleton->number = number;
  skeleton->chars = chars;
  return skeleton;
}

// A paragraph past the character budget: its lines moved off the old pages
// from its skeleton (or the entry it was placed from) when the element is
// one the edit left alone, under the same list number and with text of the
// same length, and every line of it still stands there; else broken afresh,
// a skeleton kept of its lines when they may be moved next time.
void place_past_budget(Body& body, const udf_model::Paragraph& paragraph, std::size_t start,
                       std::size_t end, std::string_view number, CachedParagraph* likely,
                       const OldLines* old, FlowMark* mark) {
  const std::size_t chars = end - start;
  const std::size_t budget = body.cache->skeleton_budget();
  // Without named styles written in, such an element is the one its
  // skeleton was made of, under the same frame and options; with them, what
  // they made of it is not kept to compare.
  if (old != nullptr && mark != nullptr && body.likely_as_was && body.old_pages != nullptr) {
    ParagraphSkeleton* skeleton = old->mark->skeleton.get();
    std::unique_ptr<ParagraphSkeleton> made;
    if (skeleton == nullptr && likely != nullptr && likely->text.size() == chars &&
        likely->number == number) {
      made = skeleton_of(*likely, number, chars);
      skeleton = made.get();
    }
    const auto stands = [&] {
      const std::vector<LineSlot>& slots = old->mark->slots;
      if (slots.size() != skeleton->lines.size()) {
        return false;
      }
      return std::all_of(slots.begin(), slots.end(), [&](const LineSlot& s) {
        const Page* from = old_page_of(body, *old, s);
        return from != nullptr && old_ranges(*from, *old, s).has_value();
      });
    };
    if (skeleton != nullptr && skeleton->chars == chars && skeleton->number == number &&
        body.skeleton_lines + skeleton->lines.size() <= budget && stands()) {
      place_top_paragraph<LineShape>(body, paragraph.style, skeleton->lines, nullptr, start, 0, old,
                                     mark);
      body.skeleton_lines += skeleton->lines.size();
      mark->skeleton = made ? std::move(made) : std::move(old->mark->skeleton);
      body.cache->count_skeleton_moved();
      return;
    }
  }
  // A list paragraph's first line draws its marker, so no skeleton is kept
  // of it: it is not recorded for one.
  if (mark == nullptr || !body.likely_as_was || is_list(paragraph.style) ||
      body.skeleton_lines >= budget) {
    stream_top_paragraph(body, paragraph, start, number);
    return;
  }
  CachedParagraph lines;
  record_top_paragraph(body, paragraph, number, lines, chars);
  place_top_paragraph<CachedLine>(body, paragraph.style, lines.lines, &lines, start, 0, nullptr,
                                  mark);
  if (body.skeleton_lines + lines.lines.size() <= budget && offsets_within(lines, start, end)) {
    mark->skeleton = skeleton_of(lines, number, chars);
    body.skeleton_lines += mark->skeleton ? lines.lines.size() : 0;
  }
}

// A body paragraph: its lines from the cache when everything they were made
// from is unchanged, else broken afresh (and kept for the next call). Gives
// the cache entry the lines came from or went into, if any. `likely` is the
// entry the same element was placed from in the last call; an element the
// edit left alone reads the text that entry fitted then, which is not
// compared again: in running text every element after an edit is placed
// anew, and comparing each one's text again would cost the whole document's
// characters on every key.
CachedParagraph* layout_top_paragraph(Body& body, const udf_model::Paragraph& paragraph,
                                      std::size_t start, const TextSpan& span,
                                      std::string_view number, CachedParagraph* likely = nullptr,
                                      const OldLines* old = nullptr, FlowMark* mark = nullptr) {
  const std::size_t end = span.last.value_or(start);
  // Text cut short by the document's end is measured by where it ends, not by
  // what it holds; such paragraphs are not kept.
  if (body.cache == nullptr || end > body.text.size() || end >= kMovableOffsets || end < start ||
      end - start > kMaxCachedParagraph) {
    stream_top_paragraph(body, paragraph, start, number);
    return nullptr;
  }
  if (body.cached_chars + (end - start) > body.cache->char_budget()) {
    place_past_budget(body, paragraph, start, end, number, likely, old, mark);
    return nullptr;
  }
  const std::u32string_view text = body.text.substr(start, end - start);
  const PageGeometry& pg = body.page;
  const auto fits_but_text = [&](const CachedParagraph& c) {
    return c.text.size() == text.size() && c.page_left == pg.left && c.page_width == pg.width &&
           c.page_right == pg.right && c.word_spacing == body.options.word_spacing &&
           c.line_height_scale == body.options.line_height_scale && c.style == paragraph.style &&
           same_inlines(c.inlines, c.base, paragraph.inlines, start);
  };
  const auto fits = [&](const CachedParagraph& c) { return fits_but_text(c) && c.text == text; };
  const auto place_from = [&](CachedParagraph& c) {
    body.cache->mark_used(c);
    body.cached_chars += text.size();
    place_top_paragraph<CachedLine>(body, paragraph.style, c.lines, &c, start, start - c.base,
                                    old != nullptr && old->mark->lines == &c ? old : nullptr, mark);
    return &c;
  };
  // An element the edit left alone mostly fits the entry it was placed from
  // the last time: tried first, it spares hashing its text and the lookup.
  // Any fitting entry holds the same lines.
  // Such an element is the one that entry fitted last time under the same
  // frame and options, so only its list number can differ now (a list item
  // after an inserted one); where named styles were written into a copy,
  // what they made of it is compared too.
  if (likely != nullptr &&
      (body.likely_as_was ? likely->text.size() == text.size() : fits_but_text(*likely)) &&
      take_number(body, paragraph.style, *likely, number)) {
    return place_from(*likely);
  }
  const uint64_t key = paragraph_key(text, paragraph.inlines.size());
  auto& entries = body.cache->entries();
  for (auto [it, last] = entries.equal_range(key); it != last; ++it) {
    if (fits(it->second) && take_number(body, paragraph.style, it->second, number)) {
      return place_from(it->second);
    }
  }
  CachedParagraph lines;
  record_top_paragraph(body, paragraph, number, lines, text.size());
  trim_entry(lines);
  place_top_paragraph<CachedLine>(body, paragraph.style, lines.lines, &lines, start, 0, nullptr,
                                  mark);
  if (!offsets_within(lines, start, end)) {
    return nullptr;
  }
  body.cached_chars += text.size();
  lines.style = paragraph.style;
  lines.inlines = paragraph.inlines;
  lines.base = start;
  lines.text = text;
  lines.number = number;
  lines.page_left = pg.left;
  lines.page_width = pg.width;
  lines.page_right = pg.right;
  lines.word_spacing = body.options.word_spacing;
  lines.line_height_scale = body.options.line_height_scale;
  CachedParagraph& kept = entries.emplace(key, std::move(lines))->second;
  body.cache->mark_used(kept);
  return &kept;
}

// Tells the caret index the body lines of each page whose body is made of
// plain placed lines only (every run, anchor and lead of it theirs, in
// order) and which holds no object and no cell.
void describe_lines(std::span<const PlacedLine> placed, const std::vector<Page>& pages,
                    const std::vector<PageCounts>& body, PageOrigins& origins) {
  origins.lines.clear();
  origins.line_at.assign(1, 0);
  std::size_t k = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    while (k < placed.size() && placed[k].page < p) {
      ++k;
    }
    std::size_t e = k;
    std::size_t runs = 0, anchors = 0, leads = 0;
    bool whole = pages[p].objects.empty() && pages[p].cells.empty();
    for (; e < placed.size() && placed[e].page == p; ++e) {
      const PlacedLine& l = placed[e];
      whole = whole && l.plain && l.runs == runs && l.anchors == anchors && l.leads == leads;
      runs = l.line.runs_end;
      anchors = l.line.anchors_end;
      leads = l.line.leads_end;
    }
    whole = whole && e > k && runs == body[p][kRunsAt] && anchors == body[p][kAnchorsAt] &&
            leads == body[p][kLeadsAt];
    if (whole) {
      for (std::size_t i = k; i < e; ++i) {
        origins.lines.push_back(placed[i].line);
      }
    }
    origins.line_at.push_back(origins.lines.size());
    k = e;
  }
}

// ---- Re-pagination ----

// The walk's own state between top-level elements.
struct WalkState {
  std::size_t offset = 0;
  ListCounters counters;
  std::string number;
};

// Calls f(list, index) with each of a page's lists in the order of PageCounts.
template <class P, class F> void each_list(P& p, F&& f) {
  f(p.fills, 0);
  f(p.runs, 1);
  f(p.rules, 2);
  f(p.objects, 3);
  f(p.borders, 4);
  f(p.anchors, 5);
  f(p.overlays, 6);
  f(p.tables, 7);
  f(p.cells, 8);
  f(p.leads, 9);
}

// The page as it was when the body walk finished with it: what the finishing
// passes appended is cut off.
void truncate_page(Page& page, const PageCounts& counts) {
  each_list(page,
            [&](auto& list, std::size_t i) { list.resize(std::min(list.size(), counts[i])); });
  page.background.reset();
}

// Stores a page being filled again with absolute offsets (base 0), as the
// body walk writes them.
void make_absolute(Page& page) {
  shift_offsets(page, PageCounts{}, all_of_page(), page.base);
  page.base = 0;
}

// Gives a finished page its base: the body content (`body` counts) is stored
// relative to page.base and its smallest absolute offset is `body_low`; what
// the finishing passes appended holds absolute offsets. With the base already
// in place only the appended part is visited.
void settle_offsets(Page& page, const PageCounts& body, std::size_t body_low) {
  const PageCounts all = all_of_page();
  const std::size_t low = std::min(body_low, lowest_offset(page, body, all));
  const std::size_t base = low == kNoOffset ? 0 : low;
  shift_offsets(page, PageCounts{}, body, page.base - base);
  shift_offsets(page, body, all, 0 - base);
  page.base = base;
}

template <class T>
void move_range(std::vector<T>& dst, std::vector<T>& src, std::size_t from, std::size_t to) {
  to = std::min(to, src.size());
  if (from < to) {
    dst.insert(dst.end(), std::make_move_iterator(src.begin() + static_cast<std::ptrdiff_t>(from)),
               std::make_move_iterator(src.begin() + static_cast<std::ptrdiff_t>(to)));
  }
}

// Moves src's content between the counts `from` and `to` onto the end of dst.
void append_part(Page& dst, Page& src, const PageCounts& from, const PageCounts& to) {
  move_range(dst.fills, src.fills, from[0], to[0]);
  move_range(dst.runs, src.runs, from[1], to[1]);
  move_range(dst.rules, src.rules, from[2], to[2]);
  move_range(dst.objects, src.objects, from[3], to[3]);
  move_range(dst.borders, src.borders, from[4], to[4]);
  move_range(dst.anchors, src.anchors, from[5], to[5]);
  move_range(dst.overlays, src.overlays, from[6], to[6]);
  move_range(dst.tables, src.tables, from[7], to[7]);
  move_range(dst.cells, src.cells, from[8], to[8]);
  move_range(dst.leads, src.leads, from[9], to[9]);
}

// Cuts the page back like truncate_page and gives what was cut off.
Page cut_page(Page& page, const PageCounts& counts) {
  Page cut;
  cut.base = page.base;
  append_part(cut, page, counts, all_of_page());
  truncate_page(page, counts);
  return cut;
}

bool same_bits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// Whether the content of `page` from `from` on equals `old` (from its start)
// in everything the caret index reads, old offsets moved by `shift`.
bool same_caret_part(const Page& page, const PageCounts& from, const Page& old, std::size_t shift) {
  const auto moved = [&](std::size_t a, std::size_t b) {
    return b == kNoOffset ? a == kNoOffset : page.offset_of(a) == old.offset_of(b) + shift;
  };
  if (page.runs.size() - from[1] != old.runs.size() ||
      page.objects.size() - from[3] != old.objects.size() ||
      page.anchors.size() - from[5] != old.anchors.size() ||
      page.cells.size() - from[8] != old.cells.size() ||
      page.leads.size() - from[9] != old.leads.size()) {
    return false;
  }
  for (std::size_t i = 0; i < old.runs.size(); ++i) {
    const GlyphRun& a = page.runs[from[1] + i];
    const GlyphRun& b = old.runs[i];
    if (!same_bits(a.baseline, b.baseline) || !same_bits(a.size, b.size) ||
        a.glyphs.size() != b.glyphs.size()) {
      return false;
    }
    // Both runs' glyphs are stored relative to their bases: equal relative
    // offsets and moved bases give moved glyph offsets.
    if (!moved(a.base, b.base)) {
      return false;
    }
    for (std::size_t g = 0; g < a.glyphs.size(); ++g) {
      const PlacedGlyph& x = a.glyphs[g];
      const PlacedGlyph& y = b.glyphs[g];
      if (x.offset != y.offset || !same_bits(x.x, y.x) || !same_bits(x.advance, y.advance)) {
        return false;
      }
    }
  }
  for (std::size_t i = 0; i < old.objects.size(); ++i) {
    const PlacedObject& a = page.objects[from[3] + i];
    const PlacedObject& b = old.objects[i];
    if (!moved(a.offset, b.offset) || !same_bits(a.x, b.x) || !same_bits(a.y, b.y) ||
        !same_bits(a.w, b.w) || !same_bits(a.h, b.h) || !same_bits(a.descent, b.descent)) {
      return false;
    }
  }
  for (std::size_t i = 0; i < old.anchors.size(); ++i) {
    const CaretAnchor& a = page.anchors[from[5] + i];
    const CaretAnchor& b = old.anchors[i];
    if (!moved(a.offset, b.offset) || !same_bits(a.x0, b.x0) || !same_bits(a.x1, b.x1) ||
        !same_bits(a.top, b.top) || !same_bits(a.height, b.height) ||
        !same_bits(a.baseline, b.baseline)) {
      return false;
    }
  }
  for (std::size_t i = 0; i < old.cells.size(); ++i) {
    const CellRect& a = page.cells[from[8] + i];
    const CellRect& b = old.cells[i];
    if (!moved(a.offset, b.offset) || !same_bits(a.x0, b.x0) || !same_bits(a.x1, b.x1) ||
        !same_bits(a.y0, b.y0) || !same_bits(a.y1, b.y1)) {
      return false;
    }
  }
  for (std::size_t i = 0; i < old.leads.size(); ++i) {
    const LineLead& a = page.leads[from[9] + i];
    const LineLead& b = old.leads[i];
    if (!moved(a.offset, b.offset) || !same_bits(a.baseline, b.baseline) || !same_bits(a.x, b.x)) {
      return false;
    }
  }
  return true;
}

// Whether the content of `page` from `from` on paints exactly as `old`
// (from its start): every field the renderer draws from, caret data aside.
bool same_paint_part(const Page& page, const PageCounts& from, const Page& old) {
  const auto counts = [&](const auto& list, std::size_t i, const auto& old_list) {
    return list.size() - std::min(from[i], list.size()) == old_list.size();
  };
  if (!counts(page.fills, 0, old.fills) || !counts(page.runs, 1, old.runs) ||
      !counts(page.rules, 2, old.rules) || !counts(page.objects, 3, old.objects) ||
      !counts(page.borders, 4, old.borders) || !counts(page.overlays, 6, old.overlays)) {
    return false;
  }
  const auto fill = [](const FillRect& a, const FillRect& b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.w, b.w) &&
           same_bits(a.h, b.h) && a.color == b.color;
  };
  for (std::size_t i = 0; i < old.fills.size(); ++i) {
    if (!fill(page.fills[from[0] + i], old.fills[i])) {
      return false;
    }
  }
  for (std::size_t i = 0; i < old.overlays.size(); ++i) {
    if (!fill(page.overlays[from[6] + i], old.overlays[i])) {
      return false;
    }
  }
  for (std::size_t i = 0; i < old.runs.size(); ++i) {
    const GlyphRun& a = page.runs[from[1] + i];
    const GlyphRun& b = old.runs[i];
    if (a.family != b.family || !same_bits(a.size, b.size) || a.bold != b.bold ||
        a.italic != b.italic || a.color != b.color || a.background != b.background ||
        !same_bits(a.baseline, b.baseline) || a.glyphs.size() != b.glyphs.size()) {
      return false;
    }
    for (std::size_t g = 0; g < a.glyphs.size(); ++g) {
      const PlacedGlyph& x = a.glyphs[g];
      const PlacedGlyph& y = b.glyphs[g];
      if (x.glyph != y.glyph || !same_bits(x.x, y.x) || !same_bits(x.advance, y.advance)) {
        return false;
      }
    }
  }
  for (std::size_t i = 0; i < old.rules.size(); ++i) {
    const RuleLine& a = page.rules[from[2] + i];
    const RuleLine& b = old.rules[i];
    if (!same_bits(a.x0, b.x0) || !same_bits(a.y0, b.y0) || !same_bits(a.x1, b.x1) ||
        !same_bits(a.y1, b.y1) || !same_bits(a.width, b.width) || a.color != b.color) {
      return false;
    }
  }
  for (std::size_t i = 0; i < old.objects.size(); ++i) {
    const PlacedObject& a = page.objects[from[3] + i];
    const PlacedObject& b = old.objects[i];
    if (!same_bits(a.x, b.x) || !same_bits(a.y, b.y) || !same_bits(a.w, b.w) ||
        !same_bits(a.h, b.h) || !same_bits(a.descent, b.descent) || a.barcode != b.barcode ||
        a.image.view() != b.image.view()) {
      return false;
    }
  }
  for (std::size_t i = 0; i < old.borders.size(); ++i) {
    const BorderBox& a = page.borders[from[4] + i];
    const BorderBox& b = old.borders[i];
    if (!same_bits(a.x, b.x) || !same_bits(a.y, b.y) || !same_bits(a.w, b.w) ||
        !same_bits(a.h, b.h) || !same_bits(a.width, b.width) || a.color != b.color ||
        a.sides != b.sides) {
      return false;
    }
  }
  return true;
}

bool same_background(const std::optional<PageBackground>& a,
                     const std::optional<PageBackground>& b) {
  if (a.has_value() != b.has_value()) {
    return false;
  }
  if (!a) {
    return true;
  }
  if (a->source.index() != b->source.index() || !same_bits(a->x, b->x) || !same_bits(a->y, b->y) ||
      !same_bits(a->w, b->w) || !same_bits(a->h, b->h)) {
    return false;
  }
  if (const auto* name = std::get_if<BackgroundName>(&a->source)) {
    return name->name == std::get<BackgroundName>(b->source).name;
  }
  return std::get<BackgroundData>(a->source).data.view() ==
         std::get<BackgroundData>(b->source).data.view();
}

// A page taken over whole: where it came from and what the finishing passes
// had appended to it there.
struct TakenPage {
  std::size_t page = 0; // in the new result
  PageOrigin origin;
  Page finish;
};

// How an element reads the text: an inline starting at s reads text[at + s - base].
// The text of the previous call, told by the current text and what the last
// decoding update replaced in it: equal to the current text before `head`,
// then `replaced`, then equal to the current text from `tail` on.
struct OldText {
  std::u32string_view now;
  std::size_t head = 0;
  std::u32string_view replaced;
  std::size_t tail = 0;

  std::size_t size() const { return head + replaced.size() + (now.size() - tail); }
  // Whether the old text holds s at pos (the range lies within size()).
  bool holds(std::size_t pos, std::u32string_view s) const {
    const std::size_t mid = head + replaced.size();
    while (!s.empty()) {
      const std::u32string_view piece = pos < head ? now.substr(pos, head - pos)
                                        : pos < mid
                                            ? replaced.substr(pos - head)
                                            : now.substr(std::min(pos - mid + tail, now.size()));
      const std::size_t n = std::min(piece.size(), s.size());
      if (n == 0 || piece.substr(0, n) != s.substr(0, n)) {
        return false;
      }
      pos += n;
      s.remove_prefix(n);
    }
    return true;
  }
};

struct Reading {
  std::u32string_view text;
  std::size_t base = 0;
  std::size_t at = 0;
  // Where the compared text is known equal without reading it: positions
  // before `same_before` or from `same_from` on.
  std::size_t same_before = 0;
  std::size_t same_from = std::numeric_limits<std::size_t>::max();
  const OldText* old = nullptr; // when set, the text read in place of `text`
};

Reading old_reading(const OldText& old, std::size_t base, std::size_t at) {
  Reading r;
  r.base = base;
  r.at = at;
  r.old = &old;
  return r;
}

// The extent of the text the compared inlines cover, relative to the bases.
struct Extent {
  std::size_t lo = std::numeric_limits<std::size_t>::max();
  std::size_t hi = 0;
};

bool same_inline_list(std::span<const udf_model::Inline> a, std::span<const udf_model::Inline> b,
                      const Reading& ra, const Reading& rb, Extent& extent) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const udf_model::Inline& x = a[i];
    const udf_model::Inline& y = b[i];
    // Text before the element's own start belongs to an earlier element.
    if (x.index() != y.index() || x.start() < ra.base || y.start() < rb.base ||
        x.start() - ra.base != y.start() - rb.base || x.length() != y.length()) {
      return false;
    }
    if (!same_content(x, y)) {
      return false;
    }
    const std::size_t rel = x.start() - ra.base;
    if (x.length() > kMovableOffsets || rel > kMovableOffsets) {
      return false;
    }
    extent.lo = std::min(extent.lo, rel);
    extent.hi = std::max(extent.hi, rel + x.length());
  }
  return true;
}

bool same_block(const udf_model::Element& a, const udf_model::Element& b, const Reading& ra,
                const Reading& rb, Extent& extent);

bool same_blocks(std::span<const udf_model::Element> a, std::span<const udf_model::Element> b,
                 const Reading& ra, const Reading& rb, Extent& extent) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_block(a[i], b[i], ra, rb, extent)) {
      return false;
    }
  }
  return true;
}

bool same_block(const udf_model::Element& a, const udf_model::Element& b, const Reading& ra,
                const Reading& rb, Extent& extent) {
  if (a.index() != b.index()) {
    return false;
  }
  if (const udf_model::Paragraph* p = a.paragraph()) {
    const udf_model::Paragraph& q = *b.paragraph();
    return p->style == q.style && p->attrs == q.attrs &&
           same_inline_list(p->inlines, q.inlines, ra, rb, extent);
  }
  if (const udf_model::Table* t = a.table()) {
    const udf_model::Table& u = *b.table();
    if (t->column_count != u.column_count || !(t->attrs == u.attrs) ||
        t->rows.size() != u.rows.size()) {
      return false;
    }
    for (std::size_t r = 0; r < t->rows.size(); ++r) {
      const udf_model::TableRow& x = t->rows[r];
      const udf_model::TableRow& y = u.rows[r];
      if (!(x.attrs == y.attrs) || x.cells.size() != y.cells.size()) {
        return false;
      }
      for (std::size_t c = 0; c < x.cells.size(); ++c) {
        if (!(x.cells[c].attrs == y.cells[c].attrs) ||
            !same_blocks(x.cells[c].elements, y.cells[c].elements, ra, rb, extent)) {
          return false;
        }
      }
    }
    return true;
  }
  const udf_model::OtherElement& o = *a.other();
  const udf_model::OtherElement& p = *b.other();
  return o.name == p.name && o.attrs == p.attrs &&
         same_blocks(o.children, p.children, ra, rb, extent);
}

// True when the two top-level elements lay out alike, each at its own place:
// equal apart from where their text starts, and reading equal text.
bool same_element(const udf_model::Element& a, const Reading& ra, const udf_model::Element& b,
                  const Reading& rb) {
  Extent extent;
  if (!same_block(a, b, ra, rb, extent)) {
    return false;
  }
  if (extent.lo > extent.hi) {
    return true; // no inline at any depth
  }
  // Text cut short by the document's end is laid out by where it ends.
  const std::size_t a_size = ra.old ? ra.old->size() : ra.text.size();
  if (ra.at + extent.hi > a_size || rb.at + extent.hi > rb.text.size()) {
    return false;
  }
  if (rb.at + extent.hi <= rb.same_before || rb.at + extent.lo >= rb.same_from) {
    return true;
  }
  const std::size_t n = extent.hi - extent.lo;
  const std::u32string_view b_text = rb.text.substr(rb.at + extent.lo, n);
  return ra.old ? ra.old->holds(ra.at + extent.lo, b_text)
                : ra.text.substr(ra.at + extent.lo, n) == b_text;
}

// What a call takes over from the previous one: the old flow and pages, and
// from which element on the new elements equal the old ones at their end.
struct Previous {
  BodyFlow& flow;
  std::vector<Page>& pages;
  std::size_t tail_from = 0;  // new element index
  std::size_t old_shift = 0;  // old index = new index + old_shift (mod 2^64)
  std::size_t text_shift = 0; // new text size - old text size (mod 2^64)
  std::size_t stop = 0;       // new element index where the old pages were taken over
  bool spliced = false;
  std::vector<TakenPage> taken;
};

FlowMark mark_of(const Pager& pager, const WalkState& st) {
  FlowMark m;
  m.page = pager.index();
  m.y = pager.y;
  m.offset = st.offset;
  m.repeat_budget = pager.repeat_budget;
  m.counters = st.counters;
  m.number = st.number;
  m.counts = page_counts(pager.current);
  return m;
}

// Before new element i: when the flow stands where the old flow stood before
// the same (unchanged) element, everything after comes out as it did, so the
// old pages from there are taken over, their offsets moved by the edit.
bool try_splice(Body& body, Previous& prev, std::size_t i, const WalkState& st,
                std::vector<FlowMark>& marks) {
  const std::size_t old_i = i + prev.old_shift;
  std::vector<FlowMark>& old_marks = prev.flow.marks;
  const FlowMark& m = old_marks[old_i];
  Pager& pager = body.pager;
  if (!(pager.y == m.y && pager.repeat_budget == m.repeat_budget &&
        st.counters.counters == m.counters.counters && st.number == m.number &&
        st.offset == m.offset + prev.text_shift)) {
    return false;
  }
  const std::size_t q = pager.index();
  const std::size_t q_old = m.page;
  std::vector<Page>& old = prev.pages;
  if (q != q_old) {
    // On another page the page limits must be those of the old page, and no
    // page may come near the page limit.
    const uint64_t first = static_cast<uint64_t>(std::min(q, q_old)) + 1;
    const std::size_t last = old.size() - 1;
    if (first < pager.header_start || first < pager.footer_start ||
        std::max(last, last - q_old + q) + 1 >= udf_model::limits::kMaxPages) {
      return false;
    }
  }
  const std::size_t shift = st.offset - m.offset;
  const PageCounts from = m.counts;
  const PageCounts prefix = page_counts(pager.current);
  // Where both flows stand at a page's start, the page being filled becomes
  // the old page whole: taken over like the pages after it.
  const auto none = [](const PageCounts& c) {
    return std::all_of(c.begin(), c.end(), [](std::size_t n) { return n == 0; });
  };
  if (none(prefix) && none(from)) {
    prev.taken.push_back(
        {pager.pages.size(), {q_old, shift}, cut_page(old[q_old], prev.flow.body[q_old])});
  }
  // The rest of the old page joins the page being filled, which holds
  // absolute offsets; the pages after it keep theirs relative to their base,
  // which moves.
  append_part(pager.current, old[q_old], from, prev.flow.body[q_old]);
  shift_offsets(pager.current, prefix, all_of_page(), old[q_old].base + shift);
  std::size_t low = kNoOffset;
  for (std::size_t p = q_old + 1; p < old.size(); ++p) {
    if (p == q_old + 1) {
      pager.close_current();
    } else {
      pager.pages.push_back(std::move(pager.current));
      pager.lows.push_back(low);
    }
    pager.current = std::move(old[p]);
    prev.taken.push_back(
        {pager.pages.size(), {p, shift}, cut_page(pager.current, prev.flow.body[p])});
    pager.current.base += shift;
    low = prev.flow.lows[p] == kNoOffset ? kNoOffset : prev.flow.lows[p] + shift;
  }
  pager.y = old_marks.back().y;
  pager.repeat_budget = old_marks.back().repeat_budget;
  // The old marks from here on are taken over where they stand: with as many
  // marks before them as before, the new ones are put in front of them (after
  // a key in running text the new marks are few, those taken over the rest
  // of the document); the old flow is not read again.
  const std::size_t at = marks.size();
  if (at == old_i) {
    std::move(marks.begin(), marks.end(), old_marks.begin());
    marks.swap(old_marks);
  } else {
    marks.insert(marks.end(),
                 std::make_move_iterator(old_marks.begin() + static_cast<std::ptrdiff_t>(old_i)),
                 std::make_move_iterator(old_marks.end()));
  }
  for (std::size_t k = at; k < marks.size(); ++k) {
    FlowMark& mk = marks[k];
    if (mk.page == q_old) {
      for (std::size_t c = 0; c < mk.counts.size(); ++c) {
        mk.counts[c] = mk.counts[c] - from[c] + prefix[c];
      }
    }
    mk.page = mk.page - q_old + q;
    mk.offset += shift;
    mk.start += shift;
    if (mk.lines) {
      body.cache->count_kept();
    }
  }
  prev.stop = i;
  prev.spliced = true;
  return true;
}

// WebAssembly has no prefetch: there, finding the addresses would be all
// the work done.
#if defined(__wasm__)
constexpr bool kPrefetch = false;
#else
constexpr bool kPrefetch = true;
#endif

// What placing an element from its old mark reads (the entry, its lines,
// the old line slots) lies all over the heap, one element after another: it
// is asked for some elements ahead, the entry farther ahead than the arrays
// it points to, so that each is at hand when its element is reached.
constexpr std::size_t kEntryAhead = 8, kLinesAhead = 4;
void prefetch_entry(const FlowMark& m) {
  if (const CachedParagraph* c = m.lines) {
    __builtin_prefetch(&c->text);
    __builtin_prefetch(&c->number);
    __builtin_prefetch(&c->objects);
    __builtin_prefetch(&c->lines);
    __builtin_prefetch(&c->used);
  }
}
void prefetch_lines(const FlowMark& m) {
  if (const CachedParagraph* c = m.lines) {
    __builtin_prefetch(c->lines.data());
  }
  __builtin_prefetch(m.slots.data());
}

void walk_body(Body& body, std::span<const udf_model::Element> elements, std::size_t from,
               WalkState st, Previous* prev, std::vector<FlowMark>* marks) {
  std::size_t& offset = st.offset;
  ListCounters& counters = st.counters;
  std::string& number = st.number;
  for (std::size_t i = from; i < elements.size(); ++i) {
    if (i >= body.head_after && body.head_pages == 0) {
      body.head_pages = body.pager.pages.size() + body.head_extra;
    }
    if (body.head_pages != 0 && body.pager.pages.size() >= body.head_pages) {
      body.cut = true;
      return;
    }
    if (prev && i >= prev->tail_from && try_splice(body, *prev, i, st, *marks)) {
      return;
    }
    FlowMark* mark = nullptr;
    if (marks) {
      marks->push_back(mark_of(body.pager, st));
      mark = &marks->back();
    }
    const udf_model::Element& e = elements[i];
    if (body.partial != nullptr) {
      body.partial->decode_through(body.bytes, text_reach(e, offset));
      body.text = body.partial->before();
    }
    const TextSpan span = element_run_span(e);
    if (const udf_model::Table* table = e.table()) {
      std::size_t cursor = offset;
      leaf_walk_end::walk(e, cursor);
      counters.reset();
      number.clear();
      const TableCut cut{body.head_pages, body.cut_after, body.head_extra};
      if (const std::size_t head = layout_table(*table, body.text, body.resolver, body.page.left,
                                                body.page.width - body.page.right, body.pager,
                                                body.options, offset, cut)) {
        body.head_pages = head;
        body.cut = true;
        return;
      }
      offset = std::max(offset + 1, cursor);
      continue;
    }
    const std::size_t start = span.first ? *span.first : offset;
    if (const udf_model::OtherElement* other = e.other()) {
      counters.reset();
      if (other->name == udf_model::kHeaderName || other->name == udf_model::kFooterName) {
        // As many line feeds as it has leaves without text: one without
        // paragraphs (page numbers alone) owns no character.
        udf_model::advance_over_leaves(e, offset);
      } else if (other->name == udf_model::kPageBreakName || !other->children.empty()) {
        offset = span.last ? std::max(start + 1, *span.last) : start + 1;
      }
      if (other->name == udf_model::kPageBreakName) {
        body.pager.break_now();
      }
      continue;
    }
    offset = span.last ? std::max(start + 1, *span.last) : start + 1;
    const udf_model::Paragraph& paragraph = *e.paragraph();
    if (paragraph.style.numbered) {
      number = list_number_for(counters, list_level(paragraph.attrs), number_type(paragraph.attrs));
    } else {
      counters.reset();
      number.clear();
    }
    if (paragraph.style.page_break_before) {
      body.pager.break_now();
    }
    // The entry the same element was placed from in the last call.
    CachedParagraph* likely = nullptr;
    std::optional<OldLines> old;
    if (prev && i >= prev->tail_from && i + prev->old_shift + 1 < prev->flow.marks.size()) {
      const std::vector<FlowMark>& ahead = prev->flow.marks;
      const std::size_t at = i + prev->old_shift;
      if (kPrefetch && at + kEntryAhead < ahead.size()) {
        prefetch_entry(ahead[at + kEntryAhead]);
      }
      if (kPrefetch && at + kLinesAhead < ahead.size()) {
        prefetch_lines(ahead[at + kLinesAhead]);
      }
      FlowMark& was = prev->flow.marks[at];
      likely = was.lines;
      if (likely != nullptr || was.skeleton) {
        old = OldLines{&was, start - was.start};
      }
    }
    CachedParagraph* lines = layout_top_paragraph(body, paragraph, start, span, number, likely,
                                                  old ? &*old : nullptr, mark);
    if (mark) {
      mark->lines = lines;
      mark->chars = lines ? lines->text.size() : 0;
      mark->start = start;
      if (lines == nullptr && !mark->skeleton) {
        mark->slots.clear();
      }
    }
  }
  if (marks) {
    marks->push_back(mark_of(body.pager, st));
  }
  if (prev) {
    prev->stop = elements.size();
  }
}

} // namespace

PageGeometry page_geometry(const udf_model::PageFormat& format) {
  using udf_model::PageFormat;
  const PaperSize paper = paper_size(format.media_size);
  const float left = stored_length(format.left_margin, PageFormat::kDefaultMargin);
  const float right = stored_length(format.right_margin, PageFormat::kDefaultMargin);
  const float top = stored_length(format.top_margin, PageFormat::kDefaultMargin);
  const float bottom = stored_length(format.bottom_margin, PageFormat::kDefaultMargin);
  PageGeometry g;
  if (format.orientation != 0) {
    g.width = paper.short_side;
    g.height = paper.long_side;
    g.left = left;
    g.right = right;
    g.top = top;
    g.bottom = bottom;
  } else {
    g.width = paper.long_side;
    g.height = paper.short_side;
    g.left = bottom;
    g.right = top;
    g.top = left;
    g.bottom = right;
  }
  return g;
}

std::optional<PageBackground> page_background(const udf_model::PageFormat& format, float page_width,
                                              float page_height) {
  if (!format.bg_image) {
    return std::nullopt;
  }
  const udf_model::AttrMap& attrs = *format.bg_image;
  const float left = background_margin(attrs, udf_model::kBgImageLeftMargin);
  const float right = background_margin(attrs, udf_model::kBgImageRightMargin);
  const float up = background_margin(attrs, udf_model::kBgImageUpMargin);
  const float bottom = background_margin(attrs, udf_model::kBgImageBottomMargin);
  std::optional<BackgroundSource> source;
  if (const std::string_view name = trimmed_attr(attrs, udf_model::kBgImageSource); !name.empty()) {
    source = BackgroundName{std::string(name)};
  } else if (const std::string_view data = trimmed_attr(attrs, udf_model::kBgImageData);
             !data.empty()) {
    // Keep the stored value (and its shared storage) when trimming changed nothing.
    const udf_model::SharedText& stored = attrs.find(udf_model::kBgImageData)->second;
    source = BackgroundData{data.size() == stored.size() ? stored : udf_model::SharedText(data)};
  }
  if (!source) {
    return std::nullopt;
  }
  const float w = page_width - left - right;
  const float h = page_height - up - bottom;
  if (!(w > kMinBackgroundSide) || !(h > kMinBackgroundSide)) {
    return std::nullopt;
  }
  return PageBackground{std::move(*source), left, up, w, h};
}

void LineCache::end_call(std::span<const FlowMark> marks) {
  // Entries left unused are dropped once there are more than a small share of
  // those in use, so that a call costs what it changed, not what is kept. The
  // count of those in use may count an entry twice (two equal paragraphs
  // share one), which only drops stale entries a little later.
  const std::size_t used = std::min(entries_.size(), used_now_ + kept_now_);
  if (entries_.size() - used > used / kStaleShare + kStaleSlack) {
    for (const FlowMark& m : marks) {
      if (m.lines) {
        m.lines->used = calls_;
      }
    }
    std::erase_if(entries_, [&](const auto& entry) { return entry.second.used != calls_; });
  }
}

LayoutResult layout_document_with(const udf_model::Document& document, FontResolver& resolver,
                                  const LayoutOptions& options) {
  return layout_document_with(document, resolver, options, nullptr);
}

namespace {

// The frame the whole body flow depends on: page geometry and body limits.
std::array<float, 10> flow_frame(const PageGeometry& pg, const Pager& pager) {
  return {pg.width,  pg.height, pg.left,      pg.top,          pg.right,
          pg.bottom, pager.top, pager.bottom, pager.top_plain, pager.bottom_plain};
}

bool same_bits(const std::array<float, 10>& a, const std::array<float, 10>& b) {
  return std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

// Whether the previous result can be taken apart: the cache's flow was made
// with everything this call lays the body out with, and `previous` is the
// result of that call as it was handed out.
bool can_take_over(const BodyFlow& flow, const std::array<float, 10>& frame, const Pager& pager,
                   const LayoutOptions& options, const LayoutResult& previous,
                   std::size_t text_size, std::size_t old_size) {
  if (!flow.valid || !same_bits(flow.frame, frame) || flow.header_start != pager.header_start ||
      flow.footer_start != pager.footer_start || flow.word_spacing != options.word_spacing ||
      flow.line_height_scale != options.line_height_scale ||
      flow.advanced_mode != options.advanced_mode || flow.edit_region != options.edit_region ||
      text_size >= kMovableOffsets || old_size >= kMovableOffsets ||
      previous.pages.size() != flow.total.size() || flow.lows.size() != flow.total.size() ||
      flow.marks.size() != flow.elements.size() + 1) {
    return false;
  }
  for (std::size_t p = 0; p < previous.pages.size(); ++p) {
    if (page_counts(previous.pages[p]) != flow.total[p]) {
      return false;
    }
  }
  return true;
}

// The first new element that differs from the old one at the same index.
std::size_t first_changed(const BodyFlow& flow, const OldText& old,
                          std::span<const udf_model::Element> elements, std::u32string_view text,
                          std::size_t same_head) {
  const std::size_t n = std::min(elements.size(), flow.elements.size());
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t at = flow.marks[j].offset;
    if (!same_element(*flow.elements[j], old_reading(old, flow.bases[j], at), elements[j],
                      Reading{text, at, at, same_head})) {
      return j;
    }
  }
  return n;
}

// How many elements at the end equal the old ones at the end (text moved by
// text_shift), never reaching back to `first`.
std::size_t equal_tail(const BodyFlow& flow, const OldText& old,
                       std::span<const udf_model::Element> elements, std::u32string_view text,
                       std::size_t first, std::size_t text_shift, std::size_t same_tail) {
  const std::size_t n_old = flow.elements.size();
  const std::size_t limit = std::min(elements.size(), n_old) - first;
  std::size_t t = 0;
  for (; t < limit; ++t) {
    const std::size_t j_old = n_old - 1 - t;
    const std::size_t at_old = flow.marks[j_old].offset;
    const std::size_t at = at_old + text_shift;
    if (!same_element(*flow.elements[j_old], old_reading(old, flow.bases[j_old], at_old),
                      elements[elements.size() - 1 - t], Reading{text, at, at, 0, same_tail})) {
      break;
    }
  }
  return t;
}

// Where the first header and the first footer element stand (the element
// count for none).
struct HfPlaces {
  std::size_t header = 0, footer = 0;
};

std::size_t first_named(std::span<const udf_model::Element> elements, std::size_t from,
                        std::size_t to, std::string_view name) {
  for (std::size_t i = from; i < to; ++i) {
    if (const auto* o = elements[i].other(); o && o->name == name) {
      return i;
    }
  }
  return to;
}

// With the previous call's flow and a hint, only the changed elements are
// looked at: an earlier place stays, a later one moves with the count.
HfPlaces find_hf(std::span<const udf_model::Element> elements, const BodyFlow* flow,
                 const EditHint* hint) {
  const std::size_t n = elements.size();
  if (flow == nullptr || !flow->valid || hint == nullptr) {
    return {first_named(elements, 0, n, udf_model::kHeaderName),
            first_named(elements, 0, n, udf_model::kFooterName)};
  }
  const std::size_t old_n = flow->elements.size();
  const std::size_t first = std::min({hint->head_elements, n, old_n});
  const std::size_t tail = std::min(hint->tail_elements, std::min(n, old_n) - first);
  const auto moved = [&](std::size_t was, std::string_view name) {
    if (was < first) {
      return was;
    }
    const std::size_t in_change = first_named(elements, first, n - tail, name);
    if (in_change < n - tail) {
      return in_change;
    }
    return was < old_n && was >= old_n - tail ? was - old_n + n : n;
  };
  return {moved(flow->header_at, udf_model::kHeaderName),
          moved(flow->footer_at, udf_model::kFooterName)};
}

// The text decoded after a described edit, the characters left around a gap
// at the first changed element when the flow allows it (`gap_element` is
// then that element, else the element count and the text in one piece).
struct HintedText {
  std::size_t first = 0, gap_element = 0;
};
HintedText decode_hinted(DecodedText& d, const BodyFlow& flow, std::string_view bytes,
                         const EditHint& hint, std::size_t n_elements) {
  d.update(bytes, hint.head_bytes, hint.tail_bytes);
  HintedText h;
  h.first = std::min(hint.head_elements, std::min(n_elements, flow.elements.size()));
  h.gap_element = n_elements;
  if (flow.valid && h.first < flow.marks.size() && flow.marks[h.first].offset <= d.gap()) {
    d.move_gap(flow.marks[h.first].offset);
    h.gap_element = h.first;
  } else {
    d.move_gap(d.size());
  }
  return h;
}

// The page geometry and the body limits the header and footer leave.
struct FlowFrame {
  PageGeometry pg;
  float band_left = 0, band_right = 0;
  float header_offset = 0, footer_offset = 0;
  float body_top = 0, body_bottom = 0, footer_top = 0;
  uint32_t header_start = 1, footer_start = 1;
};

FlowFrame measure_flow(const udf_model::PageFormat& page,
                       std::span<const udf_model::Element> header, std::u32string_view header_text,
                       std::span<const udf_model::Element> footer, std::u32string_view footer_text,
                       FontResolver& resolver, const LayoutOptions& options) {
  using udf_model::PageFormat;
  FlowFrame f;
  f.pg = page_geometry(page);
  const PageGeometry& pg = f.pg;
  f.band_left = pg.left;
  f.band_right = pg.width - pg.right;
  f.header_offset = stored_length(page.header_offset, PageFormat::kDefaultHeaderFooterOffset);
  f.footer_offset = stored_length(page.footer_offset, PageFormat::kDefaultHeaderFooterOffset);
  // Only the numbers of the blocks are kept.
  f.body_top = pg.top;
  if (const auto block = build_hf_block(header, header_text, resolver, udf_model::kHeaderName,
                                        f.band_left, f.band_right, options)) {
    f.body_top = base::fmax(block->height + f.header_offset, pg.top);
  }
  const float plain_bottom = pg.height - pg.bottom;
  f.body_bottom = plain_bottom;
  f.footer_top = pg.height - f.footer_offset;
  if (const auto block = build_hf_block(footer, footer_text, resolver, udf_model::kFooterName,
                                        f.band_left, f.band_right, options)) {
    f.footer_top =
        base::fmax(pg.height - f.footer_offset - block->height, f.body_top + kMinBodyHeight);
    f.body_bottom = base::fmax(base::fmin(plain_bottom, f.footer_top - kFooterBodyGap),
                               f.body_top + kMinBodyHeight);
  }
  f.header_start = hf_start_page(header, udf_model::kHeaderName);
  f.footer_start = hf_start_page(footer, udf_model::kFooterName);
  return f;
}

// With `head_pages`, the flow stops once that many pages are closed, unless a
// finished page reads the page count; `*cut` says whether it stopped.
LayoutResult layout_flow(const udf_model::Document& document, FontResolver& resolver,
                         const LayoutOptions& options, LineCache* cache, LayoutResult* previous,
                         const EditHint* hint, std::size_t head_pages = 0, bool* cut = nullptr) {
  // 1. The elements with named styles written in, where they change any.
  std::vector<udf_model::Element> copy;
  bool as_was = true;
  const std::span<const udf_model::Element> elements =
      styled_elements(document, cache, hint && previous ? hint : nullptr, copy, as_was);

  // 2. Text as characters, once (with a cache, only what changed). After a
  // described edit the characters stay around a gap at the start of the
  // first changed element: the elements before it read them through
  // before(), the others through after(), and nothing after the edit moves.
  // A preview of this call decoded the text already; after any other call
  // the old text it compares with is gone, and the layout starts over.
  // A head without a previous layout decodes only what its pages read (and
  // the header and footer): on a long text the rest is most of the work
  // before the first screen.
  // The header and footer, where the previous call found them when the
  // caller says what changed.
  const HfPlaces hf = find_hf(elements, cache && hint && previous ? &cache->flow() : nullptr, hint);
  const auto hf_part = [&](std::size_t at) {
    return elements.subspan(std::min(at, elements.size()));
  };
  // Page numbers that show the count need the whole flow: no head then.
  const bool stops_at_head = head_pages != 0 && !page_numbers_read_count(hf_part(hf.footer));
  const bool partial_head = cache && !previous && !hint && stops_at_head;
  const auto ahead = cache ? cache->take_text_ahead() : std::nullopt;
  const bool ahead_kept = ahead && previous &&
                          (hint ? ahead->hinted && ahead->head_bytes == hint->head_bytes &&
                                      ahead->tail_bytes == hint->tail_bytes
                                : !ahead->hinted);
  const bool ahead_lost = ahead && !ahead_kept;
  if (ahead) {
    // The preview brought the styled copy up to the document, comparing it
    // with the call before; after a lost one nothing is known.
    as_was = ahead_kept && ahead->elements_as_was;
  }
  std::u32string decoded;
  std::size_t gap_element = elements.size(); // the first element reading after()
  std::size_t hinted_first = 0;
  if (ahead_kept) {
    hinted_first = ahead->first;
    gap_element = ahead->gap_element;
  } else if (cache && hint && previous && !ahead_lost) {
    const HintedText h =
        decode_hinted(cache->decoded(), cache->flow(), document.text, *hint, elements.size());
    hinted_first = h.first;
    gap_element = h.gap_element;
  } else if (partial_head) {
    DecodedText& d = cache->decoded();
    d.begin_partial(document.text);
    for (const std::size_t at : {hf.header, hf.footer}) {
      if (at < elements.size()) {
        d.decode_through(document.text, text_reach(elements[at], 0));
      }
    }
  } else if (cache) {
    cache->decoded().update(document.text);
  } else {
    decoded = base::decode_utf8_lossy(document.text);
  }
  std::u32string_view text = cache ? cache->decoded().before() : decoded;
  std::u32string_view text_after = cache ? cache->decoded().after() : decoded;
  const auto text_of = [&](std::size_t element) {
    return element < gap_element ? text : text_after;
  };

  // 3.-4. Page geometry, header and footer measured.
  const FlowFrame f = measure_flow(document.page, hf_part(hf.header), text_of(hf.header),
                                   hf_part(hf.footer), text_of(hf.footer), resolver, options);
  const PageGeometry& pg = f.pg;
  const float band_left = f.band_left;
  const float band_right = f.band_right;
  const float header_offset = f.header_offset;
  const float footer_offset = f.footer_offset;
  const float body_top = f.body_top;
  const float body_bottom = f.body_bottom;
  const float footer_top = f.footer_top;
  const uint32_t header_start = f.header_start;
  const uint32_t footer_start = f.footer_start;

  // 5.-7. Pager, body walk, last page.
  Pager pager =
      Pager::make(body_top, body_bottom, pg.top, pg.height - pg.bottom, header_start, footer_start);
  Body body{pg, text, resolver, options, pager, cache, cache ? cache->begin_call() : 0};
  body.likely_as_was = as_was;
  if (stops_at_head) {
    body.head_pages = head_pages;
  }
  if (cache) {
    body.placed = &cache->placed_lines();
    body.placed->clear();
  }
  const std::array<float, 10> frame = flow_frame(pg, pager);
  std::vector<FlowMark> marks;
  if (cache) {
    marks.reserve(elements.size() + 1);
  }
  std::optional<Previous> prev;
  std::vector<Page> old_pages;
  std::optional<PageBackground> old_background;
  std::size_t from = 0;
  WalkState start;
  OldText old;
  if (cache) {
    const DecodedText& d = cache->decoded();
    old = OldText{text, d.same_head(), d.replaced(), d.same_tail()};
  }
  const bool take_over =
      cache && previous &&
      can_take_over(cache->flow(), frame, pager, options, *previous, text.size(), old.size()) &&
      (!hint || gap_element == hinted_first) && !ahead_lost;
  if (cache && !take_over && gap_element < elements.size()) {
    // Laid out from the start: the characters in one piece again.
    cache->decoded().move_gap(cache->decoded().size());
    gap_element = elements.size();
  }
  if (take_over) {
    BodyFlow& flow = cache->flow();
    old_background = previous->pages.front().background;
    old_pages = std::move(previous->pages);
    body.old_pages = &old_pages;
    // The decoded text says which of it the edit left alone.
    const DecodedText& decoded_text = cache->decoded();
    const std::size_t kept = std::min(elements.size(), flow.elements.size());
    const std::size_t first =
        hint ? hinted_first : first_changed(flow, old, elements, text, decoded_text.same_head());
    const std::size_t text_shift = text.size() - old.size();
    const std::size_t tail =
        hint ? std::min(hint->tail_elements, kept - first)
             : equal_tail(flow, old, elements, text, first, text_shift, decoded_text.same_tail());
    prev.emplace(Previous{flow,
                          old_pages,
                          elements.size() - tail,
                          flow.elements.size() - elements.size(),
                          text_shift,
                          0,
                          false,
                          {}});
    // The pages before the first changed element stay as they were; the
    // page it starts on is copied, as the old flow may come back in step on
    // it.
    const FlowMark& m = flow.marks[first];
    for (std::size_t p = 0; p < m.page; ++p) {
      pager.pages.push_back(std::move(old_pages[p]));
      pager.lows.push_back(flow.lows[p]);
      prev->taken.push_back({p, {p, 0}, cut_page(pager.pages.back(), flow.body[p])});
    }
    pager.current = old_pages[m.page];
    truncate_page(pager.current, m.counts);
    make_absolute(pager.current);
    pager.y = m.y;
    pager.repeat_budget = m.repeat_budget;
    start = WalkState{m.offset, m.counters, m.number};
    for (std::size_t j = 0; j < first; ++j) {
      FlowMark& kept = flow.marks[j];
      if (kept.lines) {
        cache->count_kept();
        body.cached_chars += kept.chars;
      }
      if (kept.skeleton) {
        body.skeleton_lines += kept.skeleton->lines.size();
      }
      marks.push_back(std::move(kept));
    }
    from = first;
  }
  body.text = text_of(from);
  if (partial_head) {
    body.partial = &cache->decoded();
    body.bytes = document.text;
  }
  walk_body(body, elements, from, std::move(start), prev ? &*prev : nullptr,
            cache ? &marks : nullptr);
  if (partial_head) {
    // A head that came to the end is the whole layout, which later calls
    // take apart: its text is all there.
    if (!body.cut) {
      cache->decoded().decode_through(document.text, document.text.size());
    }
    text = text_after = cache->decoded().before();
  }
  if (cache) {
    cache->end_call(marks);
  }
  // A head keeps its closed pages only: the one being filled is not done.
  // (An element across many pages may have closed more than asked for.)
  std::vector<Page> pages = body.cut ? std::move(pager.pages) : std::move(pager).finish();
  if (body.cut) {
    pages.resize(head_pages);
    pager.lows.resize(head_pages);
  }
  if (cut) {
    *cut = body.cut;
  }
  std::vector<PageCounts> body_counts;
  body_counts.reserve(pages.size());
  for (const Page& page : pages) {
    body_counts.push_back(page_counts(page));
  }
  // The smallest source offset of each page's body content.
  std::vector<std::size_t> body_lows = std::move(pager.lows);

  // 8.-10. Passes that append to every page, after the body.
  add_page_numbers(pages, hf_part(hf.footer), resolver, band_left, band_right, pg.height,
                   footer_offset);
  render_header_footer_content(pages, hf_part(hf.header), text_of(hf.header), resolver,
                               udf_model::kHeaderName, band_left, band_right, header_offset,
                               options, options.edit_region == Region::Header);
  render_header_footer_content(pages, hf_part(hf.footer), text_of(hf.footer), resolver,
                               udf_model::kFooterName, band_left, band_right, footer_top, options,
                               options.edit_region == Region::Footer);
  LayoutResult result;
  if (options.verification_footer) {
    result.watermark = add_verification_footer(pages, pg.width, pg.height, document, resolver);
  }

  for (std::size_t p = 0; p < pages.size(); ++p) {
    settle_offsets(pages[p], body_counts[p], body_lows[p]);
  }

  // Pages taken over whole that the finishing passes gave the same content
  // again are, for the caret index, the old pages with their offsets moved.
  if (cache) {
    PageOrigins& origins = cache->origins();
    origins.from = prev ? cache->flow().call : 0;
    origins.made = body.call;
    origins.pages.assign(pages.size(), std::nullopt);
    describe_lines(cache->placed_lines(), pages, body_counts, origins);
    if (prev) {
      for (const TakenPage& t : prev->taken) {
        if (t.page < pages.size() &&
            same_caret_part(pages[t.page], body_counts[t.page], t.finish, t.origin.shift)) {
          origins.pages[t.page] = t.origin;
        }
      }
    }
  }

  // 11. Background, the same on every page.
  const auto background = page_background(document.page, pg.width, pg.height);
  if (background) {
    for (Page& page : pages) {
      page.background = *background;
    }
  }
  // Pages taken over whole whose appended content and background came out
  // the same again paint as the old pages did.
  if (cache) {
    PageOrigins& origins = cache->origins();
    origins.painted.assign(pages.size(), std::nullopt);
    origins.source.assign(pages.size(), std::nullopt);
    if (prev) {
      const bool same_bg = same_background(background, old_background);
      for (const TakenPage& t : prev->taken) {
        if (t.page >= pages.size()) {
          continue;
        }
        origins.source[t.page] = t.origin.page;
        if (same_bg && same_paint_part(pages[t.page], body_counts[t.page], t.finish)) {
          origins.painted[t.page] = t.origin.page;
        }
      }
    }
  }

  // 12. The result.
  result.pages = std::move(pages);
  result.page_width = pg.width;
  result.page_height = pg.height;
  result.margin_left = pg.left;
  result.margin_top = pg.top;
  result.margin_right = pg.right;
  result.margin_bottom = pg.bottom;
  result.body_top = body_top;
  result.body_bottom = body_bottom;
  result.watermark_opacity = options.watermark_opacity;

  // 13. The flow kept for the next call (a head's is no whole flow).
  if (cache && body.cut) {
    cache->flow().valid = false;
  } else if (cache) {
    BodyFlow& flow = cache->flow();
    const std::size_t n = elements.size();
    if (prev) {
      // The elements placed afresh replace the old ones they stand for, but
      // those the edit left alone (from tail_from on), which the flow holds
      // already, as they were copied then: running text places them all
      // afresh after an edit, and copying each again would cost the whole
      // document's elements on every key.
      const std::size_t stop = std::min(prev->stop, std::max(from, prev->tail_from));
      const std::size_t old_stop = stop + prev->old_shift;
      const auto at = [](auto& v, std::size_t i) {
        return v.begin() + static_cast<std::ptrdiff_t>(i);
      };
      // Only a change in their number moves the elements after them.
      const std::size_t same = std::min(stop, old_stop) - from;
      const auto held = [](const udf_model::Element& e) {
        return std::make_shared<const udf_model::Element>(e);
      };
      std::transform(at(elements, from), at(elements, from + same), at(flow.elements, from), held);
      if (old_stop > stop) {
        flow.elements.erase(at(flow.elements, stop), at(flow.elements, old_stop));
        flow.bases.erase(at(flow.bases, stop), at(flow.bases, old_stop));
      } else {
        std::vector<std::shared_ptr<const udf_model::Element>> added;
        std::transform(at(elements, old_stop), at(elements, stop), std::back_inserter(added), held);
        flow.elements.insert(at(flow.elements, old_stop), std::make_move_iterator(added.begin()),
                             std::make_move_iterator(added.end()));
        flow.bases.insert(at(flow.bases, old_stop), stop - old_stop, 0);
      }
      for (std::size_t j = from; j < stop; ++j) {
        flow.bases[j] = marks[j].offset;
      }
      cache->set_placed(prev->stop - from);
    } else {
      flow.elements.clear();
      flow.elements.reserve(n);
      for (const udf_model::Element& e : elements) {
        flow.elements.push_back(std::make_shared<const udf_model::Element>(e));
      }
      flow.bases.resize(n);
      for (std::size_t j = 0; j < n; ++j) {
        flow.bases[j] = marks[j].offset;
      }
      cache->set_placed(n);
    }
    flow.marks = std::move(marks);
    flow.body = std::move(body_counts);
    flow.lows = std::move(body_lows);
    flow.total.resize(result.pages.size());
    for (std::size_t p = 0; p < result.pages.size(); ++p) {
      flow.total[p] = page_counts(result.pages[p]);
    }
    flow.call = body.call;
    flow.header_at = hf.header;
    flow.footer_at = hf.footer;
    flow.frame = frame;
    flow.header_start = header_start;
    flow.footer_start = footer_start;
    flow.word_spacing = options.word_spacing;
    flow.line_height_scale = options.line_height_scale;
    flow.advanced_mode = options.advanced_mode;
    flow.edit_region = options.edit_region;
    flow.valid = flow.marks.size() == n + 1 && flow.elements.size() == n;
  }
  return result;
}

} // namespace

LayoutResult layout_document_with(const udf_model::Document& document, FontResolver& resolver,
                                  const LayoutOptions& options, LineCache* cache) {
  return layout_flow(document, resolver, options, cache, nullptr, nullptr);
}

HeadLayout layout_document_head(const udf_model::Document& document, FontResolver& resolver,
                                const LayoutOptions& options, LineCache& cache, std::size_t pages) {
  HeadLayout head;
  bool cut = false;
  head.layout = layout_flow(document, resolver, options, &cache, nullptr, nullptr,
                            std::max<std::size_t>(pages, 1), &cut);
  head.whole = !cut;
  return head;
}

LayoutResult relayout_document(const udf_model::Document& document, FontResolver& resolver,
                               const LayoutOptions& options, LineCache& cache,
                               LayoutResult&& previous) {
  return layout_flow(document, resolver, options, &cache, &previous, nullptr);
}

LayoutResult relayout_document(const udf_model::Document& document, FontResolver& resolver,
                               const LayoutOptions& options, LineCache& cache,
                               LayoutResult&& previous, const EditHint& hint) {
  return layout_flow(document, resolver, options, &cache, &previous, &hint);
}

namespace {

std::optional<EditPreview> preview_flow(const udf_model::Document& document, FontResolver& resolver,
                                        const LayoutOptions& options, LineCache& cache,
                                        const LayoutResult& previous, const EditHint* hint) {
  BodyFlow& flow = cache.flow();
  if (options.edit_region != Region::Body || !flow.valid || previous.pages.empty()) {
    return std::nullopt;
  }
  // The copy with named styles written in, brought up to date here for the
  // relayout that follows too (which then finds nothing more to update).
  std::vector<udf_model::Element> unused;
  bool as_was = true;
  // Told to the relayout with the text.
  const std::span<const udf_model::Element> elements =
      styled_elements(document, &cache, hint, unused, as_was);
  // The text as the relayout decodes it, which then decodes no more.
  DecodedText& d = cache.decoded();
  HintedText h{0, elements.size()};
  if (hint) {
    h = decode_hinted(d, flow, document.text, *hint, elements.size());
    cache.set_text_ahead(
        {true, hint->head_bytes, hint->tail_bytes, h.first, h.gap_element, as_was});
    if (h.gap_element != h.first) {
      return std::nullopt;
    }
  } else {
    d.update(document.text);
    cache.set_text_ahead({false, 0, 0, 0, elements.size(), as_was});
  }
  const std::u32string_view text = d.before();
  const std::u32string_view text_after = d.after();
  const auto text_of = [&](std::size_t element) {
    return element < h.gap_element ? text : text_after;
  };
  const HfPlaces hf = find_hf(elements, hint ? &flow : nullptr, hint);
  const auto hf_part = [&](std::size_t at) {
    return elements.subspan(std::min(at, elements.size()));
  };
  const FlowFrame f = measure_flow(document.page, hf_part(hf.header), text_of(hf.header),
                                   hf_part(hf.footer), text_of(hf.footer), resolver, options);
  const PageGeometry& pg = f.pg;
  Pager pager = Pager::make(f.body_top, f.body_bottom, pg.top, pg.height - pg.bottom,
                            f.header_start, f.footer_start);
  const OldText old{text, d.same_head(), d.replaced(), d.same_tail()};
  if (!can_take_over(flow, flow_frame(pg, pager), pager, options, previous, text.size(),
                     old.size())) {
    return std::nullopt;
  }
  // From the first changed element's mark, as the relayout places it afresh;
  // the pages before it are not looked at, only counted.
  const std::size_t kept = std::min(elements.size(), flow.elements.size());
  const std::size_t first =
      hint ? h.first : first_changed(flow, old, elements, text, d.same_head());
  const std::size_t tail =
      hint ? std::min(hint->tail_elements, kept - first)
           : equal_tail(flow, old, elements, text, first, text.size() - old.size(), d.same_tail());
  const FlowMark& m = flow.marks[first];
  pager.pages.resize(m.page);
  pager.lows.assign(flow.lows.begin(), flow.lows.begin() + static_cast<std::ptrdiff_t>(m.page));
  pager.current = previous.pages[m.page];
  truncate_page(pager.current, m.counts);
  make_absolute(pager.current);
  pager.y = m.y;
  pager.repeat_budget = m.repeat_budget;
  Body body{pg, text_of(first), resolver, options, pager};
  body.head_after = elements.size() - tail;
  body.head_extra = 2;
  body.cut_after = d.same_tail();
  walk_body(body, elements, first, WalkState{m.offset, m.counters, m.number}, nullptr, nullptr);
  if (!body.cut) {
    return std::nullopt;
  }
  // Finished as the relayout finishes its pages.
  const std::size_t end = body.head_pages;
  std::vector<Page> pages = std::move(pager.pages);
  pages.resize(end);
  std::vector<PageCounts> body_counts(end);
  for (std::size_t p = m.page; p < end; ++p) {
    body_counts[p] = page_counts(pages[p]);
  }
  // Page numbers that show the total show the last layout's: the count
  // after the edit is known once every page is laid out.
  add_page_numbers(pages, hf_part(hf.footer), resolver, f.band_left, f.band_right, pg.height,
                   f.footer_offset, m.page, previous.pages.size());
  render_header_footer_content(pages, hf_part(hf.header), text_of(hf.header), resolver,
                               udf_model::kHeaderName, f.band_left, f.band_right, f.header_offset,
                               options, false, m.page);
  render_header_footer_content(pages, hf_part(hf.footer), text_of(hf.footer), resolver,
                               udf_model::kFooterName, f.band_left, f.band_right, f.footer_top,
                               options, false, m.page);
  const std::span<Page> shown = std::span(pages).subspan(m.page);
  if (options.verification_footer) {
    add_verification_footer(shown, pg.width, pg.height, document, resolver);
  }
  for (std::size_t p = m.page; p < end; ++p) {
    settle_offsets(pages[p], body_counts[p], pager.lows[p]);
  }
  if (const auto background = page_background(document.page, pg.width, pg.height)) {
    for (Page& page : shown) {
      page.background = *background;
    }
  }
  EditPreview preview;
  preview.first_page = m.page;
  preview.pages.assign(std::make_move_iterator(shown.begin()),
                       std::make_move_iterator(shown.end()));
  return preview;
}

} // namespace

std::optional<EditPreview> preview_relayout(const udf_model::Document& document,
                                            FontResolver& resolver, const LayoutOptions& options,
                                            LineCache& cache, const LayoutResult& previous,
                                            const EditHint& hint) {
  return preview_flow(document, resolver, options, cache, previous, &hint);
}

std::optional<EditPreview> preview_relayout(const udf_model::Document& document,
                                            FontResolver& resolver, const LayoutOptions& options,
                                            LineCache& cache, const LayoutResult& previous) {
  return preview_flow(document, resolver, options, cache, previous, nullptr);
}

} // namespace layout
