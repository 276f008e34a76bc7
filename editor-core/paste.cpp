// Pasting formatted fragments at the caret (paragraph attributes, lists,
// new tables and tables pasted into existing cells), building the fragment
// of the selection for the editor's own copy, and the two tab-grid edits.
#include "editor-core/paste.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "base/numeric.h"
#include "base/utf.h"
#include "editor-core/attr_lists.h"
#include "editor-core/blocks.h"
#include "editor-core/editor.h"
#include "editor-core/offsets.h"
#include "editor-core/search.h"
#include "editor-core/tables.h"
#include "editor-core/text_list.h"
#include "udf-model/attr_keys.h"
#include "udf-model/text_rules.h"

namespace editor_core {

namespace {

constexpr std::string_view kNumberTypePrefix = "NUMBER_TYPE_";
constexpr std::string_view kBulletCode = "\u2022";
// Highest list levels a pasted list keeps: attribute numbering formats
// nest deeper than typed markers.
constexpr uint8_t kMaxNumberTypeLevel = 9;
constexpr uint8_t kMaxTypedLevel = 4;

const char* kind_word(text_list::KindTag tag) {
  switch (tag) {
  case text_list::KindTag::CharSmall:
    return "CHAR_SMALL";
  case text_list::KindTag::CharBig:
    return "CHAR_BIG";
  case text_list::KindTag::RomanSmall:
    return "ROMAN_SMALL";
  case text_list::KindTag::RomanBig:
    return "ROMAN_BIG";
  default:
    return "NUMBER";
  }
}

bool has_text(const PastePara& p) {
  return std::any_of(p.runs.begin(), p.runs.end(),
                     [](const RunSeg& seg) { return !seg.text.empty(); });
}

// Gives every text run inside [start, end) the style and attributes, cutting
// runs at both ends. A field keeps its identity keys.
void restyle_range(std::vector<udf_model::Element>& elements, Offset start, Offset end,
                   const udf_model::CharStyle& style, const udf_model::AttrMap& attrs) {
  edit_runs_in_range(elements, start, end, [&](udf_model::Run& part) {
    udf_model::AttrMap kept;
    if (part.is_field()) {
      for (std::string_view key : udf_model::kFieldIdentityKeys) {
        if (const auto it = part.attrs.find(key); it != part.attrs.end()) {
          kept.insert(*it);
        }
      }
    }
    part.style = style;
    part.attrs = attrs;
    for (auto& [k, v] : kept) {
      part.attrs.insert_or_assign(k, v);
    }
  });
}

void shift_offsets(std::vector<Offset>& offsets, std::size_t count, Offset after_or_at,
                   int64_t delta, bool strictly_after) {
  for (std::size_t k = 0; k < count && k < offsets.size(); ++k) {
    const bool moves = strictly_after ? offsets[k] > after_or_at : offsets[k] >= after_or_at;
    if (moves) {
      const int64_t v = static_cast<int64_t>(offsets[k]) + delta;
      offsets[k] = static_cast<Offset>(std::max<int64_t>(v, 0));
    }
  }
}

// Control characters XML cannot hold never reach the document's text.
void strip_non_xml_text(PastePara& para) {
  for (RunSeg& seg : para.runs) {
    seg.text = udf_model::strip_non_xml_chars(seg.text);
  }
}
void strip_non_xml_text(std::vector<PasteBlock>& blocks) {
  for (PasteBlock& block : blocks) {
    if (auto* p = std::get_if<PastePara>(&block)) {
      strip_non_xml_text(*p);
    } else if (auto* t = std::get_if<PasteTable>(&block)) {
      for (auto& row : t->rows) {
        for (auto& cell : row) {
          for (PastePara& para : cell) {
            strip_non_xml_text(para);
          }
        }
      }
    }
  }
}

} // namespace

// ---- free functions ----

void insert_segment(Editor& ed, const RunSeg& seg) {
  EditorState& st = internal::state(ed);
  if (seg.text.empty()) {
    return;
  }
  const Offset from = st.head_;
  internal::Blocks::insert_raw(ed, seg.text);
  if (!seg.media.empty() && st.head_ == from + 1) {
    // The placeholder went in as text; it becomes the element again.
    carve_media(st.doc_.elements, from, seg.media, seg.attrs);
    return;
  }
  restyle_range(st.doc_.elements, from, st.head_, seg.style, seg.attrs);
}

void apply_paste_list(udf_model::Paragraph& para, std::string_view code, uint8_t level) {
  const bool number_type = code.starts_with(kNumberTypePrefix);
  std::optional<std::string> value; // the "NumberType" to write; empty removes
  if (number_type) {
    value = std::string(code);
  } else {
    const auto format = text_list::ListFormat::from_code(code);
    if (format && format->kind.is_bullet()) {
      para.style.bulleted = true;
      para.style.numbered = false;
    } else {
      // An unreadable code numbers the paragraph in the default way.
      const text_list::KindTag tag = format ? format->kind.tag : text_list::KindTag::Number;
      const char32_t suffix = format ? format->suffix : U'.';
      if (tag == text_list::KindTag::Number && suffix == U'.') {
        value = std::string();
      } else {
        value = std::string(kNumberTypePrefix) + kind_word(tag) + "_" +
                (suffix == U')' ? "PARANTHESE" : "DOT");
      }
    }
  }
  if (value) {
    para.style.numbered = true;
    para.style.bulleted = false;
    if (value->empty()) {
      para.attrs.erase(std::string(kNumberTypeKey));
    } else {
      para.attrs.insert_or_assign(std::string(kNumberTypeKey), udf_model::SharedText(*value));
    }
  }
  const uint8_t cap = number_type ? kMaxNumberTypeLevel : kMaxTypedLevel;
  const uint8_t clamped = std::min(level, cap);
  if (clamped <= 1) {
    para.attrs.erase(std::string(kListLevelKey));
  } else {
    para.attrs.insert_or_assign(std::string(kListLevelKey),
                                udf_model::SharedText(std::to_string(clamped)));
  }
}

// ---- insertion ----

namespace {

// Applies a fragment paragraph's style to the caret's paragraph, as a
// paragraph block or a following fragment paragraph does.
void apply_block_style(Editor& ed, const PastePara& p, std::vector<Offset>& touched, bool& styled) {
  EditorState& st = internal::state(ed);
  if (!p.style) {
    if (styled) {
      touched.push_back(st.head_);
    }
    return;
  }
  const auto owner = ed.region_owner(st.head_);
  if (!owner) {
    return;
  }
  udf_model::Paragraph* para = paragraph_mut(st.doc_.elements, owner->path);
  if (para == nullptr) {
    return;
  }
  para->style = *p.style;
  if (p.list_code) {
    apply_paste_list(*para, *p.list_code, p.level);
  }
  touched.push_back(owner->start);
  styled = true;
}

void collapse_at(Editor& ed, Offset at) {
  EditorState& st = internal::state(ed);
  st.anchor_ = st.head_ = at;
  st.extra_ranges_.clear();
  st.cell_anchor_.reset();
  st.cell_selection_ = false;
  st.pending_style_.reset();
  st.last_delete_ = 0;
}

std::optional<std::size_t> region_index_of(const Editor& ed, Offset offset) {
  const auto owner = ed.region_owner(offset);
  if (!owner) {
    return std::nullopt;
  }
  const std::vector<ParaSpan> spans = ed.region_spans();
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].path == owner->path) {
      return i;
    }
  }
  return std::nullopt;
}

} // namespace

void Editor::insert_paras_at_caret(const std::vector<PastePara>& paras, bool apply_first_style,
                                   std::vector<Offset>& touched) {
  bool prev_styled = false;
  for (std::size_t i = 0; i < paras.size(); ++i) {
    const PastePara& p = paras[i];
    if (i > 0) {
      insert_raw("\n");
    }
    if (i > 0 || apply_first_style) {
      bool styled = prev_styled;
      const bool had_style = p.style.has_value();
      apply_block_style(*this, p, touched, styled);
      prev_styled = had_style && styled;
    }
    for (const RunSeg& seg : p.runs) {
      insert_segment(*this, seg);
    }
  }
}

void Editor::insert_fragment_blocks(std::vector<PasteBlock> blocks) {
  insert_fragment_blocks_as(std::move(blocks), kPasteListsAsTheyCome);
}

namespace {

// The running state of one paste: whether the next paragraph block opens the
// pasted text, whether the one before carried a style, and the paragraph
// starts a list conversion must see.
struct PasteState {
  bool first = true;
  bool styled = false;
  std::vector<Offset> touched;
};

// A header or footer holds paragraphs only (a table there would land in the
// body and take the caret out of the region): a pasted table comes in as its
// cells' paragraphs, row by row, so no text is lost.
void flatten_tables(std::vector<PasteBlock>& blocks) {
  std::vector<PasteBlock> flat;
  for (PasteBlock& block : blocks) {
    if (const PasteTable* tb = block.table()) {
      for (const auto& row : tb->rows) {
        for (const auto& cell : row) {
          for (const PastePara& p : cell) {
            flat.emplace_back(p);
          }
        }
      }
    } else {
      flat.push_back(std::move(block));
    }
  }
  blocks = std::move(flat);
}

// Inside a cell, a blank paragraph next to a table block separates nothing.
void drop_blanks_beside_tables(std::vector<PasteBlock>& blocks) {
  std::vector<PasteBlock> kept;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const PastePara* p = blocks[i].para();
    if (p != nullptr && !has_text(*p)) {
      const bool next_table = i + 1 < blocks.size() && blocks[i + 1].table() != nullptr;
      const bool prev_table = i > 0 && blocks[i - 1].table() != nullptr;
      if (next_table || prev_table) {
        continue;
      }
    }
    kept.push_back(std::move(blocks[i]));
  }
  blocks = std::move(kept);
}

void paste_paragraph_block(Editor& ed, const PastePara& p, PasteState& st) {
  bool apply = false;
  if (!st.first) {
    internal::Blocks::insert_raw(ed, "\n");
    apply = true;
  } else {
    st.styled = false;
    const auto owner = ed.region_owner(internal::state(ed).head_);
    apply = owner && owner->end - owner->start < 2;
  }
  if (apply) {
    apply_block_style(ed, p, st.touched, st.styled);
  }
  internal::Blocks::insert_paras_at_caret(ed, {p}, false, st.touched);
  st.first = false;
}

// A table block pasted with the caret in a cell fills the cells from the
// caret's on (a later block first adds the rows it needs below). False when
// no cell took any of it; when true, the touched offsets are already moved.
bool paste_table_into_cells(Editor& ed, const CellPath& cell, const PasteTable& tb,
                            bool later_block, bool more_blocks, PasteState& st) {
  const TableRef t = cell.table_ref();
  std::size_t row0 = cell.row;
  const std::size_t col0 = cell.cell;
  const auto table_of = [&]() -> const udf_model::Table* {
    return table_at(std::as_const(internal::state(ed).doc_.elements), t);
  };
  if (later_block && table_of() != nullptr) {
    while (table_of() != nullptr && !table_of()->rows.empty() &&
           table_of()->rows.size() < row0 + 1 + tb.rows.size()) {
      const std::size_t before = table_of()->rows.size();
      ed.caret_into_cell(t, before - 1, 0);
      ed.insert_row(false);
      if (table_of() == nullptr || table_of()->rows.size() == before) {
        break; // the row could not be added; fill what exists
      }
    }
    row0 += 1;
    ed.caret_into_cell(t, row0, col0);
  }
  struct Target {
    std::size_t row, cell, frag_row, frag_cell;
  };
  std::vector<Target> targets;
  if (const udf_model::Table* table = table_of()) {
    for (std::size_t r = 0; r < tb.rows.size(); ++r) {
      for (std::size_t c = 0; c < tb.rows[r].size(); ++c) {
        const std::size_t tr = row0 + r;
        const std::size_t tc = col0 + c;
        if (tr < table->rows.size() && tc < table->rows[tr].cells.size()) {
          targets.push_back({tr, tc, r, c});
        }
      }
    }
  }
  if (targets.empty()) {
    return false;
  }
  // Offsets are moved target by target; moving them again for the whole
  // block would count the same change twice.
  for (std::size_t k = targets.size(); k-- > 0;) {
    const Target& tg = targets[k];
    const auto range = table_text::cell_range(paragraph_spans(internal::state(ed).doc_.elements), t,
                                              tg.row, tg.cell);
    if (!range) {
      continue;
    }
    const auto [s, e] = *range;
    std::erase_if(st.touched, [&](Offset o) { return o > s && o < e; });
    const std::size_t before = st.touched.size();
    const Offset len0 = ed.text_len();
    if (e > s + 1) {
      internal::Blocks::delete_range_internal(ed, s, e - 1);
    }
    ed.caret_into_cell(t, tg.row, tg.cell);
    internal::Blocks::insert_paras_at_caret(ed, tb.rows[tg.frag_row][tg.frag_cell], true,
                                            st.touched);
    const int64_t delta = static_cast<int64_t>(ed.text_len()) - static_cast<int64_t>(len0);
    shift_offsets(st.touched, before, e, delta, false);
  }
  ed.caret_into_cell(t, row0, col0);
  if (more_blocks) {
    const Target& last = targets.back();
    if (const auto range = table_text::cell_range(
            paragraph_spans(internal::state(ed).doc_.elements), t, last.row, last.cell)) {
      const Offset end = range->second > range->first ? range->second - 1 : range->first;
      collapse_at(ed, std::min(end, ed.text_len()));
    }
    st.first = false;
    st.styled = false;
  } else {
    st.first = true;
  }
  return true;
}

// The column weights of a pasted table as a "columnSpans" value, when there
// is one finite, positive weight per column.
std::optional<std::string> pasted_column_spans(const PasteTable& tb, std::size_t cols) {
  const bool weights_fit =
      tb.weights.size() == cols && std::all_of(tb.weights.begin(), tb.weights.end(),
                                               [](float w) { return std::isfinite(w) && w > 0; });
  if (!weights_fit) {
    return std::nullopt;
  }
  std::string spans;
  for (std::size_t i = 0; i < cols; ++i) {
    if (i > 0) {
      spans += ',';
    }
    spans += base::shortest_fixed(tb.weights[i]);
  }
  return spans;
}

// A table block anywhere else becomes a new table of its own shape.
void paste_new_table(Editor& ed, const PasteTable& tb, PasteState& st) {
  std::size_t cols = 1;
  for (const auto& row : tb.rows) {
    cols = std::max(cols, row.size());
  }
  const std::size_t rows = std::max<std::size_t>(tb.rows.size(), 1);
  internal::Blocks::insert_table_internal_opts(ed, rows, cols, true);
  if (auto cell = table_text::caret_cell(ed)) {
    if (udf_model::Table* table = table_at(internal::state(ed).doc_.elements, cell->table_ref())) {
      if (auto spans = pasted_column_spans(tb, cols)) {
        table->attrs.insert_or_assign(std::string(kColumnSpansKey),
                                      udf_model::SharedText(std::move(*spans)));
      }
      if (tb.border) {
        table->attrs.insert_or_assign(std::string(kTableBorderKey),
                                      udf_model::SharedText(*tb.border));
      }
    }
  }
  for (std::size_t r = 0; r < rows; ++r) {
    if (r >= tb.rows.size()) {
      collapse_at(ed, std::min(internal::state(ed).head_ + cols, ed.text_len()));
      continue;
    }
    for (std::size_t c = 0; c < cols; ++c) {
      if (c < tb.rows[r].size() && !tb.rows[r][c].empty()) {
        internal::Blocks::insert_paras_at_caret(ed, tb.rows[r][c], true, st.touched);
      }
      collapse_at(ed, std::min(internal::state(ed).head_ + 1, ed.text_len()));
    }
  }
  st.first = true;
}

// Renumbers the typed lists from the paragraph the paste began in to the
// caret's.
void renumber_after_paste(Editor& ed, std::size_t start_para) {
  EditorState& st = internal::state(ed);
  const std::optional<std::size_t> now = region_index_of(ed, st.head_);
  std::size_t i = start_para;
  const std::size_t j = now.value_or(i);
  // Renumbering rewrites markers before the caret and leaves the caret
  // where it was: keep its distance from the end of its paragraph instead,
  // so that a shorter marker cannot leave it past the region's end.
  std::optional<Offset> from_end;
  if (now) {
    const std::vector<ParaSpan> spans = ed.region_spans();
    if (j < spans.size() && spans[j].end >= st.head_) {
      from_end = spans[j].end - st.head_;
    }
  }
  while (i <= j) {
    const auto list = internal::Blocks::renumber_text_list(ed, i);
    i = list ? std::max(list->second, i) + 1 : i + 1;
  }
  if (from_end) {
    const std::vector<ParaSpan> spans = ed.region_spans();
    if (j < spans.size()) {
      const ParaSpan& span = spans[j];
      const Offset at = span.end >= *from_end ? span.end - *from_end : span.start;
      collapse_at(ed, ed.clamp_to_region(std::max(span.start, at)));
    }
  }
}

} // namespace

void Editor::insert_fragment_blocks_as(std::vector<PasteBlock> blocks, PasteLists mode) {
  if (blocks.empty()) {
    return;
  }
  strip_non_xml_text(blocks);
  begin_undo_group();
  snapshot();
  bool changed = false;
  const bool has_selection =
      anchor_ != head_ || std::any_of(extra_ranges_.begin(), extra_ranges_.end(),
                                      [](const Range& r) { return r.first != r.second; });
  if (has_selection) {
    delete_selection_internal();
    changed = true;
  }
  clamp_caret_before_final_newline();
  collapse_at(*this, escape_page_break_slot(head_));

  if (region_ != Region::Body) {
    flatten_tables(blocks);
  }
  if (table_text::caret_cell(*this)) {
    drop_blanks_beside_tables(blocks);
    if (blocks.empty()) {
      end_undo_group();
      if (changed) {
        // The selection is gone even though nothing was pasted.
        typing_ = false;
        mark_changed();
      }
      return;
    }
  }

  const std::optional<std::size_t> start_para = region_index_of(*this, head_);
  PasteState st;
  for (std::size_t bi = 0; bi < blocks.size(); ++bi) {
    const Offset caret_at_start = head_;
    const Offset len_before = text_len();
    const std::size_t touched_before = st.touched.size();
    bool shifted_already = false;
    if (const PastePara* p = blocks[bi].para()) {
      paste_paragraph_block(*this, *p, st);
    } else if (const PasteTable* tb = blocks[bi].table()) {
      const auto cell = table_text::caret_cell(*this);
      shifted_already =
          cell && paste_table_into_cells(*this, *cell, *tb, bi > 0, bi + 1 < blocks.size(), st);
      if (!shifted_already) {
        paste_new_table(*this, *tb, st);
      }
    }
    if (!shifted_already) {
      const int64_t delta = static_cast<int64_t>(text_len()) - static_cast<int64_t>(len_before);
      shift_offsets(st.touched, touched_before, caret_at_start, delta, true);
    }
    changed = true;
  }

  if (mode != kPasteListsAsTheyCome && !st.touched.empty()) {
    std::vector<Offset>& touched = st.touched;
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    convert_lists_scoped(mode == kPasteListsAsTyped, paragraph_starts_scope(touched));
  }
  if (start_para) {
    renumber_after_paste(*this, *start_para);
  }

  end_undo_group();
  if (changed) {
    typing_ = false;
    mark_changed();
  }
}

// ---- building a fragment from the selection ----

Editor::PastePara Editor::paste_para(const ParaPath& path, Range range, bool no_runs) const {
  PastePara out;
  const udf_model::Paragraph* para = paragraph_ref(doc_.elements, path);
  if (para != nullptr) {
    out.style = para->style;
    const auto attr = [&](std::string_view key) { return udf_model::find_attr(para->attrs, key); };
    if (para->style.numbered) {
      out.list_code = std::string(attr(kNumberTypeKey).value_or(""));
    } else if (para->style.bulleted) {
      out.list_code = std::string(kBulletCode);
    }
    out.level = 1;
    if (const auto lv = attr(kListLevelKey)) {
      if (const auto n = udf_model::parse_unsigned(udf_model::trim_unicode_space(*lv))) {
        out.level = static_cast<uint8_t>(std::min<uint64_t>(*n, 255));
      }
    }
  }
  if (no_runs || range.first >= range.second) {
    return out;
  }
  for (RunSeg& seg : runs_and_media_in(*this, range.first, range.second, nullptr)) {
    std::erase(seg.text, '\n');
    if (!seg.text.empty()) {
      out.runs.push_back(std::move(seg));
    }
  }
  return out;
}

std::vector<Editor::PasteBlock> Editor::selected_blocks() const {
  std::vector<PasteBlock> out;
  const std::vector<ParaSpan> spans = region_spans();
  for (const Range& sel : selection_ranges()) {
    std::vector<const ParaSpan*> picked;
    for (const ParaSpan& span : spans) {
      if (span.start < sel.second && sel.first < span.end) {
        picked.push_back(&span);
      }
    }
    std::size_t i = 0;
    while (i < picked.size()) {
      const ParaSpan& span = *picked[i];
      const Range part{std::max(span.start, sel.first), std::min(span.end, sel.second)};
      const udf_model::Paragraph* para = paragraph_ref(doc_.elements, span.path);
      const bool no_runs = para == nullptr || para->inlines.empty();
      const auto* cell = std::get_if<CellPath>(&span.path);
      if (cell == nullptr) {
        out.emplace_back(paste_para(span.path, part, no_runs));
        ++i;
        continue;
      }
      // The paragraphs of one top-level table, copied as a table of the
      // innermost table holding them all; paragraphs of tables nested deeper
      // come along as paragraphs of their cell at that level.
      std::size_t j = i;
      TableRef ref{cell->table, {}};
      std::optional<TableRef> shared;
      while (j < picked.size()) {
        const auto* c = std::get_if<CellPath>(&picked[j]->path);
        if (c == nullptr || c->table != cell->table) {
          break;
        }
        shared = shared ? common_table(*shared, c->table_ref())
                        : std::optional<TableRef>(c->table_ref());
        ++j;
      }
      if (shared) {
        ref = *shared;
      }
      PasteTable table;
      if (const udf_model::Table* t = table_at(doc_.elements, ref)) {
        table.weights = udf_model::parse_number_list(
            udf_model::find_attr(t->attrs, kColumnSpansKey).value_or(""));
        if (const auto it = t->attrs.find(kTableBorderKey); it != t->attrs.end()) {
          table.border = it->second.str();
        }
      }
      std::optional<std::size_t> row;
      std::optional<std::size_t> cell_index;
      for (; i < j; ++i) {
        const auto at = cell_in(std::get<CellPath>(picked[i]->path), ref);
        if (!at) {
          continue;
        }
        if (row != at->first) {
          table.rows.emplace_back();
          row = at->first;
          cell_index.reset();
        }
        if (cell_index != at->second) {
          table.rows.back().emplace_back();
          cell_index = at->second;
        }
        const ParaSpan& s = *picked[i];
        const Range p{std::max(s.start, sel.first), std::min(s.end, sel.second)};
        const udf_model::Paragraph* cp = paragraph_ref(doc_.elements, s.path);
        table.rows.back().back().push_back(
            paste_para(s.path, p, cp == nullptr || cp->inlines.empty()));
      }
      out.emplace_back(std::move(table));
    }
  }
  return out;
}

// ---- tab grids ----

bool Editor::extend_tab_grid(float step) {
  if (!std::isfinite(step) || step < kTabGridMinStep) {
    return false;
  }
  const auto owner = region_owner(head_);
  if (!owner) {
    return false;
  }
  udf_model::Paragraph* para = paragraph_mut(doc_.elements, owner->path);
  if (para == nullptr || para->style.tabs.empty()) {
    return false;
  }
  float last = -std::numeric_limits<float>::infinity();
  for (const udf_model::TabStop& tab : para->style.tabs) {
    last = base::fmax(last, tab.position);
  }
  const float next = step * (std::floor(last / step) + 1.0f);
  // A stored stop that is not a number gives no grid to extend.
  if (!std::isfinite(next) || next > kTabGridLimit) {
    return false;
  }
  snapshot();
  para = paragraph_mut(doc_.elements, owner->path);
  for (int k = 0;; ++k) {
    const float pos = next + static_cast<float>(k) * step;
    if (pos > kTabGridLimit) {
      break;
    }
    para->style.tabs.push_back({pos, 0, 0});
  }
  typing_ = false;
  mark_changed();
  return true;
}

bool Editor::apply_word_tab_grid() {
  const auto owner = region_owner(head_);
  if (!owner) {
    return false;
  }
  udf_model::Paragraph* para = paragraph_mut(doc_.elements, owner->path);
  if (para == nullptr || !para->style.tabs.empty()) {
    return false;
  }
  snapshot();
  para = paragraph_mut(doc_.elements, owner->path);
  for (int k = 1; static_cast<float>(k) * kWordTabStep <= kTabGridLimit; ++k) {
    para->style.tabs.push_back({static_cast<float>(k) * kWordTabStep, 0, 0});
  }
  typing_ = false;
  mark_changed();
  return true;
}

} // namespace editor_core
