// Parts, relationships and footer texts of a Word package, and the display
// form of the import's error.
#include "docx-import/package.h"

#include <algorithm>

#include "base/base64.h"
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
  auto part = read_part_or_why(package, name);
  return part ? std::move(*part) : std::nullopt;
}

std::expected<std::optional<std::vector<uint8_t>>, std::string>
read_part_or_why(const Package& package, std::string_view name) {
  const auto index = package.find(name);
  if (!index) {
    return std::nullopt;
  }
  auto data = package.archive().read(*index);
  if (!data) {
    return std::unexpected(std::move(data.error().message));
  }
  return std::move(*data);
}

namespace {

// The length of the base64 text of `bytes` bytes.
uint64_t base64_length(uint64_t bytes) {
  return 4 * (bytes / 3 + (bytes % 3 != 0 ? 1 : 0));
}

bool is_vector_target(std::string_view target) {
  std::string lower(target);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return lower.ends_with(".emf") || lower.ends_with(".wmf");
}

} // namespace

Pictures::Pictures(const Package& package, const RelationshipMap& relationships,
                   const VectorConverter& converter)
    : package_(package), converter_(converter) {
  for (const auto& [id, target] : relationships) {
    if (entries_.contains(target)) {
      continue;
    }
    if (const auto index = package.find("word/" + target)) {
      Entry entry;
      entry.index = *index;
      entries_.emplace(target, std::move(entry));
    }
  }
}

void Pictures::load(const std::string& target, Entry& entry) {
  entry.loaded = true;
  // The declared size is what reading would make (the zip reader holds the
  // entry to it); a part past what is left of the budget is never read.
  const uint64_t declared = package_.archive().entry(entry.index).uncompressed_size;
  const bool vector = is_vector_target(target);
  if (vector ? (!converter_ || declared > budget_left_) : base64_length(declared) > budget_left_) {
    return;
  }
  auto bytes = package_.archive().read(entry.index);
  if (!bytes) {
    entry.unreadable = true;
    return;
  }
  if (!vector) {
    entry.base64 = udf_model::SharedText(base::base64_encode(*bytes));
    return;
  }
  const auto png = converter_(*bytes);
  if (png && base64_length(png->size()) <= budget_left_) {
    entry.base64 = udf_model::SharedText(base::base64_encode(*png));
    entry.converted = true;
  }
}

std::expected<Pictures::Placed, Pictures::Refused> Pictures::place(const std::string& target) {
  const auto it = entries_.find(target);
  if (it == entries_.end()) {
    return std::unexpected(Refused::NoPart);
  }
  Entry& entry = it->second;
  if (!entry.loaded) {
    load(target, entry);
  }
  if (entry.unreadable) {
    return std::unexpected(Refused::NoPart);
  }
  if (!entry.base64) {
    return std::unexpected(Refused::LeftOut);
  }
  if (entry.base64->size() > budget_left_) {
    entry.base64.reset(); // the budget only shrinks: it will never fit again
    return std::unexpected(Refused::LeftOut);
  }
  budget_left_ -= entry.base64->size();
  return Placed{*entry.base64, entry.converted};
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
