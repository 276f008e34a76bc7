// Line layouts of body paragraphs kept from one layout call to the next, so
// that relayout after an edit breaks only the paragraphs the edit changed.
// An entry holds everything line breaking read (the paragraph, its text, its
// list number, the page bounds, the options that reach it) and is used only
// when all of it is equal again; character offsets are stored relative to the
// paragraph's start, so text inserted before a paragraph leaves it reusable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "layout/items.h"
#include "layout/lines.h"
#include "layout/lists.h"
#include "layout/pager.h"
#include "layout/style.h"
#include "layout/text_decode.h"
#include "udf-model/document.h"

namespace layout {

// One line as line breaking handed it over, its items a slice of the
// entry's item list.
struct CachedLine {
  std::size_t first = 0, count = 0;
  float start_x = 0;
  uint32_t gaps = 0;
  bool last = false;
  std::optional<EndCaret> end_caret; // offset relative to the paragraph start
  float trailing = 0;
  std::size_t lead_offset = kNoOffset; // relative, or kNoOffset
  LineMetrics metrics;                 // of its items, for placing it again
  // Placed, the line writes only glyph runs, all on its baseline moved by
  // `baseline_shift`, anchors and leads (no rules and no objects): where it
  // stood on a page, it is moved to another top by writing those positions.
  bool movable = false;
  float baseline_shift = 0;
  // The smallest offset placing it writes (relative like the others) but
  // that of an empty line's anchor, the paragraph's start; or kNoOffset.
  std::size_t low = kNoOffset;
};

// What moving a line to another top reads of it.
struct LineShape {
  LineMetrics metrics;
  float baseline_shift = 0;
};

// A paragraph past the cache's character budget keeps, in place of an entry,
// only what moving its lines off the old pages needs: it is kept only when
// every line of it can be moved (no list marker, each line movable), and is
// used only when the element is one the edit left alone, reading text of the
// same length under the same list number, and every line still stands on
// the old pages; anything else breaks it afresh. A few bytes a line, beside
// the line slots its mark holds anyway.
struct ParagraphSkeleton {
  std::vector<LineShape> lines;
  std::string number;
  std::size_t chars = 0; // the length of the text its lines were broken from
};

// Where one line placed from a cache entry stands on the pages: the page,
// counted from its element's first page, and the ranges of that page's runs,
// anchors and leads it wrote, counted from its element's counts on the
// element's first page (from the page's start on any later one). Relative
// so, the ranges stay right when the flow is taken over in a later call.
struct LineSlot {
  std::size_t page = 0;
  std::size_t runs = 0, runs_end = 0;
  std::size_t anchors = 0, anchors_end = 0;
  std::size_t leads = 0, leads_end = 0;
  // Its smallest offset less its element's start (modulo 2^64), or kNoOffset.
  std::size_t low = kNoOffset;
  // The list marker's run is the last of its runs.
  bool marker = false;
};

struct CachedParagraph {
  // What the lines were made from.
  udf_model::ParagraphStyle style;
  std::vector<udf_model::Inline> inlines;
  std::size_t base = 0; // the paragraph start the inlines were read at
  std::u32string text;  // the characters its inlines cover
  std::string number;
  float page_left = 0, page_width = 0, page_right = 0;
  float word_spacing = 0, line_height_scale = 0;
  // The line layout.
  StyleTable styles;
  ResolvedStyle default_style;
  std::vector<InlineObject> objects;
  std::vector<MarkerGlyph> marker;
  std::vector<LineItem> items; // offsets relative to the paragraph start
  std::vector<CachedLine> lines;
  float para_right = 0;
  uint64_t used = 0; // the layout call that last used the entry
};

// A line placed from an entry: its page, where its runs, anchors and leads
// begin there, and what the caret index is told of it. `plain` when it is
// drawn on its baseline alone (movable, with no baseline shift).
struct PlacedLine {
  std::size_t page = 0;
  std::size_t runs = 0, anchors = 0, leads = 0;
  PageLine line;
  bool plain = false;
};

// The body flow's state before one top-level element (or after the last):
// everything placement after that point depends on.
struct FlowMark {
  std::size_t page = 0; // index of the page being filled
  float y = 0;
  std::size_t offset = 0; // the walk's character offset
  std::size_t repeat_budget = 0;
  ListCounters counters;
  std::string number;
  PageCounts counts{};              // of the page being filled
  CachedParagraph* lines = nullptr; // the entry the element was placed from
  std::size_t chars = 0;            // the length of that entry's text
  std::size_t start = 0;            // where the element's text began, placed from it
  std::vector<LineSlot> slots;      // per line of that entry or skeleton, or none
  // Past the budget, in place of an entry.
  std::unique_ptr<ParagraphSkeleton> skeleton;
};

// The body flow of the last layout call, for re-pagination from the first
// changed element. The elements are kept as laid out; each is compared with
// its successor by offsets relative to where it was copied (`bases`), its
// text read at its mark's offset in the text of that call, which the decoded
// text still tells after the next update.
struct BodyFlow {
  bool valid = false;
  // Each held alone, so that an element added or taken away moves pointers.
  std::vector<std::shared_ptr<const udf_model::Element>> elements;
  std::vector<std::size_t> bases;
  std::vector<FlowMark> marks;   // one per element, then the state after the last
  std::vector<PageCounts> body;  // per page, the body content's counts
  std::vector<PageCounts> total; // per page, the counts of the result handed out
  std::vector<std::size_t> lows; // per page, the body content's smallest offset, or kNoOffset
  uint64_t call = 0;             // the layout call that made it
  // The first header and footer element (the element count for none).
  std::size_t header_at = 0, footer_at = 0;
  // What the whole flow was laid out with.
  std::array<float, 10> frame{}; // page geometry and body limits
  uint32_t header_start = 0, footer_start = 0;
  float word_spacing = 0, line_height_scale = 0;
  bool advanced_mode = false;
  udf_model::Region edit_region = udf_model::Region::Body;
};

class LineCache {
public:
  LineCache() = default;
  // A copy keeps the line layouts but not the flow, whose marks point into
  // the original's entries.
  LineCache(const LineCache& other)
      : entries_(other.entries_), calls_(other.calls_), char_budget_(other.char_budget_),
        skeleton_budget_(other.skeleton_budget_), decoded_(other.decoded_) {}
  LineCache& operator=(const LineCache& other) {
    if (this != &other) {
      *this = LineCache(other);
    }
    return *this;
  }
  LineCache(LineCache&&) = default;
  LineCache& operator=(LineCache&&) = default;

  // Forgets every entry and the flow (after the fonts changed).
  void clear() {
    entries_.clear();
    flow_ = BodyFlow{};
    origins_ = PageOrigins{};
    decoded_.clear();
    text_ahead_.reset();
  }
  std::size_t size() const { return entries_.size(); }
  // Top-level paragraphs the last call moved from their skeletons.
  std::size_t moved_skeletons() const { return moved_skeletons_; }
  // Characters the entries of one call may hold, and lines its skeletons may.
  std::size_t char_budget() const { return char_budget_; }
  std::size_t skeleton_budget() const { return skeleton_budget_; }
  // For tests: a small document past the budgets.
  void set_budgets(std::size_t chars, std::size_t skeleton_lines) {
    char_budget_ = chars;
    skeleton_budget_ = skeleton_lines;
  }
  // Top-level elements the last call placed afresh (the rest came from the
  // previous result's pages).
  std::size_t placed() const { return placed_; }
  // Which pages of the last call's result are pages of the call before it.
  const PageOrigins& origins() const { return origins_; }

  // Called by the layout driver only.
  std::unordered_multimap<uint64_t, CachedParagraph>& entries() { return entries_; }
  BodyFlow& flow() { return flow_; }
  void set_placed(std::size_t n) { placed_ = n; }
  PageOrigins& origins() { return origins_; }
  DecodedText& decoded() { return decoded_; }
  // The elements with named styles written in, where they change any.
  ResolvedElements& resolved() { return resolved_; }
  // The text was brought up to the document by a preview of the relayout
  // with these head and tail bytes, which must come next and not decode
  // again (the old text it compares with is what the preview left); where
  // the preview found the first changed element and put the gap.
  struct TextAhead {
    bool hinted = false; // else the text was compared whole
    std::size_t head_bytes = 0, tail_bytes = 0;
    std::size_t first = 0, gap_element = 0;
    // Whether the unchanged elements are those of the call before the
    // preview (which brought the styled copy up to the document already).
    bool elements_as_was = true;
  };
  void set_text_ahead(const TextAhead& ahead) { text_ahead_ = ahead; }
  std::optional<TextAhead> take_text_ahead() { return std::exchange(text_ahead_, std::nullopt); }
  // The lines the call placed from entries (kept for its capacity).
  std::vector<PlacedLine>& placed_lines() { return placed_lines_; }
  void count_skeleton_moved() { ++moved_skeletons_; }
  uint64_t begin_call() {
    moved_skeletons_ = 0;
    used_now_ = 0;
    kept_now_ = 0;
    return ++calls_;
  }
  // Marks the entry as used by this call.
  void mark_used(CachedParagraph& entry) {
    if (entry.used != calls_) {
      entry.used = calls_;
      ++used_now_;
    }
  }
  // Counts an entry that a mark taken over from the last call places from.
  // It is not stamped: a stamp each would touch every entry of the document
  // on every edit; end_call stamps them only when it drops entries.
  void count_kept() { ++kept_now_; }
  // Drops the entries this call did not use, when they have become many;
  // `marks` are the call's flow marks, whose entries are the ones in use.
  void end_call(std::span<const FlowMark> marks);

private:
  std::unordered_multimap<uint64_t, CachedParagraph> entries_;
  BodyFlow flow_;
  uint64_t calls_ = 0;
  std::size_t used_now_ = 0; // entries marked used by this call
  std::size_t kept_now_ = 0; // marks taken over that place from an entry
  std::size_t placed_ = 0;
  std::size_t moved_skeletons_ = 0;
  // A kept character costs about 45 bytes in an entry: the budget keeps
  // running text of about 1,000 pages whole, so that an edit near its start
  // re-breaks no line. A skeleton's line costs about 100 bytes with its slot
  // and its share of the paragraph's record: the lines of about 10,000 pages.
  std::size_t char_budget_ = std::size_t{1} << 22;
  std::size_t skeleton_budget_ = std::size_t{1} << 19;
  PageOrigins origins_;
  DecodedText decoded_;
  ResolvedElements resolved_;
  std::optional<TextAhead> text_ahead_;
  std::vector<PlacedLine> placed_lines_;
};

} // namespace layout
