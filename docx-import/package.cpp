// Parts, relationships and footer texts of a Word package, and the display
// form of the import's error.
#include "docx-import/package.h"

#include "base/xml_reader.h"
#include "docx-import/docx_import.h"
#include "docx-import/emoji.h"
#include "docx-import/xml_names.h"

namespace docx_import {

std::string DocxError::display() const {
  return (kind == Kind::Container ? "docx konteyner: " : "docx xml: ") + message;
}

Package::Package(const base::ZipReader& archive) : archive_(archive) {
  index_.reserve(archive.size());
  for (std::size_t i = 0; i < archive.size(); ++i) {
    index_.emplace(archive.entry(i).name, i); // the archive refuses repeated names
  }
}

std::optional<std::size_t> Package::find(std::string_view name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
}

std::optional<std::vector<uint8_t>> read_part(const Package& package, std::string_view name) {
  const auto index = package.find(name);
  if (!index) {
    return std::nullopt;
  }
  auto data = package.archive().read(*index);
  if (!data) {
    return std::nullopt;
  }
  return std::move(*data);
}

RelationshipMap read_relationships(std::string_view rels_xml) {
  RelationshipMap map;
  base::XmlReader reader(rels_xml);
  // A reader error ends the scan; the relationships read so far are kept.
  for (auto next = next_tag(reader); next && *next; next = next_tag(reader)) {
    const Tag& tag = **next;
    if (tag.is_end() || tag.name != "Relationship") {
      continue;
    }
    auto id = attr_value_by_full_name(tag.event, "Id");
    auto target = attr_value_by_full_name(tag.event, "Target");
    if (!id || !target) {
      continue;
    }
    // The values are XML-escaped in the file: "a=1&amp;b=2" is the address
    // a=1&b=2, and a part name with "&" is found only by its real name.
    for (std::string* v : {&*id, &*target}) {
      if (auto decoded = base::unescape_xml(*v)) {
        *v = std::move(*decoded);
      }
    }
    map.insert_or_assign(std::move(*id), std::move(*target));
  }
  return map;
}

std::string join_footer_text(std::span<const FooterItem> items, std::size_t from, std::size_t to) {
  std::string joined;
  for (std::size_t i = from; i < to && i < items.size(); ++i) {
    if (const auto* t = std::get_if<FooterText>(&items[i])) {
      joined += t->text;
    }
  }
  auto stripped = emoji::strip_emoji(joined);
  return stripped.changed ? std::move(stripped.text) : joined;
}

} // namespace docx_import
