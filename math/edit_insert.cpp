// Typing into a formula: characters with the fence and script rules, and
// the structures that wrap the selection (fractions, roots, accents, fences,
// matrices, functions, big operators, pasted LaTeX, scripts).
#include "math/edit.h"

#include <utility>

#include "base/utf.h"
#include "math/edit_internal.h"
#include "math/parser.h"

namespace math::edit {

using namespace internal;

// Puts new atoms at the caret, wrapping the selection where the structure has a slot for it. The
// usual order is snap, then take or delete the selection, then insert, so that undo gets the tree
// from before the edit. insert_struct_after leaves the caret behind the new atom and
// insert_struct_enter puts it inside a slot. Edits that can add a level of lists run inside
// nesting_guarded, which may put everything back.
void MathEditor::insert_at_caret(Atom atom) {
  AtomList& list = caret_list();
  list.insert(list.begin() + caret_index, std::move(atom));
}

template <typename F> void MathEditor::nesting_guarded(F edit) {
  const std::size_t before = nesting_depth(root);
  Snapshot saved{root, caret_path, caret_index};
  const std::optional<Position> saved_anchor = anchor;
  edit();
  const std::size_t after = nesting_depth(root);
  // Both tests are needed: a formula already deeper than the limit can still be edited as long as
  // it gets no deeper. At depth 70 a typed letter stays, but a fraction that makes it 71 is taken
  // back. A snapshot the edit pushed remains, and undo skips it because its tree equals the
  // current one.
  if (after > kMaxEditNesting && after > before) {
    root = std::move(saved.root);
    caret_path = std::move(saved.caret_path);
    caret_index = saved.caret_index;
    anchor = saved_anchor;
  }
}

void MathEditor::insert_struct_after(Atom atom) {
  insert_at_caret(std::move(atom));
  ++caret_index;
  anchor.reset();
}

// The slot must exist in `atom`. The step needs the old caret_index, which is where the atom now
// sits: a fraction put in at index 2 gives the step {2, 0, Numerator}, and only then does the
// index become 0.
void MathEditor::insert_struct_enter(Atom atom, SlotKind slot) {
  insert_at_caret(std::move(atom));
  caret_path.push_back(SlotStep{caret_index, 0, slot});
  caret_index = 0;
  anchor.reset();
}

// Moves out past the fence instead of inserting, but only from the very end of its body and for
// its own right delimiter. At the end of (a, a `)` steps out, while a `]` returns false and is
// inserted as a symbol.
bool MathEditor::try_close_fence(char32_t c) {
  if (caret_path.empty() || caret_path.back().kind != SlotKind::FencedBody) {
    return false;
  }
  if (caret_index != caret_list().size()) {
    return false;
  }
  const SlotStep last = caret_path.back();
  const AtomList* parent = slot_ref(root, parent_of(caret_path));
  const auto* fence = std::get_if<Fenced>(&(*parent)[last.index].field);
  if (fence == nullptr || fence->right != c) {
    return false;
  }
  caret_path.pop_back();
  caret_index = last.index + 1;
  anchor.reset();
  return true;
}

void MathEditor::insert_char(char32_t c) {
  nesting_guarded([&] {
    if (!base::is_scalar_value(c)) {
      return; // no text can hold it
    }
    snap();
    if (c == U'(' || c == U'[' || c == U'{') {
      const char32_t close = c == U'(' ? U')' : c == U'[' ? U']' : U'}';
      if (auto taken = take_selection()) {
        insert_struct_after(make_atom(Fenced{std::move(*taken), c, close}));
      } else {
        insert_struct_enter(make_atom(Fenced{{}, c, close}), SlotKind::FencedBody);
      }
      return;
    }
    // This comes before the selection is deleted, so a closing key that steps out leaves selected
    // atoms in place.
    if ((c == U')' || c == U']' || c == U'}') && try_close_fence(c)) {
      return;
    }
    // At the end of a script, a space leaves it and inserts nothing.
    if (c == U' ' && !caret_path.empty() && is_script_kind(caret_path.back().kind) &&
        caret_index == caret_list().size()) {
      caret_index = caret_path.back().index + 1;
      caret_path.pop_back();
      anchor.reset();
      return;
    }
    delete_selection();
    anchor.reset();
    insert_at_caret(make_atom(Symbol{c}));
    ++caret_index;
  });
}

void MathEditor::insert_frac() {
  nesting_guarded([&] {
    snap();
    if (auto taken = take_selection()) {
      // The selection becomes the numerator, so the caret goes on to the part still to be filled.
      insert_struct_enter(make_atom(Frac{std::move(*taken), {}}), SlotKind::Denominator);
    } else {
      insert_struct_enter(make_atom(Frac{}), SlotKind::Numerator);
    }
  });
}

void MathEditor::insert_sqrt() {
  nesting_guarded([&] {
    snap();
    if (auto taken = take_selection()) {
      insert_struct_after(make_atom(Sqrt{std::move(*taken)}));
    } else {
      insert_struct_enter(make_atom(Sqrt{}), SlotKind::Radicand);
    }
  });
}

void MathEditor::insert_root() {
  nesting_guarded([&] {
    snap();
    if (auto taken = take_selection()) {
      insert_struct_after(make_atom(Root{{}, std::move(*taken)}));
    } else {
      insert_struct_enter(make_atom(Root{}), SlotKind::Radicand);
    }
  });
}

void MathEditor::insert_accent(uint8_t kind) {
  nesting_guarded([&] {
    // A kind beyond the table is drawn and written as a hat.
    kind = kind <= kAccentDdot ? kind : kAccentHat;
    snap();
    if (auto taken = take_selection()) {
      insert_struct_after(make_atom(Accent{kind, std::move(*taken)}));
    } else {
      insert_struct_enter(make_atom(Accent{kind, {}}), SlotKind::AccentBody);
    }
  });
}

void MathEditor::insert_fenced(char32_t left, char32_t right) {
  nesting_guarded([&] {
    // No LaTeX delimiter is whitespace (the reader skips it) or a non-character.
    auto usable = [](char32_t d) {
      return base::is_scalar_value(d) && !is_math_whitespace(d) ? d : kNoDelim;
    };
    left = usable(left);
    right = usable(right);
    snap();
    if (auto taken = take_selection()) {
      insert_struct_after(make_atom(Fenced{std::move(*taken), left, right}));
    } else {
      insert_struct_enter(make_atom(Fenced{{}, left, right}), SlotKind::FencedBody);
    }
  });
}

void MathEditor::insert_matrix(uint32_t rows, uint32_t columns, uint8_t style) {
  nesting_guarded([&] {
    rows = rows < 1 ? 1 : rows;
    columns = columns < 1 ? 1 : columns;
    // The product is taken in 64 bits because 65536 × 65536 would wrap to 0 in 32. Refusing before
    // snap and delete_selection keeps the selection.
    if (static_cast<uint64_t>(rows) * columns > kMaxMatrixCells) {
      return;
    }
    snap();
    delete_selection();
    Matrix m;
    // Styles beyond the table draw no delimiters and are written as plain
    // matrix; keeping them as 0 lets the tree read back unchanged.
    m.style = style <= kMatrixDoubleBars ? style : kMatrixPlain;
    m.rows.assign(rows, std::vector<AtomList>(columns));
    insert_struct_enter(make_atom(std::move(m)), SlotKind::Cell);
  });
}

void MathEditor::insert_func(std::string_view name) {
  if (!is_function_name(name)) {
    return; // it would not read back as this function
  }
  // No nesting guard is needed, as a Func holds no lists.
  snap();
  delete_selection();
  insert_struct_after(make_atom(Func{base::decode_utf8_lossy(name)}));
}

void MathEditor::insert_bigop(char32_t op) {
  nesting_guarded([&] {
    snap();
    delete_selection();
    Atom a = make_atom(BigOp{op});
    // The limits must be present, though empty, before the caret can enter the lower one.
    a.sup = AtomList{};
    a.sub = AtomList{};
    insert_struct_enter(std::move(a), SlotKind::Subscript);
  });
}

void MathEditor::insert_latex(std::string_view latex) {
  nesting_guarded([&] {
    snap();
    delete_selection();
    anchor.reset();
    AtomList atoms = parse(latex);
    if (atoms.empty()) {
      return;
    }
    AtomList& list = caret_list();
    list.insert(list.begin() + caret_index, std::make_move_iterator(atoms.begin()),
                std::make_move_iterator(atoms.end()));
    // Moving the atoms out leaves the vector's size unchanged, so it still gives the count.
    caret_index += u32(atoms.size());
  });
}

void MathEditor::insert_script(bool superscript) {
  nesting_guarded([&] {
    snap();
    anchor.reset();
    const SlotKind want = superscript ? SlotKind::Superscript : SlotKind::Subscript;
    std::optional<uint32_t> base_index;
    // Inside a script, the key for the other kind goes to the same base atom: in the superscript
    // of x, the subscript key opens the subscript of x.
    if (!caret_path.empty() && is_script_kind(caret_path.back().kind)) {
      const SlotStep last = caret_path.back();
      caret_path.pop_back();
      caret_index = last.index + 1;
      if (last.kind == want) {
        return; // the script key again closes the script
      }
      base_index = last.index;
    }
    AtomList& list = caret_list();
    if (!base_index) {
      // With no atom before the caret, an Empty one is inserted to carry the script.
      if (caret_index == 0) {
        list.insert(list.begin(), make_atom(Empty{}));
        base_index = 0;
      } else {
        base_index = caret_index - 1;
      }
    }
    // Taken only after the insertion above, which may move the list's atoms in memory.
    Atom& base = list[*base_index];
    std::optional<AtomList>& script = superscript ? base.sup : base.sub;
    if (!script) {
      script = AtomList{};
    }
    caret_path.push_back(SlotStep{*base_index, 0, want});
    caret_index = 0;
  });
}

} // namespace math::edit
