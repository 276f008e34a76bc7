// Reading "word/numbering.xml": abstract definitions collected by id, then
// every "num" given a copy of the definition it names (which may come later
// in the part).
#include "docx-import/numbering.h"

#include <optional>
#include <utility>

#include "base/xml_reader.h"
#include "docx-import/xml_names.h"

namespace docx_import {

NumberingTable build_numbering_table(std::string_view xml) {
  std::unordered_map<std::string, std::vector<NumberingLevel>> abstracts;
  std::vector<std::pair<std::string, std::string>> pairs; // numId, abstractNumId
  std::optional<std::string> abstract_id;
  std::vector<NumberingLevel> levels;
  std::optional<std::pair<uint64_t, NumberingLevel>> level; // ilvl, level
  std::optional<std::string> num_id;

  base::XmlReader reader(xml);
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->type == base::XmlEventType::Eof) {
      break;
    }
    if (ev->type == base::XmlEventType::Start || ev->type == base::XmlEventType::Empty) {
      const std::string name = start_local_name(*ev);
      if (name == "abstractNum") {
        abstract_id = attr_value(*ev, "abstractNumId");
        levels.clear();
      } else if (name == "lvl") {
        if (abstract_id) {
          const auto ilvl = attr_value(*ev, "ilvl");
          const auto n = ilvl ? parse_u64(*ilvl) : std::nullopt;
          level.emplace(n.value_or(0), NumberingLevel{});
        }
      } else if (name == "numFmt") {
        if (level) {
          level->second.num_fmt = attr_value(*ev, "val").value_or("");
        }
      } else if (name == "lvlText") {
        if (level) {
          level->second.lvl_text = attr_value(*ev, "val").value_or("");
        }
      } else if (name == "ind") {
        if (level) {
          auto left = attr_value(*ev, "left");
          if (!left) {
            left = attr_value(*ev, "start");
          }
          if (const auto n = left ? parse_f32(*left) : std::nullopt) {
            level->second.indent_left = *n / 20.0f;
          }
          const auto hanging = attr_value(*ev, "hanging");
          if (const auto n = hanging ? parse_f32(*hanging) : std::nullopt) {
            level->second.hanging = *n / 20.0f;
          }
        }
      } else if (name == "num") {
        num_id = attr_value(*ev, "numId");
      } else if (name == "abstractNumId") {
        if (num_id) {
          if (auto val = attr_value(*ev, "val")) {
            pairs.emplace_back(*num_id, std::move(*val));
          }
        }
      }
    } else if (ev->type == base::XmlEventType::End) {
      const std::string name = end_local_name(ev->name);
      if (name == "lvl") {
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
          abstracts.insert_or_assign(std::move(*abstract_id), std::move(levels));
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
    if (const auto it = abstracts.find(abstract); it != abstracts.end()) {
      table.insert_or_assign(num, it->second);
    }
  }
  return table;
}

} // namespace docx_import
