// Line placement: metrics and height of a line, alignment and justification,
// glyph runs grouped by style with their underline and strike-through rules,
// objects with frames, caret places without glyphs and the list marker.
#include "layout/lines.h"

#include <cmath>

#include "base/numeric.h"
#include "layout/pager.h"

namespace layout {

namespace {

// Text rules: the underline sits a quarter of the descent below the
// baseline, the strike-through 0.3 of the ascent above it.
constexpr float kUnderlineDescentFactor = 0.25f;
constexpr float kStrikeAscentFactor = 0.3f;
constexpr float kRuleWidthFactor = 0.05f;
constexpr float kMinRuleWidth = 0.6f;
constexpr float kObjectBorderWidth = 1.0f;
// An overlong centred or right-aligned line is pulled back only when it is
// more than this much wider than the space.
constexpr float kOverflowSlack = 1.0f;

// base::fmax and base::fmin with the strict case settled by a comparison:
// the per-glyph loops below would otherwise call the library for every
// glyph. Ties and NaNs still go to it, which decides them (the sign of a
// zero included) exactly as before.
float larger(float a, float b) {
  return b > a ? b : a > b ? a : base::fmax(a, b);
}
float smaller(float a, float b) {
  return b < a ? b : a < b ? a : base::fmin(a, b);
}

const ResolvedStyle* style_at(const StyleTable& styles, uint32_t index) {
  return index < styles.size() ? &styles[index] : nullptr;
}

std::size_t item_offset(uint32_t offset) {
  return static_cast<std::size_t>(offset);
}

void flush_run(const LineTargets& targets, const ResolvedStyle& style, GlyphRun& run) {
  if (run.glyphs.empty()) {
    return;
  }
  float left = run.glyphs.front().x;
  float right = run.glyphs.front().x + run.glyphs.front().advance;
  for (const PlacedGlyph& g : run.glyphs) {
    left = smaller(left, g.x);
    right = larger(right, g.x + g.advance);
  }
  const float width = base::fmax(kRuleWidthFactor * style.size, kMinRuleWidth);
  if (right > left) {
    if (style.underline) {
      const float ry = run.baseline + kUnderlineDescentFactor * style.descent;
      targets.rules->push_back(RuleLine{left, ry, right, ry, width, style.foreground});
    }
    if (style.strikethrough) {
      const float ry = run.baseline - kStrikeAscentFactor * style.ascent;
      targets.rules->push_back(RuleLine{left, ry, right, ry, width, style.foreground});
    }
  }
  targets.runs->push_back(std::move(run));
  run = GlyphRun{};
}

// The line's top on the target and its metrics, shared by both emissions.
void emit_line_at(const LineTargets& targets, LineContext& context, const BrokenLine& line, float y,
                  float height, float ascent) {
  if (line.items.empty()) {
    targets.anchors->push_back(
        CaretAnchor{context.start_offset, line.start_x, context.right, y, height, y + ascent});
  }
  const float shift =
      place_line(targets, context.objects, line.items, *context.styles, line.start_x, context.right,
                 context.alignment, line.gaps, line.last, y, ascent, line.trailing,
                 line.lead_offset, context.item_shift);
  if (line.end_caret) {
    const float cx = line.end_caret->x + shift;
    targets.anchors->push_back(CaretAnchor{line.end_caret->offset, cx, cx, y, height, y + ascent});
  }
  emit_marker(targets, context, y + ascent);
}

} // namespace

void emit_marker(const LineTargets& targets, LineContext& context, float baseline) {
  if (context.marker.empty() || context.marker_emitted) {
    return;
  }
  const ResolvedStyle& d = *context.default_style;
  GlyphRun run;
  run.family = d.family;
  run.size = d.size;
  run.color = d.foreground;
  run.background = d.background;
  run.bold = d.bold;
  run.italic = d.italic;
  run.baseline = baseline;
  for (const MarkerGlyph& m : context.marker) {
    run.add_glyph(m.x, m.advance, kNoOffset, m.glyph);
  }
  targets.runs->push_back(std::move(run));
  context.marker_emitted = true;
}

LineTargets LineTargets::of(Page& page) {
  return LineTargets{&page.runs,    &page.rules, &page.objects,
                     &page.borders, &page.leads, &page.anchors};
}

LineTargets LineTargets::of(Block& block) {
  return LineTargets{&block.runs,    &block.rules, &block.objects,
                     &block.borders, &block.leads, &block.anchors};
}

LineMetrics line_metrics(const ResolvedStyle& default_style, const StyleTable& styles,
                         std::span<const InlineObject> objects, std::span<const LineItem> items) {
  LineMetrics m{default_style.size, default_style.ascent, default_style.descent,
                default_style.line_gap};
  // A line's items mostly share one style, and folding the same style in
  // again right after itself changes no maximum (not even a zero's sign),
  // so each run of equal indices between objects is folded once.
  std::optional<uint32_t> folded;
  for (const LineItem& item : items) {
    const ResolvedStyle* s = item.style == folded ? nullptr : style_at(styles, item.style);
    folded = item.style;
    if (s) {
      m.size = larger(m.size, s->size);
      m.line_gap = larger(m.line_gap, s->line_gap);
      m.descent = larger(m.descent, s->descent);
      m.ascent = larger(m.ascent, s->ascent);
    }
    if (item.object >= 0) {
      if (static_cast<std::size_t>(item.object) < objects.size()) {
        const InlineObject& obj = objects[static_cast<std::size_t>(item.object)];
        m.descent = larger(m.descent, obj.descent);
        m.ascent = larger(m.ascent, obj.height - obj.descent);
      }
      folded.reset();
    }
  }
  return m;
}

float line_height(const LineMetrics& m, float line_height_scale, float line_spacing) {
  return std::round(line_height_scale * (m.line_gap + m.descent + m.ascent)) +
         std::round(line_spacing * m.size);
}

float place_line(const LineTargets& targets, std::span<const InlineObject> objects,
                 std::span<const LineItem> items, const StyleTable& styles, float x, float right,
                 uint8_t alignment, uint32_t gaps, bool last, float y, float ascent, float trailing,
                 std::size_t lead_offset, uint32_t item_shift) {
  float content = 0.0f;
  bool has_object = false;
  for (const LineItem& item : items) {
    content = larger(content, item.x + item.width);
    has_object = has_object || item.object >= 0;
  }
  const float avail = right - x;
  float shift = 0.0f;
  float extra = 0.0f;
  switch (alignment) {
  case udf_model::kAlignCentre:
    if (content > avail + kOverflowSlack) {
      shift = has_object ? 0.0f : avail - content;
    } else {
      shift = base::fmax((avail - content) * 0.5f, 0.0f);
    }
    break;
  case udf_model::kAlignRight:
    if (content > avail + kOverflowSlack) {
      shift = has_object ? 0.0f : avail - content;
    } else {
      shift = base::fmax(avail - content, 0.0f);
    }
    break;
  case udf_model::kAlignJustified:
    if (!last && gaps > 0) {
      extra = base::fmax(avail - trailing - content, 0.0f) / static_cast<float>(gaps);
    }
    break;
  default:
    break;
  }
  if (!items.empty()) {
    targets.leads->push_back(LineLead{lead_offset, y + ascent, x + shift});
  }

  GlyphRun run;
  const ResolvedStyle* run_style = nullptr;
  uint32_t run_index = 0;
  for (const LineItem& item : items) {
    const float ix = x + shift + item.x + extra * static_cast<float>(item.gaps);
    if (item.object >= 0) {
      if (run_style) {
        flush_run(targets, *run_style, run);
        run_style = nullptr;
      }
      if (static_cast<std::size_t>(item.object) >= objects.size()) {
        continue;
      }
      const InlineObject& obj = objects[static_cast<std::size_t>(item.object)];
      PlacedObject placed;
      placed.image = obj.image;
      placed.barcode = obj.barcode;
      placed.offset = item_offset(item.offset + item_shift);
      placed.x = ix;
      placed.y = y + ascent - obj.height + obj.descent;
      placed.w = obj.width;
      placed.h = obj.height;
      placed.descent = obj.descent;
      targets.objects->push_back(placed);
      if (obj.border) {
        targets.borders->push_back(BorderBox{placed.x, placed.y, placed.w, placed.h,
                                             kObjectBorderWidth, udf_model::kBlack, kSidesAll});
      }
      continue;
    }
    const ResolvedStyle* style = style_at(styles, item.style);
    if (!style) {
      continue; // an index outside the table has no font to draw with
    }
    if (run_style && run_index != item.style) {
      flush_run(targets, *run_style, run);
      run_style = nullptr;
    }
    if (!run_style) {
      run_style = style;
      run_index = item.style;
      // One allocation a run instead of one per doubling: the glyphs it will
      // hold are those up to the next object or item of another style.
      std::size_t n = 0;
      for (std::size_t j = static_cast<std::size_t>(&item - items.data()); j < items.size(); ++j) {
        const LineItem& next = items[j];
        if (next.object >= 0) {
          break;
        }
        if (style_at(styles, next.style) != nullptr) {
          if (next.style != run_index) {
            break;
          }
          ++n;
        }
      }
      run.glyphs.reserve(n);
      run.family = style->family;
      run.size = style->size;
      run.color = style->foreground;
      run.background = style->background;
      run.bold = style->bold;
      run.italic = style->italic;
      run.baseline = y + ascent + style->baseline_shift;
    }
    run.add_glyph(ix, item.width, item_offset(item.offset + item_shift), item.glyph);
  }
  if (run_style) {
    flush_run(targets, *run_style, run);
  }
  return shift;
}

void emit_line_into_block(Block& block, LineContext& context, const BrokenLine& line) {
  const LineMetrics m =
      line_metrics(*context.default_style, *context.styles, context.objects, line.items);
  const float height = line_height(m, context.line_height_scale, context.line_spacing);
  const float y = block.height;
  emit_line_at(LineTargets::of(block), context, line, y, height, m.ascent);
  block.height = y + height;
  block.line_bottoms.push_back(block.height);
}

void emit_line_onto_page(Pager& pager, std::optional<float>& pending_space, LineContext& context,
                         const BrokenLine& line) {
  emit_line_onto_page(
      pager, pending_space, context, line,
      line_metrics(*context.default_style, *context.styles, context.objects, line.items));
}

void emit_line_onto_page(Pager& pager, std::optional<float>& pending_space, LineContext& context,
                         const BrokenLine& line, const LineMetrics& m) {
  const float height = line_height(m, context.line_height_scale, context.line_spacing);
  emit_line_at_top(pager, context, line, pager.line_slot(height, pending_space), height, m);
}

void emit_line_at_top(Pager& pager, LineContext& context, const BrokenLine& line, float y,
                      float height, const LineMetrics& m) {
  emit_line_at(LineTargets::of(pager.current), context, line, y, height, m.ascent);
}

} // namespace layout
