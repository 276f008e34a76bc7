// Character and paragraph formatting, tab stops, lists, the format painter,
// formatting marks and the render mode of the native documents. Each
// mutation goes through the editor, which decides where it lands (the
// selection, the caret's pending style, a typed list's markers).
#include <cmath>
#include <limits>

#include "app/commands/native_editing.h"
#include "app/commands/native_internal.h"
#include "editor-core/formatting.h"

namespace norvak_app {
namespace {

using native_internal::edit;
namespace cm = editor_core::char_mutation;
namespace pm = editor_core::para_mutation;

// fmax and fmin return the other operand when one is NaN, so a NaN size becomes the smallest size
// and an infinite one the largest. std::clamp would let the NaN through.
float clamped_size(float size) {
  return std::fmin(std::fmax(size, editor_core::kMinFontSize), editor_core::kMaxFontSize);
}

// A missing length stays missing and does not become 0, so the mutation can still tell which
// values the call gave.
std::optional<float> finite_opt(std::optional<float> points) {
  return points ? std::optional<float>(finite_length(*points)) : std::nullopt;
}
// A negative length becomes 0, and a missing one stays missing.
std::optional<float> at_least_zero(std::optional<float> points) {
  return points ? std::optional<float>(std::fmax(*points, 0.0f)) : std::nullopt;
}

// The paragraph alignment a doc_format kind names.
std::optional<uint8_t> alignment_of(std::string_view kind) {
  if (kind == "align_left") {
    return udf_model::kAlignLeft;
  }
  if (kind == "align_center") {
    return udf_model::kAlignCentre;
  }
  if (kind == "align_right") {
    return udf_model::kAlignRight;
  }
  if (kind == "align_justify") {
    return udf_model::kAlignJustified;
  }
  // No value tells format that the kind is not an alignment either, and the document is left
  // alone.
  return std::nullopt;
}

// The kinds are tried in turn, the alignments last. An unknown kind falls through without a
// mutation, yet the calling edit still lays out and answers the state.
void format(editor_core::Editor& ed, std::string_view kind) {
  // The uniform toggles take their value once, from the whole selection.
  if (kind == "bold") {
    // A partly bold selection counts as not all bold, so the first call makes all of it bold and
    // the next one removes it. Deciding per run would only swap the mixture.
    ed.apply_char_style(cm::set_bold(!ed.selection_all_bold()));
  } else if (kind == "italic") {
    ed.apply_char_style(cm::set_italic(!ed.selection_all_italic()));
  } else if (kind == "underline") {
    ed.apply_char_style(cm::set_underline(!ed.selection_all_underline()));
  } else if (kind == "strike") {
    // For this kind and the two below no value is worked out here; the mutation itself carries the
    // toggle.
    ed.apply_char_style(cm::toggle_strikethrough());
  } else if (kind == "superscript") {
    ed.apply_char_style(cm::toggle_superscript());
  } else if (kind == "subscript") {
    ed.apply_char_style(cm::toggle_subscript());
  } else if (kind == "clear") {
    // Two undo steps with a selection: the characters, then the paragraphs.
    ed.apply_char_style(cm::clear());
    ed.apply_paragraph_style(pm::clear());
  } else if (const auto code = alignment_of(kind)) {
    ed.apply_paragraph_style(pm::align(*code));
  }
}

} // namespace

float finite_length(float points) {
  // Has to come before the limits: fmax would drop the NaN and return the lowest float instead of
  // 0. Infinity passes fmax unchanged and is then cut to the largest float by fmin.
  if (std::isnan(points)) {
    return 0.0f;
  }
  constexpr float kLargest = std::numeric_limits<float>::max();
  return std::fmin(std::fmax(points, -kLargest), kLargest);
}

uint8_t tab_kind_of(int64_t align) {
  // The choice is made on the full 64-bit value, before the cast. Cast first, 257 would shrink to
  // 1 and pass as a right stop; here it reads as left, as 3 and negative values do.
  switch (align) {
  case 1:
  case 2:
  case 4:
  case 5:
    return static_cast<uint8_t>(align);
  default:
    return 0;
  }
}

StateAnswer doc_format(AppState& state, uint64_t id, std::string_view kind) {
  // The capture by reference holds because edit runs the step before it returns; the same goes for
  // the other commands here.
  return edit(state, id, [&](OpenDoc& d) { format(d.editor, kind); });
}
StateAnswer doc_font_size(AppState& state, uint64_t id, float size_pt) {
  const float size = clamped_size(size_pt);
  return edit(state, id, [&](OpenDoc& d) { d.editor.apply_char_style(cm::set_size(size)); });
}
StateAnswer doc_font_size_delta(AppState& state, uint64_t id, float delta) {
  return edit(state, id, [&](OpenDoc& d) { d.editor.apply_char_style(cm::change_size(delta)); });
}
StateAnswer doc_font_family(AppState& state, uint64_t id, std::string family) {
  return edit(state, id, [&](OpenDoc& d) {
    // The move relies on edit running the step at most once; a second run would find a moved-from
    // name.
    d.editor.apply_char_style(cm::set_family(std::move(family)));
  });
}
StateAnswer doc_char_color(AppState& state, uint64_t id, std::optional<uint32_t> foreground,
                           std::optional<uint32_t> background) {
  return edit(state, id, [&](OpenDoc& d) {
    // The colours are not masked here; doc_state_of drops the bits above the lower 24 when it
    // reports them.
    d.editor.apply_char_style(cm::set_colors(foreground, background));
  });
}
StateAnswer doc_change_case(AppState& state, uint64_t id, std::string_view mode) {
  const editor_core::CaseMode code = editor_core::case_mode_from_name(mode);
  return edit(state, id, [&](OpenDoc& d) { d.editor.change_case(code); });
}

// Goes through with_open_doc and not edit, because nothing visible changes and the answer is a
// text, not a state. The style is kept in the document itself, so a copy made in one document
// cannot be applied in another.
std::expected<std::string, std::string> doc_copy_format(AppState& state, uint64_t id) {
  return native_internal::with_open_doc(state, id, [](OpenDoc& d) {
    d.copied_style = d.editor.caret_char_style();
    return editor_core::describe_char_style(*d.copied_style);
  });
}
StateAnswer doc_apply_format(AppState& state, uint64_t id) {
  return edit(state, id, [](OpenDoc& d) {
    // Without a copied style the step does nothing. The style is not cleared after use, so one
    // copy can be applied many times.
    if (d.copied_style) {
      d.editor.apply_char_style(cm::apply_style(*d.copied_style));
    }
  });
}

StateAnswer doc_indent(AppState& state, uint64_t id, float delta_pt) {
  // Made finite before the lock, so neither NaN nor infinity enters the sum; a NaN delta counts as
  // 0.
  const editor_core::ParaMutation indent = pm::change_indent(finite_length(delta_pt));
  return edit(state, id, [&](OpenDoc& d) {
    // Two large finite lengths can still add up to infinity.
    d.editor.apply_paragraph_style([&](udf_model::Paragraph& p) {
      indent(p);
      // Runs after the indent for each paragraph: 3e38 plus 3e38 overflows to infinity and is
      // brought back to about 3.4e38, the largest float.
      p.style.left_indent = finite_length(p.style.left_indent);
    });
  });
}
StateAnswer doc_set_indents(AppState& state, uint64_t id, std::optional<float> left,
                            std::optional<float> right, std::optional<float> first_line) {
  // A left indent of -12 becomes 0, while a first line of -12 is kept below. A missing value stays
  // missing through both helpers.
  const auto l = at_least_zero(finite_opt(left));
  const auto r = at_least_zero(finite_opt(right));
  const auto f = finite_opt(first_line); // a hanging first line stays negative
  return edit(state, id, [&](OpenDoc& d) {
    d.editor.apply_paragraph_style(pm::set_indents(l, r, f));
  });
}
StateAnswer doc_para_spacing(AppState& state, uint64_t id, std::optional<float> line_spacing,
                             std::optional<float> space_above, std::optional<float> space_below) {
  // Only NaN and infinity are dealt with here; a negative spacing reaches set_spacing unchanged.
  const auto line = finite_opt(line_spacing);
  const auto above = finite_opt(space_above);
  const auto below = finite_opt(space_below);
  return edit(state, id, [&](OpenDoc& d) {
    d.editor.apply_paragraph_style(pm::set_spacing(line, above, below));
  });
}
StateAnswer doc_set_tab(AppState& state, uint64_t id, float position_pt, int64_t align,
                        std::optional<float> from_pt) {
  // A position of -10 becomes 0, so a new stop does not land left of the origin.
  const float position = std::fmax(finite_length(position_pt), 0.0f);
  const uint8_t kind = tab_kind_of(align);
  return edit(state, id, [&](OpenDoc& d) {
    d.editor.apply_paragraph_style(pm::set_tab(position, kind, from_pt));
  });
}
StateAnswer doc_remove_tab(AppState& state, uint64_t id, float position_pt) {
  return edit(state, id, [&](OpenDoc& d) {
    d.editor.apply_paragraph_style(pm::remove_tab(position_pt));
  });
}
StateAnswer doc_clear_tabs(AppState& state, uint64_t id) {
  return edit(state, id, [](OpenDoc& d) { d.editor.apply_paragraph_style(pm::clear_tabs()); });
}
StateAnswer doc_toggle_bullet(AppState& state, uint64_t id) {
  return edit(state, id, [](OpenDoc& d) { d.editor.toggle_bullet(); });
}
StateAnswer doc_toggle_numbered(AppState& state, uint64_t id) {
  return edit(state, id, [](OpenDoc& d) { d.editor.toggle_numbered(); });
}
StateAnswer doc_toggle_marks(AppState& state, uint64_t id) {
  // Flips a flag of the open document without touching the editor, so the command adds no undo
  // step and does not make the document dirty. It still uses edit, because the answer has to tell
  // the page that its images may have changed.
  return edit(state, id, [](OpenDoc& d) { d.show_marks = !d.show_marks; });
}
StateAnswer doc_set_mode(AppState& state, uint64_t id, bool optimized) {
  return edit(state, id, [&](OpenDoc& d) {
    // Replaces the whole set of options, not just the mode. This happens in the step, so the new
    // options are in place when edit lays the document out.
    d.layout_options = native_layout_options(optimized);
  });
}

} // namespace norvak_app
