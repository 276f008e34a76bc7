// The XML pull reader: a forward scan over text in memory. Markup is
// recognised by its first characters; text runs up to the next "<". Error
// texts are Turkish and name the line and column where the fault lies.
#include "base/xml_reader.h"

#include <array>
#include <cstring>
#include <unordered_set>

namespace base {
namespace {

// Exactly the four white space characters of XML, independent of the locale. A no-break space or
// another Unicode space is not one, so it ends up inside a name and is_xml_name refuses it.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One code point from UTF-8 at s[i]; advances i. Returns -1 on a malformed
// sequence (names must be well-formed, text is not examined here).
int32_t decode_utf8(std::string_view s, std::size_t& i) {
  // Reads s[i] at once, so the caller must ensure i < s.size(). On failure i stays where it was;
  // is_xml_name gives up on the first -1, so it cannot loop on the same byte.
  const auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  int32_t cp = 0;
  // C0 and C1 could only begin overlong two-byte forms, so the range starts at C2 and the overlong
  // test further down needs cases for three and four bytes only.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return -1;
  }
  if (s.size() - i < static_cast<std::size_t>(len)) {
    return -1;
  }
  // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      return -1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // The lead byte alone does not settle validity: E0 80 80 would give 0 in three bytes, ED A0 80
  // the surrogate D800, and F4 90 80 80 the value 0x110000.
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return -1;
  }
  i += len;
  return cp;
}

// Performs no check of its own: cp must already be a Unicode scalar value, which
// unescape_xml_append ensures before calling. U+00E9, for example, becomes C3 A9.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The gaps between the ranges are deliberate: U+00D7 and U+00F7 (the multiplication and division
// signs) and U+037E are not name characters. It is constexpr because is_xml_name builds its ASCII
// table from it at compile time.
constexpr bool is_name_start(int32_t c) {
  return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

constexpr bool is_name_char(int32_t c) {
  return is_name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Length in bytes of the name at the start of s: it runs up to white space,
// "/", ">", "=" or the end. The caller checks it with is_xml_name.
std::size_t name_extent(std::string_view s) {
  std::size_t i = 0;
  // Quotes and "<" do not stop the scan, so in <a<b> the extent is "a<b", which is_xml_name then
  // refuses. An extent of 0 gives an empty name, refused as well.
  while (i < s.size() && !is_space(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=') {
    ++i;
  }
  return i;
}

std::string quoted(std::string_view s) {
  std::string out = "<";
  out += s;
  out += '>';
  return out;
}

Error make_error(std::string_view text, std::size_t at, std::string_view what) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) {
      ++column; // columns count characters, not bytes
    }
  }
  std::string msg = "XML hatası (satır ";
  msg += std::to_string(line);
  msg += ", sütun ";
  msg += std::to_string(column);
  msg += "): ";
  msg += what;
  return Error{std::move(msg)};
}

} // namespace

bool is_xml_name(std::string_view name) {
  if (name.empty()) {
    return false;
  }
  // Names in real documents are ASCII: settle those bytes by table and
  // decode only from the first byte above 0x7F.
  static constexpr auto kAscii = [] {
    std::array<uint8_t, 128> t{}; // 1: may start a name, 2: may continue one
    for (int c = 0; c < 128; ++c) {
      t[c] = static_cast<uint8_t>((is_name_start(c) ? 1 : 0) | (is_name_char(c) ? 2 : 0));
    }
    return t;
  }();
  std::size_t i = 0;
  while (i < name.size() && static_cast<uint8_t>(name[i]) < 0x80) {
    // Bit 1 is tested for the first byte and bit 2 for later ones, so "-a" is refused while "a-"
    // passes.
    if (!(kAscii[static_cast<uint8_t>(name[i])] & (i == 0 ? 1 : 2))) {
      return false;
    }
    ++i;
  }
  // True only if the name opens with a non-ASCII character, which must then satisfy the stricter
  // start rule. ASCII bytes after that point go through decode_utf8 too, as the loop does not
  // return to the table.
  bool first = i == 0;
  while (i < name.size()) {
    const int32_t c = decode_utf8(name, i);
    if (c < 0 || !(first ? is_name_start(c) : is_name_char(c))) {
      return false;
    }
    first = false;
  }
  return true;
}

XmlReader::XmlReader(std::string_view text, XmlOptions options) : text_(text), options_(options) {
  // Only the position moves; text_ keeps the mark, so event offsets still count from the first
  // byte of the caller's text.
  if (text_.size() >= 3 && text_.substr(0, 3) == "\xEF\xBB\xBF") {
    pos_ = 3;
  }
}

// Single exit for errors of the scan. It latches failed_ so that next() repeats this error instead
// of resuming from a pos_ that may lie in the middle of markup.
std::expected<XmlEvent, Error> XmlReader::fail(std::size_t at, std::string_view what) {
  failed_ = true;
  error_ = make_error(text_, at, what);
  return std::unexpected(error_);
}

std::expected<XmlEvent, Error> XmlReader::next() {
  if (failed_) {
    return std::unexpected(error_);
  }
  // Loops only for text dropped by trimming; the following pass then meets "<" or the end of the
  // input. Anything else returns from within the first pass.
  while (pos_ < text_.size()) {
    if (text_[pos_] == '<') {
      return read_markup();
    }
    const std::size_t start = pos_;
    const void* lt = std::memchr(text_.data() + pos_, '<', text_.size() - pos_);
    const std::size_t end =
        lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - text_.data()) : text_.size();
    pos_ = end;
    std::string_view chars = text_.substr(start, end - start);
    if (options_ & kXmlTrimText) {
      std::size_t a = 0;
      std::size_t b = chars.size();
      while (a < b && is_space(chars[a])) {
        ++a;
      }
      while (b > a && is_space(chars[b - 1])) {
        --b;
      }
      if (a == b) {
        continue; // only white space: no event
      }
      chars = chars.substr(a, b - a);
    }
    // Carries start, not the trimmed beginning, so a caller cutting source text from begin to
    // position() gets the surrounding white space too.
    return XmlEvent{XmlEventType::Text, {}, chars, start};
  }
  // pos_ already equals the text size and is not moved, which is why further calls give Eof again.
  // Elements still open are not examined here.
  return XmlEvent{XmlEventType::Eof, {}, {}, pos_};
}

std::expected<XmlEvent, Error> XmlReader::read_markup() {
  const std::size_t start = pos_;
  if (start + 1 >= text_.size()) {
    return fail(start, "belge bir etiketin ortasında bitiyor");
  }
  switch (text_[start + 1]) {
  case '/':
    return read_end_tag(start);
  case '!':
    return read_bang(start);
  case '?':
    return read_pi(start);
  default:
    return read_tag(start);
  }
}

std::expected<XmlEvent, Error> XmlReader::read_tag(std::size_t start) {
  const std::string_view rest = text_.substr(start + 1);
  const std::size_t name_len = name_extent(rest);
  const std::string_view name = rest.substr(0, name_len);
  if (!is_xml_name(name)) {
    return fail(start, name.empty() ? std::string_view("etiket adı yok")
                                    : std::string_view("geçersiz etiket adı"));
  }
  // Find the closing ">" outside quoted values. A quoted value is passed
  // over in one search (a picture's base64 value runs to megabytes).
  static constexpr auto kStop = [] {
    std::array<bool, 256> t{};
    t['"'] = t['\''] = t['>'] = t['<'] = true;
    return t;
  }();
  std::size_t i = start + 1 + name_len;
  while (i < text_.size()) {
    const char c = text_[i];
    if (!kStop[static_cast<uint8_t>(c)]) {
      ++i;
    } else if (c == '"' || c == '\'') {
      const std::size_t close = text_.find(c, i + 1);
      // An unclosed quote sends i to the end of the text, so it is reported below as an unclosed
      // tag, at the position where the tag starts.
      i = close == std::string_view::npos ? text_.size() : close + 1;
    } else if (c == '>') {
      break;
    } else {
      return fail(i, "etiketin içinde \"<\" var");
    }
  }
  if (i >= text_.size()) {
    return fail(start, "etiket kapanmadan belge bitiyor: " + quoted(name));
  }
  // In <a b="x"/> the ">" is at 9 and the "/" at 8, so the value is bytes 2 to 8, the leading
  // space included, and pos_ becomes 10. A "/" elsewhere stays in the value and fails later as an
  // attribute name in attributes().
  const bool empty = text_[i - 1] == '/' && i - 1 >= start + 1 + name_len;
  const std::size_t attr_begin = start + 1 + name_len;
  const std::size_t attr_end = empty ? i - 1 : i;
  pos_ = i + 1;
  XmlEvent ev{empty ? XmlEventType::Empty : XmlEventType::Start, name,
              text_.substr(attr_begin, attr_end - attr_begin), start};
  // An Empty event has no matching End, so pushing its name would make the next end tag mismatch.
  // The names in open_ are views into the text, not copies.
  if (!empty) {
    if (open_.size() >= kXmlMaxDepth) {
      return fail(start, "elementler fazla iç içe geçmiş");
    }
    open_.push_back(name);
  }
  return ev;
}

std::expected<XmlEvent, Error> XmlReader::read_end_tag(std::size_t start) {
  const std::string_view rest = text_.substr(start + 2);
  const std::size_t name_len = name_extent(rest);
  const std::string_view name = rest.substr(0, name_len);
  if (!is_xml_name(name)) {
    return fail(start, "kapanış etiketinde geçersiz ad");
  }
  // White space is allowed after the name but not before it: </a > passes, while </ a> has already
  // failed with an empty name.
  std::size_t i = start + 2 + name_len;
  while (i < text_.size() && is_space(text_[i])) {
    ++i;
  }
  if (i >= text_.size()) {
    return fail(start, "kapanış etiketi bitmeden belge bitiyor: </" + std::string(name) + ">");
  }
  if (text_[i] != '>') {
    return fail(i, "kapanış etiketinde beklenmeyen karakter: </" + std::string(name) + ">");
  }
  if (open_.empty()) {
    return fail(start, "açık element yokken kapanış etiketi: </" + std::string(name) + ">");
  }
  // Only the innermost open element can be closed, compared byte for byte, so names differing in
  // case or prefix do not match.
  if (open_.back() != name) {
    return fail(start, "kapanış etiketi </" + std::string(name) + "> açık olan " +
                           quoted(open_.back()) + " ile uyuşmuyor");
  }
  open_.pop_back();
  pos_ = i + 1;
  return XmlEvent{XmlEventType::End, name, {}, start};
}

std::expected<XmlEvent, Error> XmlReader::read_bang(std::size_t start) {
  const std::string_view rest = text_.substr(start);
  if (rest.starts_with("<!--")) {
    // Comments are not validated: "--" inside one is accepted.
    const std::size_t end = text_.find("-->", start + 4);
    // The search began after the four opening characters, so the dashes of "<!--" cannot serve as
    // the closing ones: "<!-->" is still an open comment.
    if (end == std::string_view::npos) {
      return fail(start, "yorum kapanmadan belge bitiyor");
    }
    pos_ = end + 3;
    return XmlEvent{XmlEventType::Comment, {}, text_.substr(start + 4, end - start - 4), start};
  }
  if (rest.starts_with("<![CDATA[")) {
    const std::size_t body = start + 9;
    // The first "]]>" ends the section, whatever precedes it. For "<![CDATA[a]]>" at 0 the body is
    // byte 9, end is 10 and pos_ becomes 13.
    const std::size_t end = text_.find("]]>", body);
    if (end == std::string_view::npos) {
      return fail(start, "CDATA bölümü kapanmadan belge bitiyor");
    }
    pos_ = end + 3;
    return XmlEvent{XmlEventType::CData, {}, text_.substr(body, end - body), start};
  }
  if (rest.starts_with("<!DOCTYPE")) {
    // Skipped whole: quoted literals, an internal subset in brackets, and
    // comments inside it may all hold ">".
    std::size_t i = start + 9;
    int brackets = 0;
    char quote = 0;
    // In <!DOCTYPE a [<!ENTITY b ">">]> the first ">" is hidden by the quotes and the second by
    // the bracket; "]" brings the count back to 0 and the last ">" ends the declaration.
    while (i < text_.size()) {
      const char c = text_[i];
      // Tested first, because brackets, ">" and "<!--" inside a literal are plain characters.
      if (quote) {
        if (c == quote) {
          quote = 0;
        }
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (brackets > 0 && text_.substr(i).starts_with("<!--")) {
        // Jumps over the comment in one step; otherwise an apostrophe in it would open a literal
        // and swallow the rest of the declaration.
        const std::size_t end = text_.find("-->", i + 4);
        if (end == std::string_view::npos) {
          break;
        }
        i = end + 3;
        continue;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        if (brackets > 0) {
          --brackets;
        }
      } else if (c == '>' && brackets == 0) {
        pos_ = i + 1;
        return XmlEvent{XmlEventType::DocType, {}, text_.substr(start + 9, i - start - 9), start};
      }
      ++i;
    }
    return fail(start, "belge türü bildirimi kapanmadan belge bitiyor");
  }
  return fail(start, "tanınmayan \"<!\" bildirimi");
}

std::expected<XmlEvent, Error> XmlReader::read_pi(std::size_t start) {
  // Starting after "<?" keeps its "?" from being taken for the closing one, so "<?>" is not
  // complete.
  const std::size_t end = text_.find("?>", start + 2);
  if (end == std::string_view::npos) {
    return fail(start, "işleme talimatı kapanmadan belge bitiyor");
  }
  const std::string_view body = text_.substr(start + 2, end - start - 2);
  std::size_t n = 0;
  while (n < body.size() && !is_space(body[n])) {
    ++n;
  }
  const std::string_view target = body.substr(0, n);
  if (!is_xml_name(target)) {
    return fail(start, "işleme talimatında geçersiz ad");
  }
  std::size_t v = n;
  while (v < body.size() && is_space(body[v])) {
    ++v;
  }
  pos_ = end + 2;
  // Exact and case-sensitive. The position is not checked: a declaration later in the text is also
  // reported as Decl.
  const bool decl = target == "xml";
  return XmlEvent{decl ? XmlEventType::Decl : XmlEventType::Pi, target, body.substr(v), start};
}

std::expected<std::vector<XmlAttribute>, Error> XmlReader::attributes(const XmlEvent& event) const {
  std::vector<XmlAttribute> out;
  if (auto ok = attributes(event, out); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return out;
}

std::expected<void, Error> XmlReader::attributes(const XmlEvent& event,
                                                 std::vector<XmlAttribute>& out) const {
  out.clear();
  // Names seen, for the duplicate check once a tag has more than a few
  // attributes (a hostile tag may hold hundreds of thousands).
  constexpr std::size_t kLinearNameCheck = 16;
  std::unordered_set<std::string_view> seen;
  const std::string_view s = event.value;
  // Offsets in errors point into the whole text.
  const std::size_t base = static_cast<std::size_t>(s.data() - text_.data());
  // Unlike fail(), this does not latch: the method is const, and next() can carry on after a bad
  // attribute. Attributes read before the fault remain in out. The offset arithmetic requires
  // event.value to be a view into this reader's text.
  auto error = [&](std::size_t at, std::string_view what) {
    return std::unexpected(make_error(text_, base + at, what));
  };
  std::size_t i = 0;
  while (true) {
    const std::size_t gap = i;
    while (i < s.size() && is_space(s[i])) {
      ++i;
    }
    if (i >= s.size()) {
      break;
    }
    // Nothing was skipped since the previous closing quote, as in a="1"b="2". The first attribute
    // is exempt because it has no predecessor.
    if (i == gap && !out.empty()) {
      return error(i, "öznitelikler arasında boşluk yok");
    }
    const std::size_t name_at = i;
    const std::size_t name_len = name_extent(s.substr(i));
    const std::string_view name = s.substr(i, name_len);
    if (!is_xml_name(name)) {
      return error(i, "geçersiz öznitelik adı");
    }
    i += name_len;
    while (i < s.size() && is_space(s[i])) {
      ++i;
    }
    if (i >= s.size() || s[i] != '=') {
      return error(i, "\"" + std::string(name) + "\" özniteliğinde \"=\" yok");
    }
    ++i;
    while (i < s.size() && is_space(s[i])) {
      ++i;
    }
    if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) {
      return error(i, "\"" + std::string(name) + "\" özniteliğinin değeri tırnak içinde değil");
    }
    const char quote = s[i];
    // Looks for the same kind of quote, so the other kind may appear inside the value, as in
    // a='"'.
    const std::size_t close = s.find(quote, i + 1);
    if (close == std::string_view::npos) {
      return error(i, "\"" + std::string(name) + "\" özniteliğinin değeri kapanmıyor");
    }
    bool repeated = false;
    if (out.size() < kLinearNameCheck) {
      for (const XmlAttribute& a : out) {
        repeated = repeated || a.name == name;
      }
    } else {
      // Runs once, at the 17th attribute: the 16 names compared pairwise so far are moved into the
      // set, and from then on each insert both tests and records a name. This keeps the work for
      // huge tags from growing quadratically.
      if (seen.empty()) {
        for (const XmlAttribute& a : out) {
          seen.insert(a.name);
        }
      }
      repeated = !seen.insert(name).second;
    }
    if (repeated) {
      return error(name_at, "\"" + std::string(name) + "\" özniteliği iki kez verilmiş");
    }
    out.push_back({name, s.substr(i + 1, close - i - 1)});
    i = close + 1;
  }
  return {};
}

std::expected<std::string, Error> unescape_xml(std::string_view raw) {
  std::string out;
  // Enough for the whole result, as every reference is longer than the UTF-8 it produces: "&lt;"
  // gives one byte, "&#x10000;" four.
  out.reserve(raw.size());
  if (auto ok = unescape_xml_append(raw, out); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return out;
}

std::expected<void, Error> unescape_xml_append(std::string_view raw, std::string& out) {
  const std::size_t first = raw.find('&');
  out.append(raw.substr(0, first == std::string_view::npos ? raw.size() : first));
  if (first == std::string_view::npos) {
    return {};
  }
  // Exactly first bytes were appended above, so subtracting them recovers the size before the
  // call, to which fail() cuts back.
  const std::size_t old_size = out.size() - first;
  auto fail = [&](std::string message) -> std::expected<void, Error> {
    out.resize(old_size);
    return std::unexpected(Error{std::move(message)});
  };
  std::size_t i = first;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c != '&') {
      const std::size_t amp = raw.find('&', i);
      const std::size_t end = amp == std::string_view::npos ? raw.size() : amp;
      out.append(raw.substr(i, end - i));
      i = end;
      continue;
    }
    const std::size_t semi = raw.find(';', i + 1);
    // Entity names and references are short; a far ";" means a bare "&".
    if (semi == std::string_view::npos || semi - i > 16) {
      return fail("XML hatası: \"&\" bir varlık başlatmıyor");
    }
    const std::string_view ref = raw.substr(i + 1, semi - i - 1);
    if (ref == "lt") {
      out += '<';
    } else if (ref == "gt") {
      out += '>';
    } else if (ref == "amp") {
      out += '&';
    } else if (ref == "apos") {
      out += '\'';
    } else if (ref == "quot") {
      out += '"';
    } else if (ref.size() >= 2 && ref[0] == '#') {
      // Only a lower-case "x" marks hexadecimal; in "&#X41;" the "X" is refused as a digit.
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty()) {
        return fail("XML hatası: boş karakter başvurusu");
      }
      uint32_t cp = 0;
      for (char d : digits) {
        uint32_t v = 0;
        if (d >= '0' && d <= '9') {
          v = static_cast<uint32_t>(d - '0');
        } else if (hex && d >= 'a' && d <= 'f') {
          v = static_cast<uint32_t>(d - 'a' + 10);
        } else if (hex && d >= 'A' && d <= 'F') {
          v = static_cast<uint32_t>(d - 'A' + 10);
        } else {
          return fail("XML hatası: geçersiz karakter başvurusu &" + std::string(ref) + ";");
        }
        cp = cp * (hex ? 16 : 10) + v;
        // Stopping here keeps cp from wrapping round: it is at most 0x10FFFF before each step, so
        // times 16 plus 15 still fits in 32 bits. The check after the loop then refuses the value.
        if (cp > 0x10FFFF) {
          break;
        }
      }
      if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return fail("XML hatası: karakter başvurusu geçerli bir karakter değil: &" +
                    std::string(ref) + ";");
      }
      append_utf8(out, cp);
    } else {
      return fail("XML hatası: bilinmeyen varlık &" + std::string(ref) + ";");
    }
    // Continues in raw, past the ";", so replaced text is not scanned again: "&amp;lt;" gives
    // "&lt;", not "<".
    i = semi + 1;
  }
  return {};
}

} // namespace base
