// The footer of an imported document, from "word/footer1.xml": a footer that
// shows the page number before the page count becomes a page-number footer
// (the layout prints both between three texts); any other footer is
// converted as content and keeps its paragraphs.
#include "docx-import/footer.h"

#include "base/number_text.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "docx-import/convert.h"
#include "docx-import/xml_names.h"
#include "udf-model/attr_keys.h"
#include "udf-model/page_number.h"

namespace docx_import {
namespace {

using base::XmlEventType;

// Turns footer XML into the footer element in one of two ways. build_footer first has
// scan_page_fields walk the XML once and list the visible texts and page fields in reading order.
// If both fields are there in the needed order, page_number_footer cuts the texts around them into
// attributes; otherwise convert_body reads the same XML again as ordinary content. Both ways add
// to the text and budget of the shared ImportContext, so the content way saves that state first
// and puts it back when conversion fails without passing a limit.
constexpr float kDefaultFooterSize = 11.0f;

// The shortest plain decimal of the size: "11", "10.5".
std::string size_text(float size) {
  return base::shortest_fixed(size);
}

// Skips leading whitespace and stops at the next whitespace or the end, so " PAGE  x" gives "PAGE"
// and blank input gives an empty view. The result points into `s` and is valid only while that
// text is unchanged.
std::string_view first_word(std::string_view s) {
  std::size_t i = 0;
  auto chars = base::utf8_chars(s);
  auto it = chars.begin();
  while (it != chars.end() && base::unicode::is_whitespace(*it)) {
    ++it;
  }
  i = it.offset();
  auto stop = it;
  while (stop != chars.end() && !base::unicode::is_whitespace(*stop)) {
    ++stop;
  }
  return s.substr(i, stop.offset() - i);
}

// Neighbouring texts are merged while scanning, so `items` never holds two FooterText entries in a
// row. `size` is in points and keeps the default when no readable size is found.
struct PageNumberScan {
  std::vector<FooterItem> items;
  float size = kDefaultFooterSize;
  bool bold = false;
};

// The footer's visible texts and page fields in order, and the size and
// weight of its first run properties; nothing when the XML is malformed.
std::optional<PageNumberScan> scan_page_fields(std::string_view xml) {
  PageNumberScan scan;
  bool in_text = false;
  bool in_field = false;
  bool in_instruction = false;
  std::string instruction;
  bool in_first_props = false;
  bool first_props_done = false;

  // For simple fields, which carry the whole instruction in one attribute: the mark can be added
  // at the opening tag, before any cached result is met.
  const auto add_mark = [&](std::string_view instr) {
    const std::string_view trimmed = base::unicode::trim(instr);
    if (trimmed.starts_with("PAGE")) {
      scan.items.emplace_back(PageNumberMark{});
    } else if (trimmed.starts_with("NUMPAGES")) {
      scan.items.emplace_back(PageCountMark{});
    }
  };

  // LibreOffice writes <w:fldChar ...></w:fldChar>, Word <w:fldChar .../>:
  // both forms mark the field, or the cached page numbers of every LibreOffice
  // footer would be taken as its text.
  const auto field_char = [&](const base::XmlEvent& tag) {
    const auto type = attr_value(tag, "fldCharType");
    // The field stays open from "begin" to "end"; a "separate" mark changes nothing, so the cached
    // result after it is skipped as well.
    if (type && *type == "begin") {
      in_field = true;
    } else if (type && *type == "end") {
      // The instruction is complete only at the end mark, so the item is added here. `word` points
      // into `instruction`, which must therefore not be cleared before both comparisons are done.
      const std::string_view word = first_word(instruction);
      if (word == "NUMPAGES") {
        scan.items.emplace_back(PageCountMark{});
      } else if (word == "PAGE") {
        scan.items.emplace_back(PageNumberMark{});
      }
      instruction.clear();
      in_field = false;
    }
  };

  base::XmlReader reader(xml);
  while (true) {
    auto ev = reader.next();
    if (!ev) {
      return std::nullopt;
    }
    switch (ev->type) {
    case XmlEventType::Eof:
      return scan;
    case XmlEventType::Start: {
      const std::string name = start_local_name(*ev);
      if (name == "t") {
        in_text = true;
      } else if (name == "instrText") {
        in_instruction = true;
        instruction.clear();
      } else if (name == "fldSimple") {
        if (const auto instr = attr_value(*ev, "instr")) {
          add_mark(*instr);
        }
        // Keeps the cached result inside the element, such as a stored "3", from being taken as
        // footer text; the end tag lifts this again.
        in_field = true;
      } else if (name == "rPr" && !first_props_done) {
        in_first_props = true;
      } else if (name == "fldChar") {
        field_char(*ev);
      }
      break;
    }
    case XmlEventType::End: {
      const std::string name = end_local_name(ev->name);
      if (name == "t") {
        in_text = false;
      } else if (name == "instrText") {
        in_instruction = false;
      } else if (name == "fldSimple") {
        in_field = false;
      } else if (name == "rPr" && in_first_props) {
        in_first_props = false;
        // From here on later run properties are ignored, so a bold or larger run further along
        // cannot change the size and weight already read.
        first_props_done = true;
      }
      break;
    }
    case XmlEventType::Empty: {
      const std::string name = start_local_name(*ev);
      if (name == "fldChar") {
        field_char(*ev);
      } else if (name == "fldSimple") {
        // A simple field without a cached result is still the field.
        if (const auto instr = attr_value(*ev, "instr")) {
          // `in_field` is left alone here, as an element without content has no cached result to
          // skip.
          add_mark(*instr);
        }
      } else if (name == "b" && in_first_props) {
        const auto val = attr_value(*ev, "val");
        if (on_off(val)) {
          scan.bold = true;
        }
      } else if (name == "sz" && in_first_props) {
        const auto val = attr_value(*ev, "val");
        // Word gives the size in half points: "21" becomes 10.5. A missing or unreadable value
        // leaves the size as it was.
        if (const auto n = val ? parse_f32(*val) : std::nullopt) {
          scan.size = *n / 2.0f;
        }
      }
      break;
    }
    case XmlEventType::Text: {
      // Instruction text is wanted although it lies inside a field; visible text only outside one.
      // Character data elsewhere, such as line breaks between tags, is passed over.
      if (!in_instruction && !(in_text && !in_field)) {
        break;
      }
      auto decoded = decode_text(ev->value);
      // Text that cannot be decoded is left out and the scan goes on, unlike malformed XML, which
      // ends it without a result.
      if (!decoded) {
        break;
      }
      if (in_instruction) {
        instruction += *decoded;
      } else if (!scan.items.empty() && std::holds_alternative<FooterText>(scan.items.back())) {
        // Word may split one phrase over several runs: "Say" and "fa " become the single item
        // "Sayfa ".
        std::get<FooterText>(scan.items.back()).text += *decoded;
      } else {
        scan.items.emplace_back(FooterText{std::move(*decoded)});
      }
      break;
    }
    default:
      break;
    }
  }
}

// `p` and `n` are the positions of the page number and page count in `scan.items`, with p < n.
// Only the size, the weight and the three texts come from the scan; number format, colour, font
// face and italic are fixed.
std::expected<udf_model::Element, DocxError>
page_number_footer(const PageNumberScan& scan, std::size_t p, std::size_t n, ImportContext& ctx) {
  udf_model::OtherElement footer;
  footer.name = std::string(udf_model::kFooterName);
  auto& a = footer.attrs;
  a.emplace(udf_model::kPageNumberSpecKey,
            udf_model::page_number::format(udf_model::page_number::kFallback));
  a.emplace(udf_model::kPageNumberColorKey, udf_model::color_to_udf_int(udf_model::kBlack));
  a.emplace(udf_model::kPageNumberFontFaceKey, "Times New Roman");
  a.emplace(udf_model::kPageNumberFontSizeKey, size_text(scan.size));
  // The marks cut the items into three ranges whose end is exclusive. For "Sayfa ", number, " / ",
  // count, p is 1 and n is 3: the text before is item 0, the separator item 2, and the range after
  // starts at 4, the end, so it is empty.
  a.emplace(udf_model::kPageNumberForeStrKey, join_footer_text(scan.items, 0, p));
  // "seperator": the format's own spelling, which stored files rely on.
  a.emplace(udf_model::kPageNumberSeparatorKey, join_footer_text(scan.items, p + 1, n));
  a.emplace(udf_model::kPageNumberAfterStrKey,
            join_footer_text(scan.items, n + 1, scan.items.size()));
  a.emplace(udf_model::kPageNumberBoldKey, scan.bold ? "true" : "false");
  a.emplace(udf_model::kPageNumberItalicKey, "false");
  // Charges the footer element, its attributes, the paragraph and its run. All four charges are
  // made before the first is checked, and nothing has been appended to the text yet.
  for (auto ok :
       {ctx.add_element(), ctx.add_attributes(a.size()), ctx.add_element(), ctx.add_inline()}) {
    if (!ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }

  // The footer's paragraph needs a character of its own: this line feed is what its one-character
  // run covers, which keeps the text fully covered for the check in import_docx.
  const std::size_t at = ctx.append_char('\n');
  udf_model::Paragraph paragraph;
  paragraph.inlines.emplace_back(udf_model::Run{udf_model::CharStyle::default_style(), at, 1, {}});
  footer.children.emplace_back(std::move(paragraph));
  return footer;
}

// Position of the first item of the given kind, or nothing when there is none.
template <typename Mark> std::optional<std::size_t> first_of(const std::vector<FooterItem>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (std::holds_alternative<Mark>(items[i])) {
      return i;
    }
  }
  return std::nullopt;
}

} // namespace

// Runs after the body has been converted, since the footer's characters are appended behind the
// body's in the same context.
std::expected<std::optional<udf_model::Element>, DocxError>
build_footer(std::string_view footer_xml, ImportContext& ctx) {
  if (const auto scan = scan_page_fields(footer_xml)) {
    const auto p = first_of<PageNumberMark>(scan->items);
    const auto n = first_of<PageCountMark>(scan->items);
    // Only the first mark of each kind counts: count, number, count gives n = 0 and p = 1, and the
    // footer is converted as content.
    if (p && n && *p < *n) {
      auto footer = page_number_footer(*scan, *p, *n, ctx);
      if (!footer) {
        return std::unexpected(std::move(footer.error()));
      }
      ctx.stats.footer_taken = true;
      return std::move(*footer);
    }
  }

  // A content footer. When its conversion fails the footer is dropped, and
  // so is whatever it had appended: the document text keeps no characters
  // that no element covers.
  const std::size_t text_size = ctx.text.size();
  const std::size_t text_chars = ctx.text_chars;
  const ImportStats stats = ctx.stats;
  // Copied before the footer element is charged below, so that restoring it gives back that charge
  // too.
  const udf_io::limits::ReadBudget budget = ctx.budget;
  if (auto ok = ctx.add_element(); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  auto elements = convert_body(footer_xml, ctx);
  if (!elements) {
    // Passing a limit fails the whole import, so nothing is restored on this path. Any other error
    // costs only the footer.
    if (ctx.over_limit) {
      return std::unexpected(std::move(elements.error()));
    }
    // The text and its separate character count must go back together, or the later coverage check
    // would compare the elements with a wrong length.
    ctx.text.resize(text_size);
    ctx.text_chars = text_chars;
    ctx.stats = stats;
    ctx.budget = budget;
    return std::nullopt;
  }
  udf_model::OtherElement footer;
  footer.name = std::string(udf_model::kFooterName);
  for (udf_model::Element& e : *elements) {
    if (e.paragraph()) {
      footer.children.push_back(std::move(e));
    }
  }
  if (footer.children.empty()) {
    return std::nullopt;
  }
  ctx.stats.footer_taken = true;
  return footer;
}

} // namespace docx_import
