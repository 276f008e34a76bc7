// The document driver: page geometry, header and footer measurement, the
// body walk with its character-offset bookkeeping and list numbering,
// top-level paragraphs placed line by line through the pager, then the
// finishing passes (page numbers, header and footer copies, verification
// footer) and the page background.
#include "layout/document.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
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
#include "layout/text_span.h"
#include "layout/verification.h"
#include "udf-model/text_rules.h"

namespace layout {

namespace {

// Styles are resolved on a copy only from this many named styles on (the two
// base styles alone change nothing).
constexpr std::size_t kResolveStylesFrom = 3;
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
    out_.items.insert(out_.items.end(), line.items.begin(), line.items.end());
    out_.lines.push_back(l);
  }

private:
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
  std::size_t cached_chars = 0; // characters of the entries this call kept
};

// Measures and breaks a body paragraph into `out`: bounds from the page
// margins, marker glyphs where the list layout puts them, no cell moves.
void break_top_paragraph(
    const Body& body, const udf_model::Paragraph& paragraph, std::string_view number,
    CachedParagraph& out,
    const std::function<void(std::span<const Token>, const ParagraphGeometry&)>& place) {
  const udf_model::ParagraphStyle& ps = paragraph.style;
  const PageGeometry& pg = body.page;
  const ParagraphItems items = build_items(paragraph.inlines, body.text, body.resolver, out.styles,
                                           body.options.word_spacing);
  out.objects = items.objects;
  out.default_style = paragraph_default_style(paragraph.inlines, body.resolver, out.styles);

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

  out.marker = list_marker_glyphs(ps, out.default_style, body.resolver, g.para_left, number);

  const float pw = base::fmax(g.para_right - g.para_left, 0.0f);
  const float lo = is_list(ps) ? 0.0f : -g.para_left;
  const float hi = base::fmax(indent_budget(pw), lo);
  const float fi =
      first_indent_after_marker(out.marker, g.para_left, base::clamp(ps.first_line_indent, lo, hi));
  g.first_start = g.para_left + fi;
  g.cont_start = is_list(ps) ? g.para_left : g.para_left + ps.hanging;
  out.para_right = g.para_right;

  const std::vector<Token> tokens = tokenize(items.items);
  place(tokens, g);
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

// Breaks the paragraph into `lines`, every line kept.
void record_top_paragraph(const Body& body, const udf_model::Paragraph& paragraph,
                          std::string_view number, CachedParagraph& lines) {
  break_top_paragraph(body, paragraph, number, lines,
                      [&](std::span<const Token> tokens, const ParagraphGeometry& g) {
                        RecordingSink sink(lines);
                        place_tokens(tokens, paragraph.style, g, !lines.marker.empty(), false,
                                     sink);
                      });
}

// Puts the broken lines onto the pages; every offset moves by `shift` (the
// distance from where the lines were broken to where the paragraph is now).
void place_top_paragraph(Body& body, const udf_model::ParagraphStyle& ps,
                         const CachedParagraph& lines, std::size_t start, std::size_t shift) {
  std::optional<float> pending = ps.space_above;
  LineContext context = line_context(body, ps, lines, start);
  std::vector<LineItem> moved;
  for (const CachedLine& l : lines.lines) {
    BrokenLine line;
    line.items = std::span<const LineItem>(lines.items).subspan(l.first, l.count);
    if (shift != 0) {
      moved.assign(line.items.begin(), line.items.end());
      for (LineItem& item : moved) {
        item.offset += static_cast<uint32_t>(shift);
      }
      line.items = moved;
    }
    line.start_x = l.start_x;
    line.gaps = l.gaps;
    line.last = l.last;
    line.end_caret = l.end_caret;
    if (line.end_caret) {
      line.end_caret->offset += shift;
    }
    line.trailing = l.trailing;
    line.lead_offset = l.lead_offset == kNoOffset ? kNoOffset : l.lead_offset + shift;
    emit_line_onto_page(body.pager, pending, context, line);
  }
  body.pager.y += ps.space_below;
}

// Offsets past this are saturated by the item lists, so lines reaching it
// are never moved to another place.
constexpr std::size_t kMovableOffsets = std::numeric_limits<uint32_t>::max() / 2;
// The cache holds a copy of each paragraph's items; a paragraph longer than
// this, or one past this many characters kept in a call, is laid out afresh
// each time so that the largest documents stay within their memory bounds.
constexpr std::size_t kMaxCachedParagraph = std::size_t{1} << 16;
constexpr std::size_t kMaxCachedChars = std::size_t{1} << 21;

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
    if (const udf_model::Run* r = x.run()) {
      if (!(r->style == y.run()->style && r->attrs == y.run()->attrs)) {
        return false;
      }
    } else if (!(x.other()->name == y.other()->name && x.other()->attrs == y.other()->attrs)) {
      return false;
    }
  }
  return true;
}

uint64_t paragraph_key(std::u32string_view text, std::string_view number, std::size_t n_inlines) {
  uint64_t h = std::hash<std::u32string_view>{}(text);
  h ^= std::hash<std::string_view>{}(number) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h ^ (n_inlines * 0xff51afd7ed558ccdULL);
}

// A body paragraph: its lines from the cache when everything they were made
// from is unchanged, else broken afresh (and kept for the next call).
void layout_top_paragraph(Body& body, const udf_model::Paragraph& paragraph, std::size_t start,
                          const TextSpan& span, std::string_view number) {
  const std::size_t end = span.last.value_or(start);
  // Text cut short by the document's end is measured by where it ends, not by
  // what it holds; such paragraphs are not kept.
  if (body.cache == nullptr || end > body.text.size() || end >= kMovableOffsets || end < start ||
      end - start > kMaxCachedParagraph || body.cached_chars + (end - start) > kMaxCachedChars) {
    stream_top_paragraph(body, paragraph, start, number);
    return;
  }
  const std::u32string_view text = body.text.substr(start, end - start);
  const uint64_t key = paragraph_key(text, number, paragraph.inlines.size());
  auto& entries = body.cache->entries();
  const PageGeometry& pg = body.page;
  for (auto [it, last] = entries.equal_range(key); it != last; ++it) {
    CachedParagraph& c = it->second;
    if (c.text == text && c.number == number && c.page_left == pg.left &&
        c.page_width == pg.width && c.page_right == pg.right &&
        c.word_spacing == body.options.word_spacing &&
        c.line_height_scale == body.options.line_height_scale && c.style == paragraph.style &&
        same_inlines(c.inlines, c.base, paragraph.inlines, start)) {
      c.used = body.call;
      body.cached_chars += text.size();
      place_top_paragraph(body, paragraph.style, c, start, start - c.base);
      return;
    }
  }
  CachedParagraph lines;
  record_top_paragraph(body, paragraph, number, lines);
  place_top_paragraph(body, paragraph.style, lines, start, 0);
  if (!offsets_within(lines, start, end)) {
    return;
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
  lines.used = body.call;
  entries.emplace(key, std::move(lines));
}

void walk_body(Body& body, std::span<const udf_model::Element> elements) {
  std::size_t offset = 0;
  ListCounters counters;
  std::string number;
  for (const udf_model::Element& e : elements) {
    const TextSpan span = element_run_span(e);
    if (const udf_model::Table* table = e.table()) {
      std::size_t cursor = offset;
      leaf_walk_end::walk(e, cursor);
      counters.reset();
      number.clear();
      layout_table(*table, body.text, body.resolver, body.page.left,
                   body.page.width - body.page.right, body.pager, body.options, offset);
      offset = std::max(offset + 1, cursor);
      continue;
    }
    const std::size_t start = span.first ? *span.first : offset;
    offset = span.last ? std::max(start + 1, *span.last) : start + 1;
    if (const udf_model::OtherElement* other = e.other()) {
      counters.reset();
      if (other->name == udf_model::kPageBreakName) {
        body.pager.break_now();
      }
      continue;
    }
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
    layout_top_paragraph(body, paragraph, start, span, number);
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

void LineCache::end_call() {
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.used != calls_; });
}

LayoutResult layout_document_with(const udf_model::Document& document, FontResolver& resolver,
                                  const LayoutOptions& options) {
  return layout_document_with(document, resolver, options, nullptr);
}

LayoutResult layout_document_with(const udf_model::Document& document, FontResolver& resolver,
                                  const LayoutOptions& options, LineCache* cache) {
  using udf_model::PageFormat;
  // 1. The working copy, only when named styles have to be written in.
  std::unique_ptr<udf_model::Document> copy;
  if (document.styles.size() >= kResolveStylesFrom) {
    copy = std::make_unique<udf_model::Document>(document);
    resolve_elements(copy->elements, document.styles, document.resolver);
  }
  const udf_model::Document& doc = copy ? *copy : document;
  const std::span<const udf_model::Element> elements = doc.elements;

  // 2. Text as characters, once.
  const std::u32string text = base::decode_utf8_lossy(doc.text);

  // 3. Page geometry.
  const PageGeometry pg = page_geometry(doc.page);
  const float band_left = pg.left;
  const float band_right = pg.width - pg.right;
  const float header_offset =
      stored_length(doc.page.header_offset, PageFormat::kDefaultHeaderFooterOffset);
  const float footer_offset =
      stored_length(doc.page.footer_offset, PageFormat::kDefaultHeaderFooterOffset);

  // 4. Header and footer measurement; only the numbers are kept.
  float body_top = pg.top;
  if (const auto header = build_hf_block(elements, text, resolver, udf_model::kHeaderName,
                                         band_left, band_right, options)) {
    body_top = base::fmax(header->height + header_offset, pg.top);
  }
  const float plain_bottom = pg.height - pg.bottom;
  float body_bottom = plain_bottom;
  float footer_top = pg.height - footer_offset;
  if (const auto footer = build_hf_block(elements, text, resolver, udf_model::kFooterName,
                                         band_left, band_right, options)) {
    footer_top = base::fmax(pg.height - footer_offset - footer->height, body_top + kMinBodyHeight);
    body_bottom = base::fmax(base::fmin(plain_bottom, footer_top - kFooterBodyGap),
                             body_top + kMinBodyHeight);
  }
  const uint32_t header_start = hf_start_page(elements, udf_model::kHeaderName);
  const uint32_t footer_start = hf_start_page(elements, udf_model::kFooterName);

  // 5.-7. Pager, body walk, last page.
  Pager pager =
      Pager::make(body_top, body_bottom, pg.top, plain_bottom, header_start, footer_start);
  Body body{pg, text, resolver, options, pager, cache, cache ? cache->begin_call() : 0};
  walk_body(body, elements);
  if (cache) {
    cache->end_call();
  }
  std::vector<Page> pages = std::move(pager).finish();

  // 8.-10. Passes that append to every page, after the body.
  add_page_numbers(pages, elements, resolver, band_left, band_right, pg.height, footer_offset);
  render_header_footer_content(pages, elements, text, resolver, udf_model::kHeaderName, band_left,
                               band_right, header_offset, options,
                               options.edit_region == Region::Header);
  render_header_footer_content(pages, elements, text, resolver, udf_model::kFooterName, band_left,
                               band_right, footer_top, options,
                               options.edit_region == Region::Footer);
  LayoutResult result;
  if (options.verification_footer) {
    result.watermark = add_verification_footer(pages, pg.width, pg.height, doc, resolver);
  }

  // 11. Background, the same on every page.
  if (const auto background = page_background(doc.page, pg.width, pg.height)) {
    for (Page& page : pages) {
      page.background = *background;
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
  return result;
}

} // namespace layout
