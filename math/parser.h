// The reader of the formula LaTeX subset. It never fails: every text gives a
// list of atoms. What it does not understand it shows (an unknown command
// becomes upright text), skips or ends at; nesting is bounded so that hostile
// input cannot exhaust the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "math/atom.h"

namespace math {

// Lists nest at most this many levels deep (the root list is level 1).
inline constexpr uint32_t kMaxListDepth = 256;

// How a list ended.
enum class ListEnd : uint8_t {
  CloseBrace, // a '}' was consumed
  EndOfInput,
  Right,     // \right was read; its delimiter is still unread
  CellBreak, // a '&' was consumed
  RowBreak,  // two backslashes were consumed
  End,       // \end and its braced name were read, or the depth limit was hit
};

struct ParsedList {
  AtomList atoms;
  ListEnd end = ListEnd::EndOfInput;
};

// The reader's state over one text.
struct Parser {
  std::u32string chars; // the input as Unicode scalar values
  std::size_t pos = 0;  // index of the next character
  uint32_t depth = 0;   // lists currently open
  // Commands currently open. Unbraced arguments (\sqrt\sqrt...x) nest
  // commands without opening lists, so they carry their own bound.
  uint32_t command_depth = 0;

  explicit Parser(std::string_view utf8);

  ParsedList parse_list();
  AtomList parse_braced_list();
  static void attach_script(AtomList& list, AtomList script, bool superscript);
  std::u32string read_name();
  std::u32string read_braced_name();
  // `pos` is at the command's backslash.
  Atom parse_command_atom_inner();
  char32_t read_delim();
  // After \begin: the environment name and the cells up to \end.
  Matrix parse_matrix();

private:
  bool at_end() const { return pos >= chars.size(); }
  void skip_whitespace();
  AtomList read_root_index();
  void parse_text_mode(std::u32string_view command, AtomList& out);
  // A command at a depth where nothing more may nest: its name is skipped.
  Atom skip_command();
  bool too_deep() const;
};

// The formula of a UTF-8 LaTeX text. Whatever follows a top-level '}', '&',
// row break, \right or \end is not part of the formula.
AtomList parse(std::string_view latex);

// The character a symbol command stands for (`alpha` gives U+03B1), or none.
std::optional<char32_t> command_symbol(std::u32string_view name);

// True for the whitespace that math mode skips.
constexpr bool is_math_whitespace(char32_t c) {
  return c == U'\t' || c == U'\n' || c == U'\r' || c == U' ';
}

} // namespace math
