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

// Ink extents of the glyphs that border a gap, by offset within [lo, lo + span).
class InkTable {
public:
  static constexpr uint8_t kFlagged = 1;
  static constexpr uint8_t kHasInk = 2;

  InkTable(std::size_t lo, std::size_t span)
      : lo_(lo), flags_(span, 0), left_(span), right_(span) {}

  bool empty() const { return flags_.empty(); }
  void flag(std::size_t offset) {
    if (const auto i = slot(offset)) {
      flags_[*i] |= kFlagged;
    }
  }
  bool flagged(std::size_t offset) const {
    const auto i = slot(offset);
    return i && (flags_[*i] & kFlagged) != 0;
  }
  void set(std::size_t offset, Ink ink) {
    if (const auto i = slot(offset)) {
      flags_[*i] |= kHasInk;
      left_[*i] = ink.left;
      right_[*i] = ink.right;
    }
  }
  std::optional<Ink> at(std::size_t offset) const {
    const auto i = slot(offset);
    if (!i || (flags_[*i] & kHasInk) == 0) {
      return std::nullopt;
    }
    return Ink{left_[*i], right_[*i]};
  }

private:
  std::optional<std::size_t> slot(std::size_t offset) const {
    if (offset < lo_ || offset - lo_ >= flags_.size()) {
      return std::nullopt;
    }
    return offset - lo_;
  }
  std::size_t lo_;
  std::vector<uint8_t> flags_;
  std::vector<float> left_, right_;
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
  if (lo == kNoOffset || hi - lo >= kMaxInkSpan) {
    return InkTable(0, 0);
  }
  InkTable table(lo, hi - lo + 1);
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
  for (const GlyphRun& run : page.runs) {
    const font::Font* f = nullptr; // resolved on the first flagged glyph only
    std::optional<float> scale;
    for (const PlacedGlyph& pg : run.glyphs) {
      if (pg.offset == kNoOffset || !table.flagged(pg.offset)) {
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
      table.set(pg.offset, Ink{pg.x + *scale * static_cast<float>((*box)->x_min),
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

class TextView {
public:
  explicit TextView(const std::u32string& text) : text_(text) {}
  // The character at an offset; none past the end of the text.
  std::optional<char32_t> at(std::size_t i) const {
    if (i >= text_.size()) {
      return std::nullopt;
    }
    return text_[i];
  }
  std::size_t size() const { return text_.size(); }

private:
  const std::u32string& text_;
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

// The marks of one line group, appended to `out`.
void group_marks(const LineGroup& g, const Page& page, const TextView& text, const MarkFont& mf,
                 const InkTable& ink, std::vector<GlyphRun>& out) {
  const float s_size = g.size;
  const float b = g.baseline;
  const float m_size = kMarkScale * s_size;
  const float wd = mf.dot ? mf.dot->advance * m_size : 0.0f;
  const float ws = mf.space_advance * s_size;
  const float wa = mf.arrow ? mf.arrow->advance * s_size : 0.0f;
  std::vector<float> dots;
  std::vector<MarkRecord> records;
  auto add_dot = [&](float x) {
    if (mf.dot) {
      dots.push_back(x);
    }
  };
  // An arrow filling `room` points, if one fits.
  auto add_arrow = [&](float left, float room) {
    if (!mf.arrow || !(wa > 0.0f) || !(kMarkShare * room >= kMinArrowWidth)) {
      return;
    }
    const float q = base::fmin(kMarkShare * room / wa, kMarkShare);
    if (!(q > 0.0f)) {
      return;
    }
    records.push_back(MarkRecord{true, s_size * q, left + (room - wa * q) / 2.0f, wa * q});
  };

  // Leading white space: from the line's lead to its first glyph.
  const CaretStop& first = g.stops.front();
  std::vector<char32_t> leading;
  for (std::size_t i = first.offset; i > 0; --i) {
    const auto c = text.at(i - 1);
    if (c != kSpace && c != kTab) {
      break;
    }
    leading.push_back(*c);
  }
  std::reverse(leading.begin(), leading.end()); // text order
  const LineLead* lead = nullptr;
  for (const LineLead& l : page.leads) {
    if (same_baseline(l.baseline, b)) {
      lead = &l;
      break;
    }
  }
  if (!leading.empty() && lead) {
    const float gap = first.x - lead->x;
    std::size_t tabs = 0;
    for (char32_t c : leading) {
      tabs += c == kTab ? 1 : 0;
    }
    if (tabs == 0) {
      const auto fit =
          base::saturating_cast<int64_t>(std::floor((gap + 0.01f) / base::fmax(ws, 0.01f)));
      const int64_t k = std::min<int64_t>(static_cast<int64_t>(leading.size()), fit);
      for (int64_t i = k; i >= 1; --i) {
        add_dot(first.x - static_cast<float>(i) * ws + (ws - wd) / 2.0f);
      }
    } else {
      const auto spaces = static_cast<float>(leading.size() - tabs);
      const float wt = base::fmax(gap - spaces * ws, 0.0f) / static_cast<float>(tabs);
      float x = lead->x;
      for (char32_t c : leading) {
        if (c == kTab) {
          add_arrow(x, wt);
          x += wt;
        } else {
          add_dot(x + (ws - wd) / 2.0f);
          x += ws;
        }
      }
    }
  }

  // Gaps between neighbouring glyphs: characters that placed no glyph.
  for (std::size_t i = 0; i + 1 < g.stops.size(); ++i) {
    const CaretStop& a = g.stops[i];
    const CaretStop& bs = g.stops[i + 1];
    if (bs.offset <= a.offset + 1) {
      continue;
    }
    bool has_tab = false;
    std::size_t spaces = 0;
    const std::size_t last = std::min(bs.offset, text.size());
    for (std::size_t o = a.offset + 1; o < last; ++o) {
      const char32_t c = *text.at(o);
      has_tab = has_tab || c == kTab;
      spaces += c == kSpace ? 1 : 0;
    }
    float left = a.x_end;
    float right = bs.x;
    const auto ia = ink.at(a.offset);
    const auto ib = ink.at(bs.offset);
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
    } else if (mf.dot && spaces > 0) {
      for (std::size_t k = 0; k < spaces; ++k) {
        add_dot(left + w * (static_cast<float>(k) + 0.5f) / static_cast<float>(spaces) - wd / 2.0f);
      }
    }
  }

  // End of line: trailing spaces and the pilcrow of a paragraph end. Any
  // other character after the last glyph means the line wrapped.
  const CaretStop& z = g.stops.back();
  std::size_t trailing_spaces = 0;
  bool paragraph_end = false;
  for (std::size_t o = z.offset + 1;; ++o) {
    const auto c = text.at(o);
    if (!c || *c == kLineFeed) {
      paragraph_end = true;
      break;
    }
    if (*c == kSpace) {
      ++trailing_spaces;
    } else if (*c != kTab) {
      break;
    }
  }
  if (paragraph_end) {
    float x = z.x_end;
    for (std::size_t k = 0; k < trailing_spaces; ++k) {
      add_dot(x + (ws - wd) / 2.0f);
      x += ws;
    }
    if (mf.pilcrow) {
      if (const auto iz = ink.at(z.offset)) {
        x = base::fmax(x, iz->right);
      }
      const float size = kMarkShare * s_size;
      records.push_back(MarkRecord{false, size, x + 0.06f * s_size, mf.pilcrow->advance * size});
    }
  }

  if (!dots.empty()) {
    GlyphRun run = mark_run(m_size, b);
    for (float x : dots) {
      run.glyphs.push_back(PlacedGlyph{x, wd, kNoOffset, mf.dot->glyph});
    }
    out.push_back(std::move(run));
  }
  for (const MarkRecord& r : records) {
    // Arrows centre on the height of the dots.
    const float baseline = r.arrow ? b - (mf.dot_centre * m_size - mf.arrow_centre * r.size) : b;
    GlyphRun run = mark_run(r.size, baseline);
    const uint16_t glyph = r.arrow ? mf.arrow->glyph : mf.pilcrow->glyph;
    run.glyphs.push_back(PlacedGlyph{r.x, r.width, kNoOffset, glyph});
    out.push_back(std::move(run));
  }
}

} // namespace

void add_formatting_marks(LayoutResult& result, const udf_model::Document& doc,
                          FontResolver& resolver) {
  const std::u32string chars = base::decode_utf8_lossy(doc.text);
  const TextView text(chars);
  const MarkFont mf = read_mark_font(resolver.resolve(kMarkFamily, false, false));

  for (Page& page : result.pages) {
    std::vector<LineGroup> groups = group_glyphs_by_line(page.runs);
    for (LineGroup& g : groups) {
      sort_stops_by_x(g.stops);
    }
    const InkTable ink = ink_table(page, groups, resolver);

    std::vector<GlyphRun> marks;
    for (const LineGroup& g : groups) {
      if (!g.stops.empty()) {
        group_marks(g, page, text, mf, ink, marks);
      }
    }
    if (mf.pilcrow) {
      for (const CaretAnchor& a : page.anchors) {
        const bool on_glyph_line = std::any_of(groups.begin(), groups.end(), [&](const auto& g) {
          return !g.stops.empty() && same_baseline(g.baseline, a.baseline);
        });
        if (on_glyph_line) {
          continue;
        }
        const float size = a.height / 1.05f * kMarkShare;
        GlyphRun run = mark_run(size, a.baseline);
        run.glyphs.push_back(
            PlacedGlyph{a.x0, mf.pilcrow->advance * size, kNoOffset, mf.pilcrow->glyph});
        marks.push_back(std::move(run));
      }
    }
    page.runs.insert(page.runs.end(), std::make_move_iterator(marks.begin()),
                     std::make_move_iterator(marks.end()));
  }
}

} // namespace layout
