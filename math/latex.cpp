// The LaTeX writer. Besides the plain notation it escapes every character
// that the reader would otherwise take as syntax (a typed '}' or '^', a
// backslash, a space), writes an Empty base with its scripts so that the
// scripts stay on it, and keeps a separator between a command name and a
// following letter, so that reading the output gives the tree back.
#include "math/latex.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "base/utf.h"
#include "math/parser.h"

namespace math::edit {
namespace {

bool is_ascii_letter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

bool writes_something(std::span<const Atom> list);

// A script is written only when its text is not empty: a script holding
// nothing but empty atoms would be written "_{}", which reads back as no
// script at all, and writing the tree again would then give other text.
bool has_content(const std::optional<AtomList>& script) {
  return script.has_value() && writes_something(*script);
}

// Whether the list's LaTeX is not empty: only Empty atoms without written
// scripts write nothing (a styled run of them is left out too).
bool writes_something(std::span<const Atom> list) {
  for (const Atom& a : list) {
    if (!std::holds_alternative<Empty>(a.field) || has_content(a.sup) || has_content(a.sub)) {
      return true;
    }
  }
  return false;
}

bool has_scripts(const Atom& a) {
  return has_content(a.sup) || has_content(a.sub);
}

// True when the text ends with a command name made of letters (\quad,
// \rangle): a letter written right after it would lengthen the name.
bool ends_with_command_name(std::string_view out) {
  std::size_t i = out.size();
  while (i > 0 && is_ascii_letter(static_cast<unsigned char>(out[i - 1]))) {
    --i;
  }
  if (i == out.size()) {
    return false;
  }
  std::size_t slashes = 0;
  while (i > slashes && out[i - 1 - slashes] == '\\') {
    ++slashes;
  }
  return slashes % 2 == 1;
}

bool starts_with_letter(std::string_view piece) {
  return !piece.empty() && is_ascii_letter(static_cast<unsigned char>(piece.front()));
}

// Appends a piece in math mode, where a space between a command name and a
// letter is skipped by the reader.
void append(std::string& out, std::string_view piece) {
  if (starts_with_letter(piece) && ends_with_command_name(out)) {
    out.push_back(' ');
  }
  out.append(piece);
}

std::string utf8(char32_t c) {
  return base::encode_utf8(c);
}

std::string utf8(std::u32string_view s) {
  return base::encode_utf8(s);
}

// Names that the reader takes as list commands (styles, text mode, \end,
// \right) rather than as atoms, even when they are unknown words to the
// symbol tables. A function atom of such a name is read back only as the
// unbraced argument of \mathnormal, which appends it unchanged.
bool is_list_keyword(std::u32string_view name) {
  static constexpr std::u32string_view kKeywords[] = {
      U"end",    U"right",  U"text",   U"textrm",     U"textnormal", U"textbf", U"textit",
      U"mathbf", U"mathit", U"mathrm", U"mathnormal", U"boldsymbol", U"nrfont",
  };
  for (std::u32string_view k : kKeywords) {
    if (k == name) {
      return true;
    }
  }
  return false;
}

std::string_view bigop_name(char32_t c) {
  switch (c) {
  case 0x2211:
    return "sum";
  case 0x220F:
    return "prod";
  case 0x2210:
    return "coprod";
  case 0x222B:
    return "int";
  case 0x222C:
    return "iint";
  case 0x222D:
    return "iiint";
  case 0x222E:
    return "oint";
  case 0x22C0:
    return "bigwedge";
  case 0x22C1:
    return "bigvee";
  case 0x22C2:
    return "bigcap";
  case 0x22C3:
    return "bigcup";
  case 0x2A00:
    return "bigodot";
  case 0x2A01:
    return "bigoplus";
  case 0x2A02:
    return "bigotimes";
  default:
    return "sum"; // reads back as U+2211
  }
}

std::string_view accent_name(uint8_t kind) {
  switch (kind) {
  case kAccentBar:
    return "bar";
  case kAccentVec:
    return "vec";
  case kAccentTilde:
    return "tilde";
  case kAccentDot:
    return "dot";
  case kAccentDdot:
    return "ddot";
  default:
    return "hat";
  }
}

std::string_view matrix_env(uint8_t style) {
  switch (style) {
  case kMatrixParens:
    return "pmatrix";
  case kMatrixBrackets:
    return "bmatrix";
  case kMatrixBraces:
    return "Bmatrix";
  case kMatrixBars:
    return "vmatrix";
  case kMatrixDoubleBars:
    return "Vmatrix";
  default:
    return "matrix";
  }
}

std::string_view space_command(float em) {
  auto near = [em](float v) { return std::fabs(em - v) < 0.01f; };
  if (near(2.0f))
    return "\\qquad";
  if (near(1.0f))
    return "\\quad";
  if (near(1.0f / 3.0f))
    return "\\ ";
  if (near(5.0f / 18.0f))
    return "\\;";
  if (near(2.0f / 9.0f))
    return "\\:";
  if (near(-1.0f / 6.0f))
    return "\\!";
  return "\\,";
}

// One character inside \text{...}.
void append_text_char(std::string& out, char32_t c) {
  switch (c) {
  case U'\\':
    out += "\\textbackslash{}";
    return;
  case U'~':
    out += "\\textasciitilde{}";
    return;
  case U'#':
  case U'$':
  case U'%':
  case U'&':
  case U'_':
  case U'{':
  case U'}':
    out.push_back('\\');
    out.push_back(static_cast<char>(c));
    return;
  default:
    out += utf8(c);
    return;
  }
}

// A symbol in math mode, as a piece that reads back as one Symbol atom of
// that character with the given italic (bold and family come from the
// wrappers around it).
std::string math_symbol(char32_t c, uint8_t italic) {
  if (is_math_whitespace(c) || c == U'{') {
    // Math mode skips whitespace and opens a group at '{': only text mode
    // holds them. Text mode is upright or italic, never automatic.
    std::string s = italic == kStyleOn ? "\\textit{" : "\\text{";
    append_text_char(s, c);
    s.push_back('}');
    return s;
  }
  switch (c) {
  case U'}':
  case U'^':
    // The unbraced argument of \mathnormal takes any single character.
    return std::string("\\mathnormal") + static_cast<char>(c);
  case U'\\':
    return "\\backslash";
  case U'#':
  case U'$':
  case U'%':
  case U'&':
  case U'_':
    return std::string("\\") + static_cast<char>(c);
  default:
    return utf8(c);
  }
}

void write_list(std::span<const Atom> list, std::string& out);

std::string list_string(std::span<const Atom> list) {
  std::string s;
  write_list(list, s);
  return s;
}

void write_scripts(const Atom& a, std::string& out) {
  if (has_content(a.sup)) {
    out += "^{" + list_string(*a.sup) + "}";
  }
  if (has_content(a.sub)) {
    out += "_{" + list_string(*a.sub) + "}";
  }
}

std::string matrix_latex(const Matrix& m) {
  const std::string_view env = matrix_env(m.style);
  std::string s = "\\begin{" + std::string(env) + "}";
  std::string last_cell;
  for (std::size_t r = 0; r < m.rows.size(); ++r) {
    if (r > 0) {
      s += " \\\\ ";
    }
    for (std::size_t c = 0; c < m.rows[r].size(); ++c) {
      if (c > 0) {
        s += " & ";
      }
      last_cell = list_string(m.rows[r][c]);
      s += last_cell;
    }
  }
  // The reader drops a last row of one empty cell (what a row break before
  // \end leaves); a further row break keeps a real one.
  if (m.rows.size() > 1 && m.rows.back().size() == 1 && last_cell.empty()) {
    s += " \\\\ ";
  }
  s += "\\end{" + std::string(env) + "}";
  return s;
}

std::optional<std::string> index_latex_as_is(std::span<const Atom> index);

std::string root_index_latex(std::span<const Atom> index) {
  if (auto s = index_latex_as_is(index)) {
    return *s;
  }
  // Inside the index only plain atoms can be written; a group reads a
  // whole list again.
  return "{" + list_string(index) + "}";
}

// The field of a non-Empty atom in math mode.
std::string field_latex(const Atom& a) {
  struct Visitor {
    const Atom& a;
    std::string operator()(const Empty&) const { return {}; }
    std::string operator()(const Symbol& s) const { return math_symbol(s.c, a.italic); }
    std::string operator()(const Group& g) const { return "{" + list_string(g.body) + "}"; }
    std::string operator()(const Frac& f) const {
      return "\\frac{" + list_string(f.num) + "}{" + list_string(f.den) + "}";
    }
    std::string operator()(const Sqrt& s) const {
      return "\\sqrt{" + list_string(s.radicand) + "}";
    }
    std::string operator()(const Root& r) const {
      return "\\sqrt[" + root_index_latex(r.index) + "]{" + list_string(r.radicand) + "}";
    }
    std::string operator()(const Fenced& f) const {
      std::string s = "\\left";
      append(s, delim_to_latex(f.left));
      s += " " + list_string(f.body) + " \\right";
      append(s, delim_to_latex(f.right));
      return s;
    }
    std::string operator()(const Func& f) const {
      if (is_list_keyword(f.name)) {
        return "\\mathnormal\\" + utf8(f.name) + " ";
      }
      return "\\" + utf8(f.name) + " ";
    }
    std::string operator()(const BigOp& b) const {
      return "\\" + std::string(bigop_name(b.op)) + " ";
    }
    std::string operator()(const Accent& ac) const {
      return "\\" + std::string(accent_name(ac.kind)) + "{" + list_string(ac.body) + "}";
    }
    std::string operator()(const Matrix& m) const { return matrix_latex(m); }
    std::string operator()(const Space& sp) const { return std::string(space_command(sp.em)); }
  };
  return std::visit(Visitor{a}, a.field);
}

// One atom written into a list; `started` tells whether the list being
// read back already holds an atom, which decides how an Empty base with
// scripts must be written (a bare script would go to the atom before it).
void write_atom(const Atom& a, std::string& out, bool& started) {
  if (std::holds_alternative<Empty>(a.field)) {
    if (!has_scripts(a)) {
      return; // nothing to show and nothing to carry
    }
    if (started) {
      // A backslash before '^' reads as an Empty atom that the script then
      // attaches to. Before '_' it would be the escaped character, so a
      // lone subscript gets an empty superscript in front.
      out += has_content(a.sup) ? "\\" : "\\^{}";
    }
  } else {
    append(out, field_latex(a));
  }
  write_scripts(a, out);
  started = true;
}

bool same_style(const Atom& a, const Atom& b) {
  return a.bold == b.bold && a.italic == b.italic && a.family == b.family;
}

bool is_default_style(const Atom& a) {
  return a.bold == kStyleInherit && a.italic == kStyleInherit && a.family == 0;
}

void write_list(std::span<const Atom> list, std::string& out) {
  bool started = false;
  std::size_t i = 0;
  while (i < list.size()) {
    const Atom& first = list[i];
    if (is_default_style(first)) {
      write_atom(first, out, started);
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < list.size() && same_style(list[end], first)) {
      ++end;
    }
    const std::span<const Atom> run = list.subspan(i, end - i);
    i = end;

    bool text_run = first.family == 0 && first.italic == kStyleOff;
    for (const Atom& a : run) {
      text_run = text_run && std::holds_alternative<Symbol>(a.field) && !has_scripts(a);
    }
    if (text_run) {
      std::string s = first.bold == kStyleOn ? "\\textbf{" : "\\text{";
      for (const Atom& a : run) {
        append_text_char(s, std::get<Symbol>(a.field).c);
      }
      s.push_back('}');
      append(out, s);
      started = true;
      continue;
    }

    const bool wrapped = first.family != 0 || first.italic == kStyleOff ||
                         first.italic == kStyleOn || first.bold == kStyleOn;
    if (!wrapped) {
      // Bold 0 with automatic italic: nothing to say, the atoms go straight
      // into this list.
      for (const Atom& a : run) {
        write_atom(a, out, started);
      }
      continue;
    }
    std::string content;
    bool inner_started = false;
    for (const Atom& a : run) {
      write_atom(a, content, inner_started);
    }
    if (content.empty()) {
      continue;
    }
    if (first.family != 0) {
      content = "\\nrfont{" + std::to_string(first.family) + "}{" + content + "}";
    }
    if (first.italic == kStyleOff) {
      content = "\\mathrm{" + content + "}";
    } else if (first.italic == kStyleOn) {
      content = "\\mathit{" + content + "}";
    }
    if (first.bold == kStyleOn) {
      content = "\\mathbf{" + content + "}";
    }
    append(out, content);
    started = true;
  }
}

// The index of a root as the index syntax reads it: characters stand for
// themselves (whitespace included), a backslash starts one command atom and
// '{' a group; there are no scripts, styles or separators. Nothing when
// the index holds something that syntax cannot say.
std::optional<std::string> index_latex_as_is(std::span<const Atom> index) {
  std::string s;
  for (const Atom& a : index) {
    if (has_scripts(a) || a.bold == kStyleOn || a.italic != kStyleInherit || a.family != 0) {
      return std::nullopt;
    }
    std::string piece;
    if (std::holds_alternative<Empty>(a.field)) {
      continue;
    } else if (const Symbol* sym = std::get_if<Symbol>(&a.field)) {
      if (sym->c == U']' || sym->c == U'{') {
        return std::nullopt;
      }
      piece =
          sym->c == U'\\' ? "\\backslash"
          : (sym->c == U'#' || sym->c == U'$' || sym->c == U'%' || sym->c == U'&' || sym->c == U'_')
              ? std::string("\\") + static_cast<char>(sym->c)
              : utf8(sym->c);
    } else if (const Func* f = std::get_if<Func>(&a.field)) {
      piece = "\\" + utf8(f->name); // a space would be read as a symbol here
    } else if (const BigOp* b = std::get_if<BigOp>(&a.field)) {
      piece = "\\" + std::string(bigop_name(b->op));
    } else {
      piece = field_latex(a);
    }
    if (starts_with_letter(piece) && ends_with_command_name(s)) {
      return std::nullopt; // no separator exists in an index
    }
    s += piece;
  }
  return s;
}

} // namespace

std::string list_to_latex(std::span<const Atom> list) {
  return list_string(list);
}

std::string atom_to_latex(const Atom& atom) {
  std::string s;
  bool started = false;
  write_atom(atom, s, started);
  return s;
}

std::string delim_to_latex(char32_t c) {
  switch (c) {
  case U'{':
    return "\\{";
  case U'}':
    return "\\}";
  case U'\\':
    return "\\\\"; // a lone backslash would start a name
  case 0x2016:
    return "\\|";
  case 0x27E8:
    return "\\langle";
  case 0x27E9:
    return "\\rangle";
  case 0x2308:
    return "\\lceil";
  case 0x2309:
    return "\\rceil";
  case 0x230A:
    return "\\lfloor";
  case 0x230B:
    return "\\rfloor";
  default:
    break;
  }
  if (c == U' ') {
    return "."; // no spelling reads back as a space delimiter
  }
  if (is_math_whitespace(c)) {
    // Whitespace before a delimiter is skipped, but a backslash followed by
    // a tab or line break takes that character as the delimiter.
    return "\\" + utf8(c);
  }
  return utf8(c);
}

} // namespace math::edit
