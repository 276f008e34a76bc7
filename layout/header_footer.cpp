// Header and footer blocks, their copies on the pages from the start page
// on, and the page numbers drawn on the footer's baseline.
#include "layout/header_footer.h"

#include <cmath>
#include <limits>

#include "layout/lists.h"
#include "layout/paragraph.h"
#include "layout/style.h"
#include "layout/text_span.h"
#include "shape/shape.h"
#include "udf-model/attr_keys.h"
#include "udf-model/limits.h"
#include "udf-model/text_rules.h"

namespace layout {
namespace {

using udf_model::AttrMap;

// Each element is taken by value, so `adjust` changes the copy alone and the block keeps its own
// coordinates for the next page. Adjusting in place would add the shift once more per page. `from`
// and `to` must be different vectors, as push_back may move the elements being walked.
template <class T, class Fn>
void append_copies(const std::vector<T>& from, std::vector<T>& to, Fn&& adjust) {
  for (T item : from) {
    adjust(item);
    to.push_back(std::move(item));
  }
}

} // namespace

const udf_model::OtherElement* find_hf_element(std::span<const udf_model::Element> elements,
                                               std::string_view name) {
  for (const auto& element : elements) {
    if (const auto* other = element.other(); other && other->name == name) {
      return other;
    }
  }
  return nullptr;
}

uint32_t hf_start_page(std::span<const udf_model::Element> elements, std::string_view name) {
  const auto* element = find_hf_element(elements, name);
  if (!element) {
    return 1;
  }
  const auto value = udf_model::find_attr(element->attrs, kStartPageKey);
  if (!value) {
    return 1;
  }
  // " 3 " is trimmed and read as 3, which makes the page at index 2 the first to carry a copy.
  const auto n = udf_model::parse_unsigned(udf_model::trim_unicode_space(*value));
  if (!n || *n == 0) {
    return 1;
  }
  // Read in 64 bits on both targets so that they agree; any value past 32
  // bits names a page no document reaches.
  return *n > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                   : static_cast<uint32_t>(*n);
}

std::optional<Block> build_hf_block(std::span<const udf_model::Element> elements,
                                    std::u32string_view text, FontResolver& resolver,
                                    std::string_view name, float left, float right,
                                    const LayoutOptions& options) {
  const auto* element = find_hf_element(elements, name);
  if (!element) {
    return std::nullopt;
  }
  Block block;
  // The counters live for one call, so numbering inside a header or footer neither continues that
  // of the body nor changes it.
  ListCounters counters;
  for (const auto& child : element->children) {
    const auto* paragraph = child.paragraph();
    if (!paragraph) {
      // A skipped child leaves the counters alone: numbered paragraphs on both sides of a table
      // share one count.
      continue;
    }
    std::string number;
    if (paragraph->style.numbered) {
      number =
          list_number_for(counters, list_level(paragraph->attrs), number_type(paragraph->attrs));
    } else {
      // A paragraph without a number ends the list, so a numbered one after it counts from reset
      // counters.
      counters.reset();
    }
    const TextSpan span = element_run_span(child);
    // A paragraph whose span has no first offset is laid out with 0 as its start.
    const std::size_t start = span.first ? *span.first : 0;
    layout_paragraph_into(block, *paragraph, text, resolver, left, right, options, start, number,
                          false);
  }
  // Rules, borders and leads do not count here: a block holding nothing else is dropped, and with
  // it those lines and boxes.
  if (block.runs.empty() && block.anchors.empty() && block.objects.empty()) {
    return std::nullopt;
  }
  return block;
}

void render_header_footer_content(std::vector<Page>& pages,
                                  std::span<const udf_model::Element> elements,
                                  std::u32string_view text, FontResolver& resolver,
                                  std::string_view name, float left, float right, float top_y,
                                  const LayoutOptions& options, bool active,
                                  std::size_t first) {
  // The block is laid out once, before the page loop, and each page gets shifted copies of it. Its
  // vertical positions therefore have to stay free of `top_y` until they are copied.
  const auto block = build_hf_block(elements, text, resolver, name, left, right, options);
  if (!block) {
    return;
  }
  const uint64_t start = hf_start_page(elements, name);
  // What one copy costs, against the budget of repeated content: pages past
  // it carry no copy (the edited region's own page always does).
  std::size_t items =
      block->rules.size() + block->objects.size() + block->borders.size() + block->leads.size() + 1;
  // Text is charged by glyph, not by run, because one run can hold many glyphs and each is copied
  // again per page.
  for (const GlyphRun& run : block->runs) {
    items += run.glyphs.size();
  }
  // With a budget of 100 and 30 items a copy, the first three pages from the start page on get
  // one, 10 remain, and the fourth page and those after it get none.
  std::size_t budget = udf_model::limits::kMaxRepeatedItems;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const uint64_t number = static_cast<uint64_t>(i) + 1;
    if (number < start) {
      continue;
    }
    // Only the edited region's start page keeps source offsets and caret
    // places, so a caret can reach header or footer text there alone.
    const bool editable = active && number == start;
    // `items` is at least 1 through the added 1 and does not change between pages, so once the
    // budget falls short it does so for the rest. Only the edited region's start page passes
    // regardless.
    if (items > budget && !editable) {
      budget = 0;
      continue;
    }
    // The edited page may cost more than is left; taking the smaller value keeps the unsigned
    // budget from wrapping around to a huge number.
    budget -= std::min(items, budget);
    // Tested after the charge on purpose: the pages before `first` use up budget as if copied
    // onto, so the copies stop at the same page whatever `first` is.
    if (i < first) {
      continue;
    }
    Page& page = pages[i];
    append_copies(block->runs, page.runs, [&](GlyphRun& r) {
      r.baseline += top_y;
      if (!editable) {
        r.drop_offsets();
      }
    });
    // Both ends move together, or a horizontal rule would turn slanted.
    append_copies(block->rules, page.rules, [&](RuleLine& r) {
      r.y0 += top_y;
      r.y1 += top_y;
    });
    append_copies(block->objects, page.objects, [&](PlacedObject& o) { o.y += top_y; });
    append_copies(block->borders, page.borders, [&](BorderBox& b) { b.y += top_y; });
    // Leads go onto every page that gets a copy, unlike the caret anchors below.
    append_copies(block->leads, page.leads, [&](LineLead& l) { l.baseline += top_y; });
    if (editable) {
      append_copies(block->anchors, page.anchors, [&](CaretAnchor& a) {
        a.top += top_y;
        a.baseline += top_y;
      });
    }
  }
}

// Starts from the defaults of the struct and lets each readable attribute replace one of them, so
// one malformed value never costs the others.
std::optional<PageNumberSettings> page_number_settings(const udf_model::OtherElement& footer) {
  const auto& attrs = footer.attrs;
  const auto spec = udf_model::find_attr(attrs, kPageNumberSpecKey);
  if (!spec) {
    return std::nullopt;
  }
  PageNumberSettings s;
  // A spec that is present but unreadable still gives page numbers, in the fallback form; only a
  // missing one turns them off.
  s.spec = udf_model::page_number::parse(*spec).value_or(udf_model::page_number::kFallback);
  if (const auto v = udf_model::find_attr(attrs, kPageNumberFontFaceKey)) {
    s.family = std::string(*v);
  }
  if (const auto v = udf_model::find_attr(attrs, kPageNumberFontSizeKey)) {
    // Infinite, not-a-number and negative sizes are unreadable.
    if (const auto size = udf_model::parse_f32(*v); size && std::isfinite(*size) && *size >= 0.0f) {
      s.size = *size;
    }
  }
  if (const auto v = udf_model::find_attr(attrs, kPageNumberColorKey)) {
    if (const auto n = udf_model::parse_signed(*v)) {
      // The value may be a negative signed number with bits above the colour. Going through
      // unsigned 64 bits makes the mask well defined: -1 gives 0xFFFFFF and -16777216 gives 0.
      s.color = Color{static_cast<uint32_t>(static_cast<uint64_t>(*n) & 0xFFFFFFu)};
    }
  }
  if (const auto v = udf_model::find_attr(attrs, kPageNumberBoldKey)) {
    // Exactly "true" sets the flag; "TRUE" or "1" leave it false.
    s.bold = *v == "true";
  }
  if (const auto v = udf_model::find_attr(attrs, kPageNumberItalicKey)) {
    s.italic = *v == "true";
  }
  if (const auto v = udf_model::find_attr(attrs, kPageNumberForeKey)) {
    s.fore = std::string(*v);
  }
  if (const auto v = udf_model::find_attr(attrs, kPageNumberAfterKey)) {
    s.after = std::string(*v);
  }
  // An empty separator keeps the default space, so that "3" and "12" do not run together as "312".
  // Empty text before or after the number is taken as it is.
  if (const auto v = udf_model::find_attr(attrs, kPageNumberSeparatorKey); v && !v->empty()) {
    s.separator = std::string(*v);
  }
  if (const auto v = udf_model::find_attr(attrs, kPageNumberStartKey)) {
    if (const auto n = udf_model::parse_signed(udf_model::trim_unicode_space(*v))) {
      s.start = *n < -kPageNumberStartLimit  ? -kPageNumberStartLimit
                : *n > kPageNumberStartLimit ? kPageNumberStartLimit
                                             : *n;
    }
  }
  return s;
}

std::optional<std::string> page_number_text(const PageNumberSettings& s, std::size_t index,
                                            std::size_t page_count) {
  namespace pn = udf_model::page_number;
  if (page_count == 1 && (s.spec & pn::kHideSinglePage) != 0) {
    return std::nullopt;
  }
  // The hidden first page is still counted: with a start of 1, the second page shows 2.
  if (index == 0 && (s.spec & pn::kHideFirstPage) != 0) {
    return std::nullopt;
  }
  // |start| <= 999999, so these stay far inside 64 bits.
  const int64_t number = static_cast<int64_t>(index) + s.start;
  std::string text = s.fore + std::to_string(number);
  if ((s.spec & pn::kTwoPart) != 0) {
    // The start is the number of the first page, hence the 1 taken off. With 10 pages and a start
    // of 5, the page at index 2 shows 7 and the last number is 14.
    const int64_t last = static_cast<int64_t>(page_count) + s.start - 1;
    text += s.separator + std::to_string(last);
  }
  text += s.after;
  return text;
}

bool page_numbers_read_count(std::span<const udf_model::Element> elements) {
  const auto* footer = find_hf_element(elements, udf_model::kFooterName);
  const auto settings = footer ? page_number_settings(*footer) : std::nullopt;
  namespace pn = udf_model::page_number;
  // Hiding the first page is left out, since that depends on the index alone and not on how many
  // pages follow.
  return settings && (settings->spec & (pn::kTwoPart | pn::kHideSinglePage)) != 0;
}

void add_page_numbers(std::vector<Page>& pages, std::span<const udf_model::Element> elements,
                      FontResolver& resolver, float left, float right, float page_height,
                      float footer_offset, std::size_t first,
                      std::optional<std::size_t> page_count) {
  namespace pn = udf_model::page_number;
  const auto* footer = find_hf_element(elements, udf_model::kFooterName);
  if (!footer) {
    return;
  }
  const auto settings = page_number_settings(*footer);
  if (!settings) {
    return;
  }
  // The font and scale are the same for all pages, so they are found once, outside the loop.
  const font::Font& font = resolver.resolve(settings->family, settings->bold, settings->italic);
  const float scale = font_scale(settings->size, font);
  for (std::size_t i = first; i < pages.size(); ++i) {
    const auto text = page_number_text(*settings, i, page_count.value_or(pages.size()));
    if (!text) {
      continue;
    }
    const auto glyphs = shape::shape_run(font, *text);
    if (glyphs.empty()) {
      continue;
    }
    // The width is summed before anything is placed, because right and centre alignment need it to
    // find the first glyph's x.
    float width = 0;
    for (const auto& g : glyphs) {
      width += static_cast<float>(g.advance) * scale;
    }
    // A size so large that the text width overflows has no place on a page.
    if (!std::isfinite(width)) {
      continue;
    }
    float x = 0;
    // Right wins when both alignment bits are set, and neither means centred. Between 70 and 520,
    // a text 20 wide starts at 499, 70 or 285 for right, left and centre.
    if ((settings->spec & pn::kAlignRight) != 0) {
      x = right - width - 1.0f;
    } else if ((settings->spec & pn::kAlignLeft) != 0) {
      x = left;
    } else {
      x = left + (right - left - width) / 2.0f;
    }
    GlyphRun run;
    run.family = settings->family;
    run.size = settings->size;
    run.bold = settings->bold;
    run.italic = settings->italic;
    run.color = settings->color;
    run.background = Color{kNoHighlight};
    run.baseline = page_height - footer_offset;
    for (const auto& g : glyphs) {
      const float advance = static_cast<float>(g.advance) * scale;
      // The number stands nowhere in the document text, so its glyphs carry no source offset.
      run.add_glyph(x, advance, kNoOffset, g.glyph);
      x += advance;
    }
    pages[i].runs.push_back(std::move(run));
  }
}

} // namespace layout
