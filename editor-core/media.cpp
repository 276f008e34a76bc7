// Pictures, barcodes and formulas in the text: inserting a media inline at
// the caret, changing an image's size, border or formula, wrapping a lone
// picture into a two-column table, and finding "$...$" formula spans.
#include "editor-core/media.h"

#include <cmath>
#include <string>

#include "base/number_text.h"
#include "base/numeric.h"
#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/offsets.h"
#include "editor-core/tables.h"
#include "udf-model/paper.h"
#include "udf-model/text_rules.h"

namespace editor_core {

namespace {

// Keeps each media inline in step with the one placeholder character it covers: an insertion
// splices the text, shifts the later inlines and then puts the new inline into a paragraph. The
// insert methods only build an attribute map and pass it to insert_media_paragraph, which ends in
// collapse_after_insert. The edits by offset find their target first, then call snapshot(), change
// the tree and call mark_changed(), so a call that returns false has changed nothing. The formula
// scan works on the text alone.
constexpr std::size_t kMaxFormulaSource = 300;
constexpr float kWrapMinImageWidth = 24.0f;
constexpr float kWrapDefaultImageWidth = 120.0f;
constexpr float kWrapImagePadding = 6.0f;
constexpr float kWrapMinTextColumn = 24.0f;
constexpr float kWrapSpare = 48.0f;
constexpr std::string_view kBorderNone = "borderNone";

std::string one_decimal(float v) {
  return base::fixed_digits(v, 1);
}
std::string two_decimals(float v) {
  return base::fixed_digits(v, 2);
}

// The paragraph owning `offset` over the whole tree (all regions, table
// cells) and its image inlines starting exactly there.
struct MediaHit {
  ParaPath path;
  std::vector<std::size_t> images; // indexes into the paragraph's inlines
};

// Keeps the last span starting at or before the offset. An empty result means only that no
// paragraph starts that early; a paragraph without an image at the offset still gives a hit, with
// images empty, so check that before calling front().
std::optional<MediaHit> locate_image(const std::vector<udf_model::Element>& elements,
                                     Offset offset) {
  std::optional<ParaSpan> owner;
  for (const ParaSpan& span : paragraph_spans(elements)) {
    if (span.start <= offset) {
      owner = span;
    }
  }
  if (!owner) {
    return std::nullopt;
  }
  MediaHit hit{owner->path, {}};
  if (const udf_model::Paragraph* para = paragraph_ref(elements, owner->path)) {
    for (std::size_t i = 0; i < para->inlines.size(); ++i) {
      const udf_model::OtherInline* other = para->inlines[i].other();
      if (other && other->name == kImageName && other->start == offset) {
        hit.images.push_back(i);
      }
    }
  }
  return hit;
}

// Reads the first image when several start at the offset. The result is a view of the stored
// value, not a copy, so use it up before the document changes.
std::optional<std::string_view> image_attr(const std::vector<udf_model::Element>& elements,
                                           Offset offset, std::string_view key) {
  const auto hit = locate_image(elements, offset);
  if (!hit || hit->images.empty()) {
    return std::nullopt;
  }
  const udf_model::Paragraph* para = paragraph_ref(elements, hit->path);
  const udf_model::AttrMap& attrs = para->inlines[hit->images.front()].other()->attrs;
  const auto it = attrs.find(key);
  if (it == attrs.end()) {
    return std::nullopt;
  }
  return it->second.view();
}

bool is_blank(char32_t c) {
  return c == U' ' || c == U'\t';
}

// After inserting or wrapping a picture: a collapsed caret, nothing pending,
// and a document that changed.
void collapse_after_insert(Editor& ed, Offset caret) {
  EditorState& st = internal::state(ed);
  st.anchor_ = st.head_ = caret;
  st.extra_ranges_.clear();
  st.cell_selection_ = false;
  st.cell_anchor_.reset();
  st.pending_style_.reset();
  st.typing_ = false;
  st.mark_changed();
}

} // namespace

std::array<udf_model::Inline, 2> media_inlines(std::string_view name, Offset start,
                                               udf_model::AttrMap attrs) {
  udf_model::OtherInline media;
  media.name = std::string(name);
  media.start = start;
  media.length = 1;
  media.attrs = std::move(attrs);
  // For start 10 the media covers 10 to 11 and the run 11 to 12, so the text needs both characters
  // there.
  udf_model::Run run;
  run.start = start + 1;
  run.length = 1;
  return {udf_model::Inline(std::move(media)), udf_model::Inline(std::move(run))};
}

float page_content_width(const udf_model::PageFormat& page) {
  const udf_model::PaperSize paper = udf_model::paper_size(page.media_size);
  // Zero is landscape, any other value portrait. A short side of 595 with margins of 70 and 70
  // gives 455. Large margins can make the result negative; the callers in this file raise it with
  // fmax.
  if (page.orientation != 0) {
    return paper.short_side - static_cast<float>(page.left_margin) -
           static_cast<float>(page.right_margin);
  }
  // Landscape: the visible left margin is the stored bottom, the right the top.
  return paper.long_side - static_cast<float>(page.bottom_margin) -
         static_cast<float>(page.top_margin);
}

// Three cases: no paragraph at all, a paragraph with inlines, and one without. Each splices the
// text before it shifts the tree. New inlines are given final offsets, so a shift at or before
// them must not come after they are in the tree.
void Editor::insert_media_paragraph(std::string_view name, udf_model::AttrMap attrs) {
  snapshot();
  const Offset p = escape_page_break_slot(snap_off_terminator(head_));
  std::optional<ParaSpan> owner = region_owner(p);
  // A position before the region's first paragraph has no owner; that first paragraph then takes
  // the media.
  if (!owner) {
    const std::vector<ParaSpan> spans = region_spans();
    if (!spans.empty()) {
      owner = spans.front();
    }
  }
  udf_model::Paragraph* para = owner ? paragraph_mut(doc_.elements, owner->path) : nullptr;
  Offset caret = 0;
  if (!para) {
    // No paragraph to hold it: a new last paragraph.
    const Offset end = text_len();
    // Two characters go in, though they are three bytes, and the shift below counts characters.
    // The new paragraph joins the tree only after the shift, since its own inlines start at end
    // and would be moved too.
    splice_buffer(doc_.text, end, end, std::string(kMediaPlaceholder) + "\n");
    shift_starts(doc_.elements, end, 2);
    udf_model::Paragraph fresh;
    for (udf_model::Inline& item : media_inlines(name, end, std::move(attrs))) {
      fresh.inlines.push_back(std::move(item));
    }
    doc_.elements.push_back(std::move(fresh));
    caret = end + 1;
  } else if (!para->inlines.empty()) {
    // Any inline gives the paragraph characters of its own; only a paragraph
    // without inlines takes the branch below, which replaces its inlines.
    Offset content_end = owner->end;
    // The line feed is left out so that the media cannot land behind it: a paragraph over 10 to 15
    // that ends in a line feed allows k from 10 to 14.
    if (content_end > owner->start) {
      const std::string_view last = base::utf8_char_range(doc_.text, content_end - 1, 1);
      if (last == "\n") {
        content_end -= 1;
      }
    }
    const Offset k = base::clamp<Offset>(p, owner->start, content_end);
    // Copied before the shift: the loop below compares the old offsets with k and adds the one
    // character itself. Shifted inlines would count it twice.
    const std::vector<udf_model::Inline> old = para->inlines;
    splice_buffer(doc_.text, k, k, kMediaPlaceholder);
    shift_starts(doc_.elements, k, 1);
    para = paragraph_mut(doc_.elements, owner->path);
    std::vector<udf_model::Inline> rebuilt;
    udf_model::OtherInline media;
    media.name = std::string(name);
    media.start = k;
    media.length = 1;
    media.attrs = std::move(attrs);
    bool placed = false;
    // Moves the media out, so the body may run only once; the flag lets the loop call it before
    // every later inline.
    const auto place = [&] {
      if (!placed) {
        rebuilt.emplace_back(std::move(media));
        placed = true;
      }
    };
    for (udf_model::Inline item : old) {
      if (udf_model::Run* run = item.run()) {
        const Offset end = run->start + run->length;
        if (end <= k) {
          rebuilt.push_back(std::move(item));
        } else if (run->start < k) {
          // A run of 5 from 10, cut at k = 12, leaves 10 to 12 on the left and a right part from
          // 13 with length 15 - 12 = 3.
          udf_model::Run right = *run;
          run->length = k - run->start;
          right.start = k + 1;
          right.length = end - k;
          rebuilt.push_back(std::move(item));
          place();
          rebuilt.emplace_back(std::move(right));
        } else {
          place();
          run->start += 1;
          rebuilt.push_back(std::move(item));
        }
      } else {
        udf_model::OtherInline* other = item.other();
        if (other->start < k) {
          rebuilt.push_back(std::move(item));
        } else {
          place();
          other->start += 1;
          rebuilt.push_back(std::move(item));
        }
      }
    }
    // Still needed when every inline lies before k, as with a caret at the end of the paragraph's
    // text.
    place();
    para->inlines = std::move(rebuilt);
    caret = k + 1;
  } else {
    // A paragraph without inlines owns no character yet: the placeholder and
    // a run over its line feed give it its own.
    const Offset start = owner->start;
    std::string inserted(kMediaPlaceholder);
    // Before the text's end, the character already at start moves behind the placeholder and comes
    // under the run. At the end there is none, so a line feed is added and n becomes 2.
    if (start >= text_len()) {
      inserted += "\n";
    }
    const Offset n = base::utf8_char_count(inserted);
    splice_buffer(doc_.text, start, start, inserted);
    shift_starts(doc_.elements, start, static_cast<int64_t>(n));
    para = paragraph_mut(doc_.elements, owner->path);
    para->inlines.clear();
    for (udf_model::Inline& item : media_inlines(name, start, std::move(attrs))) {
      para->inlines.push_back(std::move(item));
    }
    // At top level, when no paragraph follows directly, an empty one with its own line feed is put
    // behind the media. start + 2 is the first offset after the placeholder and its run, so
    // neither of them moves.
    if (const auto* top = std::get_if<TopLevelPath>(&owner->path)) {
      const std::size_t next = top->index + 1;
      if (next >= doc_.elements.size() || !doc_.elements[next].paragraph()) {
        splice_buffer(doc_.text, start + 2, start + 2, "\n");
        shift_starts(doc_.elements, start + 2, 1);
        doc_.elements.insert(doc_.elements.begin() + static_cast<std::ptrdiff_t>(next),
                             udf_model::Paragraph{});
      }
    }
    caret = start + 1;
  }
  collapse_after_insert(*this, caret);
}

void Editor::insert_image_exact(std::string_view data, float width, float height) {
  udf_model::AttrMap attrs;
  attrs[std::string(kImageDataKey)] = std::string(data);
  attrs[std::string(kWidthKey)] = one_decimal(width);
  attrs[std::string(kHeightKey)] = one_decimal(height);
  insert_media_paragraph(kImageName, std::move(attrs));
}

void Editor::insert_image_max(std::string_view data, float width, float height, float max_width) {
  const float content = base::fmax(page_content_width(doc_.page), kMinMediaSide);
  // A maximum of 8 or less (or not a number) means the content width alone.
  const float limit = max_width > kMinMediaSide ? base::fmin(content, max_width) : content;
  if (width <= 0 || width <= limit) {
    insert_image_exact(data, width, height);
  } else {
    // The height shrinks in the same ratio: 600 by 300 with a limit of 450 becomes 450 by 225.
    insert_image_exact(data, limit, height * limit / width);
  }
}

void Editor::insert_barcode(std::string_view data) {
  udf_model::AttrMap attrs;
  attrs[std::string(kBarcodeDataKey)] = std::string(data);
  insert_media_paragraph(kBarcodeName, std::move(attrs));
}

// A formula is an image inline that also carries its source, size and descent, which
// formula_latex_at and formula_size_at read back. Width and height are stored as given, while
// set_formula raises them to kMinMediaSide.
void Editor::insert_formula(std::string_view png, float width, float height, std::string_view latex,
                            float formula_size, float descent) {
  udf_model::AttrMap attrs;
  attrs[std::string(kImageDataKey)] = std::string(png);
  attrs[std::string(kWidthKey)] = one_decimal(width);
  attrs[std::string(kHeightKey)] = one_decimal(height);
  attrs[std::string(kLatexSourceKey)] = std::string(latex);
  attrs[std::string(kFormulaSizeKey)] = one_decimal(formula_size);
  attrs[std::string(kFormulaDescentKey)] = two_decimals(descent);
  insert_media_paragraph(kImageName, std::move(attrs));
}

bool Editor::set_formula(Offset offset, std::string_view png, float width, float height,
                         std::string_view latex, float formula_size, float descent) {
  const auto hit = locate_image(doc_.elements, offset);
  if (!hit) {
    return false;
  }
  snapshot();
  udf_model::Paragraph* para = paragraph_mut(doc_.elements, hit->path);
  for (const std::size_t i : hit->images) {
    udf_model::AttrMap& attrs = para->inlines[i].other()->attrs;
    attrs[std::string(kImageDataKey)] = std::string(png);
    attrs[std::string(kWidthKey)] = one_decimal(base::fmax(width, kMinMediaSide));
    attrs[std::string(kHeightKey)] = one_decimal(base::fmax(height, kMinMediaSide));
    attrs[std::string(kLatexSourceKey)] = std::string(latex);
    attrs[std::string(kFormulaSizeKey)] = one_decimal(formula_size);
    attrs[std::string(kFormulaDescentKey)] = two_decimals(descent);
  }
  typing_ = false;
  mark_changed();
  return true;
}

// Each side is raised on its own, without keeping proportions: 20 by 3 is stored as 20.0 by 8.0.
bool Editor::resize_image(Offset offset, float width, float height) {
  const auto hit = locate_image(doc_.elements, offset);
  if (!hit) {
    return false;
  }
  snapshot();
  udf_model::Paragraph* para = paragraph_mut(doc_.elements, hit->path);
  for (const std::size_t i : hit->images) {
    udf_model::AttrMap& attrs = para->inlines[i].other()->attrs;
    attrs[std::string(kWidthKey)] = one_decimal(base::fmax(width, kMinMediaSide));
    attrs[std::string(kHeightKey)] = one_decimal(base::fmax(height, kMinMediaSide));
  }
  typing_ = false;
  mark_changed();
  return true;
}

// A missing attribute counts as no border, so switching off erases the key. Any value other than
// "true" also counts as off.
bool Editor::toggle_image_border(Offset offset) {
  const auto hit = locate_image(doc_.elements, offset);
  if (!hit) {
    return false;
  }
  snapshot();
  udf_model::Paragraph* para = paragraph_mut(doc_.elements, hit->path);
  for (const std::size_t i : hit->images) {
    udf_model::AttrMap& attrs = para->inlines[i].other()->attrs;
    const auto it = attrs.find(kImageBorderKey);
    if (it != attrs.end() && it->second == "true") {
      attrs.erase(it);
    } else {
      attrs[std::string(kImageBorderKey)] = "true";
    }
  }
  typing_ = false;
  mark_changed();
  return true;
}

// Side 0 puts the text column left of the picture, any other value right. Only paragraphs at top
// level are searched, so a picture inside a table cell is refused. The checks all come before
// snapshot().
bool Editor::wrap_image_in_table(Offset offset, uint8_t side) {
  // The table goes into the body and takes the caret: while a header or
  // footer is edited the caret would be left outside the region.
  if (region_ != Region::Body) {
    return false;
  }
  const std::vector<TopSpan> tops = top_level_spans(doc_.elements);
  const TopSpan* found = nullptr;
  const udf_model::OtherInline* image = nullptr;
  for (const TopSpan& top : tops) {
    const udf_model::Paragraph* para = doc_.elements[top.index].paragraph();
    if (!para) {
      continue;
    }
    for (const udf_model::Inline& item : para->inlines) {
      const udf_model::OtherInline* other = item.other();
      if (other && other->name == kImageName && other->start == offset) {
        image = other;
        break;
      }
    }
    if (image) {
      found = &top;
      break;
    }
  }
  if (!found) {
    return false;
  }
  // Only an image standing alone in its paragraph is wrapped.
  const udf_model::Paragraph& para = *doc_.elements[found->index].paragraph();
  // The image itself is the one inline that is not a run; the single run character allowed leaves
  // room for the paragraph's line feed.
  std::size_t non_runs = 0;
  Offset run_chars = 0;
  for (const udf_model::Inline& item : para.inlines) {
    if (const udf_model::Run* run = item.run()) {
      run_chars += run->length;
    } else {
      ++non_runs;
    }
  }
  if (non_runs != 1 || run_chars > 1) {
    return false;
  }
  float w = kWrapDefaultImageWidth;
  if (const auto it = image->attrs.find(kWidthKey); it != image->attrs.end()) {
    if (const auto v = udf_model::parse_f32(it->second.view()); v && !std::isnan(*v)) {
      w = base::fmax(*v, kWrapMinImageWidth);
    }
  }
  // A picture of 120 on a content width of 450 gives columns of 126 and 324. A picture of 440
  // widens the table to 488: 446 for the image and 42 for the text.
  const float available = base::fmax(page_content_width(doc_.page), w + kWrapSpare);
  const float image_col = base::fmin(w + kWrapImagePadding, available - kWrapMinTextColumn);
  const float text_col = base::fmax(available - image_col, kWrapMinTextColumn);

  snapshot();
  const std::size_t index = found->index;
  // Text order has to match cell order: the new paragraph's character belongs before the picture
  // for side 0 and after its line feed otherwise. For a picture paragraph over 10 to 12, at is 10
  // or 12.
  const Offset at = side == 0 ? found->start : found->end;
  insert_newlines(at, 1);
  udf_model::Paragraph fresh;
  udf_model::Run run;
  run.start = at;
  run.length = 1;
  fresh.inlines.push_back(run);

  udf_model::Table table;
  table.column_count = 2;
  table.attrs[std::string(kTableBorderKey)] = std::string(kBorderNone);
  const float first = side == 0 ? text_col : image_col;
  const float second = side == 0 ? image_col : text_col;
  table.attrs[std::string(kColumnSpansKey)] =
      base::shortest_fixed(first) + "," + base::shortest_fixed(second);
  udf_model::TableRow row;
  udf_model::TableCell image_cell;
  // The emptied slot stays in the list until the table fills it below, so no other top-level index
  // changes.
  image_cell.elements.push_back(std::move(doc_.elements[index]));
  udf_model::TableCell text_cell;
  text_cell.elements.emplace_back(std::move(fresh));
  if (side == 0) {
    row.cells.push_back(std::move(text_cell));
    row.cells.push_back(std::move(image_cell));
  } else {
    row.cells.push_back(std::move(image_cell));
    row.cells.push_back(std::move(text_cell));
  }
  table.rows.push_back(std::move(row));
  doc_.elements[index] = udf_model::Element(std::move(table));

  collapse_after_insert(*this, at);
  return true;
}

std::optional<std::string> Editor::formula_latex_at(Offset offset) const {
  const auto value = image_attr(doc_.elements, offset, kLatexSourceKey);
  return value ? std::optional(std::string(*value)) : std::nullopt;
}

std::optional<float> Editor::formula_size_at(Offset offset) const {
  const auto value = image_attr(doc_.elements, offset, kFormulaSizeKey);
  if (!value) {
    return std::nullopt;
  }
  const auto size = udf_model::parse_f32(*value);
  return size && !std::isnan(*size) ? size : std::nullopt;
}

std::vector<DollarMathSpan> Editor::dollar_math_spans() const {
  return find_dollar_math_spans(doc_.text);
}

std::vector<DollarMathSpan> find_dollar_math_spans(std::string_view utf8) {
  // Decoded first so that positions, and with them start and end, count characters rather than
  // bytes.
  const std::u32string text = base::decode_utf8_lossy(utf8);
  const std::size_t n = text.size();
  std::vector<DollarMathSpan> out;
  std::size_t i = 0;
  while (i < n) {
    if (text[i] != U'$' || (i > 0 && text[i - 1] == U'\\')) {
      ++i;
      continue;
    }
    // A pair of dollar signs is tried as one opener first; if that fails, i moves by one and the
    // second sign is tried alone. "$$x$" so gives the span 1 to 4 with source "x".
    const bool display = i + 1 < n && text[i + 1] == U'$';
    const std::size_t s = i + (display ? 2 : 1);
    if (s >= n || text[s] == U' ' || text[s] == U'\t' || text[s] == U'\n') {
      ++i;
      continue;
    }
    std::optional<std::size_t> close;
    // The closing sign must be on the same line, with at most 300 characters between the
    // delimiters. s is at least 1, so text[j - 1] exists.
    for (std::size_t j = s; j < n && j <= s + kMaxFormulaSource; ++j) {
      const char32_t c = text[j];
      if (c == U'\n') {
        break;
      }
      // A closing sign may not follow a backslash or a blank, so "$5 and $6" is no formula.
      if (c != U'$' || text[j - 1] == U'\\' || is_blank(text[j - 1])) {
        continue;
      }
      if (display && (j + 1 >= n || text[j + 1] != U'$')) {
        continue;
      }
      close = j;
      break;
    }
    if (!close) {
      ++i;
      continue;
    }
    const std::size_t end = *close + (display ? 2 : 1);
    const std::string source = base::encode_utf8(std::u32string_view(text).substr(s, *close - s));
    const std::string_view latex = udf_model::trim_unicode_space(source);
    // A digit right behind the closing sign rules the span out, as in "$5-$10"; the empty source
    // comes from text such as "$$$$".
    if (latex.empty() || (end < n && text[end] >= U'0' && text[end] <= U'9')) {
      ++i;
      continue;
    }
    std::size_t before = i;
    while (before > 0 && is_blank(text[before - 1])) {
      --before;
    }
    std::size_t after = end;
    while (after < n && is_blank(text[after])) {
      ++after;
    }
    DollarMathSpan span;
    span.latex = std::string(latex);
    span.start = static_cast<uint32_t>(i);
    span.end = static_cast<uint32_t>(end);
    span.own_line =
        (before == 0 || text[before - 1] == U'\n') && (after == n || text[after] == U'\n');
    out.push_back(std::move(span));
    // Going on from the end keeps spans apart and stops a closing sign from opening the next one.
    i = end;
  }
  return out;
}

} // namespace editor_core
