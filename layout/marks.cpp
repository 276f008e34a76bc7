// Formatting marks derived from the document text and the placed glyphs:
// where characters of the text have no glyph of their own (spaces, tabs) the
// gap they left on the line gets dots or an arrow, and each paragraph end
// gets a pilcrow. Ink extents of the glyphs beside a gap keep the marks off
// the letters when glyph advances include wide side bearings.
#include "layout/marks.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "base/utf.h"
#include "font/font.h"
#include "layout/caret.h"
#include "udf-model/limits.h"

namespace layout {

namespace {

constexpr char32_t kMiddleDot = 0x00B7;
constexpr char32_t kRightArrow = 0x2192;
constexpr char32_t kPilcrow = 0x00B6;
constexpr char32_t kSpace = 0x0020;
constexpr char32_t kTab = 0x0009;
constexpr char32_t kLineFeed = 0x000A;

// Dots are drawn this much larger than the line's text.
constexpr float kMarkScale = 1.105f;
// Arrows and pilcrows are drawn at most at this share of the text size.
constexpr float kMarkShare = 0.85f;
// Narrowest arrow worth drawing, points.
constexpr float kMinArrowWidth = 1.5f;
// Vertical centres (em) when the glyph or its box is missing.
constexpr float kDefaultDotCentre = 0.34f;
constexpr float kDefaultArrowCentre = 0.25f;
// Pages whose glyph offsets span this many characters get no ink refinement;
// the per-offset tables stay bounded.
constexpr std::size_t kMaxInkSpan = 4'000'000;
// Same strict baseline test as the caret index's line grouping.
constexpr float kSameBaseline = 0.01f;

bool same_baseline(float a, float b) {
  return std::fabs(a - b) < kSameBaseline;
}

// A glyph of the mark font with its metrics in em.
struct MarkGlyph {
  uint16_t glyph = 0;
  float advance = 0;
};

struct MarkFont {
  std::optional<MarkGlyph> dot, arrow, pilcrow;
  float space_advance = 0;
  float dot_centre = kDefaultDotCentre;
  float arrow_centre = kDefaultArrowCentre;
};

// Font units to em; a face without units per em gives no usable metrics.
std::optional<float> em_per_unit(const font::Font& f) {
  if (f.units_per_em == 0) {
    return std::nullopt;
  }
  return 1.0f / static_cast<float>(f.units_per_em);
}

float advance_em(const font::Font& f, uint16_t glyph) {
  const auto unit = em_per_unit(f);
  const auto adv = f.advance(glyph);
  if (!unit || !adv) {
    return 0.0f;
  }
  return static_cast<float>(*adv) * *unit;
}

std::optional<MarkGlyph> mark_glyph(const font::Font& f, char32_t c) {
  const auto g = f.glyph_for_char(c);
  if (!g) {
    return std::nullopt;
  }
  return MarkGlyph{*g, advance_em(f, *g)};
}

float vertical_centre(const font::Font& f, const std::optional<MarkGlyph>& g, float fallback) {
  const auto unit = em_per_unit(f);
  if (!g || !unit) {
    return fallback;
  }
  const auto box = f.glyph_bbox(g->glyph);
  if (!box || !*box) {
    return fallback;
  }
  return (static_cast<float>((*box)->y_min) + static_cast<float>((*box)->y_max)) / 2.0f * *unit;
}

MarkFont read_mark_font(const font::Font& f) {
  MarkFont m;
  m.dot = mark_glyph(f, kMiddleDot);
  m.arrow = mark_glyph(f, kRightArrow);
  m.pilcrow = mark_glyph(f, kPilcrow);
  // The space width counts even when the space maps to no glyph of its own.
  if (const auto g = f.glyph_for_char(kSpace)) {
    m.space_advance = advance_em(f, *g);
  }
  m.dot_centre = vertical_centre(f, m.dot, kDefaultDotCentre);
  m.arrow_centre = vertical_centre(f, m.arrow, kDefaultArrowCentre);
  return m;
}

struct Ink {
  float left = 0, right = 0;
};

// Ink extents of the glyphs that border a gap. Only the flagged offsets are
// kept (sorted), so a page whose glyphs lie far apart in the text costs no
// more than one whose glyphs are neighbours; the span rule still decides
// whether ink is looked at all.
class InkTable {
public:
  bool empty() const { return offsets_.empty(); }
  void flag(std::size_t offset) { offsets_.push_back(offset); }
  // After the last flag: sorts the offsets and makes room for their ink.
  void seal() {
    std::sort(offsets_.begin(), offsets_.end());
    offsets_.erase(std::unique(offsets_.begin(), offsets_.end()), offsets_.end());
    ink_.assign(offsets_.size(), std::nullopt);
  }
  bool flagged(std::size_t offset) const { return slot(offset).has_value(); }
  void set(std::size_t offset, Ink ink) {
    if (const auto i = slot(offset)) {
      ink_[*i] = ink;
    }
  }
  std::optional<Ink> at(std::size_t offset) const {
    const auto i = slot(offset);
    return i ? ink_[*i] : std::nullopt;
  }

private:
  std::optional<std::size_t> slot(std::size_t offset) const {
    const auto it = std::lower_bound(offsets_.begin(), offsets_.end(), offset);
    if (it == offsets_.end() || *it != offset) {
      return std::nullopt;
    }
    return static_cast<std::size_t>(it - offsets_.begin());
  }
  std::vector<std::size_t> offsets_;
  std::vector<std::optional<Ink>> ink_;
};

InkTable ink_table(const Page& page, const std::vector<LineGroup>& groups, FontResolver& resolver) {
  std::size_t lo = kNoOffset;
  std::size_t hi = 0;
  for (const LineGroup& g : groups) {
    for (const CaretStop& s : g.stops) {
      lo = std::min(lo, s.offset);
      hi = std::max(hi, s.offset);
    }
  }
  InkTable table;
  if (lo == kNoOffset || hi - lo >= kMaxInkSpan) {
    return table;
  }
  for (const LineGroup& g : groups) {
    for (std::size_t i = 0; i + 1 < g.stops.size(); ++i) {
      if (g.stops[i + 1].offset > g.stops[i].offset + 1) {
        table.flag(g.stops[i].offset);
        table.flag(g.stops[i + 1].offset);
      }
    }
    if (!g.stops.empty()) {
      table.flag(g.stops.back().offset);
    }
  }
  table.seal();
  for (const GlyphRun& run : page.runs) {
    const font::Font* f = nullptr; // resolved on the first flagged glyph only
    std::optional<float> scale;
    for (const PlacedGlyph& pg : run.glyphs) {
      const std::size_t at = page.glyph_offset(run, pg);
      if (at == kNoOffset || !table.flagged(at)) {
        continue;
      }
      if (!f) {
        f = &resolver.resolve(run.family, run.bold, run.italic);
        if (const auto unit = em_per_unit(*f)) {
          scale = run.size * *unit;
        }
      }
      if (!scale) {
        continue;
      }
      const auto box = f->glyph_bbox(pg.glyph);
      if (!box || !*box) {
        continue;
      }
      table.set(at, Ink{pg.x + *scale * static_cast<float>((*box)->x_min),
                        pg.x + *scale * static_cast<float>((*box)->x_max)});
    }
  }
  return table;
}

// One arrow or pilcrow: a run of a single glyph.
struct MarkRecord {
  bool arrow = false;
  float size = 0;
  float x = 0;
  float width = 0;
};

// The document text with running counts of spaces and tabs every kBlock
// characters. Gaps, leading and trailing white space are read directly when
// short (as they are in ordinary text) and through the counts when long, so
// glyphs a million characters apart cost no more than neighbours.
class TextView {
public:
  explicit TextView(const std::u32string& text) : text_(text) {
    spaces_.reserve(text.size() / kBlock + 2);
    tabs_.reserve(text.size() / kBlock + 2);
    uint32_t s = 0;
    uint32_t t = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i % kBlock == 0) {
        spaces_.push_back(s);
        tabs_.push_back(t);
      }
      if (i < text.size()) {
        s += text[i] == kSpace ? 1 : 0;
        t += text[i] == kTab ? 1 : 0;
      }
    }
  }
  // The character at an offset; none past the end of the text.
  std::optional<char32_t> at(std::size_t i) const {
    if (i >= text_.size()) {
      return std::nullopt;
    }
    return text_[i];
  }
  std::size_t size() const { return text_.size(); }

  // Spaces and tabs in [from, to), both within the text.
  std::size_t spaces(std::size_t from, std::size_t to) const {
    return count(spaces_, kSpace, to) - count(spaces_, kSpace, from);
  }
  std::size_t tabs(std::size_t from, std::size_t to) const {
    return count(tabs_, kTab, to) - count(tabs_, kTab, from);
  }
  // The first offset of the stretch of spaces and tabs that ends at `end`.
  std::size_t blank_start(std::size_t end) const {
    std::size_t i = end;
    for (std::size_t n = 0; i > 0 && n < kShortWalk; ++n, --i) {
      if (!blank(i - 1)) {
        return i;
      }
    }
    if (i == 0) {
      return 0;
    }
    // The last block boundary before i with something other than blank
    // between it and i; the last such character lies in its block.
    const std::size_t solid = solid_before(i);
    std::size_t lo = 0;
    std::size_t hi = i / kBlock; // boundaries 0..hi lie at or before i
    if (solid_before(hi * kBlock) == solid) {
      while (lo < hi) { // find the first boundary b with solid_before(b) == solid
        const std::size_t mid = (lo + hi) / 2;
        if (solid_before(mid * kBlock) == solid) {
          hi = mid;
        } else {
          lo = mid + 1;
        }
      }
      if (lo == 0) {
        return 0;
      }
      i = lo * kBlock;
    }
    while (i > 0 && blank(i - 1)) {
      --i;
    }
    return i;
  }
  // The first offset at or after `from` that is not a space or a tab (the
  // size of the text when there is none).
  std::size_t blank_end(std::size_t from) const {
    std::size_t i = from;
    for (std::size_t n = 0; i < text_.size() && n < kShortWalk; ++n, ++i) {
      if (!blank(i)) {
        return i;
      }
    }
    if (i >= text_.size()) {
      return text_.size();
    }
    // The first block boundary after i with something other than blank
    // between i and it; the first such character lies in the block before it.
    const std::size_t solid = solid_before(i);
    const std::size_t last = (text_.size() + kBlock - 1) / kBlock;
    std::size_t lo = i / kBlock + 1;
    std::size_t hi = last + 1;
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (solid_before(std::min(mid * kBlock, text_.size())) > solid) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    if (lo > last) {
      return text_.size();
    }
    i = std::max(i, (lo - 1) * kBlock);
    while (i < text_.size() && blank(i)) {
      ++i;
    }
    return i;
  }

private:
  static constexpr std::size_t kBlock = 256;
  static constexpr std::size_t kShortWalk = 64;

  bool blank(std::size_t i) const { return text_[i] == kSpace || text_[i] == kTab; }
  // Occurrences of `c` before offset i (i up to the size of the text).
  std::size_t count(const std::vector<uint32_t>& counts, char32_t c, std::size_t i) const {
    std::size_t n = counts[i / kBlock];
    for (std::size_t k = i / kBlock * kBlock; k < i; ++k) {
      n += text_[k] == c ? 1 : 0;
    }
    return n;
  }
  // Characters other than spaces and tabs before offset i.
  std::size_t solid_before(std::size_t i) const {
    return i - count(spaces_, kSpace, i) - count(tabs_, kTab, i);
  }

  const std::u32string& text_;
  std::vector<uint32_t> spaces_, tabs_; // before each block boundary
};

GlyphRun mark_run(float size, float baseline) {
  GlyphRun run;
  run.family = std::string(kMarkFamily);
  run.size = size;
  run.color = Color{kMarkColor};
  run.background = Color{kNoHighlight};
  run.baseline = baseline;
  return run;
}

// The first lead of the page on a baseline (within the strict tolerance),
// found through the leads sorted by baseline rather than a scan per line.
class LeadIndex {
public:
  explicit LeadIndex(const std::vector<LineLead>& leads) : leads_(leads) {
    order_.resize(leads.size());
    for (std::size_t i = 0; i < leads.size(); ++i) {
      order_[i] = i;
    }
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return less_nan_last(leads[a].baseline, leads[b].baseline);
    });
  }
  const LineLead* first_on(float baseline) const {
    // Candidates lie within twice the tolerance; the exact test decides.
    auto it = std::lower_bound(order_.begin(), order_.end(), baseline - 2 * kSameBaseline,
                               [&](std::size_t i, float v) { return leads_[i].baseline < v; });
    std::optional<std::size_t> best;
    for (; it != order_.end() && leads_[*it].baseline < baseline + 2 * kSameBaseline; ++it) {
      if (same_baseline(leads_[*it].baseline, baseline) && (!best || *it < *best)) {
        best = *it;
      }
    }
    if (!best) {
      // NaN baselines sort last and match nothing; a NaN line finds no lead,
      // as the scan would not either.
      return nullptr;
    }
    return &leads_[*best];
  }

private:
  static bool less_nan_last(float a, float b) {
    if (std::isnan(a)) {
      return false;
    }
    return std::isnan(b) || a < b;
  }
  const std::vector<LineLead>& leads_;
  std::vector<std::size_t> order_;
};

// Marks are counted over the whole result: past kMaxFormattingMarks no
// further marks are made (only a hostile document gets there).
struct MarkBudget {
  std::size_t left = udf_model::limits::kMaxFormattingMarks;
  bool take() {
    if (left == 0) {
      return false;
    }
    --left;
    return true;
  }
};

// The marks of one line group, made in three passes over its caret stops
// (leading white space, the gaps between glyphs, the end of the line) and
// appended as glyph runs: the dots first, then each arrow and pilcrow.
class GroupMarks {
public:
  GroupMarks(const LineGroup& g, const TextView& text, const MarkFont& mf, const InkTable& ink,
             MarkBudget& budget)
      : g_(g), text_(text), mf_(mf), ink_(ink), budget_(budget), s_size_(g.size), b_(g.baseline),
        m_size_(kMarkScale * s_size_), wd_(mf.dot ? mf.dot->advance * m_size_ : 0.0f),
        ws_(mf.space_advance * s_size_), wa_(mf.arrow ? mf.arrow->advance * s_size_ : 0.0f) {}

  // Leading white space: from the line's lead to its first glyph.
  void leading(const LeadIndex& leads) {
    const CaretStop& first = g_.stops.front();
    // A glyph past the end of the text has no white space before it.
    const std::size_t lead_end = first.offset <= text_.size() ? first.offset : 0;
    const std::size_t lead_start = text_.blank_start(lead_end);
    const LineLead* lead = lead_start < lead_end ? leads.first_on(b_) : nullptr;
    if (!lead) {
      return;
    }
    const float gap = first.x - lead->x;
    const std::size_t count = lead_end - lead_start;
    const std::size_t tabs = text_.tabs(lead_start, lead_end);
    if (tabs == 0) {
      const auto fit =
          base::saturating_cast<int64_t>(std::floor((gap + 0.01f) / base::fmax(ws_, 0.01f)));
      const int64_t k = std::min<int64_t>(static_cast<int64_t>(count), fit);
      for (int64_t i = k; i >= 1 && budget_.left > 0; --i) {
        add_dot(first.x - static_cast<float>(i) * ws_ + (ws_ - wd_) / 2.0f);
      }
      return;
    }
    const auto spaces = static_cast<float>(count - tabs);
    const float wt = base::fmax(gap - spaces * ws_, 0.0f) / static_cast<float>(tabs);
    float x = lead->x;
    for (std::size_t o = lead_start; o < lead_end && budget_.left > 0; ++o) {
      if (*text_.at(o) == kTab) {
        add_arrow(x, wt);
        x += wt;
      } else {
        add_dot(x + (ws_ - wd_) / 2.0f);
        x += ws_;
      }
    }
  }

  // Gaps between neighbouring glyphs: characters that placed no glyph.
  void gaps() {
    for (std::size_t i = 0; i + 1 < g_.stops.size(); ++i) {
      const CaretStop& a = g_.stops[i];
      const CaretStop& bs = g_.stops[i + 1];
      if (bs.offset <= a.offset + 1) {
        continue;
      }
      const std::size_t from = std::min(a.offset + 1, text_.size());
      const std::size_t last = std::min(bs.offset, text_.size());
      const bool has_tab = from < last && text_.tabs(from, last) > 0;
      const std::size_t spaces = from < last ? text_.spaces(from, last) : 0;
      float left = a.x_end;
      float right = bs.x;
      const auto ia = ink_.at(a.offset);
      const auto ib = ink_.at(bs.offset);
      if (ia && ib && ib->left > ia->right + 0.5f) {
        const float l2 = base::fmax(ia->right, a.x_end - 2.0f);
        const float r2 = base::fmin(ib->left, bs.x + 2.0f);
        if (r2 - l2 > 0.5f) {
          left = l2;
          right = r2;
        }
      }
      const float w = right - left;
      if (has_tab) {
        add_arrow(left, w);
      } else if (mf_.dot && spaces > 0) {
        for (std::size_t k = 0; k < spaces && budget_.left > 0; ++k) {
          add_dot(left + w * (static_cast<float>(k) + 0.5f) / static_cast<float>(spaces) -
                  wd_ / 2.0f);
        }
      }
    }
  }

  // End of line: trailing spaces and the pilcrow of a paragraph end. Any
  // other character after the last glyph means the line wrapped.
  void line_end() {
    const CaretStop& z = g_.stops.back();
    const std::size_t blank_from = std::min(z.offset + 1, text_.size());
    const std::size_t blank_to = text_.blank_end(blank_from);
    const auto stop = text_.at(blank_to);
    if (stop && *stop != kLineFeed) {
      return;
    }
    const std::size_t trailing_spaces = text_.spaces(blank_from, blank_to);
    float x = z.x_end;
    for (std::size_t k = 0; k < trailing_spaces && budget_.left > 0; ++k) {
      add_dot(x + (ws_ - wd_) / 2.0f);
      x += ws_;
    }
    if (mf_.pilcrow && budget_.take()) {
      if (const auto iz = ink_.at(z.offset)) {
        x = base::fmax(x, iz->right);
      }
      const float size = kMarkShare * s_size_;
      records_.push_back(MarkRecord{false, size, x + 0.06f * s_size_, mf_.pilcrow->advance * size});
    }
  }

  void emit(std::vector<GlyphRun>& out) const {
    if (!dots_.empty()) {
      GlyphRun run = mark_run(m_size_, b_);
      for (float x : dots_) {
        run.add_glyph(x, wd_, kNoOffset, mf_.dot->glyph);
      }
      out.push_back(std::move(run));
    }
    for (const MarkRecord& r : records_) {
      // Arrows centre on the height of the dots.
      const float baseline =
          r.arrow ? b_ - (mf_.dot_centre * m_size_ - mf_.arrow_centre * r.size) : b_;
      GlyphRun run = mark_run(r.size, baseline);
      const uint16_t glyph = r.arrow ? mf_.arrow->glyph : mf_.pilcrow->glyph;
      run.add_glyph(r.x, r.width, kNoOffset, glyph);
      out.push_back(std::move(run));
    }
  }

private:
  void add_dot(float x) {
    if (mf_.dot && budget_.take()) {
      dots_.push_back(x);
    }
  }

  // An arrow filling `room` points, if one fits.
  void add_arrow(float left, float room) {
    if (!mf_.arrow || !(wa_ > 0.0f) || !(kMarkShare * room >= kMinArrowWidth)) {
      return;
    }
    const float q = base::fmin(kMarkShare * room / wa_, kMarkShare);
    if (!(q > 0.0f) || !budget_.take()) {
      return;
    }
    records_.push_back(MarkRecord{true, s_size_ * q, left + (room - wa_ * q) / 2.0f, wa_ * q});
  }

  const LineGroup& g_;
  const TextView& text_;
  const MarkFont& mf_;
  const InkTable& ink_;
  MarkBudget& budget_;
  const float s_size_;
  const float b_;
  const float m_size_;
  const float wd_; // dot advance
  const float ws_; // space advance
  const float wa_; // arrow advance
  std::vector<float> dots_;
  std::vector<MarkRecord> records_;
};

// The marks of one line group, appended to `out`.
void group_marks(const LineGroup& g, const LeadIndex& leads, const TextView& text,
                 const MarkFont& mf, const InkTable& ink, MarkBudget& budget,
                 std::vector<GlyphRun>& out) {
  GroupMarks marks(g, text, mf, ink, budget);
  marks.leading(leads);
  marks.gaps();
  marks.line_end();
  marks.emit(out);
}

} // namespace

void add_formatting_marks(LayoutResult& result, const udf_model::Document& doc,
                          FontResolver& resolver) {
  const std::u32string chars = base::decode_utf8_lossy(doc.text);
  const TextView text(chars);
  const MarkFont mf = read_mark_font(resolver.resolve(kMarkFamily, false, false));
  MarkBudget budget;

  for (Page& page : result.pages) {
    if (budget.left == 0) {
      break;
    }
    std::vector<LineGroup> groups = group_glyphs_by_line(page.runs);
    for (LineGroup& g : groups) {
      for (CaretStop& s : g.stops) {
        s.offset = page.offset_of(s.offset);
      }
      sort_stops_by_x(g.stops);
    }
    const InkTable ink = ink_table(page, groups, resolver);
    const LeadIndex leads(page.leads);

    std::vector<GlyphRun> marks;
    for (const LineGroup& g : groups) {
      if (!g.stops.empty()) {
        group_marks(g, leads, text, mf, ink, budget, marks);
      }
    }
    if (mf.pilcrow) {
      // Baselines of the lines with glyphs, sorted, for the empty-line test.
      std::vector<float> glyph_lines;
      for (const LineGroup& g : groups) {
        if (!g.stops.empty() && !std::isnan(g.baseline)) {
          glyph_lines.push_back(g.baseline);
        }
      }
      std::sort(glyph_lines.begin(), glyph_lines.end());
      for (const CaretAnchor& a : page.anchors) {
        auto it = std::lower_bound(glyph_lines.begin(), glyph_lines.end(),
                                   a.baseline - 2 * kSameBaseline);
        bool on_glyph_line = false;
        for (; it != glyph_lines.end() && *it < a.baseline + 2 * kSameBaseline; ++it) {
          on_glyph_line = on_glyph_line || same_baseline(*it, a.baseline);
        }
        if (on_glyph_line || !budget.take()) {
          continue;
        }
        const float size = a.height / 1.05f * kMarkShare;
        GlyphRun run = mark_run(size, a.baseline);
        run.add_glyph(a.x0, mf.pilcrow->advance * size, kNoOffset, mf.pilcrow->glyph);
        marks.push_back(std::move(run));
      }
    }
    page.runs.insert(page.runs.end(), std::make_move_iterator(marks.begin()),
                     std::make_move_iterator(marks.end()));
  }
}

} // namespace layout
