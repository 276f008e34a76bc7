// Reading "word/numbering.xml": abstract definitions collected by id, then
// every "num" given the definition it names (which may come later in the
// part), shared rather than copied.
#include "docx-import/numbering.h"

#include <optional>
#include <utility>

#include "base/xml_reader.h"
#include "docx-import/xml_names.h"
#include "udf-io/limits.h"

namespace docx_import {
namespace {

// Makes one pass over the numbering XML, gathering state as tags open and storing it as they
// close: properties go into the open level, a level into the open definition, a definition into a
// map by id. Each "num" is only noted as a pair of ids during the pass. The pairs are resolved
// after the last tag, because a definition may follow the instances that name it. Input that
// breaks off inside a definition loses that definition but keeps those already closed.
constexpr std::string_view kTooManyLists = "belgede çok fazla liste var";
constexpr std::string_view kTooManyListDefinitions = "belgede çok fazla liste tanımı var";

DocxError too_many(std::string_view what, std::size_t limit) {
  return DocxError::xml(udf_io::limits::exceeded(what, limit).message);
}

} // namespace

std::expected<NumberingTable, DocxError> build_numbering_table(std::string_view xml) {
  std::unordered_map<std::string, std::shared_ptr<const NumberingLevels>> abstracts;
  std::size_t definitions = 0;
  std::vector<std::pair<std::string, std::string>> pairs; // numId, abstractNumId
  std::optional<std::string> abstract_id;
  std::vector<NumberingLevel> levels;
  std::optional<std::pair<uint64_t, NumberingLevel>> level; // ilvl, level
  std::optional<std::string> num_id;

  base::XmlReader reader(xml);
  // A reader error ends the reading like the end of the input.
  for (auto next = next_tag(reader); next && *next; next = next_tag(reader)) {
    const Tag& tag = **next;
    const std::string& name = tag.name;
    if (!tag.is_end()) {
      if (name == "abstractNum") {
        // Counted before its id is looked at, so definitions without an id use up the limit too.
        // The 65536th passes and the next one fails.
        if (++definitions > kMaxListDefinitions) {
          return std::unexpected(too_many(kTooManyListDefinitions, kMaxListDefinitions));
        }
        abstract_id = attr_value(tag.event, "abstractNumId");
        levels.clear();
      } else if (name == "lvl") {
        // Outside a definition abstract_id is empty, so a "lvl" placed within a "num" opens
        // nothing and the properties inside it are ignored.
        if (abstract_id) {
          const auto ilvl = attr_value(tag.event, "ilvl");
          const auto n = ilvl ? parse_u64(*ilvl) : std::nullopt;
          // A missing or unparsable "ilvl" counts as level 0.
          level.emplace(n.value_or(0), NumberingLevel{});
        }
      } else if (name == "numFmt") {
        if (level) {
          level->second.num_fmt = attr_value(tag.event, "val").value_or("");
        }
      } else if (name == "lvlText") {
        if (level) {
          level->second.lvl_text = attr_value(tag.event, "val").value_or("");
        }
      } else if (name == "ind") {
        if (level) {
          auto left = attr_value(tag.event, "left");
          // "start" stands in only when "left" is missing; a "left" that does not parse keeps the
          // indent at 0.
          if (!left) {
            left = attr_value(tag.event, "start");
          }
          if (const auto n = left ? parse_f32(*left) : std::nullopt) {
            // Twentieths of a point: 720 becomes 36 points.
            level->second.indent_left = *n / 20.0f;
          }
          const auto hanging = attr_value(tag.event, "hanging");
          if (const auto n = hanging ? parse_f32(*hanging) : std::nullopt) {
            level->second.hanging = *n / 20.0f;
          }
        }
      } else if (name == "num") {
        num_id = attr_value(tag.event, "numId");
      } else if (name == "abstractNumId") {
        // Here the name is an element inside "num", not the attribute of "abstractNum".
        if (num_id) {
          if (auto val = attr_value(tag.event, "val")) {
            if (pairs.size() >= kMaxListInstances) {
              return std::unexpected(too_many(kTooManyLists, kMaxListInstances));
            }
            pairs.emplace_back(*num_id, std::move(*val));
          }
        }
      }
    } else {
      if (name == "lvl") {
        // Compared as 64 bits before the cast, so a huge "ilvl" can neither wrap nor enlarge the
        // vector. If "ilvl" 2 comes first, the size becomes 3 with levels 0 and 1 empty; a
        // repeated "ilvl" replaces the earlier level.
        if (level && level->first < kMaxListLevels) {
          const auto at = static_cast<std::size_t>(level->first);
          if (levels.size() <= at) {
            levels.resize(at + 1);
          }
          levels[at] = std::move(level->second);
        }
        level.reset();
      } else if (name == "abstractNum") {
        if (abstract_id) {
          abstracts.insert_or_assign(std::move(*abstract_id),
                                     std::make_shared<const NumberingLevels>(std::move(levels)));
          levels = {};
          abstract_id.reset();
        }
      } else if (name == "num") {
        num_id.reset();
      }
    }
  }

  NumberingTable table;
  for (auto& [num, abstract] : pairs) {
    // A "num" naming an unknown definition gets no entry, and apply_list_rule then falls back to
    // its defaults. Of several entries with the same numId, the last one that resolves wins.
    if (const auto it = abstracts.find(abstract); it != abstracts.end()) {
      table.insert_or_assign(num, it->second);
    }
  }
  return table;
}

} // namespace docx_import
