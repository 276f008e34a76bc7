// Character formatting of the selection or of the caret style, paragraph
// formatting of the touched paragraphs, and the formatting queries that the
// toolbar and the format painter read.
#include "editor-core/formatting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/numeric.h"
#include "editor-core/locate.h"
#include "editor-core/offsets.h"

namespace editor_core {

using udf_model::CharStyle;
using udf_model::Paragraph;
using udf_model::Run;

namespace char_mutation {
// Each factory returns a closure that owns its argument, so one mutation can be kept and then
// called once for every run it covers, or once on the caret's pending style.
CharMutation set_bold(bool v) {
  return [v](CharStyle& s) { s.bold = v; };
}
CharMutation set_italic(bool v) {
  return [v](CharStyle& s) { s.italic = v; };
}
CharMutation set_underline(bool v) {
  return [v](CharStyle& s) { s.underline = v; };
}
// Unlike the setters, a toggle reads the style it is given, so the result depends on the state of
// each run.
CharMutation toggle_strikethrough() {
  return [](CharStyle& s) { s.strikethrough = !s.strikethrough; };
}
CharMutation toggle_superscript() {
  return [](CharStyle& s) {
    s.superscript = !s.superscript;
    if (s.superscript) {
      s.subscript = false;
    }
  };
}
CharMutation toggle_subscript() {
  return [](CharStyle& s) {
    s.subscript = !s.subscript;
    if (s.subscript) {
      s.superscript = false;
    }
  };
}
// Stores the size as given; the limits of change_size do not apply here.
CharMutation set_size(float size) {
  return [size](CharStyle& s) { s.size = size; };
}
CharMutation change_size(float delta) {
  // The delta is added to each run's own size, so runs of 10 and 12 pt grown by 2 become 12 and
  // 14. At the limits 95 + 2 gives 96 and 5 - 3 gives 4.
  return
      [delta](CharStyle& s) { s.size = base::clamp(s.size + delta, kMinFontSize, kMaxFontSize); };
}
CharMutation set_family(std::string family) {
  // The family is copied on every call, not moved out, because the same closure may style several
  // runs.
  return [family = std::move(family)](CharStyle& s) { s.family = family; };
}
CharMutation set_colors(std::optional<uint32_t> fg, std::optional<uint32_t> bg) {
  return [fg, bg](CharStyle& s) {
    if (fg) {
      // The mask keeps the low 24 bits, so 0xFFCC0000 is stored as 0xCC0000.
      s.foreground = udf_model::Color{*fg & 0xFFFFFFu};
    }
    if (bg) {
      s.background = udf_model::Color{*bg & 0xFFFFFFu};
    }
  };
}
CharMutation apply_style(CharStyle style) {
  return [style = std::move(style)](CharStyle& s) { s = style; };
}
CharMutation clear() {
  return [](CharStyle& s) { s = CharStyle{}; };
}
} // namespace char_mutation

namespace para_mutation {
namespace {
// The distance is inclusive on both sides and every stop within it goes: around 100 with a reach
// of 4, stops at 96 and 104 are dropped and one at 104.5 stays.
void drop_tabs_near(std::vector<udf_model::TabStop>& tabs, float position, float within) {
  std::erase_if(tabs, [&](const udf_model::TabStop& t) {
    return std::fabs(t.position - position) <= within;
  });
}
} // namespace

ParaMutation align(uint8_t code) {
  // The code is stored as it comes. The RTF export writes 0 to 3 as left, centre, right and
  // justified, and any other value as left.
  return [code](Paragraph& p) { p.style.alignment = code; };
}
ParaMutation change_indent(float delta) {
  return [delta](Paragraph& p) {
    p.style.left_indent = base::fmax(p.style.left_indent + delta, 0.0f);
  };
}
ParaMutation set_indents(std::optional<float> left, std::optional<float> right,
                         std::optional<float> first_line) {
  return [=](Paragraph& p) {
    // An absent value falls back to the paragraph's own, so changing one indent over several
    // paragraphs leaves their other indents different from each other.
    p.style.left_indent = left.value_or(p.style.left_indent);
    p.style.right_indent = right.value_or(p.style.right_indent);
    p.style.first_line_indent = first_line.value_or(p.style.first_line_indent);
  };
}
ParaMutation set_spacing(std::optional<float> line_spacing, std::optional<float> above,
                         std::optional<float> below) {
  return [=](Paragraph& p) {
    p.style.line_spacing = line_spacing.value_or(p.style.line_spacing);
    p.style.space_above = above.value_or(p.style.space_above);
    p.style.space_below = below.value_or(p.style.space_below);
  };
}
ParaMutation set_tab(float position, uint8_t kind, std::optional<float> old_position) {
  return [=](Paragraph& p) {
    auto& tabs = p.style.tabs;
    // An old position means the stop is being moved: without this step, a move from 100 to 150
    // would leave a stop at both places.
    if (old_position) {
      drop_tabs_near(tabs, *old_position, 4.0f);
    }
    drop_tabs_near(tabs, position, 4.0f);
    tabs.push_back(udf_model::TabStop{position, kind, 0});
    // The new stop was appended at the end; sorting restores the ascending order of positions.
    std::stable_sort(tabs.begin(), tabs.end(),
                     [](const auto& a, const auto& b) { return a.position < b.position; });
  };
}
ParaMutation remove_tab(float position) {
  // The reach is wider than the 4 pt of set_tab, so one call can take several stops: with stops at
  // 100 and 105, removing at 102 drops both.
  return [position](Paragraph& p) { drop_tabs_near(p.style.tabs, position, 7.0f); };
}
ParaMutation clear_tabs() {
  return [](Paragraph& p) { p.style.tabs.clear(); };
}
ParaMutation clear() {
  // Every length, flag and the alignment to 0: exactly the default style.
  return [](Paragraph& p) { p.style = udf_model::ParagraphStyle{}; };
}
} // namespace para_mutation

// Rebuilds the inline list in order, cutting runs at the range ends. A run [10, 20) with the range
// [13, 16) becomes [10, 13), [13, 16) and [16, 20), and only the middle piece is mutated. Equal
// neighbours are not joined again.
void apply_run_in_range(Paragraph& para, Offset start, Offset end, const CharMutation& mutation) {
  std::vector<udf_model::Inline> out;
  // A range has two ends and each can cut one run in two, so at most two items are added when runs
  // do not overlap.
  out.reserve(para.inlines.size() + 2);
  for (udf_model::Inline& in : para.inlines) {
    Run* r = in.run();
    const Offset rs = r ? r->start : 0;
    const Offset re = r ? r->start + r->length : 0;
    // Items that are not runs, and runs that merely touch the range or have no length, pass
    // through unchanged.
    if (!r || std::max(start, rs) >= std::min(end, re)) {
      out.push_back(std::move(in));
      continue;
    }
    const Offset s = std::max(start, rs);
    const Offset e = std::min(end, re);
    if (rs < s) {
      // The pieces are copies of the whole run, so each keeps its style and other fields; the
      // original must stay intact until the right piece has been made.
      Run left = *r;
      left.length = s - rs;
      out.emplace_back(std::move(left));
    }
    Run mid = *r;
    mid.start = s;
    mid.length = e - s;
    mutation(mid.style);
    out.emplace_back(std::move(mid));
    if (e < re) {
      Run right = *r;
      right.start = e;
      right.length = re - e;
      out.emplace_back(std::move(right));
    }
  }
  para.inlines = std::move(out);
}

void apply_char_style_range(std::vector<udf_model::Element>& elements, Offset start, Offset end,
                            const CharMutation& mutation) {
  if (start >= end) {
    return;
  }
  // Every paragraph visited gets the same range, in the same offsets as the run starts; those
  // outside it keep their items as they are.
  for_each_paragraph(elements, [&](Paragraph& p) { apply_run_in_range(p, start, end, mutation); });
}

std::vector<std::size_t> touched_paragraph_spans(std::span<const ParaSpan> spans,
                                                 std::span<const Range> ranges) {
  std::vector<std::size_t> touched;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const ParaSpan& span = spans[i];
    // Testing all ranges per span lists a paragraph once even if several ranges meet it, so a
    // relative change such as an indent is not applied twice. For the span [7, 28), a collapsed
    // range at 10 counts as a meeting, but one at 7 does not, since 7 < 7 fails.
    if (std::any_of(ranges.begin(), ranges.end(),
                    [&](const Range& r) { return span.start < r.second && r.first < span.end; })) {
      touched.push_back(i);
    }
  }
  return touched;
}

std::string describe_char_style(const CharStyle& style) {
  std::vector<std::string> parts;
  parts.push_back(style.family);
  parts.push_back(std::to_string(base::saturating_cast<int64_t>(style.size)) + " pt");
  if (style.bold) {
    parts.emplace_back("Kalın");
  }
  if (style.italic) {
    parts.emplace_back("İtalik");
  }
  if (style.underline) {
    parts.emplace_back("Altı çizili");
  }
  if (style.strikethrough) {
    parts.emplace_back("Üstü çizili");
  }
  // Black counts as the default colour and is left out of the text.
  if ((style.foreground.rgb & 0xFFFFFFu) != 0) {
    // The mask limits the value to six hex digits, which fit with the terminating zero; 0xCC00
    // prints as 00CC00.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(style.foreground.rgb & 0xFFFFFFu));
    parts.push_back(std::string("renk #") + hex);
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      out += " · ";
    }
    out += parts[i];
  }
  return out;
}

void Editor::apply_char_style(const CharMutation& mutation) {
  // Linked list markers take precedence: when there are any, only their ranges are styled and the
  // selection ranges are not looked at.
  if (const auto markers = linked_list_markers(); !markers.empty()) {
    snapshot();
    for (const auto& [s, e] : markers) {
      apply_char_style_range(doc_.elements, s, e, mutation);
    }
    typing_ = false;
    mark_changed();
    return;
  }
  // A rectangular cell selection whose first cell is empty has a collapsed
  // primary range: its other cells are still to be formatted.
  const auto ranges = selection_ranges();
  if (std::all_of(ranges.begin(), ranges.end(),
                  [](const Range& r) { return r.first == r.second; })) {
    // With no characters to style, the mutation goes to a copy of the caret style and the document
    // stays untouched, so no snapshot is taken. The copy starts from any style already pending, so
    // bold followed by italic gives both.
    CharStyle style = effective_caret_style();
    mutation(style);
    pending_style_ = std::move(style);
    return;
  }
  // The snapshot has to come before the first change, so that undo returns to the unstyled state.
  snapshot();
  for (const auto& [s, e] : ranges) {
    apply_char_style_range(doc_.elements, s, e, mutation);
  }
  typing_ = false;
  mark_changed();
}

void Editor::apply_paragraph_style(const ParaMutation& mutation) {
  snapshot();
  // A plain caret is resolved through its owning paragraph, because a collapsed range at a
  // paragraph's start would meet no span.
  if (anchor_ == head_ && extra_ranges_.empty()) {
    if (const auto owner = region_owner(head_)) {
      if (Paragraph* p = paragraph_mut(doc_.elements, owner->path)) {
        mutation(*p);
      }
    }
  } else {
    std::vector<Range> ranges = selection_ranges();
    if (!extra_ranges_.empty()) {
      // In a cell selection, an empty cell's collapsed range holds its
      // paragraph too: it stands for the cell's one character.
      for (Range& r : ranges) {
        // An empty cell with the span [30, 31) and the range [30, 30) would be missed; widened to
        // [30, 31), the range meets it.
        if (r.first == r.second) {
          r.second = r.first + 1;
        }
      }
    }
    // The spans are computed once and their paths used throughout the loop, so a mutation must not
    // change the text or the structure of the document.
    const std::vector<ParaSpan> spans = region_spans();
    for (const std::size_t i : touched_paragraph_spans(spans, ranges)) {
      if (Paragraph* p = paragraph_mut(doc_.elements, spans[i].path)) {
        mutation(*p);
      }
    }
  }
  typing_ = false;
  mark_changed();
}

void Editor::clear_formatting() {
  // Both calls below may take a snapshot of their own; the group makes them a single undo step.
  begin_undo_group();
  apply_char_style(char_mutation::clear());
  apply_paragraph_style(para_mutation::clear());
  end_undo_group();
}

CharStyle Editor::effective_caret_style() const {
  if (pending_style_) {
    return *pending_style_;
  }
  // The caret takes the style of the character before it; at offset 0 there is none, so the
  // character at 0 is used.
  Offset at = head_ > 0 ? head_ - 1 : 0;
  // At a bounded region's first position the character before is another
  // region's (the header's last line feed before the body): the caret shows
  // the style that typing there takes, the one of the character at it.
  if (head_ > 0) {
    if (const auto bounds = locate::region_bounds_between_edits(*this);
        bounds && head_ == bounds->first) {
      // With a body that starts at 7, a caret at 7 reads the character at 7, not the one at 6.
      at = head_;
    }
  }
  return locate::style_covering_between_edits(*this, at).value_or(CharStyle{});
}

CharStyle Editor::caret_char_style() const {
  return effective_caret_style();
}

namespace {

template <class Flag> bool all_runs(const Editor& ed, Flag flag) {
  const auto [lo, hi] = ed.selection_bounds();
  if (lo == hi) {
    return flag(ed.effective_caret_style());
  }
  bool any = false;
  bool all = true;
  for_each_run_in_range(internal::state(ed).doc_.elements, lo, hi, [&](const Run& r) {
    any = true;
    all = all && flag(r.style);
  });
  // A selection without runs answers false; testing only for a run that lacks the flag would
  // report it as fully formatted.
  return any && all;
}

} // namespace

bool Editor::selection_all_bold() const {
  return all_runs(*this, [](const CharStyle& s) { return s.bold; });
}
bool Editor::selection_all_italic() const {
  return all_runs(*this, [](const CharStyle& s) { return s.italic; });
}
bool Editor::selection_all_underline() const {
  return all_runs(*this, [](const CharStyle& s) { return s.underline; });
}
bool Editor::selection_all_strike() const {
  return all_runs(*this, [](const CharStyle& s) { return s.strikethrough; });
}
bool Editor::selection_all_superscript() const {
  return all_runs(*this, [](const CharStyle& s) { return s.superscript; });
}
bool Editor::selection_all_subscript() const {
  return all_runs(*this, [](const CharStyle& s) { return s.subscript; });
}

std::optional<float> Editor::selection_size_pt() const {
  const auto [lo, hi] = selection_bounds();
  if (lo == hi) {
    return effective_caret_style().size;
  }
  // Each run is compared with the first one, within 0.01 pt: 12 and 12.005 report 12, while 12 and
  // 14 report nothing. A selection without runs also gives no value.
  std::optional<float> first;
  bool same = true;
  for_each_run_in_range(doc_.elements, lo, hi, [&](const Run& r) {
    if (!first) {
      first = r.style.size;
    } else if (!(std::fabs(r.style.size - *first) <= 0.01f)) {
      same = false;
    }
  });
  return same ? first : std::nullopt;
}

std::optional<std::string> Editor::selection_family() const {
  const auto [lo, hi] = selection_bounds();
  if (lo == hi) {
    return effective_caret_style().family;
  }
  // Works as the size query does, but family names must match exactly.
  std::optional<std::string> first;
  bool same = true;
  for_each_run_in_range(doc_.elements, lo, hi, [&](const Run& r) {
    if (!first) {
      first = r.style.family;
    } else if (r.style.family != *first) {
      same = false;
    }
  });
  return same ? first : std::nullopt;
}

udf_model::ParagraphStyle Editor::current_paragraph_style() const {
  // Only the paragraph at the head of the selection is read, even if the selection spans several;
  // if none is found, the default style is returned.
  if (const auto owner = locate::owner_between_edits(*this, head_)) {
    if (const Paragraph* p = paragraph_ref(doc_.elements, owner->path)) {
      return p->style;
    }
  }
  return {};
}

Alignment Editor::current_alignment() const {
  // The stored code is passed on unchanged, so the codes given to align must follow the numbering
  // of Alignment.
  return static_cast<Alignment>(current_paragraph_style().alignment);
}

} // namespace editor_core
