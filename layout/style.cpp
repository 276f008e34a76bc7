// Named-style inheritance and the style table of a paragraph. Values that do
// not parse, missing styles and parent cycles leave elements as they are:
// resolution never fails.
#include "layout/style.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "font/font.h"
#include "udf-model/attr_keys.h"
#include "udf-model/text_rules.h"
#include "udf-model/walk.h"

namespace layout {
namespace {

using udf_model::CharStyle;
using udf_model::Color;
using udf_model::NamedStyle;

using udf_model::kResolverKey;

// Two styles whose baseline shifts differ by less than this share an entry.
constexpr float kShiftTolerance = 0.01f;

// The largest size word processors offer. A stranger's document may ask for
// 3e38 points, whose line heights and advances overflow to infinity; capping
// keeps every coordinate finite and the page sane.
constexpr float kMaxFontSize = 1638.0f;

// A font size from a document: non-finite or negative means absent (the
// default), and an absurdly large one is capped.
float sane_font_size(float size) {
  // Infinity and NaN are tested before the cap because std::fmin would turn both into 1638. With
  // the test first they become the default size, while a finite 5000 becomes 1638 and a size of 0
  // passes through unchanged.
  if (!std::isfinite(size) || size < 0.0f) {
    return CharStyle::default_style().size;
  }
  return std::fmin(size, kMaxFontSize);
}

// A linear scan in list order, so the first of several styles sharing a name is used; Chains keeps
// the same choice. The pointer refers into the caller's span and is null when no style matches.
const NamedStyle* find_style(std::span<const NamedStyle> styles, std::string_view name) {
  for (const auto& style : styles) {
    if (style.name == name) {
      return &style;
    }
  }
  return nullptr;
}

// The element's own style name if it carries the attribute, else the fallback. The result is a
// view, valid only while the attributes or the fallback's text stay in place.
std::string_view style_name_of(const udf_model::AttrMap& attrs, std::string_view fallback) {
  const auto it = attrs.find(kResolverKey);
  return it != attrs.end() ? it->second.view() : fallback;
}

// The attributes resolution fills in, by their index in a chain's answers.
enum Key : std::size_t {
  kAlignment,
  kLeftIndent,
  kRightIndent,
  kFirstLineIndent,
  kSpaceAbove,
  kSpaceBelow,
  kLineSpacing,
  kHanging,
  kFamily,
  kSize,
  kBold,
  kItalic,
  kUnderline,
  kStrikethrough,
  kSuperscript,
  kSubscript,
  kForeground,
  kBackground,
  // Must stay last: its value is the number of keys and sizes both kKeyNames and Answers.
  kKeyCount,
};
// Listed in exactly the order of Key, since Chains::of fills answer k by looking up name k.
// Nothing checks the pairing at compile time, so a new key has to go into the same position in
// both lists.
constexpr std::string_view kKeyNames[kKeyCount] = {
    udf_model::kAlignmentKey,   udf_model::kLeftIndentKey,
    udf_model::kRightIndentKey, udf_model::kFirstLineIndentKey,
    udf_model::kSpaceAboveKey,  udf_model::kSpaceBelowKey,
    udf_model::kLineSpacingKey, udf_model::kHangingKey,
    udf_model::kFamilyKey,      udf_model::kSizeKey,
    udf_model::kBoldKey,        udf_model::kItalicKey,
    udf_model::kUnderlineKey,   udf_model::kStrikethroughKey,
    udf_model::kSuperscriptKey, udf_model::kSubscriptKey,
    udf_model::kForegroundKey,  udf_model::kBackgroundKey};

using Answers = std::array<std::optional<std::string_view>, kKeyCount>;

// resolve_chain_attr for every element of a document: styles found by name
// through an index, and the answers of each style name worked out once, so
// the cost no longer grows with the number of styles times the runs.
class Chains {
public:
  // The index holds views of the names and pointers to the styles, and the answers hold views of
  // attribute values. The styles must therefore outlive this object and stay unmodified while it
  // is in use.
  explicit Chains(std::span<const NamedStyle> styles) {
    for (const auto& style : styles) {
      first_.emplace(style.name, &style); // the first style of a name wins
    }
  }

  // The value of every key for chains starting at `name`.
  const Answers& of(std::string_view name) {
    // A name seen before costs one map lookup. Names that match no style are remembered too, with
    // every answer empty.
    if (const auto it = answers_.find(name); it != answers_.end()) {
      return it->second;
    }
    Answers answers;
    for (std::size_t k = 0; k < kKeyCount; ++k) {
      answers[k] = walk(name, kKeyNames[k]);
    }
    // std::map does not move its nodes, so the returned reference stays good when later calls add
    // other names.
    return answers_.emplace(std::string(name), answers).first->second;
  }

private:
  // The walk of resolve_chain_attr, over the index.
  std::optional<std::string_view> walk(std::string_view name, std::string_view key) const {
    std::string_view current = name;
    // Each step looks up one style, so two styles naming each other as parent end after 16 lookups
    // with no value, and a key held only by the 17th style of a long chain is not found.
    for (int step = 0; step < kMaxStyleChain; ++step) {
      const auto found = first_.find(current);
      if (found == first_.end()) {
        return std::nullopt;
      }
      const NamedStyle& style = *found->second;
      // The first style that holds the key ends the walk, whatever its text is. If that text later
      // fails to parse, the parents are not consulted and the element keeps its own value.
      if (const auto it = style.attrs.find(key); it != style.attrs.end()) {
        return it->second.view();
      }
      if (!style.resolver) {
        return std::nullopt;
      }
      current = *style.resolver;
    }
    return std::nullopt;
  }

  std::map<std::string_view, const NamedStyle*> first_;
  // Keyed by owned strings, because a name passed to of() may point into an element's attributes.
  // The transparent comparison lets a string_view be looked up without building a string first.
  std::map<std::string, Answers, std::less<>> answers_;
};

// Zero stands for "not set", so a paragraph that states 0 itself is treated the same as one that
// states nothing and takes the inherited value.
void inherit_float(float& field, const std::optional<std::string_view>& text) {
  if (field != 0.0f || !text) {
    return;
  }
  if (const auto value = parse_finite_float(*text)) {
    field = *value;
  }
}

void inherit_flag(bool& field, const std::optional<std::string_view>& text) {
  if (field) {
    return;
  }
  // Only the exact text "true" sets the flag. The field is false at this point, so an absent value
  // or other text leaves it false; inheritance can turn a flag on but not off.
  field = text && *text == "true";
}

// The default colour plays the part zero plays for floats: a field equal to it counts as unset,
// and text that gives no colour leaves it alone.
void inherit_color(Color& field, Color default_value, const std::optional<std::string_view>& text) {
  if (field != default_value || !text) {
    return;
  }
  if (const auto value = Color::from_udf_int(*text)) {
    field = *value;
  }
}

void resolve_run(udf_model::Run& run, Chains& chains, std::string_view paragraph_style) {
  // A run without a style name of its own follows the paragraph's style, not directly the document
  // default. When it does name one, only that style's chain is used, and the paragraph's style
  // adds nothing.
  const Answers& a = chains.of(style_name_of(run.attrs, paragraph_style));
  const CharStyle defaults = CharStyle::default_style();
  CharStyle& cs = run.style;
  if (cs.family == defaults.family && a[kFamily]) {
    cs.family = std::string(*a[kFamily]);
  }
  if (cs.size == defaults.size && a[kSize]) {
    if (const auto value = parse_finite_float(*a[kSize])) {
      // Stored as parsed, without a range check. Negative and oversized values are dealt with
      // where the size is used, by effective_size and baseline_shift.
      cs.size = *value;
    }
  }
  inherit_flag(cs.bold, a[kBold]);
  inherit_flag(cs.italic, a[kItalic]);
  inherit_flag(cs.underline, a[kUnderline]);
  inherit_flag(cs.strikethrough, a[kStrikethrough]);
  inherit_flag(cs.superscript, a[kSuperscript]);
  inherit_flag(cs.subscript, a[kSubscript]);
  inherit_color(cs.foreground, defaults.foreground, a[kForeground]);
  inherit_color(cs.background, defaults.background, a[kBackground]);
}

void resolve_paragraph(udf_model::Paragraph& paragraph, Chains& chains,
                       std::string_view default_style_name) {
  // The name may point into paragraph.attrs, which stays untouched below.
  const std::string_view name = style_name_of(paragraph.attrs, default_style_name);
  const Answers& a = chains.of(name);
  auto& ps = paragraph.style;
  if (ps.alignment == 0 && a[kAlignment]) {
    if (const auto value = udf_model::parse_signed(*a[kAlignment])) {
      // The range is checked before narrowing to uint8_t, which would otherwise wrap: 257 would
      // become 1. Anything outside 0 to 3 leaves the alignment at 0.
      ps.alignment = (*value >= 0 && *value <= 3) ? static_cast<uint8_t>(*value) : 0;
    }
  }
  inherit_float(ps.left_indent, a[kLeftIndent]);
  inherit_float(ps.right_indent, a[kRightIndent]);
  inherit_float(ps.first_line_indent, a[kFirstLineIndent]);
  inherit_float(ps.space_above, a[kSpaceAbove]);
  inherit_float(ps.space_below, a[kSpaceBelow]);
  inherit_float(ps.line_spacing, a[kLineSpacing]);
  inherit_float(ps.hanging, a[kHanging]);
  // The paragraph's resolved name is handed down as the fallback for its runs. Inline items that
  // are not runs are skipped.
  for (auto& item : paragraph.inlines) {
    if (auto* run = item.run()) {
      resolve_run(*run, chains, name);
    }
  }
}

// Recurses through table cells and the children of kept elements, passing the same default name at
// every depth. The shared Chains means a style name used throughout nested content is worked out
// once.
void resolve_list(std::span<udf_model::Element> elements, Chains& chains,
                  std::string_view default_style_name) {
  for (auto& element : elements) {
    if (auto* table = element.table()) {
      for (auto& row : table->rows) {
        for (auto& cell : row.cells) {
          resolve_list(cell.elements, chains, default_style_name);
        }
      }
    } else if (auto* other = element.other()) {
      resolve_list(other->children, chains, default_style_name);
    } else if (auto* paragraph = element.paragraph()) {
      resolve_paragraph(*paragraph, chains, default_style_name);
    }
  }
}

// FNV-1a over what interning compares exactly (sizes equal as floats, so
// 0 and -0 share a hash).
uint64_t appearance_hash(std::string_view family, float size, Color fg, Color bg, bool bold,
                         bool italic, bool underline, bool strike) {
  uint64_t h = 0xcbf29ce484222325ull;
  const auto feed = [&](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      // Takes the bytes of v from the lowest up, so the hash does not depend on the machine's byte
      // order.
      h = (h ^ ((v >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    }
  };
  for (const char c : family) {
    feed(static_cast<unsigned char>(c), 1);
  }
  uint32_t bits = 0;
  // 0.0 and -0.0 compare equal but differ in their sign bit. Without this step, equal appearances
  // could land in different buckets and StyleTable::find would miss the entry.
  const float normal = size == 0.0f ? 0.0f : size;
  std::memcpy(&bits, &normal, sizeof bits);
  feed(bits, 4);
  feed(fg.rgb, 4);
  feed(bg.rgb, 4);
  // Packs the four flags into one byte; bold with underline gives 1 + 4 = 5. The baseline shift is
  // left out of the hash because it is compared with a tolerance, and two shifts that count as
  // equal could hash apart.
  feed((bold ? 1u : 0u) | (italic ? 2u : 0u) | (underline ? 4u : 0u) | (strike ? 8u : 0u), 1);
  return h;
}

} // namespace

std::optional<float> parse_finite_float(std::string_view text) {
  const auto value = udf_model::parse_f32(text);
  if (!value || !std::isfinite(*value)) {
    return std::nullopt;
  }
  return value;
}

float effective_size(const CharStyle& style) {
  // The cap applies before the reduction: a 12 point superscript gives 7.44, and one asking for
  // 2000 points gives 0.62 x 1638, about 1015.6.
  const float size = sane_font_size(style.size);
  return (style.superscript || style.subscript) ? kScriptSizeFactor * size : size;
}

float baseline_shift(const CharStyle& style) {
  if (style.superscript) {
    // Taken from the full size, not the reduced one: at 12 points superscript moves by -4.08 and
    // subscript by 1.92.
    return kSuperscriptShift * sane_font_size(style.size);
  }
  if (style.subscript) {
    return kSubscriptShift * sane_font_size(style.size);
  }
  return 0.0f;
}

float font_scale(float size, const font::Font& font) {
  if (font.units_per_em == 0) {
    return 0.0f;
  }
  // A 12 point size in a face of 1000 units per em gives 0.012, so an ascender of 800 units
  // becomes 9.6 points.
  return size / static_cast<float>(font.units_per_em);
}

// The uncached form of Chains::walk, returning an owned string instead of a view. The two must
// follow the same rules for step limit, first match and missing styles.
std::optional<std::string> resolve_chain_attr(std::span<const NamedStyle> styles,
                                              std::string_view style_name, std::string_view key) {
  std::string_view current = style_name;
  for (int step = 0; step < kMaxStyleChain; ++step) {
    const NamedStyle* style = find_style(styles, current);
    if (style == nullptr) {
      return std::nullopt;
    }
    if (const auto it = style->attrs.find(key); it != style->attrs.end()) {
      return it->second.str();
    }
    if (!style->resolver) {
      return std::nullopt;
    }
    current = *style->resolver;
  }
  return std::nullopt;
}

void resolve_elements(std::vector<udf_model::Element>& elements, std::span<const NamedStyle> styles,
                      std::string_view default_style_name) {
  // Built per call, so cached answers cannot outlast the styles they view.
  Chains chains(styles);
  resolve_list(elements, chains, default_style_name);
}

bool ResolvedElements::update(const udf_model::Document& document,
                              const std::optional<Unchanged>& unchanged) {
  const std::vector<udf_model::Element>& source = document.elements;
  // Splicing is valid only if the kept elements were resolved with the same styles and the same
  // default name, because either can alter elements the edit did not touch. The styles are
  // compared by content. The head and tail counts themselves are taken from the caller on trust.
  if (!unchanged || !held_ || styles_ != document.styles || default_name_ != document.resolver) {
    elements_ = source;
    resolve_elements(elements_, document.styles, document.resolver);
    styles_ = document.styles;
    default_name_ = document.resolver;
    text_size_ = document.text.size();
    held_ = true;
    return false;
  }
  const std::size_t n = source.size();
  const std::size_t old_n = elements_.size();
  const std::size_t first = std::min({unchanged->head, n, old_n});
  // Keeps head and tail from overlapping. With 5 old and 4 new elements, head 3 and tail 3, first
  // is 3 and the tail shrinks to min(3, 4 - 3) = 1; then old_changed is 1 and changed is 0, so one
  // element is erased at index 3.
  const std::size_t tail = std::min(unchanged->tail, std::min(n, old_n) - first);
  const std::size_t old_changed = old_n - tail - first;
  const std::size_t changed = n - tail - first;
  const auto at = elements_.begin() + static_cast<std::ptrdiff_t>(first);
  // Resizes the middle so that the tail lands at its new index. Inserted elements are placeholders
  // that the copy below overwrites. When both counts are equal, the erase range is empty and
  // nothing moves.
  if (changed > old_changed) {
    elements_.insert(at + static_cast<std::ptrdiff_t>(old_changed), changed - old_changed,
                     udf_model::Element{});
  } else {
    elements_.erase(at + static_cast<std::ptrdiff_t>(changed),
                    at + static_cast<std::ptrdiff_t>(old_changed));
  }
  // Taken after the insert or erase, since either can invalidate iterators and spans into the
  // vector.
  const std::span<udf_model::Element> fresh = std::span(elements_).subspan(first, changed);
  // The whole middle is copied afresh, including slots that already existed, because the old ones
  // hold inherited values that would look like the element's own.
  std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(first), changed, fresh.begin());
  Chains chains(styles_);
  resolve_list(fresh, chains, default_name_);
  // The text after the edit moves by the change in total length. Both sizes are made signed first
  // so that a deletion gives a negative distance: from 103 to 100 is -3.
  const int64_t moved =
      static_cast<int64_t>(document.text.size()) - static_cast<int64_t>(text_size_);
  if (moved != 0) {
    udf_model::shift_starts(std::span(elements_).subspan(first + changed), 0, moved);
  }
  text_size_ = document.text.size();
  return true;
}

void ResolvedElements::clear() {
  elements_ = {};
  styles_ = {};
  // Forces the next update to take the whole-copy path, which sets default_name_ and text_size_
  // again, so their old values do not matter here.
  held_ = false;
}

namespace {

// A chain changes an element exactly when it changes one whose fields are
// all at the values it fills in: the paragraph's and its run's defaults.
class ChangeTest {
public:
  ChangeTest(std::span<const NamedStyle> styles, std::string_view default_style_name)
      : chains_(styles), default_(default_style_name) {}

  // Runs the real resolver on a default paragraph, with the name passed as its fallback, so this
  // test cannot drift from what resolution does. The probe has no runs; those are tested by
  // run_changes.
  bool paragraph_changes(std::string_view name) {
    return remember(paragraph_, name, [&] {
      udf_model::Paragraph p;
      resolve_paragraph(p, chains_, name);
      return !(p.style == udf_model::Paragraph{}.style);
    });
  }
  bool run_changes(std::string_view name) {
    return remember(run_, name, [&] {
      udf_model::Run r;
      // Set explicitly so that the probe starts from the very values resolve_run takes as unset
      // and the comparison below uses.
      r.style = CharStyle::default_style();
      resolve_run(r, chains_, name);
      return !(r.style == CharStyle::default_style());
    });
  }

  bool any(std::span<const udf_model::Element> elements) {
    return !udf_model::walk_paragraphs(elements, [&](const udf_model::Paragraph& paragraph) {
      // Names are chosen as in resolve_paragraph and resolve_run: the paragraph falls back to the
      // default, and a run falls back to the paragraph's name.
      const std::string_view name = style_name_of(paragraph.attrs, default_);
      if (paragraph_changes(name)) {
        return true;
      }
      for (const udf_model::Inline& item : paragraph.inlines) {
        if (const auto* run = item.run(); run && run_changes(style_name_of(run->attrs, name))) {
          return true;
        }
      }
      return false;
    });
  }

private:
  // Answers by name, the last one apart: nearly every element of a document
  // names the same style, most often by falling back to the default.
  struct Known {
    std::map<std::string, bool, std::less<>> by_name;
    const std::pair<const std::string, bool>* last = nullptr;
  };
  template <class F> bool remember(Known& known, std::string_view name, F&& test) {
    // Compares with the last name before touching the map. The pointer to the last pair stays
    // valid as names are added, because std::map nodes keep their place.
    if (known.last == nullptr || name != known.last->first) {
      auto it = known.by_name.find(name);
      if (it == known.by_name.end()) {
        it = known.by_name.emplace(std::string(name), test()).first;
      }
      known.last = &*it;
    }
    return known.last->second;
  }

  // Shared by both probes, so a style used by paragraphs and runs alike has its chain walked once
  // per key.
  Chains chains_;
  std::string_view default_;
  Known paragraph_, run_;
};

} // namespace

bool styles_change_elements(std::span<const udf_model::Element> elements,
                            std::span<const NamedStyle> styles,
                            std::string_view default_style_name) {
  return ChangeTest(styles, default_style_name).any(elements);
}

namespace {

// Sizes must be equal, while shifts may differ by less than 0.01: -4.080 and -4.085 match. The
// shift is needed because superscript and subscript of the same run size have the same effective
// size and differ only there.
bool same_appearance(const ResolvedStyle& e, std::string_view family, float size, Color foreground,
                     Color background, bool bold, bool italic, bool underline, bool strikethrough,
                     float shift) {
  return e.bold == bold && e.italic == italic && e.size == size && e.foreground == foreground &&
         e.background == background && e.family == family && e.underline == underline &&
         e.strikethrough == strikethrough && std::fabs(e.baseline_shift - shift) < kShiftTolerance;
}

uint64_t appearance_hash(const ResolvedStyle& e) {
  return appearance_hash(e.family, e.size, e.foreground, e.background, e.bold, e.italic,
                         e.underline, e.strikethrough);
}

} // namespace

void StyleTable::push_back(ResolvedStyle entry) {
  entries_.push_back(std::move(entry));
  if (entries_.size() <= kIndexedFrom) {
    return;
  }
  // Reached first by the 17th entry, which indexes all entries so far, itself included; returning
  // here keeps it from being added twice. Later entries are added one at a time below.
  if (by_appearance_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      by_appearance_[appearance_hash(entries_[i])].push_back(static_cast<uint32_t>(i));
    }
    return;
  }
  // Indices are appended in rising order, which lets find return the earliest match from a bucket.
  by_appearance_[appearance_hash(entries_.back())].push_back(
      static_cast<uint32_t>(entries_.size() - 1));
}

std::optional<uint32_t> StyleTable::find(std::string_view family, float size, Color foreground,
                                         Color background, bool bold, bool italic, bool underline,
                                         bool strikethrough, float shift) const {
  // Equal appearances hash alike, so the scan of a short table and the
  // bucket of a long one find the same first entry.
  if (by_appearance_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (same_appearance(entries_[i], family, size, foreground, background, bold, italic,
                          underline, strikethrough, shift)) {
        return static_cast<uint32_t>(i);
      }
    }
    return std::nullopt;
  }
  const auto bucket = by_appearance_.find(appearance_hash(family, size, foreground, background,
                                                          bold, italic, underline, strikethrough));
  if (bucket == by_appearance_.end()) {
    return std::nullopt;
  }
  // A bucket can hold different appearances, through a hash collision or a different shift, so
  // each candidate is still compared in full.
  for (const uint32_t i : bucket->second) {
    if (same_appearance(entries_[i], family, size, foreground, background, bold, italic, underline,
                        strikethrough, shift)) {
      return i;
    }
  }
  return std::nullopt;
}

uint32_t intern_style(StyleTable& table, const CharStyle& style, FontResolver& resolver) {
  // The lookup uses the effective size and shift, the same values the entry stores, so two runs
  // that reach the same appearance by different flags share an entry.
  const float size = effective_size(style);
  const float shift = baseline_shift(style);
  if (const auto found =
          table.find(style.family, size, style.foreground, style.background, style.bold,
                     style.italic, style.underline, style.strikethrough, shift)) {
    return *found;
  }
  // Reached only for an appearance not yet in the table, so the font is resolved and its metrics
  // scaled once per entry.
  const font::Font& font = resolver.resolve(style.family, style.bold, style.italic);
  const float scale = font_scale(size, font);
  ResolvedStyle entry;
  entry.family = style.family;
  entry.size = size;
  entry.foreground = style.foreground;
  entry.background = style.background;
  entry.bold = style.bold;
  entry.italic = style.italic;
  entry.ascent = scale * static_cast<float>(font.ascender);
  // The sign is flipped because the font's descender is normally negative, while the entry keeps a
  // positive distance below the baseline: -200 units at a scale of 0.012 gives 2.4.
  entry.descent = -(scale * static_cast<float>(font.descender));
  entry.line_gap = scale * static_cast<float>(font.line_gap);
  entry.baseline_shift = shift;
  entry.underline = style.underline;
  entry.strikethrough = style.strikethrough;
  table.push_back(std::move(entry));
  return static_cast<uint32_t>(table.size() - 1);
}

ResolvedStyle paragraph_default_style(std::span<const udf_model::Inline> inlines,
                                      FontResolver& resolver, StyleTable& table) {
  CharStyle style = CharStyle::default_style();
  for (const auto& item : inlines) {
    if (const auto* run = item.run()) {
      // The first run decides even if its text is empty. Items that are not runs are passed over,
      // and without any run the default style stands.
      style = run->style;
      break;
    }
  }
  // Returned as a copy, so the result survives later additions to the table, which may move its
  // entries.
  return table[intern_style(table, style, resolver)];
}

} // namespace layout
