// A small XML pull reader over text held in memory, for content.xml and the
// fragments inside it. It reports events one at a time with their byte
// positions, so callers can cut exact source text out of the input (kept
// fragments are written back verbatim). No DTD processing: only the five
// predefined entities and character references are known.
//
// What it checks: tags, comments, CDATA sections, processing instructions and
// the document type declaration are complete; names are XML names; an end tag
// names the element it closes. What it leaves to the caller: input that ends
// with elements still open is not an error here (see depth()), several root
// elements and text outside the root are allowed, and attributes and entity
// references are checked only when the caller reads them (attributes(),
// unescape_xml()), so a caller that skips an element does not pay for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace base {

enum class XmlEventType : uint8_t {
  Start,      // <name ...>
  Empty,      // <name .../>, never reported as a start and an end
  End,        // </name>
  Text,       // character data, entities still escaped (unescape_xml)
  CData,      // <![CDATA[...]]>, its content verbatim
  Comment,    // <!--...-->
  Pi,         // <?target ...?> other than the XML declaration
  Decl,       // <?xml ...?>
  DocType,    // <!DOCTYPE ...>, skipped whole, internal subset included
  Eof,        // end of the input; repeated on every later call
};

struct XmlAttribute {
  std::string_view name;
  std::string_view raw_value;  // between the quotes, entities still escaped
};

struct XmlEvent {
  XmlEventType type = XmlEventType::Eof;
  // Element name (Start, Empty, End) or target (Pi, Decl).
  std::string_view name;
  // Text and CData: the characters; Comment: the body; Start and Empty: the
  // attribute part of the tag after the name; Pi and Decl: what follows the
  // target.
  std::string_view value;
  // Byte offset of the first character of the event's markup (for Text, of
  // the untrimmed text).
  std::size_t begin = 0;
};

// Reader options, combined with |. Each is off unless given.
using XmlOptions = uint32_t;
// Trim space, tab, CR and LF at both ends of every text event and drop text
// that is only such white space. CDATA sections are never trimmed.
inline constexpr XmlOptions kXmlTrimText = 1u << 0;

inline constexpr std::size_t kXmlMaxDepth = 1u << 20;  // open elements, memory guard

class XmlReader {
 public:
  // `text` must outlive the reader and the events it hands out. A UTF-8 byte
  // order mark at the very start is skipped.
  explicit XmlReader(std::string_view text, XmlOptions options = 0);

  // The next event, or an error (Turkish, with the line). After an error
  // every later call returns the same error.
  std::expected<XmlEvent, Error> next();

  // Byte offset just after the last event returned; where the next one begins.
  std::size_t position() const { return pos_; }
  // Elements started and not yet ended.
  std::size_t depth() const { return open_.size(); }
  std::string_view text() const { return text_; }

  // The attributes of a Start or Empty event, in order, each name checked and
  // each value quoted. Fails on a name without "=", a value without quotes, a
  // missing space between attributes, or a name given twice.
  std::expected<std::vector<XmlAttribute>, Error> attributes(const XmlEvent& event) const;
  // The same into `out` (cleared first), so a caller reading many tags keeps
  // one vector's storage.
  std::expected<void, Error> attributes(const XmlEvent& event,
                                        std::vector<XmlAttribute>& out) const;

 private:
  std::expected<XmlEvent, Error> fail(std::size_t at, std::string_view what);
  std::expected<XmlEvent, Error> read_markup();
  std::expected<XmlEvent, Error> read_tag(std::size_t start);
  std::expected<XmlEvent, Error> read_end_tag(std::size_t start);
  std::expected<XmlEvent, Error> read_bang(std::size_t start);
  std::expected<XmlEvent, Error> read_pi(std::size_t start);

  std::string_view text_;
  XmlOptions options_;
  std::size_t pos_ = 0;
  std::vector<std::string_view> open_;
  bool failed_ = false;
  Error error_;
};

// Replaces the predefined entities (&lt; &gt; &amp; &apos; &quot;) and decimal
// and hexadecimal character references. Any other entity, an "&" that starts
// none, or a reference to no Unicode scalar value (or to NUL) is an error.
std::expected<std::string, Error> unescape_xml(std::string_view raw);
// The same, appended to `out` (left as it was up to its old size on an error).
std::expected<void, Error> unescape_xml_append(std::string_view raw, std::string& out);

// Whether `name` is an XML name (the NameStartChar / NameChar rules of XML
// 1.0, fifth edition), given as UTF-8.
bool is_xml_name(std::string_view name);

}  // namespace base
