// Paragraph layout and line breaking: indents and the marker position of a
// paragraph laid into a block, and the token placement shared with the
// document driver (spaces, tab stops, wrapping, long-word splitting).
#include "layout/paragraph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "base/numeric.h"

namespace layout {

namespace {

// Tolerances of line breaking, relative to the paragraph's limits.
constexpr float kFitSlack = 0.001f;     // words: under the limit (objects: just over)
constexpr float kTabSlack = 0.5f;       // tab stops may pass the limit by this much
constexpr float kLongWordSlack = 0.01f; // a word fits an empty line up to this much over
constexpr float kStartSlack = 0.001f;   // "at the line start"
constexpr float kStopSlack = 0.01f;     // a tab stop must lie this far right of the cursor
constexpr float kNoStopAdvance = 5.0f;  // a tab with no stop further right moves this much
constexpr float kDefaultTabInterval = 72.0f;
constexpr float kIndentShare = 0.25f; // at least a quarter of the width (up to 72) stays
constexpr float kIndentKeep = 72.0f;
constexpr float kMarkerGap = 1.0f; // the first line starts this far after the marker
constexpr float kCellDropSlack = 0.01f;

bool is_list(const udf_model::ParagraphStyle& style) {
  return style.bulleted || style.numbered;
}

// The indent limit: the width less a quarter of it, at most 72 points less.
float indent_budget(float width) {
  // The two shares meet at a width of 288: a width of 200 leaves 150 for indents, a width of 400
  // leaves 328.
  return base::fmax(width - base::fmin(kIndentShare * width, kIndentKeep), 0.0f);
}

// v held to [lo, hi]; when the bounds cross (a negative left edge further out
// than the indent budget) the upper bound wins, so the text stays inside.
float clamp_upper_wins(float v, float lo, float hi) {
  return base::fmin(base::fmax(v, lo), hi);
}

bool is_ascii_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

// Characters a long word may be split after. Numbers with separators are handled before this test,
// so the dot in 1.250 does not count.
bool breaks_after(char32_t c) {
  switch (c) {
  case U'!':
  case U'"':
  case U'%':
  case U')':
  case U',':
  case U'-':
  case U'.':
  case U':':
  case U';':
  case U'?':
  case U']':
  case U'}':
  case U'\u00B0':
    return true;
  default:
    return false;
  }
}

// Characters that start a new piece: the break goes before them, stored as a flag on the item in
// front.
bool breaks_before(char32_t c) {
  return c == U'(' || c == U'[' || c == U'{' || c == U'\u00A3' || c == U'\u20AC';
}

// An object yields 0, which is neither a digit nor a break character, so it ends a number and
// allows no break by itself.
char32_t char_of(const Item& item) {
  return item.kind == ItemKind::Glyph ? item.ch : char32_t{0};
}

// A tab whose following text is not yet aligned. stop_x is in the cursor's coordinates, and
// segment is the index in line_ of the first item after the tab.
struct PendingTab {
  uint8_t kind = 0;
  float stop_x = 0;
  std::size_t segment = 0;
};

// A tab stop measured from para_left, so para_left must be added before comparing it with the
// cursor.
struct Stop {
  float position = 0;
  uint8_t kind = 0;
};

// The line breaker's state for one paragraph.
class Breaker {
public:
  Breaker(const udf_model::ParagraphStyle& style, const ParagraphGeometry& g, bool has_marker,
          bool in_cell, LineSink& sink)
      : style_(style), g_(g), has_marker_(has_marker), in_cell_(in_cell), sink_(sink),
        fit_limit_(g.break_limit - kFitSlack), fit_limit_object_(g.break_limit + kFitSlack),
        tab_limit_(g.break_limit + kTabSlack), long_limit_(g.break_limit + kLongWordSlack),
        split_limit_(g.para_right + kLongWordSlack), space_limit_(g.para_right - kFitSlack) {
    cursor_ = line_start_ = g.first_start;
  }

  void run(std::span<const Token> tokens) {
    for (std::size_t t = 0; t < tokens.size(); ++t) {
      const Token& token = tokens[t];
      if (const SpaceToken* space = token.space()) {
        add_space(*space);
      } else if (const TabToken* tab = token.tab()) {
        add_tab(tab->offset);
      } else if (const WordToken* word = token.word()) {
        // The width of the space right behind the word takes part in the fit test, so the word is
        // looked at together with its next token.
        const SpaceToken* next = t + 1 < tokens.size() ? tokens[t + 1].space() : nullptr;
        add_word(*word, next ? next->width : 0.0f);
      }
    }
    // The last line bypasses flush, so a justified paragraph keeps the leading spaces of its last
    // line. It is emitted even when there were no tokens, which gives an empty paragraph one line.
    apply_pending_tab();
    leading_width_ = 0;
    first_line_pending_ = false;
    emit(true, end_caret_, 0.0f);
  }

private:
  // Spaces are only collected here. The cursor stays until the next word, tab or wrap decides
  // whether they become a gap, leading space, part of a tab or the end of a line.
  void add_space(const SpaceToken& space) {
    if (spaces_.empty()) {
      first_space_offset_ = space.offset;
    }
    spaces_.push_back(space.width);
    pending_width_ += space.width;
    end_caret_ = EndCaret{static_cast<std::size_t>(space.offset) + 1, cursor_ + pending_width_};
  }

  void clear_spaces() {
    spaces_.clear();
    pending_width_ = 0;
  }

  bool near_line_start() const { return std::fabs(cursor_ - line_start_) <= kStartSlack; }

  // Decides on wrapping before the word is placed. With a limit of 500, a cursor at 480, a pending
  // space of 3, a word of 14 and a following space of 3, the sum of 500 is not under 499.999: the
  // word wraps although it would end at 497.
  void add_word(const WordToken& word, float following) {
    bool has_object = false;
    for (const Item& item : word.items) {
      has_object = has_object || item.kind == ItemKind::Object;
    }
    const float limit = has_object ? fit_limit_object_ : fit_limit_;
    // On an untouched empty line wrapping would only produce a blank line, so the test is skipped
    // there and a word that is too wide goes to long_word.
    const bool test = !line_.empty() || tab_overflow_ || leading_width_ > 0 || pending_width_ > 0;
    const bool fits = cursor_ + pending_width_ + word.width + following < limit;
    if (test && !fits) {
      wrap();
    } else if (!spaces_.empty()) {
      // A run of several spaces counts as one gap. Spaces at the line start are no gap but leading
      // width, which flush may take away again.
      if (!line_.empty()) {
        ++gap_count_;
      } else if (near_line_start()) {
        leading_width_ = pending_width_;
        if (!lead_offset_) {
          lead_offset_ = first_space_offset_;
        }
      }
      cursor_ += pending_width_;
      clear_spaces();
    }
    // Also reached right after wrap, when carried spaces may already have moved the cursor into
    // the new line.
    if (line_.empty() && cursor_ + word.width > long_limit_) {
      long_word(word.items, following);
    } else {
      for (const Item& item : word.items) {
        append(item);
      }
    }
    // The end caret stands for whitespace after the last item, so a placed word makes it void.
    end_caret_.reset();
  }

  // x is stored relative to line_start_, and gaps is the number of gaps in front of the item on
  // its line.
  void append(const Item& item) {
    line_.push_back(LineItem{item.style, cursor_ - line_start_, item.width, gap_count_, item.offset,
                             item.kind == ItemKind::Object ? item.object : -1, item.glyph});
    cursor_ += item.width;
  }

  // The first stop in list order right of the position. Stops are kept as
  // the file lists them (unsorted, repeated), so the search runs over their
  // running maxima, which rise exactly at the stops it may return: a binary
  // search finds the same stop a scan from the start would.
  Stop find_stop(float position) {
    const std::vector<udf_model::TabStop>& tabs = style_.tabs;
    if (tabs.empty()) {
      // The next multiple of 72 strictly to the right: 100 gives 144, and exactly 72 gives 144
      // too.
      return Stop{(std::floor(position / kDefaultTabInterval) + 1.0f) * kDefaultTabInterval, 0};
    }
    // With stops 100, 50, 200 the maxima are 100, 100, 200. Position 40 finds 100 and not the
    // nearer 50, because list order decides; position 120 finds 200.
    if (running_max_.empty()) {
      running_max_.reserve(tabs.size());
      float m = -std::numeric_limits<float>::infinity();
      for (const udf_model::TabStop& stop : tabs) {
        m = base::fmax(m, stop.position); // a NaN stop never wins, as in the scan
        running_max_.push_back(m);
      }
    }
    const float x = position + kStopSlack;
    const auto it = std::upper_bound(running_max_.begin(), running_max_.end(), x);
    if (it == running_max_.end() ||
        !(tabs[static_cast<std::size_t>(it - running_max_.begin())].position > x)) {
      return Stop{position + kNoStopAdvance, 0};
    }
    const udf_model::TabStop& stop = tabs[static_cast<std::size_t>(it - running_max_.begin())];
    return Stop{stop.position, stop.kind};
  }

  void add_tab(uint32_t offset) {
    // Remembers where the whitespace at the line start begins: at the first pending space if there
    // is one, otherwise at this tab.
    if (line_.empty() && near_line_start() && !lead_offset_) {
      lead_offset_ = spaces_.empty() ? offset : first_space_offset_;
    }
    // The previous tab's text must be aligned first. That leaves the cursor alone, so the shift is
    // added here to measure from where the text really ends. Pending spaces count towards the
    // position, then vanish into the tab.
    const float s = apply_pending_tab();
    const float position = cursor_ + s + pending_width_ - g_.para_left;
    clear_spaces();
    Stop stop = find_stop(position);
    float stop_x = g_.para_left + stop.position;
    // A stop beyond the limit is tolerated once on an empty line, and tab_overflow_ makes the next
    // word test for a wrap. Otherwise the line is flushed and the tab is placed anew from the
    // continuation start.
    if (stop_x > tab_limit_) {
      if (line_.empty() && !tab_overflow_) {
        tab_overflow_ = true;
      } else {
        flush(end_caret_);
        lead_offset_ = offset;
        stop = find_stop(g_.cont_start - g_.para_left);
        stop_x = g_.para_left + stop.position;
        tab_overflow_ = stop_x > tab_limit_;
      }
    } else {
      tab_overflow_ = false;
    }
    // Set after any flush, since flush clears both line_ and the pending tab; the segment index
    // must refer to the line the tab ended up on.
    pending_tab_ = PendingTab{stop.kind, stop_x, line_.size()};
    cursor_ = stop_x;
    end_caret_ = EndCaret{static_cast<std::size_t>(offset) + 1, stop_x};
  }

  // Moves the segment after an end-aligned or centred tab onto its stop;
  // returns the shift (0 when nothing moved). The cursor stays.
  float apply_pending_tab() {
    if (!pending_tab_) {
      return 0.0f;
    }
    const PendingTab tab = *pending_tab_;
    // Cleared before any return, so a second call, as from flush after add_tab, moves nothing
    // twice.
    pending_tab_.reset();
    const bool end_aligned = tab.kind == 1 || tab.kind == 4;
    if ((!end_aligned && tab.kind != 2) || tab.segment >= line_.size()) {
      return 0.0f;
    }
    const LineItem& last = line_.back();
    const float end = last.x + last.width;
    // For text from 300 to 340 with the stop at 300 and the line starting at 0, end alignment
    // shifts by -40 and centring by -20.
    const float anchor = tab.kind == 2 ? (line_[tab.segment].x + end) * 0.5f : end;
    const float shift = (tab.stop_x - line_start_) - anchor;
    for (std::size_t i = tab.segment; i < line_.size(); ++i) {
      line_[i].x += shift;
    }
    return shift;
  }

  // Splits the pending spaces between the old and the new line. With a cursor at 495, a limit of
  // 500 and three spaces of 2, two stay (up to 499) and the third becomes leading width of the
  // next line. When not even one fits, none is carried over.
  void wrap() {
    std::size_t k = 0;
    float fitting = 0;
    while (k < spaces_.size() && cursor_ + (fitting + spaces_[k]) < fit_limit_) {
      fitting += spaces_[k];
      ++k;
    }
    const bool keep_none =
        (line_.empty() && (leading_width_ > 0 || pending_width_ > 0) && !tab_overflow_) || k == 0;
    float carried = 0;
    bool carries = false;
    std::size_t carried_offset = 0;
    if (!keep_none && k < spaces_.size()) {
      carries = true;
      carried_offset = static_cast<std::size_t>(first_space_offset_) + k;
      for (std::size_t i = k; i < spaces_.size(); ++i) {
        carried += spaces_[i];
      }
    }
    // Only a single fitting space is reported as trailing width; two or more report 0.
    trailing_ = k == 1 ? fitting : 0.0f;
    const std::optional<EndCaret> caret =
        carries ? std::optional<EndCaret>(EndCaret{carried_offset, cursor_ + fitting}) : end_caret_;
    // flush resets the cursor, the leading width and the lead offset, so the carried values can
    // only be set after it.
    flush(caret);
    cursor_ = g_.cont_start + carried;
    if (carried > 0) {
      leading_width_ = carried;
      lead_offset_ = carried_offset;
    }
    tab_overflow_ = false;
    clear_spaces();
  }

  // Places a word too wide for an empty line, splitting it at its break
  // flags or, where there is none, wherever the line is full.
  void long_word(std::span<const Item> items, float following) {
    const std::vector<bool> flags = long_word_break_after(items);
    break_seen_ = false;
    last_break_ = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const float w = items[i].width;
      if (!line_.empty() && cursor_ + w > split_limit_) {
        // A break at the very end of the line leaves nothing to move, and the plain flush below
        // then does the same job.
        const bool split = break_seen_ && line_.size() > last_break_;
        if (split) {
          split_at_last_break();
        }
        // The part moved to the new line may itself leave no room for this item, so the width is
        // tested again after the split.
        if (!split || cursor_ + w > split_limit_) {
          flush(std::nullopt);
        }
        // last_break_ is an index into the line just emitted and must not be used on the new one.
        break_seen_ = false;
      }
      // A single item wider than the room in a cell. If the marker's line is still pending, that
      // line is emitted without items and the item tries the continuation start.
      if (in_cell_ && line_.empty() && cursor_ + w > long_limit_) {
        if (has_marker_ && first_line_pending_) {
          emit(false, std::nullopt, 0.0f);
          first_line_pending_ = false;
          leading_width_ = 0;
          tab_overflow_ = false;
          new_line();
        }
        if (cursor_ + w > long_limit_) {
          // Pulls the line start left just far enough, but not past the cell's left edge. With
          // left 0, a limit of 100 and the cursor at 20, a width of 90 starts at 10 and a width of
          // 120 starts at 0.
          line_start_ = base::fmin(base::fmax(g_.break_limit - w, g_.left), cursor_);
          cursor_ = line_start_;
        }
      }
      append(items[i]);
      if (flags[i]) {
        last_break_ = line_.size();
        break_seen_ = true;
      }
    }
    // The space after the word must fit too. With para_right 300, the cursor at 298 and a space of
    // 3, the piece after the last break moves to the next line.
    if (following > 0 && following + cursor_ >= space_limit_ && break_seen_ &&
        line_.size() > last_break_) {
      split_at_last_break();
    }
  }

  // Flushes the items up to the last break and opens the next line with the
  // rest, re-based at the continuation start.
  void split_at_last_break() {
    // Copied out first, because flush empties line_.
    std::vector<LineItem> taken(line_.begin() + static_cast<std::ptrdiff_t>(last_break_),
                                line_.end());
    line_.resize(last_break_);
    flush(std::nullopt);
    for (LineItem& item : taken) {
      item.x = cursor_ - line_start_;
      item.gaps = 0;
      cursor_ += item.width;
      line_.push_back(item);
    }
  }

  // Leaves leading_width_, lead_offset_ and tab_overflow_ alone; callers reset those themselves.
  void new_line() {
    line_.clear();
    line_start_ = cursor_ = g_.cont_start;
    gap_count_ = 0;
    pending_tab_.reset();
  }

  void flush(std::optional<EndCaret> caret) {
    // Alignment has to happen before the emit, because new_line drops the pending tab.
    apply_pending_tab();
    first_line_pending_ = false;
    const float leading = leading_width_;
    leading_width_ = 0;
    // A line without gaps keeps its leading spaces even when justified. The caret moves along with
    // the items so that it stays at their end.
    if (style_.alignment == udf_model::kAlignJustified && gap_count_ != 0 && leading > 0) {
      // Leading spaces vanish on justified lines.
      for (LineItem& item : line_) {
        item.x -= leading;
      }
      if (caret) {
        caret->x -= leading;
      }
    }
    emit(false, caret, trailing_);
    trailing_ = 0;
    lead_offset_.reset();
    new_line();
  }

  // Hands the line to the sink without changing any state, so a caller that goes on must call
  // new_line.
  void emit(bool last, std::optional<EndCaret> caret, float trailing) {
    BrokenLine line;
    line.items = line_;
    line.start_x = line_start_;
    line.gaps = gap_count_;
    line.last = last;
    line.end_caret = caret;
    line.trailing = trailing;
    line.lead_offset = lead_offset_ ? *lead_offset_ : kNoOffset;
    sink_.emit(line);
  }

  const udf_model::ParagraphStyle& style_;
  const ParagraphGeometry& g_;
  const bool has_marker_;
  const bool in_cell_;
  LineSink& sink_;
  const float fit_limit_, fit_limit_object_, tab_limit_, long_limit_, split_limit_, space_limit_;

  // In the same coordinates as the geometry; pending spaces are not included.
  float cursor_ = 0;
  float line_start_ = 0;
  std::vector<LineItem> line_;
  uint32_t gap_count_ = 0;
  // Widths of the spaces since the last word or tab, one entry each. wrap counts on their source
  // offsets being consecutive.
  std::vector<float> spaces_;
  float pending_width_ = 0;
  uint32_t first_space_offset_ = 0;
  std::optional<PendingTab> pending_tab_;
  bool tab_overflow_ = false;
  float leading_width_ = 0;
  std::optional<std::size_t> lead_offset_;
  float trailing_ = 0;
  std::optional<EndCaret> end_caret_;
  // True until the first line has been emitted, which is the line the marker belongs to.
  bool first_line_pending_ = true;
  std::size_t last_break_ = 0;
  bool break_seen_ = false;
  std::vector<float> running_max_; // of the tab stops' positions, made on the first tab
};

// Connects the breaker to a block. It holds references only, so block and context must outlive the
// place_tokens call.
class BlockSink : public LineSink {
public:
  BlockSink(Block& block, LineContext& context) : block_(block), context_(context) {}
  void emit(const BrokenLine& line) override { emit_line_into_block(block_, context_, line); }

private:
  Block& block_;
  LineContext& context_;
};

} // namespace

// Each call uses a fresh Breaker, so no state passes between paragraphs. The sink gets the lines
// in order and at least one of them, the final one with last set.
void place_tokens(std::span<const Token> tokens, const udf_model::ParagraphStyle& style,
                  const ParagraphGeometry& geometry, bool has_marker, bool in_cell,
                  LineSink& sink) {
  Breaker(style, geometry, has_marker, in_cell, sink).run(tokens);
}

float first_indent_after_marker(std::span<const MarkerGlyph> marker, float para_left,
                                float first_indent) {
  if (marker.empty()) {
    return first_indent;
  }
  // Marker positions are absolute while the result is relative to para_left. With para_left 36 and
  // an indent of 0, a marker ending at 50 gives 51 - 36 = 15; one ending at 34 leaves the indent
  // at 0.
  float end = marker.front().x + marker.front().advance;
  for (const MarkerGlyph& m : marker) {
    end = base::fmax(end, m.x + m.advance);
  }
  end += kMarkerGap;
  return end > para_left + first_indent ? end - para_left : first_indent;
}

// flags[i] means that the line may break after item i. Several flags can be set; long_word uses
// the last one that still fits.
std::vector<bool> long_word_break_after(std::span<const Item> items) {
  const std::size_t n = items.size();
  std::vector<bool> flags(n, false);
  std::size_t i = 0;
  while (i < n) {
    // A number is recognised only at the start of the word or right after a break, so in A12.5 the
    // dot remains an ordinary break.
    if ((i == 0 || flags[i - 1]) && is_ascii_digit(char_of(items[i]))) {
      std::size_t j = i;
      while (j < n && is_ascii_digit(char_of(items[j]))) {
        ++j;
      }
      bool separated = false;
      while (j + 1 < n && (char_of(items[j]) == U',' || char_of(items[j]) == U'.') &&
             is_ascii_digit(char_of(items[j + 1]))) {
        ++j;
        while (j < n && is_ascii_digit(char_of(items[j]))) {
          ++j;
        }
        separated = true;
      }
      // In 1.250,75TL the only flag falls on the final 5. Digits without an inner separator fall
      // through and are stepped over one by one.
      if (separated) {
        flags[j - 1] = true; // after the number's last digit, never inside it
        i = j;
        continue;
      }
    }
    const char32_t c = char_of(items[i]);
    if (breaks_after(c)) {
      flags[i] = true;
    }
    if (breaks_before(c) && i > 0) {
      flags[i - 1] = true;
    }
    ++i;
  }
  return flags;
}

void layout_paragraph_into(Block& block, const udf_model::Paragraph& paragraph,
                           std::u32string_view text, FontResolver& resolver, float left,
                           float right, const LayoutOptions& options, std::size_t start_offset,
                           std::string_view number, bool in_cell) {
  const udf_model::ParagraphStyle& ps = paragraph.style;
  // One table serves the items and the default style, and the line context points to it, so it
  // must live until the lines are placed.
  StyleTable styles;
  const ParagraphItems items =
      build_items(paragraph.inlines, text, resolver, styles, options.word_spacing);
  const ResolvedStyle default_style = paragraph_default_style(paragraph.inlines, resolver, styles);

  block.height += ps.space_above;

  ParagraphGeometry g;
  g.left = left;
  g.right = right;
  const float budget = indent_budget(base::fmax(right - left, 1.0f));
  // A negative indent can pull the text out to x = 0 but no further. With left 72 and right 523
  // the budget is 379, so -100 becomes -72 and 400 becomes 379.
  const float li = clamp_upper_wins(ps.left_indent, -left, budget);
  // The right indent gets what a positive left indent leaves of the budget: 379 less 300 allows
  // 79. A negative left indent does not enlarge it.
  const float ri =
      base::clamp(ps.right_indent, 0.0f, base::fmax(budget - base::fmax(li, 0.0f), 0.0f));
  g.para_left = left + li;
  g.para_right = base::fmax(right - ri, g.para_left + 1.0f);

  std::vector<MarkerGlyph> marker =
      list_marker_glyphs(ps, default_style, resolver, g.para_left, number);

  const float inner = base::fmax(g.para_right - g.para_left, 0.0f);
  // List items take no negative first-line indent; other paragraphs may reach back to x = 0, or in
  // a cell to the cell's left edge. With a cell at 100 and para_left 110, an indent of -36 is held
  // to -10.
  const float lower = is_list(ps) ? 0.0f : -g.para_left;
  const float upper = base::fmax(indent_budget(inner), lower);
  const float floor_x = in_cell ? left : 0.0f;
  float first =
      base::fmax(base::fmin(base::fmax(ps.first_line_indent, lower), upper), floor_x - g.para_left);

  if (!marker.empty()) {
    // All glyphs move by the same distance, which keeps their spacing. This comes before the drop
    // test below, since the move can push glyphs past the right edge.
    if (marker.front().x < left) {
      const float d = left - marker.front().x;
      for (MarkerGlyph& m : marker) {
        m.x += d;
      }
    }
    if (in_cell) {
      std::erase_if(marker,
                    [&](const MarkerGlyph& m) { return m.x + m.advance > right + kCellDropSlack; });
    }
    // Needs the final marker positions. If every glyph was dropped, the indent stays as it was.
    first = first_indent_after_marker(marker, g.para_left, first);
  }

  g.first_start = g.para_left + first;
  g.cont_start = is_list(ps) ? g.para_left : g.para_left + ps.hanging;
  // In a cell the width is rounded up to a whole point for wrapping: left 100 and right 180.4 give
  // a limit of 181 before the right indent. para_right keeps the exact edge, and long words are
  // split against that.
  g.break_limit =
      in_cell ? base::fmax(left + std::ceil(right - left) - ri, g.para_left + 1.0f) : g.para_right;

  const std::vector<Token> tokens = tokenize(items.items);
  LineContext context;
  context.styles = &styles;
  context.default_style = &default_style;
  context.objects = items.objects;
  context.marker = marker;
  context.line_spacing = ps.line_spacing;
  context.alignment = ps.alignment;
  context.right = g.para_right;
  context.start_offset = start_offset;
  context.line_height_scale = options.line_height_scale;
  BlockSink sink(block, context);
  place_tokens(tokens, ps, g, !marker.empty(), in_cell, sink);

  block.height += ps.space_below;
}

} // namespace layout
