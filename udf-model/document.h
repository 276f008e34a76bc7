// The document model: the in-memory form of one UDF document that readers
// build, writers serialise, layout lays out and the editor changes. The text
// is one string; paragraphs, runs and inline objects address stretches of it
// by character offsets. Everything not interpreted is kept for loss-free saves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "udf-model/shared.h"

namespace udf_model {

// Text offsets and lengths count characters (Unicode scalar values) of the
// document text, never bytes: 64 bits natively, 32 bits in the engine module.
using Offset = std::size_t;

// Offsets read from a file are capped here in both targets (2^30 - 1, the
// 32-bit quarter range) so that a file reads to the same document natively
// and in the engine module.
inline constexpr Offset kMaxFileOffset = (Offset{1} << 30) - 1;

// Attributes not taken into typed fields, ordered by key in byte order. Keys
// beginning with "$" are the system's own markers and never written.
using AttrMap = std::map<std::string, SharedText, std::less<>>;

// Marker key holding the element name of a run written as other than
// "content"; a run read from a "field" element has "$ename" = "field".
inline constexpr std::string_view kElementNameKey = "$ename";
inline constexpr std::string_view kFieldElementName = "field";

// An RGB colour, 0xRRGGBB (top 8 bits 0). In content.xml it is stored as the
// signed decimal of the opaque ARGB value, always negative (black -16777216).
struct Color {
  uint32_t rgb = 0;

  // Parses the content.xml form: trimmed signed 64-bit decimal, low 24 bits.
  static std::optional<Color> from_udf_int(std::string_view text);

  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kBlack{0x000000};
inline constexpr Color kWhite{0xFFFFFF};

// The content.xml text of a colour ("-16777216" for black); the top byte of
// the input is ignored.
std::string color_to_udf_int(Color color);

struct CharStyle {
  std::string family = "Times New Roman";
  float size = 12.0f; // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool superscript = false;
  bool subscript = false;
  Color foreground = kBlack;
  Color background = kWhite;

  // The default character style ("default" is a C++ keyword, hence the name).
  static CharStyle default_style() { return CharStyle{}; }

  friend bool operator==(const CharStyle&, const CharStyle&) = default;
};

struct TabStop {
  float position = 0.0f; // points from the paragraph's left edge
  // 1 and 4 end the text at the stop, 2 centres it, others start it there.
  uint8_t kind = 0;
  uint8_t leader = 0; // kept and written back as read

  // Parses a TabSet value: "pos:kind:leader" items joined by ",". Items
  // whose position does not parse are skipped; order and duplicates kept.
  static std::vector<TabStop> parse_tab_set(std::string_view text);

  friend bool operator==(const TabStop&, const TabStop&) = default;
};

// Paragraph alignment codes, as content.xml stores them.
inline constexpr uint8_t kAlignLeft = 0;
inline constexpr uint8_t kAlignCentre = 1;
inline constexpr uint8_t kAlignRight = 2;
inline constexpr uint8_t kAlignJustified = 3;

struct ParagraphStyle {
  uint8_t alignment = kAlignLeft; // one of the kAlign codes
  float left_indent = 0.0f;
  float right_indent = 0.0f;
  float first_line_indent = 0.0f;
  float space_above = 0.0f;
  float space_below = 0.0f;
  float line_spacing = 0.0f; // extra spacing, fraction of the largest size
  float hanging = 0.0f;
  std::vector<TabStop> tabs;
  bool bulleted = false;
  bool numbered = false;
  bool page_break_before = false;

  friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// A stretch of styled text: a plain run or a field (see is_field).
struct Run {
  CharStyle style;
  Offset start = 0;
  Offset length = 0;
  AttrMap attrs; // for a field also "$ename" and the field-identity keys

  // True exactly when attrs holds "$ename" = "field" (byte for byte).
  bool is_field() const;

  friend bool operator==(const Run&, const Run&) = default;
};

// Any inline element other than a text run (image, barcode, formula, ...).
struct OtherInline {
  std::string name;
  Offset start = 0;
  Offset length = 0;
  AttrMap attrs;

  friend bool operator==(const OtherInline&, const OtherInline&) = default;
};

// One item of a paragraph: a Run or an OtherInline. Use std::get_if /
// std::visit as on the variant, or the accessors.
struct Inline : std::variant<Run, OtherInline> {
  using variant::variant;

  Run* run() { return std::get_if<Run>(this); }
  const Run* run() const { return std::get_if<Run>(this); }
  OtherInline* other() { return std::get_if<OtherInline>(this); }
  const OtherInline* other() const { return std::get_if<OtherInline>(this); }
  Offset start() const;
  Offset length() const;

  friend bool operator==(const Inline&, const Inline&) = default;
};

struct Paragraph {
  ParagraphStyle style;
  std::vector<Inline> inlines;
  AttrMap attrs; // e.g. the list attributes read by name

  friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

struct Element;

struct TableCell {
  std::vector<Element> elements;
  AttrMap attrs;

  friend bool operator==(const TableCell&, const TableCell&);
};

struct TableRow {
  std::vector<TableCell> cells;
  AttrMap attrs;

  friend bool operator==(const TableRow&, const TableRow&) = default;
};

struct Table {
  uint16_t column_count = 0; // the only typed table attribute
  std::vector<TableRow> rows;
  AttrMap attrs;

  friend bool operator==(const Table&, const Table&) = default;
};

// Any other block element, kept with its name, attributes and child blocks:
// the page break ("page-break"), "header", "footer" and unknown elements.
struct OtherElement {
  std::string name;
  AttrMap attrs;
  std::vector<Element> children;

  friend bool operator==(const OtherElement&, const OtherElement&);
};

inline constexpr std::string_view kPageBreakName = "page-break";
inline constexpr std::string_view kHeaderName = "header";
inline constexpr std::string_view kFooterName = "footer";

// The part of the page text belongs to: the body or the header or footer
// block. The codes are those of the engine interface.
enum class Region : uint8_t { Body = 0, Header = 1, Footer = 2 };

// One block element: a Paragraph, a Table or an OtherElement.
struct Element : std::variant<Paragraph, Table, OtherElement> {
  using variant::variant;

  Paragraph* paragraph() { return std::get_if<Paragraph>(this); }
  const Paragraph* paragraph() const { return std::get_if<Paragraph>(this); }
  Table* table() { return std::get_if<Table>(this); }
  const Table* table() const { return std::get_if<Table>(this); }
  OtherElement* other() { return std::get_if<OtherElement>(this); }
  const OtherElement* other() const { return std::get_if<OtherElement>(this); }

  friend bool operator==(const Element&, const Element&) = default;
};

inline bool operator==(const TableCell& a, const TableCell& b) {
  return a.elements == b.elements && a.attrs == b.attrs;
}
inline bool operator==(const OtherElement& a, const OtherElement& b) {
  return a.name == b.name && a.attrs == b.attrs && a.children == b.children;
}

struct NamedStyle {
  std::string name;                    // empty when the file gives none
  std::optional<std::string> resolver; // the style it inherits from
  AttrMap attrs;                       // character attributes as text ("family", "size", ...)

  friend bool operator==(const NamedStyle&, const NamedStyle&) = default;
};

// Page settings (pageFormat and bgImage). Lengths in points.
struct PageFormat {
  static constexpr double kDefaultMargin = 42.52; // 15 mm
  static constexpr double kDefaultHeaderFooterOffset = 20.0;

  uint8_t media_size = 1;  // paper-size code, 1 is A4
  uint8_t orientation = 1; // 0 landscape, any other value portrait
  double left_margin = kDefaultMargin;
  double right_margin = kDefaultMargin;
  double top_margin = kDefaultMargin;
  double bottom_margin = kDefaultMargin;
  double header_offset = kDefaultHeaderFooterOffset;
  double footer_offset = kDefaultHeaderFooterOffset;
  std::optional<AttrMap> bg_image; // all attributes of bgImage
  AttrMap extras;                  // other attributes of pageFormat

  friend bool operator==(const PageFormat&, const PageFormat&) = default;
};

// A preserved zip entry: its name as the archive reader gives it and its
// uncompressed bytes (shared by document copies).
struct ExtraPart {
  std::string name;
  SharedBytes data;

  friend bool operator==(const ExtraPart&, const ExtraPart&) = default;
};

inline constexpr std::string_view kDefaultResolver = "hvl-default";
inline constexpr std::string_view kDefaultFormatId = "1.8";

struct Document {
  std::string format_id{kDefaultFormatId};
  std::string text; // the one string all offsets address
  PageFormat page;
  std::vector<Element> elements;
  std::string resolver{kDefaultResolver};
  std::vector<NamedStyle> styles;
  // Exact source of each top-level element of content.xml not interpreted
  // (template data, webID, ...), trimmed, in file order; written verbatim.
  std::vector<SharedText> raw_extras;
  // Zip entries other than content.xml and sign.sgn, in archive order.
  std::vector<ExtraPart> extra_parts;
  // Read from a bare content.xml; with no extra parts, saved bare again.
  bool bare = false;

  // A new empty document: one empty paragraph, the two base styles.
  static Document blank();
  // "default" (empty) and "hvl-default" (Times New Roman, 12), in this order.
  static std::vector<NamedStyle> base_styles();

  // Document properties of the "documentproperties.xml" part (looked up as
  // text on every call, never parsed as XML).
  static std::optional<std::string> document_property(std::span<const ExtraPart> parts,
                                                      std::string_view name);
  std::optional<std::string> uyap_sicil() const;             // "uyapsicil", non-empty
  std::optional<std::string> uyap_verification_code() const; // "uyapdogrulamakodu"
  std::optional<std::string> uyap_web_id() const;            // id of the webID fragment

  friend bool operator==(const Document&, const Document&) = default;
};

// Replaces &lt; &gt; &quot; &apos; and then &amp;, each as a whole-text pass,
// so "&amp;lt;" gives "&lt;". Character references are left as they are.
std::string xml_unescape(std::string_view text);

// The field-identity keys ("$ename", "fieldName", ...) in one place.
inline constexpr std::string_view kFieldIdentityKeys[] = {
    "$ename",     "fieldName",      "fieldType",        "isList",
    "isErasable", "fieldGroupName", "fieldGroupLayout",
};
// Removes the field-identity keys, making a field's map that of a plain run.
void strip_field_identity(AttrMap& attrs);

// Background-image attribute keys. "bgImageRigtMargin" is misspelled in the
// format itself; stored files rely on it.
inline constexpr std::string_view kBgImageSource = "bgImageSource";
inline constexpr std::string_view kBgImageData = "bgImageData";
inline constexpr std::string_view kBgImageLeftMargin = "bgImageLeftMargin";
inline constexpr std::string_view kBgImageRightMargin = "bgImageRigtMargin";
inline constexpr std::string_view kBgImageUpMargin = "bgImageUpMargin";
inline constexpr std::string_view kBgImageBottomMargin = "bgImageBottomMargin";

// The bgImage attributes for a source or data text (trimmed; the source wins)
// and margins in centimetres, written as whole points. None when both texts
// are empty.
std::optional<AttrMap> build_bg_image_attrs(std::string_view source, std::string_view data,
                                            float left_cm, float right_cm, float top_cm,
                                            float bottom_cm);

} // namespace udf_model
