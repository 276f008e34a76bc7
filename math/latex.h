// The LaTeX writer: a formula tree back to the text that documents store.
// Reading the output with math::parse gives the same tree, except for the
// differences listed at list_to_latex.
#pragma once

#include <span>
#include <string>

#include "math/atom.h"

namespace math::edit {

// The LaTeX of a list of atoms. Reading it back gives the same tree except
// that: empty scripts come back absent, an Empty atom without scripts is
// dropped, bold 0 comes back as 2, a space width outside the table comes back
// as 1/6 em, a big operator outside the table as U+2211, a whitespace symbol
// of automatic italic as an upright one, a space delimiter as none, and a
// root index that the index syntax cannot hold (scripts, styles, ']', a
// command name followed by a letter) as one group around it. Formulas nested
// more than about 60 levels deep may meet the reader's nesting bound.
std::string list_to_latex(std::span<const Atom> list);

// One atom with its scripts, as written inside a list.
std::string atom_to_latex(const Atom& atom);

// A fence delimiter after \left or \right.
std::string delim_to_latex(char32_t c);

} // namespace math::edit
