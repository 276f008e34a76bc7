// Header, footer and page numbers: creating the header and footer blocks,
// entering and leaving a region, the page-number attributes on the footer,
// and the two page-wide setters (page format, background image).
#include "editor-core/regions.h"

#include <charconv>
#include <cmath>
#include <string>

#include "base/number_text.h"
#include "base/numeric.h"
#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/offsets.h"
#include "editor-core/tables.h"
#include "udf-model/attr_keys.h"
#include "udf-model/page_number.h"
#include "udf-model/text_rules.h"

namespace editor_core {

namespace {

namespace pn = udf_model::page_number;

// The three values share the 8 and differ in one further bit: 16 for left, 32 for centre, 64 for
// right. Starting from exactly one of them gives a spec a single alignment.
constexpr uint32_t kBitsLeft = pn::kWrittenBit | pn::kAlignLeft;     // 24
constexpr uint32_t kBitsCentre = pn::kWrittenBit | pn::kAlignCenter; // 40
constexpr uint32_t kBitsRight = pn::kWrittenBit | pn::kAlignRight;   // 72
// The size limits apply when set_page_number writes the font size. page_number_config does not
// apply them to a size it reads.
constexpr float kMinPageNumberSize = 6.0f;
constexpr float kMaxPageNumberSize = 72.0f;
// Bounds the start number on reading, in both directions; set_page_number writes the number as
// given.
constexpr int64_t kStartLimit = 999999;
constexpr std::string_view kDefaultSeparator = "/";
constexpr std::string_view kDefaultFontSize = "11";

// The longest int64_t takes 20 characters with its sign, so the 24-byte buffer cannot run out and
// the error code needs no check.
std::string int_text(int64_t value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof(buf), value);
  return std::string(buf, res.ptr);
}

// A block made by the editor: one default paragraph with one default run
// over its line feed at `at`.
udf_model::OtherElement new_hf_block(bool header, Offset at) {
  // The run covers exactly one character, so the caller must put a line feed at `at` in the text
  // as well; ensure_hf_element does both.
  udf_model::Run run;
  run.start = at;
  run.length = 1;
  udf_model::Paragraph para;
  para.inlines.push_back(run);
  udf_model::OtherElement block;
  block.name = std::string(header ? udf_model::kHeaderName : udf_model::kFooterName);
  if (header) {
    block.attrs[std::string(kHeaderBackgroundKey)] = kHeaderBackgroundNone;
  }
  block.children.push_back(std::move(para));
  return block;
}

// NaN, infinities and negative lengths are no page length: stored as 0.
double stored_length(double value) {
  // Tested before any margin is stored or swapped: -5 and NaN both become 0, while 0 and positive
  // lengths pass unchanged.
  return !std::isfinite(value) || value < 0 ? 0.0 : value;
}

// Entering or leaving a region collapses the caret there and ends any
// typing or deletion run.
void collapse_on_region_change(Editor& ed, Offset caret) {
  // Extra ranges and the cell selection are dropped too, since they would still point at text of
  // the region being left. The pending style is not touched here; each caller decides it
  // afterwards.
  EditorState& st = internal::state(ed);
  st.typing_ = false;
  st.last_delete_ = 0;
  st.anchor_ = st.head_ = caret;
  st.extra_ranges_.clear();
  st.cell_selection_ = false;
  st.cell_anchor_.reset();
}

} // namespace

// Alignment 0 is left, 2 is right and any other value is centre. Align 2 with only `two` set gives
// 72 plus the two-part bit; page_number_config takes the same bits apart again.
uint32_t page_number_bits(const PageNumberSpec& spec) {
  uint32_t bits = spec.align == 0 ? kBitsLeft : spec.align == 2 ? kBitsRight : kBitsCentre;
  if (spec.two) {
    bits |= pn::kTwoPart;
  }
  if (spec.hide_first) {
    bits |= pn::kHideFirstPage;
  }
  if (spec.hide_single) {
    bits |= pn::kHideSinglePage;
  }
  return bits;
}

// Joins eleven fields by position, with no names. parse_page_number_spec_text reads them by index,
// so a new field belongs at the end and both functions must change together.
std::string page_number_spec_text(const PageNumberSpec& spec) {
  const auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
  const std::string fields[] = {
      int_text(spec.align),
      flag(spec.two),
      spec.separator,
      spec.prefix,
      spec.suffix,
      int_text(spec.start),
      flag(spec.hide_first),
      flag(spec.hide_single),
      base::shortest_fixed(spec.size),
      flag(spec.bold),
      flag(spec.italic),
  };
  std::string out;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (i > 0) {
      out += kPageNumberFieldSeparator;
    }
    out += fields[i];
  }
  return out;
}

PageNumberSpec parse_page_number_spec_text(std::string_view raw) {
  // The field views point into this cleaned copy, so it has to live until the last field is read;
  // the strings kept in the result are copied out.
  const std::string text = base::utf8_lossy(raw);
  std::vector<std::string_view> fields;
  std::string_view rest = text;
  for (;;) {
    const std::size_t cut = rest.find(kPageNumberFieldSeparator);
    // With no separator left, the cut is npos and the whole rest becomes the last field. Empty
    // input therefore still yields one empty field, never none.
    fields.push_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(cut + 1);
  }
  const auto field = [&](std::size_t i) -> std::optional<std::string_view> {
    return i < fields.size() ? std::optional(fields[i]) : std::nullopt;
  };
  // A missing field compares unequal to "1", so an absent flag reads as false.
  const auto flag = [&](std::size_t i) { return field(i) == std::string_view("1"); };

  PageNumberSpec spec;
  if (const auto f = field(0)) {
    const auto v = udf_model::parse_unsigned(*f);
    // The cap comes before the narrowing cast, so 256 becomes 2 and does not wrap to 0. Text that
    // is no number gives 1, centre.
    spec.align = v ? static_cast<uint8_t>(*v > 2 ? 2 : *v) : 1;
  }
  // Unlike the other flags, this one is true when its field is missing; a field that is present
  // must be "1".
  spec.two = field(1) ? flag(1) : true;
  spec.separator = std::string(field(2).value_or(""));
  spec.prefix = std::string(field(3).value_or(""));
  spec.suffix = std::string(field(4).value_or(""));
  if (const auto f = field(5)) {
    // An unreadable number gives 1, while an absent field leaves the default of PageNumberSpec in
    // place. The size below follows the same pattern with 11.
    spec.start = udf_model::parse_signed(udf_model::trim_unicode_space(*f)).value_or(1);
  }
  spec.hide_first = flag(6);
  spec.hide_single = flag(7);
  if (const auto f = field(8)) {
    spec.size = udf_model::parse_f32(*f).value_or(11.0f);
  }
  spec.bold = flag(9);
  spec.italic = flag(10);
  return spec;
}

// Looks only at the top level and returns the first match, or null. The pointer leads into the
// vector, so inserting or erasing elements can leave it dangling; look the block up again after
// such a change.
const udf_model::OtherElement* find_hf_element(const std::vector<udf_model::Element>& elements,
                                               bool header) {
  const std::string_view name = header ? udf_model::kHeaderName : udf_model::kFooterName;
  for (const udf_model::Element& element : elements) {
    if (const auto* other = element.other(); other && other->name == name) {
      return other;
    }
  }
  return nullptr;
}

// The cast only gives back the write access the caller already has, since the list passed in is
// not const.
udf_model::OtherElement* find_hf_element(std::vector<udf_model::Element>& elements, bool header) {
  return const_cast<udf_model::OtherElement*>(
      find_hf_element(static_cast<const std::vector<udf_model::Element>&>(elements), header));
}

// Takes a snapshot only when it really creates the block. Callers that go on to change an existing
// block must take their own, as set_page_number and toggle_page_number do.
void Editor::ensure_hf_element(bool header) {
  if (find_hf_element(doc_.elements, header)) {
    return;
  }
  snapshot();
  if (header) {
    splice_buffer(doc_.text, 0, 0, "\n");
    // The existing runs move before the new block goes in; the other way round, the header's own
    // run would be shifted from 0 to 1, off its line feed.
    shift_starts(doc_.elements, 0, 1);
    doc_.elements.insert(doc_.elements.begin(), new_hf_block(true, 0));
    // The caret keeps standing on the same body character.
    anchor_ += 1;
    head_ += 1;
  } else {
    // A trailing paragraph without inlines may own a line feed the text does
    // not hold yet (a blank document's text is empty); give it that line
    // feed first, or the footer's run would cover the same character.
    Offset end = text_len();
    const std::vector<TopSpan> tops = top_level_spans(doc_.elements);
    // For an empty text with one empty paragraph, the span ends at 1 while the text ends at 0. One
    // line feed is added for the paragraph, the footer's run starts at 1, and the text becomes two
    // line feeds.
    if (!tops.empty() && tops.back().end == end + 1) {
      splice_buffer(doc_.text, end, end, "\n");
      end += 1;
    }
    splice_buffer(doc_.text, end, end, "\n");
    doc_.elements.push_back(new_hf_block(false, end));
    // A caret at the very end of the text would now stand in the footer.
    if (region_ == Region::Body) {
      anchor_ = clamp_to_region(anchor_);
      head_ = clamp_to_region(head_);
    }
  }
  mark_changed();
}

bool Editor::enter_region(Region target, bool has_offset, uint32_t offset) {
  if (target == Region::Body) {
    region_ = Region::Body;
    // A selection left in header or footer text is brought into the body; one
    // already there stays as it is.
    anchor_ = clamp_to_region(anchor_);
    head_ = clamp_to_region(head_);
    return true;
  }
  const bool header = target == Region::Header;
  ensure_hf_element(header);
  const Region was = region_;
  region_ = header ? Region::Header : Region::Footer;
  const auto bounds = region_caret_bounds();
  if (!bounds) {
    // A block without text (page numbers alone) takes no caret. The caret
    // stays where it was, so its region does too: from the header, the body
    // would hold a caret in header text.
    region_ = was;
    return false;
  }
  const auto [first, last] = *bounds;
  const Offset caret = has_offset ? base::clamp<Offset>(offset, first, last) : first;
  collapse_on_region_change(*this, caret);
  if (first != last) {
    pending_style_.reset();
    return true;
  }
  // A block holding only its terminator: typing starts in the default style.
  pending_style_ = udf_model::CharStyle::default_style();
  // The block's only character is its terminator, so no run needs cutting.
  for_each_run_in_range(doc_.elements, first, first + 1, [](udf_model::Run& run) {
    run.style = udf_model::CharStyle::default_style();
  });
  return true;
}

void Editor::exit_region(bool has_offset, uint32_t offset) {
  // Set before the caret is worked out, because clamp_to_region is given only an offset and not
  // the region.
  region_ = Region::Body;
  // Clamped into the body, so the caret never stays in header or footer
  // text while the region says body.
  const Offset caret = has_offset ? clamp_to_region(offset) : body_start();
  collapse_on_region_change(*this, caret);
  pending_style_.reset();
}

void Editor::set_page_number(const PageNumberSpec& spec) {
  begin_undo_group();
  // Exactly one snapshot is taken on either path, since ensure_hf_element takes its own when it
  // adds the footer.
  if (find_hf_element(doc_.elements, false)) {
    snapshot();
  } else {
    ensure_hf_element(false);
  }
  // Looked up only now, as adding the footer may have moved the elements. It cannot be null,
  // because the branch above found or created one.
  udf_model::AttrMap& attrs = find_hf_element(doc_.elements, false)->attrs;
  // Replaces any earlier value. Sizes are clamped and then rounded to whole numbers, so 5 is
  // stored as "6" and 10.6 as "11"; an empty separator is stored as "/", and a start of 1 as empty
  // text.
  const auto set = [&](std::string_view key, std::string value) {
    attrs[std::string(key)] = std::move(value);
  };
  set(kPageNumberSpecKey, pn::format(page_number_bits(spec)));
  set(kPageNumberColorKey, std::string(kPageNumberColor));
  // The font face is not part of the spec, so one already on the footer is kept and the default
  // only fills a gap.
  if (!attrs.contains(kPageNumberFontFaceKey)) {
    set(kPageNumberFontFaceKey, std::string(kPageNumberFontFace));
  }
  set(kPageNumberFontSizeKey, std::isfinite(spec.size)
                                  ? int_text(base::round_to<int64_t>(base::clamp(
                                        spec.size, kMinPageNumberSize, kMaxPageNumberSize)))
                                  : std::string(kDefaultFontSize));
  set(kPageNumberForeStrKey, spec.prefix);
  set(kPageNumberAfterStrKey, spec.suffix);
  set(kPageNumberSeparatorKey,
      spec.separator.empty() ? std::string(kDefaultSeparator) : spec.separator);
  set(kPageNumberStartKey, spec.start == 1 ? std::string() : int_text(spec.start));
  set(kPageNumberBoldKey, spec.bold ? "true" : "false");
  set(kPageNumberItalicKey, spec.italic ? "true" : "false");
  end_undo_group();
  typing_ = false;
  mark_changed();
}

// Gives nothing when there is no footer or its spec attribute is missing. Otherwise it always
// returns a full spec, with a fallback for each attribute that is absent or unreadable.
std::optional<PageNumberSpec> Editor::page_number_config() const {
  const udf_model::OtherElement* footer = find_hf_element(doc_.elements, false);
  if (!footer) {
    return std::nullopt;
  }
  const udf_model::AttrMap& attrs = footer->attrs;
  const auto spec_it = attrs.find(kPageNumberSpecKey);
  if (spec_it == attrs.end()) {
    return std::nullopt;
  }
  const uint32_t bits = pn::parse(spec_it->second.view()).value_or(pn::kFallback);
  PageNumberSpec spec;
  // If both side bits are set, left wins; with neither set the result is centre.
  spec.align = (bits & pn::kAlignLeft) ? 0 : (bits & pn::kAlignRight) ? 2 : 1;
  spec.two = (bits & pn::kTwoPart) != 0;
  spec.hide_first = (bits & pn::kHideFirstPage) != 0;
  spec.hide_single = (bits & pn::kHideSinglePage) != 0;
  spec.separator = std::string(udf_model::find_attr(attrs, kPageNumberSeparatorKey).value_or(""));
  spec.prefix = std::string(udf_model::find_attr(attrs, kPageNumberForeStrKey).value_or(""));
  spec.suffix = std::string(udf_model::find_attr(attrs, kPageNumberAfterStrKey).value_or(""));
  const auto start = udf_model::parse_signed(
      udf_model::trim_unicode_space(udf_model::find_attr(attrs, kPageNumberStartKey).value_or("")));
  // A stored 2000000 is read as 999999; text that is no number gives 1.
  spec.start = start ? base::clamp<int64_t>(*start, -kStartLimit, kStartLimit) : 1;
  const auto size =
      udf_model::parse_f32(udf_model::find_attr(attrs, kPageNumberFontSizeKey).value_or(""));
  spec.size = size && !std::isnan(*size) ? *size : 11.0f; // "nan" is no size either
  spec.bold = udf_model::find_attr(attrs, kPageNumberBoldKey).value_or("") == "true";
  spec.italic = udf_model::find_attr(attrs, kPageNumberItalicKey).value_or("") == "true";
  return spec;
}

// Returns whether the footer carries a page number after the call.
bool Editor::toggle_page_number() {
  if (find_hf_element(doc_.elements, false)) {
    snapshot();
  } else {
    ensure_hf_element(false);
  }
  udf_model::AttrMap& attrs = find_hf_element(doc_.elements, false)->attrs;
  typing_ = false;
  mark_changed();
  if (attrs.contains(kPageNumberSpecKey)) {
    // Erases by key prefix, so attributes under it that this code never wrote go as well. The
    // footer block and its text stay.
    std::erase_if(attrs, [](const auto& kv) { return kv.first.starts_with(kPageNumberPrefix); });
    return false;
  }
  // No suffix is written, and page_number_config reads a missing one as empty.
  attrs[std::string(kPageNumberSpecKey)] = pn::format(pn::kFallback);
  attrs[std::string(kPageNumberColorKey)] = kPageNumberColor;
  attrs[std::string(kPageNumberFontFaceKey)] = kPageNumberFontFace;
  attrs[std::string(kPageNumberFontSizeKey)] = kDefaultFontSize;
  attrs[std::string(kPageNumberForeStrKey)] = "";
  attrs[std::string(kPageNumberSeparatorKey)] = kDefaultSeparator;
  attrs[std::string(kPageNumberBoldKey)] = "false";
  attrs[std::string(kPageNumberItalicKey)] = "false";
  return true;
}

// Checks every top-level header and footer, not just the first of each, and replaces only a spec
// equal to the automatic one. It takes no snapshot, so the replacement adds no undo step of its
// own.
bool Editor::repair_page_number_spec() {
  bool replaced = false;
  for (udf_model::Element& element : doc_.elements) {
    auto* other = element.other();
    if (!other ||
        (other->name != udf_model::kHeaderName && other->name != udf_model::kFooterName)) {
      continue;
    }
    const auto it = other->attrs.find(kPageNumberSpecKey);
    if (it != other->attrs.end() && it->second == kPageNumberAutoSpec) {
      it->second = pn::format(pn::kFallback);
      replaced = true;
    }
  }
  if (replaced) {
    ++doc_version_; // as normalize_table_cells
  }
  return replaced;
}

void Editor::set_page_format(uint8_t paper, uint8_t orientation, double left, double right,
                             double top, double bottom, double header_offset,
                             double footer_offset) {
  snapshot();
  udf_model::PageFormat& page = doc_.page;
  page.media_size = paper;
  page.orientation = orientation;
  left = stored_length(left);
  right = stored_length(right);
  top = stored_length(top);
  bottom = stored_length(bottom);
  // Any orientation other than 0 stores the margins as given. For 0, left 10, right 20, top 30 and
  // bottom 40 are stored as left 30, right 40, top 20 and bottom 10; code that shows them must
  // turn them back.
  if (orientation != 0) {
    page.left_margin = left;
    page.right_margin = right;
    page.top_margin = top;
    page.bottom_margin = bottom;
  } else {
    // Landscape margins are stored for the portrait sheet, a quarter turn on.
    page.left_margin = top;
    page.right_margin = bottom;
    page.top_margin = right;
    page.bottom_margin = left;
  }
  // The header and footer offsets are not turned with the margins; they are stored alike for both
  // orientations.
  page.header_offset = stored_length(header_offset);
  page.footer_offset = stored_length(footer_offset);
  typing_ = false;
  mark_changed();
}

void Editor::set_bg_image(std::optional<udf_model::AttrMap> attrs) {
  snapshot();
  // The attributes are replaced as a whole, not merged with the earlier ones; passing no value
  // removes the image.
  doc_.page.bg_image = std::move(attrs);
  typing_ = false;
  mark_changed();
}

} // namespace editor_core
