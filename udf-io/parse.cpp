// Reading content.xml: one forward pass over the XML reader's events that
// builds the document without an XML tree. Unknown elements and attributes
// are kept for the writer; only broken structure, malformed XML and an
// unsupported format version are errors.
#include "udf-io/parse.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/utf.h"
#include "base/xml_reader.h"
#include "udf-io/attributes.h"
#include "udf-io/limits.h"
#include "udf-io/template.h"
#include "udf-model/attr_keys.h"
#include "udf-model/text_rules.h"

namespace udf_io::parse {
namespace {

using base::XmlEvent;
using base::XmlEventType;
using udf_model::Element;

constexpr std::string_view kNoRoot = "<template> kök elementi bulunamadı";
constexpr std::string_view kNoFormatId = "format_id yok";
constexpr std::string_view kTooDeep =
    "belge fazla iç içe geçmiş (derinlik > 64) — bozuk dosya olabilir";
constexpr std::string_view kSupportedFormats[] = {"1.4", "1.5", "1.6", "1.7", "1.8", "1.9"};

Error unclosed(std::string_view name) {
  return Error::xml("kapanmayan <" + std::string(name) + ">");
}

class ContentParser {
 public:
  explicit ContentParser(std::string_view xml) : xml_(xml), reader_(xml, base::kXmlTrimText) {}

  std::expected<udf_model::Document, Error> run();

 private:
  std::expected<XmlEvent, Error> next() {
    auto ev = reader_.next();
    if (!ev) {
      return std::unexpected(Error::xml(std::move(ev.error().message)));
    }
    return *ev;
  }
  // Reads a tag's attributes into attrs_, which holds them until the next
  // tag is read: every handler takes what it needs out of them first.
  std::expected<void, Error> attrs(const XmlEvent& tag) { return attrs_.collect(reader_, tag); }
  // After a start tag: whether `ev` is the end tag that closes it. The reader
  // checks end names, so depth alone tells which end tag is ours.
  bool closes(const XmlEvent& ev, std::size_t depth_inside) const {
    return ev.type == XmlEventType::End && reader_.depth() + 1 == depth_inside;
  }
  // Reads up to the end tag of the element just opened (`name` only names it
  // in the unclosed error), handing each child start or empty tag to
  // `on_tag(tag, begin)`, where `begin` is the reader's position before the
  // tag. The handler reads past what a child start tag holds; text and other
  // events between the tags are passed over.
  template <typename OnTag>
  std::expected<void, Error> read_child_tags(std::string_view name, OnTag&& on_tag);

  std::expected<void, Error> parse_root(const XmlEvent& root);
  std::expected<std::string, Error> parse_cdata();
  std::expected<void, Error> parse_properties(udf_model::PageFormat& page);
  std::expected<void, Error> parse_styles(std::vector<udf_model::NamedStyle>& styles);
  std::expected<std::vector<Element>, Error> parse_block_children(std::string_view closing,
                                                                   std::size_t depth);
  // Both start from the element's attributes in attrs_.
  std::expected<udf_model::Paragraph, Error> parse_paragraph();
  std::expected<Element, Error> parse_table(std::size_t depth);
  std::expected<void, Error> skip_to_end(std::string_view name);
  // skip_to_end for a start tag; nothing for an empty-element tag.
  std::expected<void, Error> skip_children(const XmlEvent& tag);
  std::expected<void, Error> push_raw_extra(std::size_t start, std::size_t end);
  // Counts a kept inline item and the attributes left in its map.
  std::expected<void, Error> count_inline(const udf_model::Inline& item);

  std::string_view xml_;
  base::XmlReader reader_;
  AttrList attrs_;
  // The inline items of the paragraph being read (paragraphs do not nest:
  // what an inline element holds is skipped).
  std::vector<udf_model::Inline> inlines_;
  udf_model::Document doc_;
  limits::ReadBudget budget_;
};

template <typename OnTag>
std::expected<void, Error> ContentParser::read_child_tags(std::string_view name, OnTag&& on_tag) {
  const std::size_t inside = reader_.depth();
  while (true) {
    const std::size_t begin = reader_.position();
    auto ev = next();
    if (!ev) {
      return std::unexpected(ev.error());
    }
    switch (ev->type) {
      case XmlEventType::Start:
      case XmlEventType::Empty:
        if (auto r = on_tag(*ev, begin); !r) {
          return r;
        }
        break;
      case XmlEventType::End:
        if (closes(*ev, inside)) {
          return {};
        }
        break;
      case XmlEventType::Eof:
        return std::unexpected(unclosed(name));
      default:
        break;
    }
  }
}

std::expected<udf_model::Document, Error> ContentParser::run() {
  doc_.format_id.clear();
  doc_.styles.clear();
  doc_.elements.clear();
  bool completed = false;
  while (true) {
    auto ev = next();
    if (!ev) {
      return std::unexpected(ev.error());
    }
    if (ev->type == XmlEventType::Eof) {
      break;
    }
    // A template nested in a wrapper is found too: other events are read past
    // and their children examined.
    if (ev->type == XmlEventType::Start && ev->name == "template") {
      if (auto r = parse_root(*ev); !r) {
        return std::unexpected(r.error());
      }
      completed = true;
    }
  }
  if (!completed) {
    return std::unexpected(Error::xml(std::string(kNoRoot)));
  }
  // Offsets need no capping pass: take_usize caps each one as it is read.
  if (auto filled = template_data::apply(doc_.text, doc_.elements, doc_.raw_extras); !filled) {
    return std::unexpected(filled.error());
  }
  if (auto ok = limits::check_coverage(doc_.elements, limits::char_count(doc_.text)); !ok) {
    return std::unexpected(ok.error());
  }
  return std::move(doc_);
}

std::expected<void, Error> ContentParser::parse_root(const XmlEvent& root) {
  if (auto ok = attrs(root); !ok) {
    return ok;
  }
  const std::string format_id(attrs_.find("format_id").value_or(std::string_view()));
  if (format_id.empty()) {
    return std::unexpected(Error::unsupported_format(std::string(kNoFormatId)));
  }
  if (std::find(std::begin(kSupportedFormats), std::end(kSupportedFormats), format_id) ==
      std::end(kSupportedFormats)) {
    return std::unexpected(Error::unsupported_format(format_id));
  }
  doc_.format_id = format_id;

  return read_child_tags(
      "template", [&](const XmlEvent& tag, std::size_t begin) -> std::expected<void, Error> {
        if (tag.type == XmlEventType::Empty) {
          return push_raw_extra(begin, reader_.position());
        }
        if (tag.name == "content") {
          auto text = parse_cdata();
          if (!text) {
            return std::unexpected(text.error());
          }
          // Refused before any element is built for a text beyond the limit.
          if (auto ok = limits::check_text(limits::char_count(*text)); !ok) {
            return ok;
          }
          doc_.text = std::move(*text);
          return {};
        }
        if (tag.name == "properties") {
          return parse_properties(doc_.page);
        }
        if (tag.name == "elements") {
          if (auto ok = attrs(tag); !ok) {
            return ok;
          }
          if (auto resolver = attrs_.find(udf_model::kResolverKey)) {
            doc_.resolver = std::string(*resolver);  // an empty value gives an empty name
          }
          auto list = parse_block_children("elements", 0);
          if (!list) {
            return std::unexpected(list.error());
          }
          doc_.elements = std::move(*list);
          return {};
        }
        if (tag.name == "styles") {
          return parse_styles(doc_.styles);
        }
        auto r = skip_to_end(tag.name);
        if (!r) {
          return r;
        }
        return push_raw_extra(begin, reader_.position());
      });
}

std::expected<std::string, Error> ContentParser::parse_cdata() {
  const std::size_t inside = reader_.depth();
  std::string text;
  while (true) {
    auto ev = next();
    if (!ev) {
      return std::unexpected(ev.error());
    }
    switch (ev->type) {
      case XmlEventType::CData:
        text += ev->value;
        break;
      case XmlEventType::Text:
        if (auto ok = base::unescape_xml_append(ev->value, text); !ok) {
          return std::unexpected(Error::xml(std::move(ok.error().message)));
        }
        break;
      case XmlEventType::End:
        if (closes(*ev, inside)) {
          return text;
        }
        break;
      case XmlEventType::Eof:
        return std::unexpected(unclosed("content"));
      default:
        break;
    }
  }
}

std::expected<void, Error> ContentParser::parse_properties(udf_model::PageFormat& page) {
  return read_child_tags(
      "properties", [&](const XmlEvent& tag, std::size_t) -> std::expected<void, Error> {
        if (tag.name == "pageFormat" || tag.name == "bgImage") {
          if (auto ok = attrs(tag); !ok) {
            return ok;
          }
          if (tag.name == "pageFormat") {
            page = page_from_raw(attrs_);  // also drops an earlier bgImage
          } else {
            page.bg_image = attrs_.to_map();
          }
        }
        return skip_children(tag);
      });
}

std::expected<void, Error> ContentParser::parse_styles(std::vector<udf_model::NamedStyle>& styles) {
  return read_child_tags(
      "styles", [&](const XmlEvent& tag, std::size_t) -> std::expected<void, Error> {
        if (tag.name == "style") {
          if (auto ok = attrs(tag); !ok) {
            return ok;
          }
          udf_model::NamedStyle style;
          if (auto name = attrs_.find(udf_model::kStyleNameKey)) {
            style.name = std::string(*name);
            attrs_.erase(udf_model::kStyleNameKey);
          }
          if (auto resolver = attrs_.find(udf_model::kResolverKey)) {
            style.resolver = std::string(*resolver);
            attrs_.erase(udf_model::kResolverKey);
          }
          style.attrs = attrs_.to_map();
          if (auto ok = budget_.add_style(); !ok) {
            return ok;
          }
          if (auto ok = budget_.add_attributes(style.attrs.size()); !ok) {
            return ok;
          }
          styles.push_back(std::move(style));
        }
        return skip_children(tag);
      });
}

std::expected<std::vector<Element>, Error> ContentParser::parse_block_children(
    std::string_view closing, std::size_t depth) {
  if (depth > kMaxBlockDepth) {
    return std::unexpected(Error::xml(std::string(kTooDeep)));
  }
  std::vector<Element> list;
  auto read = read_child_tags(
      closing, [&](const XmlEvent& tag, std::size_t) -> std::expected<void, Error> {
        if (auto ok = attrs(tag); !ok) {
          return ok;
        }
        const bool start = tag.type == XmlEventType::Start;
        if (auto ok = budget_.add_element(); !ok) {
          return ok;
        }
        if (tag.name == "paragraph") {
          if (start) {
            auto p = parse_paragraph();
            if (!p) {
              return std::unexpected(p.error());
            }
            list.emplace_back(std::move(*p));
          } else {
            udf_model::Paragraph p;
            p.style = paragraph_style_from_raw(attrs_);
            p.attrs = attrs_.to_map();
            if (auto ok = budget_.add_attributes(p.attrs.size()); !ok) {
              return ok;
            }
            list.emplace_back(std::move(p));
          }
        } else if (tag.name == "table" && start) {
          auto t = parse_table(depth);
          if (!t) {
            return std::unexpected(t.error());
          }
          list.push_back(std::move(*t));
        } else {
          // Any other block, an empty-element table included, is kept as it is.
          udf_model::OtherElement other;
          other.name = std::string(tag.name);
          other.attrs = attrs_.to_map();
          if (auto ok = budget_.add_attributes(other.attrs.size()); !ok) {
            return ok;
          }
          if (start) {
            auto children = parse_block_children(tag.name, depth + 1);
            if (!children) {
              return std::unexpected(children.error());
            }
            other.children = std::move(*children);
          }
          list.emplace_back(std::move(other));
        }
        return {};
      });
  if (!read) {
    return std::unexpected(read.error());
  }
  return list;
}

std::expected<udf_model::Paragraph, Error> ContentParser::parse_paragraph() {
  udf_model::Paragraph p;
  p.style = paragraph_style_from_raw(attrs_);
  p.attrs = attrs_.to_map();
  if (auto ok = budget_.add_attributes(p.attrs.size()); !ok) {
    return std::unexpected(ok.error());
  }
  inlines_.clear();
  auto read = read_child_tags(
      "paragraph", [&](const XmlEvent& tag, std::size_t) -> std::expected<void, Error> {
        if (auto ok = attrs(tag); !ok) {
          return ok;
        }
        // Made first: attrs_ holds the tag's attributes only until the next tag.
        inlines_.push_back(make_inline(tag.name, attrs_));
        // What an inline element holds is read past and dropped.
        if (auto r = skip_children(tag); !r) {
          return r;
        }
        return count_inline(inlines_.back());
      });
  if (!read) {
    return std::unexpected(read.error());
  }
  // Moved over in one allocation of the right size.
  p.inlines.assign(std::make_move_iterator(inlines_.begin()),
                   std::make_move_iterator(inlines_.end()));
  return p;
}

std::expected<Element, Error> ContentParser::parse_table(std::size_t depth) {
  udf_model::Table table;
  table.column_count = take_column_count(attrs_);
  table.attrs = attrs_.to_map();
  if (auto ok = budget_.add_attributes(table.attrs.size()); !ok) {
    return std::unexpected(ok.error());
  }
  const std::size_t inside = reader_.depth();
  // Only row start tags count inside the table and only cell start tags
  // inside a row; wrappers are read past with their children examined.
  std::optional<udf_model::TableRow> row;
  std::size_t row_inside = 0;
  while (true) {
    auto ev = next();
    if (!ev) {
      return std::unexpected(ev.error());
    }
    switch (ev->type) {
      case XmlEventType::Start:
        if (!row && ev->name == "row") {
          if (auto ok = attrs(*ev); !ok) {
            return std::unexpected(ok.error());
          }
          if (auto ok = budget_.add_element(); !ok) {
            return std::unexpected(ok.error());
          }
          if (auto ok = budget_.add_attributes(attrs_.size()); !ok) {
            return std::unexpected(ok.error());
          }
          row.emplace();
          row->attrs = attrs_.to_map();
          row_inside = reader_.depth();
        } else if (row && ev->name == "cell") {
          if (auto ok = attrs(*ev); !ok) {
            return std::unexpected(ok.error());
          }
          if (auto ok = budget_.add_cell(); !ok) {
            return std::unexpected(ok.error());
          }
          if (auto ok = budget_.add_attributes(attrs_.size()); !ok) {
            return std::unexpected(ok.error());
          }
          udf_model::TableCell cell;
          cell.attrs = attrs_.to_map();
          auto children = parse_block_children("cell", depth + 1);
          if (!children) {
            return std::unexpected(children.error());
          }
          cell.elements = std::move(*children);
          row->cells.push_back(std::move(cell));
        }
        break;
      case XmlEventType::End:
        if (row && reader_.depth() + 1 == row_inside) {
          table.rows.push_back(std::move(*row));
          row.reset();
        } else if (closes(*ev, inside)) {
          return Element(std::move(table));
        }
        break;
      case XmlEventType::Eof:
        return std::unexpected(unclosed(row ? "row" : "table"));
      default:
        break;
    }
  }
}

std::expected<void, Error> ContentParser::skip_to_end(std::string_view name) {
  const std::size_t inside = reader_.depth();
  while (true) {
    auto ev = next();
    if (!ev) {
      return std::unexpected(ev.error());
    }
    if (ev->type == XmlEventType::Eof) {
      return std::unexpected(unclosed(name));
    }
    if (closes(*ev, inside)) {
      return {};
    }
  }
}

std::expected<void, Error> ContentParser::skip_children(const XmlEvent& tag) {
  if (tag.type != XmlEventType::Start) {
    return {};
  }
  return skip_to_end(tag.name);
}

std::expected<void, Error> ContentParser::push_raw_extra(std::size_t start, std::size_t end) {
  if (start > end || end > xml_.size() || !base::is_utf8_char_boundary(xml_, start) ||
      !base::is_utf8_char_boundary(xml_, end)) {
    return {};
  }
  const std::string_view fragment = udf_model::trim_unicode_space(xml_.substr(start, end - start));
  if (fragment.empty()) {
    return {};
  }
  if (auto ok = budget_.add_element(); !ok) {
    return ok;
  }
  doc_.raw_extras.emplace_back(fragment);
  return {};
}

std::expected<void, Error> ContentParser::count_inline(const udf_model::Inline& item) {
  if (auto ok = budget_.add_inline(); !ok) {
    return ok;
  }
  return budget_.add_attributes(item.run() ? item.run()->attrs.size() : item.other()->attrs.size());
}

}  // namespace

std::expected<udf_model::Document, Error> parse_content_xml(std::string_view xml) {
  return ContentParser(xml).run();
}

}  // namespace udf_io::parse
