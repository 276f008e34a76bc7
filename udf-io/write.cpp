// content.xml writing: the fixed order of sections and attributes, the number
// rule, defaults left out, maps and kept elements written back, and the
// running offset that empty paragraphs and page breaks are given.
#include "udf-io/write.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "base/number_text.h"
#include "base/numeric.h"
#include "base/utf.h"
#include "base/xml_reader.h"
#include "base/xml_writer.h"
#include "base/zip.h"
#include "udf-model/attr_keys.h"
#include "udf-model/text_rules.h"

namespace udf_io::write {
namespace {

using udf_model::Offset;

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

// Names an element carries from typed fields, so the map does not repeat them.
class Written {
public:
  // The list holds 16 names and ignores any beyond that. The fullest callers, a run and a
  // paragraph, can each record 12, so none is lost. An element with more than 16 typed attributes
  // would need a larger array, or write_raw could repeat the ones left out. The names are kept as
  // views, so they must outlive this object, as the key constants do.
  void add(std::string_view name) {
    if (count_ < names_.size()) {
      names_[count_++] = name;
    }
  }
  // The span points into this object, so it is valid only while the object lives and only covers
  // the names added before the call.
  std::span<const std::string_view> names() const { return {names_.data(), count_}; }

private:
  std::array<std::string_view, 16> names_{};
  std::size_t count_ = 0;
};

// Writing and recording go together. A typed field that is skipped because it holds its default is
// not recorded, so a kept attribute of the same name still passes through write_raw.
void typed_attr(std::string& out, Written& written, std::string_view name, std::string_view value) {
  attr(out, name, value);
  written.add(name);
}

std::string decimal(uint64_t v) {
  return std::to_string(v);
}

// Works on the value's own type, so a float is shortened at float precision and not at the longer
// double one. NaN and infinity are taken out first because the integral test below needs finite
// input. 20.0 has no fraction and gives "20"; 42.52 leaves a fraction and goes to shortest_fixed.
template <class F> std::string number_text_of(F value) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-inf" : "inf";
  }
  if (value - std::trunc(value) == 0) {
    // Integral: exact in 64 bits below 2^63 (negative zero gives "0").
    if (std::fabs(value) < static_cast<F>(9.2e18)) {
      // The limit in the test sits a little below 2^63 (about 9.223e18), so this cast stays in
      // range. A larger integral value such as 1e19 falls through to shortest_fixed.
      return std::to_string(static_cast<int64_t>(value));
    }
  }
  return base::shortest_fixed(value);
}

// The zero test of optional numbers: value times 1000, rounded half away from
// zero (NaN gives 0, saturating).
int64_t thousandths(float v) {
  // For example 0.0004 becomes 0.4 and rounds to 0, while 0.0006 becomes 0.6 and rounds to 1, so
  // differences under about half a thousandth do not count as a value.
  return base::round_to<int64_t>(v * 1000.0f);
}

bool is_nonzero(float v) {
  return thousandths(v) != 0;
}

Offset saturating_end(Offset start, Offset length) {
  // The room left above start is compared with length before adding, so the sum is never formed
  // when it would overflow. Offsets stop at the largest value instead of wrapping back to small
  // ones.
  return length > std::numeric_limits<Offset>::max() - start ? std::numeric_limits<Offset>::max()
                                                             : start + length;
}

Offset next_offset(Offset offset) {
  return saturating_end(offset, 1);
}

// Builds the form that TabStop::parse_tab_set reads: position, kind and leader joined by colons,
// stops joined by commas. Stops at 36 (kind 0, leader 0) and 72.5 (kind 1, leader 0) give
// "36:0:0,72.5:1:0".
std::string tab_set_text(const std::vector<udf_model::TabStop>& tabs) {
  std::string out;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (i > 0) {
      out.push_back(',');
    }
    out += number_text(tabs[i].position);
    out.push_back(':');
    out += decimal(tabs[i].kind);
    out.push_back(':');
    out += decimal(tabs[i].leader);
  }
  return out;
}

// The characters some inline item of the tree covers, as sorted disjoint
// [start, end) ranges.
class Claims {
public:
  // An empty set covers no offset. The public write_paragraph and write_element use it, as they
  // are not given the whole tree.
  Claims() = default;
  // Sorting by start lets one pass merge the ranges, and covers depends on the result being sorted
  // and disjoint. Ends are exclusive, so touching ranges join as well: [0,5) and [5,8) become
  // [0,8).
  explicit Claims(const std::vector<udf_model::Element>& elements) {
    collect(elements);
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<std::pair<Offset, Offset>> merged;
    for (const auto& r : ranges_) {
      if (!merged.empty() && r.first <= merged.back().second) {
        // The larger end is kept because a range may lie inside the one before it: [2,4) after
        // [0,10) must not shorten it to 4.
        merged.back().second = std::max(merged.back().second, r.second);
      } else {
        merged.push_back(r);
      }
    }
    ranges_ = std::move(merged);
  }
  // Finds the first range that starts after o; the one before it is then the only range that can
  // hold o. With [0,5) and [7,9), offset 5 lands on the first range and fails its exclusive end,
  // while offset 7 lands on the second and is covered. The comparison looks at starts only, so the
  // second half of the probe pair has no effect.
  bool covers(Offset o) const {
    const auto it =
        std::upper_bound(ranges_.begin(), ranges_.end(), std::make_pair(o, o),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    return it != ranges_.begin() && o < std::prev(it)->second;
  }

private:
  void collect(const std::vector<udf_model::Element>& elements) {
    for (const udf_model::Element& e : elements) {
      if (const udf_model::Paragraph* p = e.paragraph()) {
        for (const udf_model::Inline& item : p->inlines) {
          // An item of length zero stands for no character, so it claims none.
          if (item.length() > 0) {
            ranges_.emplace_back(item.start(), saturating_end(item.start(), item.length()));
          }
        }
      } else if (const udf_model::Table* t = e.table()) {
        for (const auto& row : t->rows) {
          for (const auto& cell : row.cells) {
            collect(cell.elements);
          }
        }
      } else {
        collect(e.other()->children);
      }
    }
  }
  std::vector<std::pair<Offset, Offset>> ranges_;
};

// Declared ahead because tables and other elements write their children through it, and it in turn
// calls their writers for nested blocks.
void write_element_with(std::string& out, const udf_model::Element& element, Offset& offset,
                        const Claims& claims);

// Writes a run of length 1 with no style, covering one line feed, and moves the running offset
// past it: at offset 12 it writes start 12 and leaves 13.
void write_placeholder_run(std::string& out, Offset& offset) {
  out += "<content ";
  out += udf_model::kStartOffsetKey;
  out += "=\"";
  out += decimal(offset);
  out += "\" ";
  out += udf_model::kLengthKey;
  out += "=\"1\" />";
  offset = next_offset(offset);
}

void write_run(std::string& out, const udf_model::Run& run) {
  // A style value is written only where it differs from this default, so a reader has to assume
  // the same defaults for what is absent.
  static const udf_model::CharStyle kDefault = udf_model::CharStyle::default_style();
  const udf_model::CharStyle& s = run.style;
  Written w;
  // Fields and plain runs share all that follows; only the element name differs, chosen by a
  // marker among the run's kept attributes.
  out += run.is_field() ? "<field" : "<content";
  typed_attr(out, w, udf_model::kStartOffsetKey, decimal(run.start));
  typed_attr(out, w, udf_model::kLengthKey, decimal(run.length));
  if (s.family != kDefault.family) {
    typed_attr(out, w, udf_model::kFamilyKey, s.family);
  }
  // Sizes are compared in thousandths, so 12 and 12.0004 both count as 12000 and no attribute is
  // written for the difference.
  if (thousandths(s.size) != thousandths(kDefault.size)) {
    typed_attr(out, w, udf_model::kSizeKey, number_text(s.size));
  }
  const std::pair<bool, std::string_view> flags[] = {
      {s.bold, udf_model::kBoldKey},
      {s.italic, udf_model::kItalicKey},
      {s.underline, udf_model::kUnderlineKey},
      {s.strikethrough, udf_model::kStrikethroughKey},
      {s.superscript, udf_model::kSuperscriptKey},
      {s.subscript, udf_model::kSubscriptKey},
  };
  // A flag that is off leaves no attribute at all; "false" is not written.
  for (const auto& [on, name] : flags) {
    if (on) {
      typed_attr(out, w, name, "true");
    }
  }
  if (s.foreground != kDefault.foreground) {
    typed_attr(out, w, udf_model::kForegroundKey, udf_model::color_to_udf_int(s.foreground));
  }
  if (s.background != kDefault.background) {
    typed_attr(out, w, udf_model::kBackgroundKey, udf_model::color_to_udf_int(s.background));
  }
  write_raw(out, run.attrs, w.names());
  out += " />";
}

void write_other_inline(std::string& out, const udf_model::OtherInline& item) {
  Written w;
  out.push_back('<');
  // The name goes out unescaped, so it must already be a valid XML name.
  out += item.name;
  typed_attr(out, w, udf_model::kStartOffsetKey, decimal(item.start));
  typed_attr(out, w, udf_model::kLengthKey, decimal(item.length));
  write_raw(out, item.attrs, w.names());
  out += " />";
}

// The same running offset goes by reference through the cells, row by row, so an empty paragraph
// after the table continues from where the last cell stopped. Rows and cells have no typed
// attributes here, so their maps are written without a list of names to skip.
void write_table(std::string& out, const udf_model::Table& table, Offset& offset,
                 const Claims& claims) {
  Written w;
  out += "<table";
  typed_attr(out, w, udf_model::kColumnCountKey, decimal(table.column_count));
  write_raw(out, table.attrs, w.names());
  out += ">\n";
  for (const udf_model::TableRow& row : table.rows) {
    out += "<row";
    write_raw(out, row.attrs);
    out += ">\n";
    for (const udf_model::TableCell& cell : row.cells) {
      out += "<cell";
      write_raw(out, cell.attrs);
      out += ">\n";
      for (const udf_model::Element& e : cell.elements) {
        write_element_with(out, e, offset, claims);
      }
      out += "</cell>\n";
    }
    out += "</row>\n";
  }
  out += "</table>\n";
}

void write_other_element(std::string& out, const udf_model::OtherElement& other, Offset& offset,
                         const Claims& claims) {
  if (other.name == udf_model::kPageBreakName) {
    // A page break always gets the running offset; its own attributes and
    // children are not written.
    out += "<page-break ";
    out += udf_model::kStartOffsetKey;
    out += "=\"";
    out += decimal(offset);
    out += "\" ";
    out += udf_model::kLengthKey;
    out += "=\"1\" />\n";
    // The break takes up one character: after a break at offset 40, an empty paragraph that
    // follows is tried at 41.
    offset = next_offset(offset);
    return;
  }
  out.push_back('<');
  out += other.name;
  write_raw(out, other.attrs);
  // Without children the element closes itself and the running offset stays unchanged; otherwise
  // the children move it on in document order.
  if (other.children.empty()) {
    out += " />\n";
    return;
  }
  out += ">\n";
  for (const udf_model::Element& child : other.children) {
    write_element_with(out, child, offset, claims);
  }
  out += "</";
  out += other.name;
  out += ">\n";
}

// A page length that is not a number ("inf", "NaN") reads back as no value
// at all: the default is written in its place.
std::string page_length_text(double value, double fallback) {
  return number_text(std::isfinite(value) ? value : fallback);
}

// Unlike runs and paragraphs, the eight typed attributes are written even when they hold their
// defaults. The kept extras follow, without those eight names.
void write_page_format(std::string& out, const udf_model::PageFormat& page) {
  using udf_model::PageFormat;
  Written w;
  out += "<properties><pageFormat";
  typed_attr(out, w, udf_model::kMediaSizeNameKey, decimal(page.media_size));
  typed_attr(out, w, udf_model::kLeftMarginKey,
             page_length_text(page.left_margin, PageFormat::kDefaultMargin));
  typed_attr(out, w, udf_model::kRightMarginKey,
             page_length_text(page.right_margin, PageFormat::kDefaultMargin));
  typed_attr(out, w, udf_model::kTopMarginKey,
             page_length_text(page.top_margin, PageFormat::kDefaultMargin));
  typed_attr(out, w, udf_model::kBottomMarginKey,
             page_length_text(page.bottom_margin, PageFormat::kDefaultMargin));
  typed_attr(out, w, udf_model::kPaperOrientationKey, decimal(page.orientation));
  typed_attr(out, w, udf_model::kHeaderOffsetKey,
             page_length_text(page.header_offset, PageFormat::kDefaultHeaderFooterOffset));
  typed_attr(out, w, udf_model::kFooterOffsetKey,
             page_length_text(page.footer_offset, PageFormat::kDefaultHeaderFooterOffset));
  write_raw(out, page.extras, w.names());
  out += " />";
  // The background image is a sibling of the page format inside the properties element, and it is
  // left out when the document has none.
  if (page.bg_image) {
    out += "<bgImage";
    write_raw(out, *page.bg_image);
    out += " />";
  }
  out += "</properties>\n";
}

void write_style(std::string& out, const udf_model::NamedStyle& style) {
  Written w;
  out += "<style";
  typed_attr(out, w, udf_model::kStyleNameKey, style.name);
  if (style.resolver) {
    typed_attr(out, w, udf_model::kResolverKey, *style.resolver);
  }
  write_raw(out, style.attrs, w.names());
  out += " />";
}

void write_styles(std::string& out, const udf_model::Document& doc) {
  out += "<styles>";
  bool has_resolver_style = false;
  for (const udf_model::NamedStyle& s : doc.styles) {
    write_style(out, s);
    has_resolver_style = has_resolver_style || s.name == doc.resolver;
  }
  // The base styles are added only when no style carries the name the element list refers to as
  // its resolver. Each is matched by name first, so one the document already has is not written
  // twice: with only "default" present and its resolver missing, just the second base style is
  // added.
  if (!has_resolver_style) {
    for (const udf_model::NamedStyle& base : udf_model::Document::base_styles()) {
      bool present = false;
      for (const udf_model::NamedStyle& s : doc.styles) {
        present = present || s.name == base.name;
      }
      if (!present) {
        write_style(out, base);
      }
    }
  }
  out += "</styles>\n";
}

} // namespace

void push_escaped(std::string& out, std::string_view text) {
  // Characters XML 1.0 cannot hold (a file may have brought them) become
  // U+FFFD, so what is written is always well-formed.
  if (udf_model::has_non_xml_chars(text)) {
    base::xml_escape_append(out, udf_model::replace_non_xml_chars(text));
    return;
  }
  base::xml_escape_append(out, text);
}

void attr(std::string& out, std::string_view name, std::string_view value) {
  // The replacement makes a new string, so it is done only when the test finds such a character.
  // Escaping comes after it and works on the cleaned value.
  if (udf_model::has_non_xml_chars(value)) {
    base::xml_attribute_append(out, name, udf_model::replace_non_xml_chars(value));
    return;
  }
  base::xml_attribute_append(out, name, value);
}

void write_raw(std::string& out, const udf_model::AttrMap& attrs,
               std::span<const std::string_view> written) {
  for (const auto& [key, value] : attrs) {
    if (key.starts_with('$') || !base::is_xml_name(key)) {
      continue;
    }
    // An empty written list, the default, means that no key counts as repeated. The match is exact
    // and case-sensitive, so "Alignment" does not hold back "alignment".
    bool repeated = false;
    for (std::string_view name : written) {
      repeated = repeated || key == name;
    }
    if (!repeated) {
      attr(out, key, value.view());
    }
  }
}

std::string number_text(double value) {
  return number_text_of(value);
}
std::string number_text(float value) {
  return number_text_of(value);
}

namespace {

void write_paragraph_with(std::string& out, const udf_model::Paragraph& paragraph, Offset& offset,
                          const Claims& claims) {
  const udf_model::ParagraphStyle& s = paragraph.style;
  Written w;
  out += "<paragraph";
  if (s.alignment != 0) {
    typed_attr(out, w, udf_model::kAlignmentKey, decimal(s.alignment));
  }
  // The order of this table is the order of the attributes in the file. Hanging is tested
  // separately further down because it comes after the tab set and the flags.
  const std::pair<float, std::string_view> lengths[] = {
      {s.left_indent, udf_model::kLeftIndentKey},
      {s.right_indent, udf_model::kRightIndentKey},
      {s.first_line_indent, udf_model::kFirstLineIndentKey},
      {s.space_above, udf_model::kSpaceAboveKey},
      {s.space_below, udf_model::kSpaceBelowKey},
      {s.line_spacing, udf_model::kLineSpacingKey},
  };
  for (const auto& [value, name] : lengths) {
    // A length that rounds to zero thousandths, such as 0.0004, is left out like a true zero; so
    // is NaN.
    if (is_nonzero(value)) {
      typed_attr(out, w, name, number_text(value));
    }
  }
  if (!s.tabs.empty()) {
    typed_attr(out, w, udf_model::kTabSetKey, tab_set_text(s.tabs));
  }
  if (s.bulleted) {
    typed_attr(out, w, udf_model::kBulletedKey, "true");
  }
  if (s.numbered) {
    typed_attr(out, w, udf_model::kNumberedKey, "true");
  }
  if (s.page_break_before) {
    typed_attr(out, w, udf_model::kPageBreakBeforeKey, "true");
  }
  if (is_nonzero(s.hanging)) {
    typed_attr(out, w, udf_model::kHangingKey, number_text(s.hanging));
  }
  write_raw(out, paragraph.attrs, w.names());
  out.push_back('>');

  // A paragraph without inlines stands for the line feed at the running
  // offset. When an inline covers that character, it is another paragraph's
  // (an empty <paragraph/> in the middle of a file): a placeholder there would
  // repeat that paragraph's first character, so none is written and the
  // paragraph reads back as it is.
  if (paragraph.inlines.empty() && !claims.covers(offset)) {
    write_placeholder_run(out, offset);
  }
  for (const udf_model::Inline& item : paragraph.inlines) {
    if (const udf_model::Run* run = item.run()) {
      write_run(out, *run);
    } else {
      write_other_inline(out, *item.other());
    }
    const Offset end = saturating_end(item.start(), item.length());
    // The offset only moves forward. From 9, an item covering [3,5) leaves it at 9, and an item
    // covering [20,25) takes it to 25, so a later placeholder starts after everything written so
    // far.
    if (end > offset) {
      offset = end;
    }
  }
  out += "</paragraph>\n";
}

void write_element_with(std::string& out, const udf_model::Element& element, Offset& offset,
                        const Claims& claims) {
  if (const udf_model::Paragraph* p = element.paragraph()) {
    write_paragraph_with(out, *p, offset, claims);
  } else if (const udf_model::Table* t = element.table()) {
    write_table(out, *t, offset, claims);
  } else {
    // An element that is neither paragraph nor table is taken to be the third kind, so a new kind
    // of element needs its own branch here, in Claims::collect and in max_inline_end.
    write_other_element(out, *element.other(), offset, claims);
  }
}

} // namespace

void write_paragraph(std::string& out, const udf_model::Paragraph& paragraph, Offset& offset) {
  // With no claims, an empty paragraph gets its placeholder even if a run elsewhere covers the
  // offset. Only write_content_xml, which sees the whole tree, can hold it back.
  write_paragraph_with(out, paragraph, offset, Claims());
}

void write_element(std::string& out, const udf_model::Element& element, Offset& offset) {
  write_element_with(out, element, offset, Claims());
}

namespace {

// The largest start + length over every inline item of the tree.
Offset max_inline_end(const std::vector<udf_model::Element>& elements) {
  // Unlike the running offset, this leaves out placeholders and page breaks, so comparing the two
  // shows whether real items or only placeholders reach past the text.
  Offset end = 0;
  for (const udf_model::Element& e : elements) {
    if (const udf_model::Paragraph* p = e.paragraph()) {
      for (const udf_model::Inline& item : p->inlines) {
        end = std::max(end, saturating_end(item.start(), item.length()));
      }
    } else if (const udf_model::Table* t = e.table()) {
      for (const auto& row : t->rows) {
        for (const auto& cell : row.cells) {
          end = std::max(end, max_inline_end(cell.elements));
        }
      }
    } else {
      end = std::max(end, max_inline_end(e.other()->children));
    }
  }
  return end;
}

} // namespace

std::string write_content_xml(const udf_model::Document& doc) {
  std::string out;
  out.reserve(doc.text.size() + 1024);
  out += kXmlDeclaration;
  out += "<template ";
  out += udf_model::kFormatIdKey;
  out += "=\"";
  push_escaped(out, doc.format_id);
  out += "\">\n";

  // The elements first: their running offset tells how many characters the
  // empty paragraphs and page breaks at the end claim.
  std::string elements;
  Offset offset = 0;
  // Collected from the whole tree before anything is written, because the run that covers an empty
  // paragraph's offset may come later in the document.
  const Claims claims(doc.elements);
  for (const udf_model::Element& e : doc.elements) {
    write_element_with(elements, e, offset, claims);
  }

  // A "]]>" in the text continues in a second section; the reader joins
  // adjacent sections back into the same text.
  // The text keeps its length: each character XML cannot hold is replaced
  // by one U+FFFD, so every offset still addresses the same character.
  out += "<content><![CDATA[";
  if (udf_model::has_non_xml_chars(doc.text)) {
    base::xml_cdata_body_append(out, udf_model::replace_non_xml_chars(doc.text));
  } else {
    base::xml_cdata_body_append(out, doc.text);
  }
  // Offsets count characters and not bytes: "çay" takes 4 bytes in UTF-8 but counts as 3.
  Offset written = base::utf8_char_count(doc.text);
  // The text in the file ends with a line feed even when the model's text is empty or lacks one.
  // It is counted, so the padding below does not add it again.
  if (doc.text.empty() || doc.text.back() != '\n') {
    out.push_back('\n');
    ++written;
  }
  // Empty paragraphs or page breaks past the end of the text (an empty
  // paragraph after the final line feed) get the line feeds their
  // placeholders stand for, so that the file opens with every run inside the
  // text. Runs that reach past the text are written as the model holds them.
  if (offset > written && max_inline_end(doc.elements) <= written) {
    out.append(static_cast<std::size_t>(offset - written), '\n');
  }
  out += "]]></content>\n";

  write_page_format(out, doc.page);

  out += "<elements ";
  out += udf_model::kResolverKey;
  out += "=\"";
  push_escaped(out, doc.resolver);
  out += "\">\n";
  // Built first but placed here, after the text and the page format, to keep the section order of
  // the file.
  out += elements;
  out += "</elements>\n";

  write_styles(out, doc);

  // These pieces are markup already, so they are copied without escaping, which would turn their
  // tags into plain text. Only characters XML cannot hold are replaced.
  for (const udf_model::SharedText& raw : doc.raw_extras) {
    if (udf_model::has_non_xml_chars(raw.view())) {
      out += udf_model::replace_non_xml_chars(raw.view());
    } else {
      out += raw.view();
    }
    out.push_back('\n');
  }
  out += "</template>\n";
  return out;
}

std::expected<std::vector<uint8_t>, Error> write_udf_level(const udf_model::Document& doc,
                                                           std::optional<int> level) {
  const std::string xml = write_content_xml(doc);
  // A bare file has no place for other entries, so a document with extra parts is zipped even if
  // it was read bare. For bare output the level has no effect.
  if (doc.bare && doc.extra_parts.empty()) {
    return std::vector<uint8_t>(xml.begin(), xml.end());
  }
  base::ZipWriter zip(
      base::ZipEntryOptions{.method = base::kZipDeflated, .level = level.value_or(kNormalLevel)});
  // Content.xml is opened before the extra parts so that it is the first entry. Any failure from
  // here on returns an error and no bytes, so a caller never receives half an archive.
  if (auto ok = zip.start_entry("content.xml"); !ok) {
    return std::unexpected(Error::container("ZIP entry açılamadı: " + ok.error().message));
  }
  if (auto ok = zip.write(std::string_view(xml)); !ok) {
    return std::unexpected(Error::container("content.xml yazılamadı: " + ok.error().message));
  }
  for (const udf_model::ExtraPart& part : doc.extra_parts) {
    if (auto ok = zip.start_entry(part.name); !ok) {
      return std::unexpected(
          Error::container(part.name + " entry açılamadı: " + ok.error().message));
    }
    if (auto ok = zip.write(part.data.span()); !ok) {
      return std::unexpected(Error::container(part.name + " yazılamadı: " + ok.error().message));
    }
  }
  // Finishing uses up the writer, so every entry must be written before this point.
  auto archive = std::move(zip).finish();
  if (!archive) {
    return std::unexpected(Error::container("ZIP kapatılamadı: " + archive.error().message));
  }
  return std::move(*archive);
}

std::expected<std::vector<uint8_t>, Error> write_udf(const udf_model::Document& doc) {
  return write_udf_level(doc, std::nullopt);
}

// Differs from write_udf only in the deflate level; the XML inside is the same.
std::expected<std::vector<uint8_t>, Error> write_udf_fast(const udf_model::Document& doc) {
  return write_udf_level(doc, kFastLevel);
}

} // namespace udf_io::write
