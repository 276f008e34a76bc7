// Undo and redo by whole-state snapshots, with typing and group merging and a
// history capped by count and by an estimate of the memory it holds. Large
// attribute values (pictures) are shared text, so a snapshot copies them by
// reference and the history grows with the text, not with the pictures.
#include <limits>

#include "editor-core/editor.h"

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

// Copies share every SharedText value of the tree with the document.
Snapshot capture(const Editor& ed) {
  return Snapshot{ed.doc.page, ed.doc.text, ed.doc.styles, ed.doc.elements,
                  ed.anchor,   ed.head,     ed.region};
}

} // namespace

std::size_t Editor::state_cost(std::string_view text,
                               const std::vector<udf_model::Element>& elements) {
  return add_sat(text.size(), elements_cost(elements));
}

void Editor::snapshot() {
  last_delete = 0;
  if (group_depth > 0) {
    if (group_snapshot_taken) {
      return;
    }
    group_snapshot_taken = true;
  }
  undo.push_back(capture(*this));
  redo.clear();
  const std::size_t cost = state_cost(doc.text, doc.elements);
  undo_cost_sum = add_sat(undo_cost_sum, cost);
  undo_costs.push_back(cost);
  while (undo.size() > 1 && (undo.size() > kUndoMaxSteps || undo_cost_sum > kUndoMaxCost)) {
    undo.pop_front();
    if (!undo_costs.empty()) {
      undo_cost_sum = sub_floor(undo_cost_sum, undo_costs.front());
      undo_costs.pop_front();
    }
  }
}

namespace {

// Moves the snapshot's state into the editor and puts the caret where the
// restored document can hold it.
void restore(Editor& ed, Snapshot&& snap) {
  ed.doc.page = std::move(snap.page);
  ed.doc.text = std::move(snap.text);
  ed.doc.styles = std::move(snap.styles);
  ed.doc.elements = std::move(snap.elements);
  ed.anchor = snap.anchor;
  ed.head = snap.head;
  ed.region = snap.region;
  // The restored tree may have lost the header or footer the region was in.
  if (ed.region != Region::Body && !ed.region_caret_bounds()) {
    ed.region = Region::Body;
  }
  ed.head = ed.clamp_to_region(ed.head);
  ed.anchor = ed.clamp_to_region(ed.anchor);
  // The history keeps no cell selection: ranges of the replaced text would
  // point anywhere (or past the end) in the restored one, and a delete or
  // typed key would then cut them. The restored selection is anchor-head.
  ed.extra_ranges.clear();
  ed.cell_selection = false;
  ed.cell_anchor.reset();
  ed.last_delete = 0;
  ed.typing = false;
  ed.dirty = true;
}

} // namespace

void Editor::undo_step() {
  if (undo.empty()) {
    return;
  }
  Snapshot snap = std::move(undo.back());
  undo.pop_back();
  if (!undo_costs.empty()) {
    undo_cost_sum = sub_floor(undo_cost_sum, undo_costs.back());
    undo_costs.pop_back();
  }
  redo.push_back(capture(*this));
  restore(*this, std::move(snap));
}

void Editor::redo_step() {
  if (redo.empty()) {
    return;
  }
  Snapshot snap = std::move(redo.back());
  redo.pop_back();
  const std::size_t cost = state_cost(doc.text, doc.elements);
  undo_cost_sum = add_sat(undo_cost_sum, cost);
  undo_costs.push_back(cost);
  undo.push_back(capture(*this));
  restore(*this, std::move(snap));
}

void Editor::begin_undo_group() {
  if (group_depth < std::numeric_limits<uint32_t>::max()) {
    ++group_depth;
  }
}

void Editor::end_undo_group() {
  const uint32_t before = group_depth;
  if (group_depth > 0) {
    --group_depth;
  }
  if (before <= 1) {
    typing = false;
    group_snapshot_taken = false;
  }
}

} // namespace editor_core
