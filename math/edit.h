// The structured formula editor behind the formula dialog: one formula tree
// with a caret and an optional selection, the dialog's editing commands, its
// own undo history, and the LaTeX the document stores. Geometry questions
// (caret drawing, hit tests, Up and Down) are answered from a typeset layout
// made with the context and size the caller gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "math/atom.h"
#include "math/latex.h"
#include "math/typeset.h"

namespace math::edit {

// The undo history keeps at most this many steps.
inline constexpr std::size_t kUndoLimit = 200;
// insert_matrix refuses a matrix of more cells than this: the count comes
// from outside and each cell is an allocation.
inline constexpr uint64_t kMaxMatrixCells = 10000;
// Edits that would nest lists deeper than this are refused: written as
// LaTeX, each level may open up to four lists of the reader (the slot and
// three style commands), and the reader stops at 256.
inline constexpr std::size_t kMaxEditNesting = 60;

struct Snapshot {
  AtomList root;
  SlotPath caret_path;
  uint32_t caret_index = 0;
};

// A position in the tree: a list and an index from 0 to its length.
struct Position {
  SlotPath path;
  uint32_t index = 0;
  bool operator==(const Position&) const = default;
};

// A range of whole atoms in one list.
struct SelectionSpan {
  SlotPath path;
  uint32_t start = 0;
  uint32_t end = 0;
};

struct SelectionRect {
  float x0 = 0;
  float x1 = 0;
  float top = 0;
  float bottom = 0;
};

// The list a path addresses, or null when it addresses nothing.
const AtomList* slot_ref(const AtomList& root, const SlotPath& path);
AtomList* slot_mut(AtomList& root, const SlotPath& path);

// Every position of `list` (addressed by `path`) and of the lists inside it,
// in document order (the order of Left and Right).
void collect_positions(const AtomList& list, const SlotPath& path, std::vector<Position>& out);

// Among the stops of `path` in layout order, the one nearest `x` (the
// earlier on ties).
std::optional<CaretStop> nearest_x_caret(const MathLayout& layout, const SlotPath& path, float x);

// Which style byte style_deep sets.
enum class StyleByte : uint8_t { Bold, Italic, Family };
// Sets a style byte on an atom and everything inside it (slots and scripts).
void style_deep(Atom& atom, StyleByte which, uint8_t value);

struct MathEditor {
  AtomList root;
  SlotPath caret_path;
  uint32_t caret_index = 0;
  std::vector<Snapshot> undo_stack;
  std::vector<Snapshot> redo_stack;
  std::optional<Position> anchor; // the fixed end of the selection

  static MathEditor from_latex(std::string_view latex);
  std::string to_latex() const;
  std::string selected_latex() const;
  MathLayout layout(const TypesetContext& ctx, float size) const;

  void move_left();
  void move_right();
  void move_up(const TypesetContext& ctx, float size);
  void move_down(const TypesetContext& ctx, float size);
  void select_left();
  void select_right();
  void select_all();
  bool has_selection() const;
  std::optional<SelectionSpan> selection_span() const;
  bool set_cursor_to_point(const TypesetContext& ctx, float size, float x, float y);
  void extend_to_point(const TypesetContext& ctx, float size, float x, float y);
  std::optional<CaretStop> find_caret(const MathLayout& layout) const;
  std::optional<SelectionRect> selection_rect(const MathLayout& layout) const;

  void insert_char(char32_t c);
  void insert_frac();
  void insert_sqrt();
  void insert_root();
  void insert_script(bool superscript);
  void insert_fenced(char32_t left, char32_t right);
  void insert_matrix(uint32_t rows, uint32_t columns, uint8_t style);
  void insert_func(std::string_view name);
  void insert_accent(uint8_t kind);
  void insert_bigop(char32_t op);
  void insert_latex(std::string_view latex);

  void delete_fwd();
  void backspace();
  bool delete_selection();
  std::optional<AtomList> take_selection();

  bool toggle_selection_bold();
  bool toggle_selection_italic();
  bool set_selection_font(uint8_t family);

  bool matrix_add_row();
  bool matrix_del_row();
  bool matrix_add_col();
  bool matrix_del_col();

  bool undo();
  bool redo();

  // Internal steps, public for the dialog's exports and tests.
  void snap();
  void step(int delta);
  void vertical(const TypesetContext& ctx, float size, bool down);
  void select_horiz(bool right);
  void insert_struct_after(Atom atom);
  void insert_struct_enter(Atom atom, SlotKind slot);
  bool try_close_fence(char32_t c);

private:
  AtomList& caret_list();
  void insert_at_caret(Atom atom);
  void drop_empty_anchor();
  bool toggle_selection(StyleByte which);
  // Takes an undo snapshot and lets `style(list, start, end)` change the
  // selected atoms; false without a selection.
  template <typename F> bool style_selection(F style);
  enum class MatrixEdit { AddRow, DelRow, AddCol, DelCol };
  bool matrix_edit(MatrixEdit edit);
  // Runs an edit that may nest lists deeper; undoes it when it passes the
  // nesting limit.
  template <typename F> void nesting_guarded(F edit);
  void swap_in(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
};

// True when `name` can stand as a function name: letters only, and read
// back as a function rather than as another command.
bool is_function_name(std::string_view name);

} // namespace math::edit
