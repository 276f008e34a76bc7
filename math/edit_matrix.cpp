// Matrix rows and columns around the caret's cell: adding and deleting
// them, with the caret kept in a cell that still exists.
#include "math/edit.h"

#include <utility>

#include "math/edit_internal.h"

namespace math::edit {

using namespace internal;

// Edits the matrix nearest the caret: find its Cell step, pad the rows, change them, then renumber
// the caret's cell. False means no matrix was found around the caret, or the deletion would have
// removed the last row or column.
bool MathEditor::matrix_edit(MatrixEdit edit) {
  snap();
  std::size_t j = caret_path.size();
  // Searching from the inner end picks the innermost matrix, also when the caret sits deeper, say
  // in a fraction inside a cell.
  while (j > 0 && caret_path[j - 1].kind != SlotKind::Cell) {
    --j;
  }
  if (j == 0) {
    return false;
  }
  const std::size_t step_at = j - 1;
  // The path stops before the Cell step, so it names the list that holds the matrix atom, not the
  // cell.
  const SlotPath list_path(caret_path.begin(),
                           caret_path.begin() + static_cast<std::ptrdiff_t>(step_at));
  AtomList* list = slot_mut(root, list_path);
  if (list == nullptr) {
    return false;
  }
  auto* m = std::get_if<Matrix>(&(*list)[caret_path[step_at].index].field);
  if (m == nullptr) {
    return false;
  }
  const std::size_t n = matrix_columns(*m);
  if (m->rows.empty() || n == 0) {
    return false;
  }
  // Cells are numbered row by row: with 3 columns, cell 5 is row 1, column 2.
  const std::size_t r = caret_path[step_at].cell / n;
  const std::size_t c = caret_path[step_at].cell % n;
  // Rows may differ in length; with n cells in each, inserting at c + 1 and erasing at c stay in
  // range.
  for (auto& row : m->rows) {
    row.resize(n);
  }
  std::size_t new_r = r;
  std::size_t new_c = c;
  std::size_t new_n = n;
  switch (edit) {
  case MatrixEdit::AddRow:
    m->rows.insert(m->rows.begin() + static_cast<std::ptrdiff_t>(r + 1), std::vector<AtomList>(n));
    new_r = r + 1;
    break;
  case MatrixEdit::DelRow:
    if (m->rows.size() < 2) {
      return false;
    }
    m->rows.erase(m->rows.begin() + static_cast<std::ptrdiff_t>(r));
    new_r = std::min(r, m->rows.size() - 1);
    break;
  case MatrixEdit::AddCol:
    for (auto& row : m->rows) {
      row.insert(row.begin() + static_cast<std::ptrdiff_t>(c + 1), AtomList{});
    }
    new_c = c + 1;
    new_n = n + 1;
    break;
  case MatrixEdit::DelCol:
    if (n < 2) {
      return false;
    }
    for (auto& row : m->rows) {
      row.erase(row.begin() + static_cast<std::ptrdiff_t>(c));
    }
    // The last column left is n - 2: deleting column 2 of 3 moves the caret to column 1.
    new_c = std::min(c, n - 2);
    new_n = n - 1;
    break;
  }
  anchor.reset();
  // Steps below the cell described the old cell's content, so they are cut off.
  caret_path.resize(step_at + 1);
  // The number must use the new column count: in a 2 by 2 matrix, AddCol at cell 2 (row 1, column
  // 0) gives 1 * 3 + 1 = 4.
  caret_path[step_at].cell = u32(new_r * new_n + new_c);
  caret_index = 0;
  return true;
}

bool MathEditor::matrix_add_row() {
  return matrix_edit(MatrixEdit::AddRow);
}

bool MathEditor::matrix_del_row() {
  return matrix_edit(MatrixEdit::DelRow);
}

bool MathEditor::matrix_add_col() {
  return matrix_edit(MatrixEdit::AddCol);
}

bool MathEditor::matrix_del_col() {
  return matrix_edit(MatrixEdit::DelCol);
}

} // namespace math::edit
