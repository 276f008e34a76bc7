// The LaTeX subset reader: symbols, Greek letters, scripts, fractions, roots,
// fences, big operators, function names, accents, spacing, matrices, text
// mode, the style commands and the \nrfont family command. Damaged input
// always has a defined reading; nothing here reports an error.
#include "math/parser.h"

#include <array>
#include <utility>

#include "base/utf.h"

namespace math {
namespace {

struct NamedChar {
  std::u32string_view name;
  char32_t c;
};

// The symbol commands (letter names). The five single characters #, $, %, &
// and _ are handled in command_symbol itself.
constexpr NamedChar kSymbols[] = {
    // Greek small
    {U"alpha", 0x03B1},
    {U"beta", 0x03B2},
    {U"gamma", 0x03B3},
    {U"delta", 0x03B4},
    {U"epsilon", 0x03B5},
    {U"zeta", 0x03B6},
    {U"eta", 0x03B7},
    {U"theta", 0x03B8},
    {U"iota", 0x03B9},
    {U"kappa", 0x03BA},
    {U"lambda", 0x03BB},
    {U"mu", 0x03BC},
    {U"nu", 0x03BD},
    {U"xi", 0x03BE},
    {U"pi", 0x03C0},
    {U"rho", 0x03C1},
    {U"sigma", 0x03C3},
    {U"tau", 0x03C4},
    {U"phi", 0x03C6},
    {U"chi", 0x03C7},
    {U"psi", 0x03C8},
    {U"omega", 0x03C9},
    // Greek capital
    {U"Gamma", 0x0393},
    {U"Delta", 0x0394},
    {U"Theta", 0x0398},
    {U"Lambda", 0x039B},
    {U"Xi", 0x039E},
    {U"Pi", 0x03A0},
    {U"Sigma", 0x03A3},
    {U"Phi", 0x03A6},
    {U"Psi", 0x03A8},
    {U"Omega", 0x03A9},
    // Operators and signs
    {U"pm", 0x00B1},
    {U"mp", 0x2213},
    {U"times", 0x00D7},
    {U"div", 0x00F7},
    {U"cdot", 0x00B7},
    {U"ast", 0x2217},
    {U"star", 0x22C6},
    {U"circ", 0x2218},
    {U"bullet", 0x2219},
    {U"oplus", 0x2295},
    {U"ominus", 0x2296},
    {U"otimes", 0x2297},
    {U"cap", 0x2229},
    {U"cup", 0x222A},
    {U"setminus", 0x2216},
    {U"wedge", 0x2227},
    {U"land", 0x2227},
    {U"vee", 0x2228},
    {U"lor", 0x2228},
    {U"neg", 0x00AC},
    {U"lnot", 0x00AC},
    // Relations
    {U"le", 0x2264},
    {U"leq", 0x2264},
    {U"ge", 0x2265},
    {U"geq", 0x2265},
    {U"ne", 0x2260},
    {U"neq", 0x2260},
    {U"equiv", 0x2261},
    {U"approx", 0x2248},
    {U"sim", 0x223C},
    {U"simeq", 0x2243},
    {U"cong", 0x2245},
    {U"propto", 0x221D},
    {U"ll", 0x226A},
    {U"gg", 0x226B},
    {U"prec", 0x227A},
    {U"succ", 0x227B},
    {U"subset", 0x2282},
    {U"supset", 0x2283},
    {U"subseteq", 0x2286},
    {U"supseteq", 0x2287},
    {U"in", 0x2208},
    {U"notin", 0x2209},
    {U"mid", 0x2223},
    {U"parallel", 0x2225},
    {U"perp", 0x22A5},
    // Arrows
    {U"leftarrow", 0x2190},
    {U"gets", 0x2190},
    {U"rightarrow", 0x2192},
    {U"to", 0x2192},
    {U"uparrow", 0x2191},
    {U"downarrow", 0x2193},
    {U"leftrightarrow", 0x2194},
    {U"Leftarrow", 0x21D0},
    {U"Rightarrow", 0x21D2},
    {U"Leftrightarrow", 0x21D4},
    {U"iff", 0x21D4},
    {U"longrightarrow", 0x27F6},
    {U"implies", 0x27F6},
    {U"mapsto", 0x21A6},
    {U"hookrightarrow", 0x21AA},
    // Other symbols
    {U"infty", 0x221E},
    {U"partial", 0x2202},
    {U"nabla", 0x2207},
    {U"forall", 0x2200},
    {U"exists", 0x2203},
    {U"emptyset", 0x2205},
    {U"varnothing", 0x2205},
    {U"angle", 0x2220},
    {U"therefore", 0x2234},
    {U"because", 0x2235},
    {U"aleph", 0x2135},
    {U"hbar", 0x210F},
    {U"ell", 0x2113},
    {U"wp", 0x2118},
    {U"Re", 0x211C},
    {U"Im", 0x2111},
    {U"prime", 0x2032},
    {U"degree", 0x00B0},
    {U"dagger", 0x2020},
    {U"ddagger", 0x2021},
    {U"dots", 0x2026},
    {U"ldots", 0x2026},
    {U"cdots", 0x22EF},
    {U"vdots", 0x22EE},
    {U"ddots", 0x22F1},
    {U"backslash", 0x005C},
    {U"vert", 0x007C},
    {U"Vert", 0x2016},
    // Delimiter symbols
    {U"langle", 0x27E8},
    {U"rangle", 0x27E9},
    {U"lceil", 0x2308},
    {U"rceil", 0x2309},
    {U"lfloor", 0x230A},
    {U"rfloor", 0x230B},
    // Big-operator characters; math mode reads these names as BigOp first.
    {U"sum", 0x2211},
    {U"prod", 0x220F},
    {U"int", 0x222B},
    {U"oint", 0x222E},
};
// Adding or removing an entry breaks the build until this count is changed as well.
static_assert(std::size(kSymbols) == 131);

// Looked up before kSymbols in math mode, so \sum is a BigOp there. Text mode asks only
// command_symbol: \text{\sum} gives the plain character, while \coprod, missing from kSymbols,
// stays as written.
constexpr NamedChar kBigOps[] = {
    {U"sum", 0x2211},      {U"prod", 0x220F},      {U"coprod", 0x2210},   {U"int", 0x222B},
    {U"iint", 0x222C},     {U"iiint", 0x222D},     {U"oint", 0x222E},     {U"bigcup", 0x22C3},
    {U"bigcap", 0x22C2},   {U"bigvee", 0x22C1},    {U"bigwedge", 0x22C0}, {U"bigodot", 0x2A00},
    {U"bigoplus", 0x2A01}, {U"bigotimes", 0x2A02},
};

// The only names read_delim accepts; another name after \left or \right gives kNoDelim.
constexpr NamedChar kDelims[] = {
    {U"langle", 0x27E8}, {U"rangle", 0x27E9}, {U"lfloor", 0x230A}, {U"rfloor", 0x230B},
    {U"lceil", 0x2308},  {U"rceil", 0x2309},  {U"vert", 0x007C},   {U"Vert", 0x2016},
};

struct NamedKind {
  std::u32string_view name;
  uint8_t kind;
};
constexpr NamedKind kAccents[] = {
    {U"hat", kAccentHat},         {U"widehat", kAccentHat}, {U"bar", kAccentBar},
    {U"overline", kAccentBar},    {U"vec", kAccentVec},     {U"tilde", kAccentTilde},
    {U"widetilde", kAccentTilde}, {U"dot", kAccentDot},     {U"ddot", kAccentDdot},
};

struct NamedWidth {
  std::u32string_view name;
  float em;
};
// The one-character names here are the same five that read_name accepts besides letters.
constexpr NamedWidth kSpaces[] = {
    {U",", 1.0f / 6.0f},  {U":", 2.0f / 9.0f},         {U";", 5.0f / 18.0f},
    {U"!", -1.0f / 6.0f}, {U" ", 1.0f / 3.0f},         {U"quad", 1.0f},
    {U"qquad", 2.0f},     {U"thinspace", 1.0f / 6.0f}, {U"enspace", 0.5f},
};

constexpr std::u32string_view kFunctions[] = {
    U"ln",   U"lg",     U"Pr",     U"sin",    U"cos",    U"tan",    U"cot",  U"sec",  U"csc",
    U"log",  U"exp",    U"lim",    U"max",    U"min",    U"sup",    U"inf",  U"det",  U"gcd",
    U"deg",  U"dim",    U"ker",    U"arg",    U"hom",    U"mod",    U"sinh", U"cosh", U"tanh",
    U"coth", U"arcsin", U"arccos", U"arctan", U"limsup", U"liminf",
};
static_assert(std::size(kFunctions) == 33);

// Exact, case-sensitive search, so "Pi" and "pi" differ; null when the name is absent.
template <typename T, std::size_t N>
const T* find_named(const T (&table)[N], std::u32string_view name) {
  for (const T& entry : table) {
    if (entry.name == name) {
      return &entry;
    }
  }
  return nullptr;
}

bool is_ascii_letter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

// read_name returns nothing for these five and leaves them unread, so parse_command_atom_inner
// picks them up itself.
bool is_escapable_single(char32_t c) {
  return c == U'#' || c == U'$' || c == U'%' || c == U'&' || c == U'_';
}

Atom symbol_atom(char32_t c) {
  return make_atom(Symbol{c});
}

// The family argument of \nrfont: a decimal 0..255, one leading '+'
// allowed; anything else is 0 (the atoms keep their own family).
uint8_t parse_family(std::u32string_view text) {
  if (!text.empty() && text.front() == U'+') {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return 0;
  }
  uint32_t value = 0;
  for (char32_t c : text) {
    if (c < U'0' || c > U'9') {
      return 0;
    }
    value = value * 10 + static_cast<uint32_t>(c - U'0');
    // Checked after each digit, so the value never passes 2559 and cannot overflow however long
    // the text is: "256" goes 2, 25, 256 and gives 0.
    if (value > 255) {
      return 0;
    }
  }
  return static_cast<uint8_t>(value);
}

// Raises a counter for the lifetime of a call.
class DepthGuard {
public:
  explicit DepthGuard(uint32_t& counter) : counter_(counter) { ++counter_; }
  ~DepthGuard() { --counter_; }
  // A copy would lower the counter a second time, hence no copying.
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

private:
  uint32_t& counter_;
};

} // namespace

// Shared by math and text mode; an empty result lets each caller choose its own fallback.
std::optional<char32_t> command_symbol(std::u32string_view name) {
  if (name.size() == 1 && is_escapable_single(name[0])) {
    return name[0];
  }
  if (const NamedChar* e = find_named(kSymbols, name)) {
    return e->c;
  }
  return std::nullopt;
}

// Decoding everything first lets pos count characters instead of bytes.
Parser::Parser(std::string_view utf8) : chars(base::decode_utf8_lossy(utf8)) {}

void Parser::skip_whitespace() {
  while (!at_end() && is_math_whitespace(chars[pos])) {
    ++pos;
  }
}

// Two counters are needed because commands can nest without opening a list: in \hat\hat x each
// accent reads its unbraced argument straight through parse_command_atom_inner, which raises
// command_depth but not depth.
bool Parser::too_deep() const {
  return depth > kMaxListDepth - 1 || command_depth > kMaxListDepth - 1;
}

// Takes only the backslash and the name. Any arguments stay in the input and are read as ordinary
// content, and pos moves on by at least one, so the calling loops still end.
Atom Parser::skip_command() {
  ++pos; // the backslash
  read_name();
  return make_atom(Empty{});
}

// Reads atoms up to a terminator and reports in `end` which one it was. Terminators are consumed,
// except for the delimiter after \right. Callers that ignore `end` accept any of them as the
// close.
ParsedList Parser::parse_list() {
  ParsedList out;
  if (depth > kMaxListDepth - 1) {
    // At the bound nothing is consumed. End is neither CellBreak nor RowBreak, so the loop in
    // parse_matrix stops instead of asking for cells forever.
    out.end = ListEnd::End;
    return out;
  }
  DepthGuard guard(depth);
  AtomList& list = out.atoms;
  while (!at_end()) {
    const char32_t c = chars[pos];
    if (is_math_whitespace(c)) {
      ++pos;
      continue;
    }
    switch (c) {
    case U'}':
      // A brace that nobody opened ends the outermost list as well: parse of "a}b" gives only a.
      ++pos;
      out.end = ListEnd::CloseBrace;
      return out;
    case U'&':
      ++pos;
      out.end = ListEnd::CellBreak;
      return out;
    case U'^':
    case U'_': {
      ++pos;
      AtomList script = parse_braced_list();
      attach_script(list, std::move(script), c == U'^');
      continue;
    }
    case U'{': {
      ++pos;
      ParsedList inner = parse_list();
      list.push_back(make_atom(Group{std::move(inner.atoms)}));
      continue;
    }
    case U'\\':
      break;
    default:
      list.push_back(symbol_atom(c));
      ++pos;
      continue;
    }

    // A backslash.
    if (pos + 1 < chars.size() && chars[pos + 1] == U'\\') {
      // Tested before read_name, which would give an empty name here. The break ends whatever list
      // is open, not just a matrix cell.
      pos += 2;
      out.end = ListEnd::RowBreak;
      return out;
    }
    // The name is read here only to spot the commands that act on the whole list. For the others
    // pos goes back, since parse_command_atom_inner expects to stand on the backslash.
    const std::size_t backslash = pos;
    ++pos;
    const std::u32string name = read_name();
    if (name == U"end") {
      // The environment name is consumed but not compared with the one after \begin.
      read_braced_name();
      out.end = ListEnd::End;
      return out;
    }
    if (name == U"right") {
      // The delimiter stays unread; the \left branch fetches it with read_delim once this list
      // returns.
      out.end = ListEnd::Right;
      return out;
    }
    if (name == U"text" || name == U"textrm" || name == U"textnormal" || name == U"textbf" ||
        name == U"textit") {
      parse_text_mode(name, list);
      continue;
    }
    if (name == U"mathbf" || name == U"boldsymbol" || name == U"mathit" || name == U"mathrm" ||
        name == U"mathnormal") {
      // The argument's atoms join this list directly, without a group: \mathbf{ab} adds two bold
      // atoms. Only these atoms are marked, not the lists inside them. The outer command is
      // applied last and wins, so \mathit{\mathrm{x}} gives an italic x.
      AtomList arg = parse_braced_list();
      for (Atom& a : arg) {
        if (name == U"mathit") {
          a.italic = kStyleOn;
        } else if (name == U"mathrm") {
          a.italic = kStyleOff;
        } else if (name != U"mathnormal") {
          a.bold = kStyleOn;
        }
        list.push_back(std::move(a));
      }
      continue;
    }
    if (name == U"nrfont") {
      const uint8_t family = parse_family(read_braced_name());
      AtomList arg = parse_braced_list();
      for (Atom& a : arg) {
        // Nested families work the same way: \nrfont{3}{\nrfont{5}{x}} ends with family 3, while
        // an outer 0 would leave the 5.
        if (family != 0) {
          a.family = family;
        }
        list.push_back(std::move(a));
      }
      continue;
    }
    if (too_deep()) {
      // The name is already consumed, so an Empty atom takes the command's place and its arguments
      // are read as plain list content.
      list.push_back(make_atom(Empty{}));
      continue;
    }
    pos = backslash;
    list.push_back(parse_command_atom_inner());
  }
  // Lists still open at the end of input close here, so "{a" reads like "{a}".
  out.end = ListEnd::EndOfInput;
  return out;
}

// Reads one argument: a braced list, a single command or a single character, after optional
// whitespace. \frac12 therefore takes 1 and 2, and at the end of input the argument is empty.
AtomList Parser::parse_braced_list() {
  skip_whitespace();
  AtomList out;
  if (at_end()) {
    return out;
  }
  const char32_t c = chars[pos];
  if (c == U'{') {
    ++pos;
    // The kind of end is dropped, so another terminator also closes the argument: in \frac{a&b}
    // the numerator is a and the denominator is b, leaving the brace for the list outside.
    return parse_list().atoms;
  }
  if (c == U'\\') {
    // Style and text commands are unknown on this path: an unbraced \mathrm becomes a Func of that
    // name.
    out.push_back(too_deep() ? skip_command() : parse_command_atom_inner());
    return out;
  }
  ++pos;
  // Any character is taken as it stands, even '}' or '^'. The writer relies on this when it puts
  // \mathnormal before them.
  out.push_back(symbol_atom(c));
  return out;
}

// A script with nothing before it gets an Empty atom as its base. A repeated script replaces the
// earlier one: x^a^b keeps only b.
void Parser::attach_script(AtomList& list, AtomList script, bool superscript) {
  if (list.empty()) {
    list.push_back(make_atom(Empty{}));
  }
  Atom& base = list.back();
  (superscript ? base.sup : base.sub) = std::move(script);
}

// Call it with pos just after the backslash. It takes a run of letters or one spacing character;
// for anything else it returns an empty name and leaves the character for the caller to judge.
std::u32string Parser::read_name() {
  std::u32string name;
  if (at_end()) {
    return name;
  }
  const char32_t first = chars[pos];
  if (!is_ascii_letter(first)) {
    if (first == U' ' || first == U'!' || first == U',' || first == U':' || first == U';') {
      ++pos;
      name.push_back(first);
    }
    return name;
  }
  while (!at_end() && is_ascii_letter(chars[pos])) {
    name.push_back(chars[pos]);
    ++pos;
  }
  return name;
}

// The opening brace is optional, but the name runs to the next '}' in either case, or to the end
// of input. Braces do not nest: "{a{b}" gives "a{b".
std::u32string Parser::read_braced_name() {
  skip_whitespace();
  std::u32string name;
  if (at_end()) {
    return name;
  }
  if (chars[pos] == U'{') {
    ++pos;
  }
  while (!at_end()) {
    const char32_t c = chars[pos++];
    if (c == U'}') {
      break;
    }
    name.push_back(c);
  }
  return name;
}

void Parser::parse_text_mode(std::u32string_view command, AtomList& out) {
  Atom style;
  style.bold = command == U"textbf" ? kStyleOn : kStyleInherit;
  // Text is upright unless \textit asks for italic; it never stays automatic. \textbf alone sets
  // bold and is upright too.
  style.italic = command == U"textit" ? kStyleOn : kStyleOff;
  style.family = 0;
  std::u32string text;
  skip_whitespace();
  if (at_end()) {
    return;
  }
  if (chars[pos] != U'{') {
    // Without a brace the text is one character: \text ab styles only the a.
    text.push_back(chars[pos++]);
  } else {
    ++pos;
    // Inner braces are not shown but have to balance: "{a{b}c}" gives "abc". The '}' met at level
    // 0 closes the text. The writer's \textbackslash{} uses this, as its empty pair adds nothing.
    uint32_t level = 0;
    while (!at_end()) {
      const char32_t c = chars[pos];
      if (c == U'{') {
        ++level;
        ++pos;
        continue;
      }
      if (c == U'}') {
        ++pos;
        if (level == 0) {
          break;
        }
        --level;
        continue;
      }
      if (c == U'~') {
        ++pos;
        text.push_back(U' ');
        continue;
      }
      if (c != U'\\') {
        ++pos;
        text.push_back(c);
        continue;
      }
      if (pos + 1 >= chars.size()) {
        ++pos; // a lone backslash at the end ends the text
        break;
      }
      const char32_t next = chars[pos + 1];
      if (is_ascii_letter(next)) {
        ++pos;
        std::u32string name;
        // A space after the name is not skipped, so it stays in the text.
        while (!at_end() && is_ascii_letter(chars[pos])) {
          name.push_back(chars[pos++]);
        }
        if (name == U"textbackslash") {
          text.push_back(U'\\');
        } else if (name == U"textasciitilde") {
          text.push_back(U'~');
        } else if (auto sym = command_symbol(name)) {
          text.push_back(*sym);
        } else {
          // An unknown command stays visible as typed, backslash included.
          text.push_back(U'\\');
          text += name;
        }
        continue;
      }
      // Both characters exist, as the check for a lone final backslash came first.
      pos += 2;
      switch (next) {
      case U' ':
      case U',':
      case U':':
      case U';':
      case U'\\':
        text.push_back(U' ');
        break;
      // A negative space has no character to stand for it, so it adds nothing.
      case U'!':
        break;
      case U'#':
      case U'$':
      case U'%':
      case U'&':
      case U'_':
      case U'{':
      case U'}':
        text.push_back(next);
        break;
      default:
        text.push_back(U'\\');
        text.push_back(next);
        break;
      }
    }
  }
  // Each character becomes a Symbol atom of its own, spaces included, which math mode would have
  // skipped.
  for (char32_t c : text) {
    Atom a = style;
    a.field = Symbol{c};
    out.push_back(std::move(a));
  }
}

// Reads up to ']' or the end of input, with rules of its own: whitespace counts as a symbol and
// '^' or '_' starts no script. A ']' inside a braced group does not end the index, because
// parse_list reads it as a symbol.
AtomList Parser::read_root_index() {
  AtomList index;
  while (!at_end()) {
    const char32_t c = chars[pos];
    if (c == U']') {
      ++pos;
      break;
    }
    if (c == U'\\') {
      index.push_back(too_deep() ? skip_command() : parse_command_atom_inner());
    } else if (c == U'{') {
      ++pos;
      index.push_back(make_atom(Group{parse_list().atoms}));
    } else {
      ++pos;
      index.push_back(symbol_atom(c));
    }
  }
  return index;
}

// Expects pos on a backslash, and makes exactly one atom. It counts command_depth but does not
// test it, so the reading loops ask too_deep first.
Atom Parser::parse_command_atom_inner() {
  DepthGuard guard(command_depth);
  ++pos; // the backslash
  const std::u32string name = read_name();
  if (name.empty()) {
    if (!at_end() && is_escapable_single(chars[pos])) {
      return symbol_atom(chars[pos++]);
    }
    // The character after the backslash stays unread. For \^{2} that gives an Empty atom, to which
    // parse_list then attaches the superscript, as the writer expects.
    return make_atom(Empty{});
  }
  if (name == U"frac" || name == U"dfrac" || name == U"tfrac") {
    AtomList num = parse_braced_list();
    AtomList den = parse_braced_list();
    return make_atom(Frac{std::move(num), std::move(den)});
  }
  if (name == U"sqrt") {
    skip_whitespace();
    // The bracket alone decides between Root and Sqrt: \sqrt[]{x} is a Root with an empty index.
    if (!at_end() && chars[pos] == U'[') {
      ++pos;
      AtomList index = read_root_index();
      AtomList radicand = parse_braced_list();
      return make_atom(Root{std::move(index), std::move(radicand)});
    }
    return make_atom(Sqrt{parse_braced_list()});
  }
  if (name == U"left") {
    const char32_t left = read_delim();
    AtomList body = parse_list().atoms;
    // Has to follow the body, since parse_list stops right after \right. If the input ended first,
    // this gives kNoDelim.
    const char32_t right = read_delim();
    return make_atom(Fenced{std::move(body), left, right});
  }
  if (name == U"begin") {
    return make_atom(parse_matrix());
  }
  if (const NamedWidth* s = find_named(kSpaces, name)) {
    return make_atom(Space{s->em});
  }
  if (const NamedKind* a = find_named(kAccents, name)) {
    return make_atom(Accent{a->kind, parse_braced_list()});
  }
  if (const NamedChar* op = find_named(kBigOps, name)) {
    return make_atom(BigOp{op->c});
  }
  for (std::u32string_view f : kFunctions) {
    if (f == name) {
      return make_atom(Func{name});
    }
  }
  if (auto sym = command_symbol(name)) {
    return symbol_atom(*sym);
  }
  // An unknown name is kept as a function atom, so its spelling is not lost.
  return make_atom(Func{name});
}

char32_t Parser::read_delim() {
  skip_whitespace();
  if (at_end()) {
    return kNoDelim;
  }
  const char32_t c = chars[pos++];
  if (c != U'\\') {
    // A plain character is the delimiter itself, with no check of which one it is.
    return c;
  }
  const std::u32string name = read_name();
  if (!name.empty()) {
    const NamedChar* d = find_named(kDelims, name);
    return d != nullptr ? d->c : kNoDelim;
  }
  if (at_end()) {
    return kNoDelim;
  }
  const char32_t next = chars[pos++];
  // The name was empty, so this is an escaped character: \{ gives '{', and \| the double bar.
  return next == U'|' ? char32_t{0x2016} : next;
}

Matrix Parser::parse_matrix() {
  const std::u32string env = read_braced_name();
  // An environment name not listed below leaves the default style in place.
  Matrix m;
  if (env == U"pmatrix") {
    m.style = kMatrixParens;
  } else if (env == U"bmatrix") {
    m.style = kMatrixBrackets;
  } else if (env == U"Bmatrix") {
    m.style = kMatrixBraces;
  } else if (env == U"vmatrix") {
    m.style = kMatrixBars;
  } else if (env == U"Vmatrix") {
    m.style = kMatrixDoubleBars;
  }
  // Cells are appended to rows.back(), so the first row must exist before the loop.
  m.rows.emplace_back();
  for (;;) {
    ParsedList cell = parse_list();
    m.rows.back().push_back(std::move(cell.atoms));
    if (cell.end == ListEnd::CellBreak) {
      continue;
    }
    if (cell.end == ListEnd::RowBreak) {
      m.rows.emplace_back();
      continue;
    }
    // Every other end closes the matrix, not just \end, so a missing \end cannot keep the loop
    // going.
    break;
  }
  // A row break just before \end leaves one empty cell in a row of its own.
  if (m.rows.size() > 1 && m.rows.back().size() == 1 && m.rows.back()[0].empty()) {
    m.rows.pop_back();
  }
  return m;
}

AtomList parse(std::string_view latex) {
  Parser p(latex);
  // Only the first list is read: a terminator at the top level ends the formula, so "a & b" gives
  // just a.
  return p.parse_list().atoms;
}

} // namespace math
