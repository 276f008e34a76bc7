// Character and paragraph formatting: the style mutations the editor offers,
// range styling over the runs of a character range, and the style text shown
// by the toolbar.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor-core/editor.h"
#include "udf-model/document.h"

namespace editor_core {

using CharMutation = std::function<void(udf_model::CharStyle&)>;
using ParaMutation = std::function<void(udf_model::Paragraph&)>;

// Sizes reachable by change_size.
inline constexpr float kMinFontSize = 4.0f;
inline constexpr float kMaxFontSize = 96.0f;

namespace char_mutation {
CharMutation set_bold(bool value);
CharMutation set_italic(bool value);
CharMutation set_underline(bool value);
CharMutation toggle_strikethrough();
CharMutation toggle_superscript(); // turning it on clears subscript
CharMutation toggle_subscript();   // turning it on clears superscript
CharMutation set_size(float size);
CharMutation change_size(float delta); // clamped to [4, 96]
CharMutation set_family(std::string family);
// Colours 0xRRGGBB; only the given ones change.
CharMutation set_colors(std::optional<uint32_t> foreground, std::optional<uint32_t> background);
CharMutation apply_style(udf_model::CharStyle style);
CharMutation clear();
} // namespace char_mutation

namespace para_mutation {
ParaMutation align(uint8_t code);
ParaMutation change_indent(float delta); // left indent, never below 0
ParaMutation set_indents(std::optional<float> left, std::optional<float> right,
                         std::optional<float> first_line);
ParaMutation set_spacing(std::optional<float> line_spacing, std::optional<float> above,
                         std::optional<float> below);
// Replaces stops within 4 pt of the new (and the old) position.
ParaMutation set_tab(float position, uint8_t kind, std::optional<float> old_position);
ParaMutation remove_tab(float position); // stops within 7 pt
ParaMutation clear_tabs();
ParaMutation clear();
} // namespace para_mutation

// Restyles the text runs overlapping [start, end), splitting them at the
// range ends; no snapshot.
void apply_char_style_range(std::vector<udf_model::Element>& elements, Offset start, Offset end,
                            const CharMutation& mutation);
// The worker over one paragraph's inlines.
void apply_run_in_range(udf_model::Paragraph& para, Offset start, Offset end,
                        const CharMutation& mutation);

// The paragraphs a selection touches, as indices into `spans` (a region's
// paragraphs in order): those whose span [start, end) meets a range [a, b),
// that is start < b and a < end, each once, in the spans' order. A range
// that ends where a paragraph starts, or starts where one ends, misses it.
std::vector<std::size_t> touched_paragraph_spans(std::span<const ParaSpan> spans,
                                                 std::span<const Range> ranges);

// "Arial · 14 pt · Kalın · renk #FF0000".
std::string describe_char_style(const udf_model::CharStyle& style);

} // namespace editor_core
