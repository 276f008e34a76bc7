// Style settling for the layout engine: named-style inheritance written into
// the elements before layout, and the per-paragraph table of distinct
// character appearances with the font metrics that line placement needs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "layout/options.h"
#include "udf-model/document.h"

namespace font {
class Font;
}

namespace layout {

// Superscript and subscript text is drawn at this fraction of the run size.
inline constexpr float kScriptSizeFactor = 0.62f;
// Baseline shifts in run sizes (not effective sizes); negative moves up.
inline constexpr float kSuperscriptShift = -0.34f;
inline constexpr float kSubscriptShift = 0.16f;
// A chain of named styles is followed through at most this many styles, so a
// cycle of parents ends.
inline constexpr int kMaxStyleChain = 16;

// One entry of a paragraph's style table.
struct ResolvedStyle {
  std::string family;
  float size = 0; // effective size: reduced for superscript and subscript
  udf_model::Color foreground = udf_model::kBlack;
  udf_model::Color background = udf_model::kWhite;
  bool bold = false;
  bool italic = false;
  float ascent = 0;  // above the baseline
  float descent = 0; // below the baseline, positive
  float line_gap = 0;
  float baseline_shift = 0; // negative moves text up
  bool underline = false;
  bool strikethrough = false;
};

// Owned by the layout of one paragraph; entries are only appended, so an
// index stays valid while the table lives. A table longer than a few
// entries also keeps an index by appearance, so that interning stays fast
// in a paragraph of a hundred thousand colours; the usual paragraph of one
// or two styles is scanned and allocates no index.
class StyleTable {
public:
  StyleTable() = default;
  StyleTable(std::initializer_list<ResolvedStyle> entries) {
    for (const ResolvedStyle& e : entries) {
      push_back(e);
    }
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const ResolvedStyle& operator[](std::size_t i) const { return entries_[i]; }
  std::vector<ResolvedStyle>::const_iterator begin() const { return entries_.begin(); }
  std::vector<ResolvedStyle>::const_iterator end() const { return entries_.end(); }
  const ResolvedStyle& back() const { return entries_.back(); }
  void push_back(ResolvedStyle entry);
  void clear() {
    entries_.clear();
    by_appearance_.clear();
  }

  // The first entry, in table order, that intern_style would take for
  // `family` ... `shift` (sizes compared exactly, shifts within 0.01).
  std::optional<uint32_t> find(std::string_view family, float size, udf_model::Color foreground,
                               udf_model::Color background, bool bold, bool italic, bool underline,
                               bool strikethrough, float shift) const;

private:
  static constexpr std::size_t kIndexedFrom = 16;
  std::vector<ResolvedStyle> entries_;
  // Entries by a hash of everything compared exactly, each list in table
  // order; empty while the table has no more than kIndexedFrom entries.
  std::unordered_map<uint64_t, std::vector<uint32_t>> by_appearance_;
};

// Size after the superscript/subscript reduction (applied once when both are set).
float effective_size(const udf_model::CharStyle& style);
// -0.34 x size for superscript (which wins), +0.16 x size for subscript, else 0.
float baseline_shift(const udf_model::CharStyle& style);
// A float attribute value: strict decimal as the document reader takes it,
// and finite ("inf", "nan" and overflowing values count as not parsing, as
// they do for the paragraph's own attributes).
std::optional<float> parse_finite_float(std::string_view text);

// Points per font unit at `size`. A face that declares 0 units per em gives
// 0, so a broken font yields zero metrics rather than infinities.
float font_scale(float size, const font::Font& font);

// The value of `key` in the first style of the chain from `style_name` whose
// map holds it; nothing for a missing style, a chain without the key or one
// longer than kMaxStyleChain styles.
std::optional<std::string> resolve_chain_attr(std::span<const udf_model::NamedStyle> styles,
                                              std::string_view style_name, std::string_view key);

// Writes inherited paragraph and run values into every paragraph (also in
// table cells and kept elements) whose own value is still the default.
// `default_style_name` serves paragraphs without a "resolver" attribute.
void resolve_elements(std::vector<udf_model::Element>& elements,
                      std::span<const udf_model::NamedStyle> styles,
                      std::string_view default_style_name);

// A document's elements with its named styles written in, kept from one
// layout call to the next: after an edit that left the first `head` and the
// last `tail` top-level elements as they were (the latter's text moved as a
// whole), only those between are copied and resolved again, and the copy of
// a long document is not made afresh for every key.
class ResolvedElements {
public:
  struct Unchanged {
    std::size_t head = 0, tail = 0;
  };
  // Brings the copy up to `document`, whole without `unchanged`, when none is
  // held or when the styles differ from the last call's. True when the
  // elements kept are the last call's, moved with the text.
  bool update(const udf_model::Document& document, const std::optional<Unchanged>& unchanged);
  std::span<const udf_model::Element> elements() const { return elements_; }
  bool held() const { return held_; }
  void clear();

private:
  std::vector<udf_model::Element> elements_;
  std::vector<udf_model::NamedStyle> styles_;
  std::string default_name_;
  std::size_t text_size_ = 0;
  bool held_ = false;
};

// Whether resolve_elements would change any of the elements: some paragraph
// or run names (or falls back to) a style whose chain gives a value that a
// default field takes on. Styles nothing names, and styles that give only
// the defaults, change nothing.
bool styles_change_elements(std::span<const udf_model::Element> elements,
                            std::span<const udf_model::NamedStyle> styles,
                            std::string_view default_style_name);

// Index of the entry matching `style` (appended, with its font metrics, when
// there is none yet).
uint32_t intern_style(StyleTable& table, const udf_model::CharStyle& style, FontResolver& resolver);

// The appearance of a paragraph where it has no text of its own: that of its
// first run, else the default character style. The entry is also interned.
ResolvedStyle paragraph_default_style(std::span<const udf_model::Inline> inlines,
                                      FontResolver& resolver, StyleTable& table);

} // namespace layout
