// Undo and redo by whole-state snapshots, with typing and group merging and a
// history capped by count and by an estimate of the memory it holds. A
// snapshot shares with the one before it the stretches of text and the
// elements the edit between them left alone (moved elements by an offset
// shift), and large attribute values (pictures) are shared text, so a step
// costs what its edit changed.
#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor-core/editor.h"

#include "base/utf.h"
#include "editor-core/locate.h"
#include "editor-core/offsets.h"
#include "editor-core/typing_hint.h"

namespace editor_core {
namespace {

constexpr std::size_t kInlineCost = 64;

std::size_t add_sat(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max()
                                                         : a + b;
}

std::size_t sub_floor(std::size_t a, std::size_t b) {
  return a > b ? a - b : 0;
}

std::size_t map_cost(const udf_model::AttrMap& attrs) {
  std::size_t cost = 0;
  for (const auto& [key, value] : attrs) {
    cost = add_sat(cost, add_sat(key.size(), value.size()));
  }
  return cost;
}

std::size_t elements_cost(const std::vector<udf_model::Element>& elements);

std::size_t element_cost(const udf_model::Element& element) {
  if (const auto* para = element.paragraph()) {
    std::size_t cost = map_cost(para->attrs);
    for (const auto& item : para->inlines) {
      const auto& attrs = item.run() ? item.run()->attrs : item.other()->attrs;
      cost = add_sat(cost, add_sat(kInlineCost, map_cost(attrs)));
    }
    return cost;
  }
  if (const auto* table = element.table()) {
    std::size_t cost = map_cost(table->attrs);
    for (const auto& row : table->rows) {
      cost = add_sat(cost, map_cost(row.attrs));
      for (const auto& cell : row.cells) {
        cost = add_sat(cost, add_sat(map_cost(cell.attrs), elements_cost(cell.elements)));
      }
    }
    return cost;
  }
  const auto* other = element.other();
  return add_sat(map_cost(other->attrs), elements_cost(other->children));
}

std::size_t elements_cost(const std::vector<udf_model::Element>& elements) {
  std::size_t cost = 0;
  for (const auto& element : elements) {
    cost = add_sat(cost, element_cost(element));
  }
  return cost;
}

// Pieces a snapshot may hold before it is taken whole again, so that undo
// stays a short walk however long the history.
constexpr std::size_t kMaxPieces = 256;
constexpr std::size_t kPieceCost = 32;

bool same_inline_shifted(const udf_model::Inline& live, const udf_model::Inline& kept,
                         int64_t shift) {
  if (live.index() != kept.index() || live.length() != kept.length() ||
      static_cast<int64_t>(live.start()) != static_cast<int64_t>(kept.start()) + shift) {
    return false;
  }
  if (const auto* r = live.run()) {
    return r->style == kept.run()->style && r->attrs == kept.run()->attrs;
  }
  return live.other()->name == kept.other()->name && live.other()->attrs == kept.other()->attrs;
}

bool same_elements_shifted(const std::vector<udf_model::Element>& live,
                           const std::vector<udf_model::Element>& kept, int64_t shift);

// The live element equals the kept one with every inline start moved by shift.
bool same_element_shifted(const udf_model::Element& live, const udf_model::Element& kept,
                          int64_t shift) {
  if (live.index() != kept.index()) {
    return false;
  }
  if (const auto* p = live.paragraph()) {
    const auto* q = kept.paragraph();
    if (!(p->style == q->style && p->attrs == q->attrs && p->inlines.size() == q->inlines.size())) {
      return false;
    }
    for (std::size_t i = 0; i < p->inlines.size(); ++i) {
      if (!same_inline_shifted(p->inlines[i], q->inlines[i], shift)) {
        return false;
      }
    }
    return true;
  }
  if (const auto* t = live.table()) {
    const auto* u = kept.table();
    if (!(t->column_count == u->column_count && t->attrs == u->attrs &&
          t->rows.size() == u->rows.size())) {
      return false;
    }
    for (std::size_t r = 0; r < t->rows.size(); ++r) {
      const auto& a = t->rows[r];
      const auto& b = u->rows[r];
      if (!(a.attrs == b.attrs && a.cells.size() == b.cells.size())) {
        return false;
      }
      for (std::size_t c = 0; c < a.cells.size(); ++c) {
        if (!(a.cells[c].attrs == b.cells[c].attrs &&
              same_elements_shifted(a.cells[c].elements, b.cells[c].elements, shift))) {
          return false;
        }
      }
    }
    return true;
  }
  const auto* o = live.other();
  const auto* k = kept.other();
  return o->name == k->name && o->attrs == k->attrs &&
         same_elements_shifted(o->children, k->children, shift);
}

bool same_elements_shifted(const std::vector<udf_model::Element>& live,
                           const std::vector<udf_model::Element>& kept, int64_t shift) {
  if (live.size() != kept.size()) {
    return false;
  }
  for (std::size_t i = 0; i < live.size(); ++i) {
    if (!same_element_shifted(live[i], kept[i], shift)) {
      return false;
    }
  }
  return true;
}

// One element of a snapshot's pieces.
struct KeptElement {
  const udf_model::Element* element;
  int64_t shift;
};

std::vector<KeptElement> kept_elements(const Snapshot& snap) {
  std::vector<KeptElement> out;
  for (const HistoryElements& piece : snap.element_pieces) {
    for (std::size_t i = piece.begin; i < piece.end; ++i) {
      out.push_back({&(*piece.block)[i], piece.shift});
    }
  }
  return out;
}

// The pieces covering elements [from, to) of a snapshot, shifts moved by delta.
void append_element_pieces(const Snapshot& snap, std::size_t from, std::size_t to, int64_t delta,
                           std::vector<HistoryElements>& out) {
  std::size_t at = 0;
  for (const HistoryElements& piece : snap.element_pieces) {
    const std::size_t n = piece.end - piece.begin;
    const std::size_t lo = std::max(from, at);
    const std::size_t hi = std::min(to, at + n);
    if (lo < hi) {
      out.push_back(
          {piece.block, piece.begin + (lo - at), piece.begin + (hi - at), piece.shift + delta});
    }
    at += n;
  }
}

// The pieces covering bytes [from, to) of a snapshot's text.
void append_text_pieces(const Snapshot& snap, std::size_t from, std::size_t to,
                        std::vector<HistoryText>& out) {
  std::size_t at = 0;
  for (const HistoryText& piece : snap.text_pieces) {
    const std::size_t n = piece.end - piece.begin;
    const std::size_t lo = std::max(from, at);
    const std::size_t hi = std::min(to, at + n);
    if (lo < hi) {
      out.push_back({piece.block, piece.begin + (lo - at), piece.begin + (hi - at)});
    }
    at += n;
  }
}

std::size_t text_size(const Snapshot& snap) {
  std::size_t n = 0;
  for (const HistoryText& piece : snap.text_pieces) {
    n += piece.end - piece.begin;
  }
  return n;
}

// Bytes the text shares with the snapshot's at its start and at its end
// (together never more than the shorter of the two).
std::pair<std::size_t, std::size_t> common_text(std::string_view text, const Snapshot& snap) {
  const std::size_t kept = text_size(snap);
  const std::size_t limit = std::min(text.size(), kept);
  std::size_t prefix = 0;
  for (const HistoryText& piece : snap.text_pieces) {
    const std::size_t n = std::min(piece.end - piece.begin, limit - prefix);
    const char* a = text.data() + prefix;
    const char* b = piece.block->data() + piece.begin;
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) {
      ++i;
    }
    prefix += i;
    if (i < n || prefix == limit) {
      break;
    }
  }
  std::size_t suffix = 0;
  const std::size_t suffix_limit = limit - prefix;
  for (auto it = snap.text_pieces.rbegin(); it != snap.text_pieces.rend() && suffix < suffix_limit;
       ++it) {
    const std::size_t n = std::min(it->end - it->begin, suffix_limit - suffix);
    std::size_t i = 0;
    while (i < n && text[text.size() - 1 - suffix - i] == (*it->block)[it->end - 1 - i]) {
      ++i;
    }
    suffix += i;
    if (i < n) {
      break;
    }
  }
  return {prefix, suffix};
}

// The editor's state as a snapshot sharing with `prev` (the snapshot taken
// before, when there is one) every stretch of text and every element the
// edits since left alone; `cost` receives what the snapshot adds. Copies
// share every SharedText value of the tree with the document.
// The number of elements a snapshot's pieces hold.
std::size_t element_count(const Snapshot& snap) {
  std::size_t n = 0;
  for (const HistoryElements& piece : snap.element_pieces) {
    n += piece.end - piece.begin;
  }
  return n;
}

// The text pieces of a snapshot that keeps the first `prefix` and the last
// `suffix` bytes of `prev`'s text and holds the middle of `text` anew; the
// cost of what it holds anew.
std::size_t take_text(const Snapshot& prev, const std::string& text, std::size_t prefix,
                      std::size_t suffix, std::vector<HistoryText>& out) {
  append_text_pieces(prev, 0, prefix, out);
  const std::size_t middle_end = text.size() - suffix;
  std::size_t cost = 0;
  if (prefix < middle_end) {
    out.push_back({std::make_shared<const std::string>(text.substr(prefix, middle_end - prefix)),
                   0, middle_end - prefix});
    cost = middle_end - prefix;
  }
  const std::size_t base_bytes = text_size(prev);
  append_text_pieces(prev, base_bytes - suffix, base_bytes, out);
  return cost;
}

// Likewise the element pieces: the first `head` and the last `tail` of the
// `kept` elements of `prev` (those moved by `delta` characters), the live
// ones between anew.
std::size_t take_elements(const Snapshot& prev, const std::vector<udf_model::Element>& live,
                          std::size_t head, std::size_t tail, std::size_t kept, int64_t delta,
                          std::vector<HistoryElements>& out) {
  append_element_pieces(prev, 0, head, 0, out);
  std::size_t cost = 0;
  if (head < live.size() - tail) {
    auto changed = std::make_shared<const std::vector<udf_model::Element>>(
        live.begin() + static_cast<std::ptrdiff_t>(head),
        live.end() - static_cast<std::ptrdiff_t>(tail));
    cost = elements_cost(*changed);
    out.push_back({changed, 0, changed->size(), 0});
  }
  append_element_pieces(prev, kept - tail, kept, delta, out);
  return cost;
}

// The snapshot from `prev` when the change log tells what changed since it:
// no comparison of the text or of the elements, which in a long document
// cost more than the edit.
Snapshot capture_logged(const EditorState& st, const Snapshot& prev, const DocChange& change,
                        Snapshot snap, std::size_t& cost) {
  const std::vector<udf_model::Element>& live = st.doc_.elements;
  const std::string& text = st.doc_.text;
  snap.chars = static_cast<Offset>(static_cast<int64_t>(prev.chars) + change.chars);
  const std::size_t base_bytes = text_size(prev);
  const std::size_t prefix = std::min({change.head_bytes, text.size(), base_bytes});
  const std::size_t suffix =
      std::min({change.tail_bytes, text.size() - prefix, base_bytes - prefix});
  cost = take_text(prev, text, prefix, suffix, snap.text_pieces);

  const std::size_t kept = element_count(prev);
  const std::size_t head = std::min({change.head_tops, live.size(), kept});
  const std::size_t tail = std::min({change.tail_tops, live.size() - head, kept - head});
  cost = add_sat(cost, take_elements(prev, live, head, tail, kept, change.chars,
                                     snap.element_pieces));
  cost = add_sat(cost, kPieceCost * (snap.text_pieces.size() + snap.element_pieces.size()));
  return snap;
}

Snapshot capture(const Editor& ed, const Snapshot* prev, std::size_t& cost) {
  const EditorState& st = internal::state(ed);
  Snapshot snap{st.doc_.page, {},         st.doc_.styles, {}, 0, st.anchor_,
                st.head_,     st.region_, st.doc_version_};
  const std::vector<udf_model::Element>& live = st.doc_.elements;
  const std::string& text = st.doc_.text;
  if (prev == nullptr || prev->text_pieces.size() + prev->element_pieces.size() > kMaxPieces) {
    snap.chars = base::utf8_char_count(text);
    snap.text_pieces.push_back({std::make_shared<const std::string>(text), 0, text.size()});
    snap.element_pieces.push_back(
        {std::make_shared<const std::vector<udf_model::Element>>(live), 0, live.size(), 0});
    cost = Editor::state_cost(text, live);
    return snap;
  }
  // The log is believed only where the sizes agree with it (a document
  // changed behind the editor's back falls back to the comparison).
  if (const auto change = locate::changes_since(st, prev->version);
      change &&
      static_cast<int64_t>(text_size(*prev)) + change->bytes == static_cast<int64_t>(text.size()) &&
      static_cast<int64_t>(element_count(*prev)) + change->tops ==
          static_cast<int64_t>(live.size())) {
    return capture_logged(st, *prev, *change, std::move(snap), cost);
  }
  snap.chars = base::utf8_char_count(text);
  const auto [prefix, suffix] = common_text(text, *prev);
  cost = take_text(*prev, text, prefix, suffix, snap.text_pieces);

  const std::vector<KeptElement> kept = kept_elements(*prev);
  const int64_t delta = static_cast<int64_t>(snap.chars) - static_cast<int64_t>(prev->chars);
  const std::size_t limit = std::min(live.size(), kept.size());
  std::size_t head = 0;
  while (head < limit && same_element_shifted(live[head], *kept[head].element, kept[head].shift)) {
    ++head;
  }
  std::size_t tail = 0;
  while (tail < limit - head &&
         same_element_shifted(live[live.size() - 1 - tail], *kept[kept.size() - 1 - tail].element,
                              kept[kept.size() - 1 - tail].shift + delta)) {
    ++tail;
  }
  cost = add_sat(cost, take_elements(*prev, live, head, tail, kept.size(), delta,
                                     snap.element_pieces));
  cost = add_sat(cost, kPieceCost * (snap.text_pieces.size() + snap.element_pieces.size()));
  return snap;
}

} // namespace

std::string Snapshot::text() const {
  std::string out;
  out.reserve(text_size(*this));
  for (const HistoryText& piece : text_pieces) {
    out.append(*piece.block, piece.begin, piece.end - piece.begin);
  }
  return out;
}

std::vector<udf_model::Element> Snapshot::elements() const {
  std::vector<udf_model::Element> out;
  for (const HistoryElements& piece : element_pieces) {
    std::vector<udf_model::Element> part(
        piece.block->begin() + static_cast<std::ptrdiff_t>(piece.begin),
        piece.block->begin() + static_cast<std::ptrdiff_t>(piece.end));
    if (piece.shift != 0) {
      for_each_paragraph(part, [&](udf_model::Paragraph& p) {
        for (udf_model::Inline& in : p.inlines) {
          const auto start = static_cast<Offset>(static_cast<int64_t>(in.start()) + piece.shift);
          if (auto* r = in.run()) {
            r->start = start;
          } else {
            in.other()->start = start;
          }
        }
      });
    }
    out.insert(out.end(), std::make_move_iterator(part.begin()),
               std::make_move_iterator(part.end()));
  }
  return out;
}

std::size_t Editor::state_cost(std::string_view text,
                               const std::vector<udf_model::Element>& elements) {
  return add_sat(text.size(), elements_cost(elements));
}

void Editor::snapshot() {
  typing_hint::forget(*this);
  last_delete_ = 0;
  if (group_depth_ > 0) {
    if (group_snapshot_taken_) {
      return;
    }
    group_snapshot_taken_ = true;
  }
  std::size_t cost = 0;
  Snapshot snap = capture(*this, undo_.empty() ? nullptr : &undo_.back(), cost);
  undo_.push_back(std::move(snap));
  redo_.clear();
  undo_cost_sum_ = add_sat(undo_cost_sum_, cost);
  undo_costs_.push_back(cost);
  while (undo_.size() > 1 && (undo_.size() > kUndoMaxSteps || undo_cost_sum_ > kUndoMaxCost)) {
    undo_.pop_front();
    if (!undo_costs_.empty()) {
      undo_cost_sum_ = sub_floor(undo_cost_sum_, undo_costs_.front());
      undo_costs_.pop_front();
    }
  }
}

namespace {

// Moves the snapshot's state into the editor and puts the caret where the
// restored document can hold it.
void restore(Editor& ed, Snapshot&& snap) {
  EditorState& st = internal::state(ed);
  st.doc_.page = std::move(snap.page);
  st.doc_.text = snap.text();
  st.doc_.styles = std::move(snap.styles);
  st.doc_.elements = snap.elements();
  st.anchor_ = snap.anchor;
  st.head_ = snap.head;
  st.region_ = snap.region;
  // The restored tree may have lost the header or footer the region was in.
  if (st.region_ != Region::Body && !ed.region_caret_bounds()) {
    st.region_ = Region::Body;
  }
  st.head_ = ed.clamp_to_region(st.head_);
  st.anchor_ = ed.clamp_to_region(st.anchor_);
  // The history keeps no cell selection: ranges of the replaced text would
  // point anywhere (or past the end) in the restored one, and a delete or
  // typed key would then cut them. The restored selection is anchor-head.
  st.extra_ranges_.clear();
  st.cell_selection_ = false;
  st.cell_anchor_.reset();
  st.last_delete_ = 0;
  st.typing_ = false;
  typing_hint::forget(st);
  st.mark_changed();
}

} // namespace

void Editor::undo_step() {
  if (undo_.empty()) {
    return;
  }
  Snapshot snap = std::move(undo_.back());
  undo_.pop_back();
  if (!undo_costs_.empty()) {
    undo_cost_sum_ = sub_floor(undo_cost_sum_, undo_costs_.back());
    undo_costs_.pop_back();
  }
  std::size_t cost = 0;
  // The state undone is most like the step it goes back to.
  redo_.push_back(capture(*this, &snap, cost));
  restore(*this, std::move(snap));
}

void Editor::redo_step() {
  if (redo_.empty()) {
    return;
  }
  Snapshot snap = std::move(redo_.back());
  redo_.pop_back();
  std::size_t cost = 0;
  undo_.push_back(capture(*this, &snap, cost));
  undo_cost_sum_ = add_sat(undo_cost_sum_, cost);
  undo_costs_.push_back(cost);
  restore(*this, std::move(snap));
}

void Editor::begin_undo_group() {
  if (group_depth_ < std::numeric_limits<uint32_t>::max()) {
    ++group_depth_;
  }
}

void Editor::end_undo_group() {
  const uint32_t before = group_depth_;
  if (group_depth_ > 0) {
    --group_depth_;
  }
  if (before <= 1) {
    typing_ = false;
    group_snapshot_taken_ = false;
  }
}

void Editor::clear_history() {
  undo_.clear();
  undo_costs_.clear();
  undo_cost_sum_ = 0;
  redo_.clear();
}

} // namespace editor_core
