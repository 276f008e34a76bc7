// Reading "word/styles.xml": one pass collecting raw styles, then the
// "basedOn" chains laid over each other, farthest ancestor first.
#include "docx-import/styles.h"

#include <optional>
#include <vector>

#include "base/xml_reader.h"
#include "docx-import/xml_names.h"
#include "udf-io/limits.h"

namespace docx_import {
namespace {

// A style as written, before inheritance. The parent is an unchecked id: it may name a style that
// is absent or that leads back to this one.
template <typename Props> struct RawStyle {
  std::string id;
  std::optional<std::string> parent;
  Props props;
};

template <typename Props> using RawMap = std::unordered_map<std::string, RawStyle<Props>>;

// The style and up to kMaxStyleChain - 1 ancestors, nearest first.
template <typename Props>
std::vector<const std::string*> chain_of(const RawMap<Props>& raw, const std::string& id) {
  // The chain holds pointers to the caller's id and to strings inside `raw`, so `raw` must not
  // change while it is in use. In a loop of A and B the chain reads A, B, A, B up to the limit;
  // laid from the far end, A's own fields still come last and win.
  std::vector<const std::string*> chain{&id};
  while (chain.size() < kMaxStyleChain) {
    const auto it = raw.find(*chain.back());
    if (it == raw.end() || !it->second.parent || !raw.contains(*it->second.parent)) {
      break;
    }
    chain.push_back(&*it->second.parent);
  }
  return chain;
}

// Each style is resolved on its own from the raw records, so the map's order does not matter. With
// "Normal" giving size 12 and a child giving size 14 and bold, the child resolves to 14 and bold.
// Document defaults are not mixed in; they stay separate in the table.
template <typename Props> std::unordered_map<std::string, Props> resolve(const RawMap<Props>& raw) {
  std::unordered_map<std::string, Props> out;
  for (const auto& [id, style] : raw) {
    const auto chain = chain_of(raw, id);
    Props resolved;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (const auto found = raw.find(**it); found != raw.end()) {
        overlay(resolved, found->second.props);
      }
    }
    out.emplace(id, std::move(resolved));
  }
  return out;
}

bool visible_border(const std::optional<std::string>& val) {
  return val && !val->empty() && *val != "none" && *val != "nil";
}

} // namespace

std::expected<StyleTable, DocxError> build_style_table(std::string_view xml) {
  StyleTable table;
  // Each style costs its records and their resolution along its chain.
  udf_io::limits::ReadBudget styles;
  // Raw records are kept until the whole part is read, because "basedOn" may name a style that
  // comes later.
  RawMap<ParagraphProps> raw_paragraphs;
  RawMap<RunProps> raw_runs;
  // The open style, set at its start tag and stored at its end tag. A paragraph style opens both
  // records, a character style only `run`, and a table style neither, so paragraph and run
  // properties inside a table style are dropped.
  std::optional<RawStyle<ParagraphProps>> paragraph;
  std::optional<RawStyle<RunProps>> run;
  std::optional<std::string> table_style;
  bool table_visible = false;
  std::optional<std::string> default_table;
  // Depths rather than flags, so the end of a nested block of the same name leaves the outer one
  // open.
  std::size_t ppr_depth = 0;
  std::size_t rpr_depth = 0;
  bool in_ppr_default = false;
  bool in_rpr_default = false;
  bool in_tbl_borders = false;

  base::XmlReader reader(xml);
  // A reader error ends the reading like the end of the input.
  for (auto next = next_tag(reader); next && *next; next = next_tag(reader)) {
    const Tag& tag = **next;
    const std::string& name = tag.name;
    if (!tag.is_end()) {
      const bool start = tag.is_start();
      if (name == "pPr") {
        // A self-closing tag has no end tag, so counting it would leave the depth raised for the
        // rest of the part.
        ppr_depth += start ? 1 : 0;
      } else if (name == "rPr") {
        rpr_depth += start ? 1 : 0;
      } else if (name == "pPrDefault") {
        in_ppr_default = in_ppr_default || start;
      } else if (name == "rPrDefault") {
        in_rpr_default = in_rpr_default || start;
      } else if (name == "tblBorders") {
        in_tbl_borders = in_tbl_borders || start;
      } else if (name == "style") {
        const auto type = attr_value(tag.event, "type");
        const auto id = attr_value(tag.event, "styleId");
        // A style without a type or an id opens no record and is not charged to the budget.
        if (type && id) {
          if (auto ok = styles.add_style(); !ok) {
            return std::unexpected(DocxError::xml(std::move(ok.error().message)));
          }
          if (*type == "paragraph") {
            // The paragraph style's own "rPr" is filed under the same id in the run styles, where
            // run conversion can find it.
            paragraph = RawStyle<ParagraphProps>{*id, std::nullopt, {}};
            run = RawStyle<RunProps>{*id, std::nullopt, {}};
          } else if (*type == "character") {
            run = RawStyle<RunProps>{*id, std::nullopt, {}};
          } else if (*type == "table") {
            table_style = *id;
            table_visible = false;
            const auto def = attr_value(tag.event, "default");
            if (def && (*def == "1" || *def == "true")) {
              default_table = *id;
            }
          }
        }
      } else if (name == "basedOn") {
        const auto val = attr_value(tag.event, "val");
        if (paragraph) {
          paragraph->parent = val;
        }
        if (run) {
          run->parent = val;
        }
      } else if (in_tbl_borders) {
        // One visible side is enough, and a later "nil" side does not undo it.
        if (table_style && visible_border(attr_value(tag.event, "val"))) {
          table_visible = true;
        }
      } else if (ppr_depth > 0) {
        // The paragraph mark's run properties inside "pPr" land here too and
        // are ignored by the paragraph reader.
        if (in_ppr_default) {
          read_para_prop(tag.event, name, table.default_paragraph);
        } else if (paragraph) {
          read_para_prop(tag.event, name, paragraph->props);
          // "List Number", "List Bullet" and their kind number their
          // paragraphs through the style's own "numPr".
          read_list_prop(tag.event, name, paragraph->props);
        }
      } else if (rpr_depth > 0) {
        if (in_rpr_default) {
          read_run_property(tag.event, name, table.default_run);
        } else if (run) {
          read_run_property(tag.event, name, run->props);
        }
      }
    } else {
      if (name == "pPr") {
        // The depth is unsigned: taking one from zero would wrap to a huge value and make all
        // later tags look as if they were inside the block.
        ppr_depth -= ppr_depth > 0 ? 1 : 0;
      } else if (name == "rPr") {
        rpr_depth -= rpr_depth > 0 ? 1 : 0;
      } else if (name == "pPrDefault") {
        in_ppr_default = false;
      } else if (name == "rPrDefault") {
        in_rpr_default = false;
      } else if (name == "tblBorders") {
        in_tbl_borders = false;
      } else if (name == "style") {
        if (paragraph) {
          // The id is copied because the record that holds it is moved in the same call. A
          // repeated id replaces the earlier style as a whole. Storing waits for the end tag, so a
          // style cut off by malformed XML is left out.
          std::string id = paragraph->id;
          raw_paragraphs.insert_or_assign(std::move(id), std::move(*paragraph));
        }
        if (run) {
          std::string id = run->id;
          raw_runs.insert_or_assign(std::move(id), std::move(*run));
        }
        if (table_style) {
          // Stored when false too: the table converter treats a known style without borders
          // differently from an unknown one.
          table.table_borders.insert_or_assign(*table_style, table_visible);
        }
        paragraph.reset();
        run.reset();
        table_style.reset();
      }
    }
  }

  table.paragraph_styles = resolve(raw_paragraphs);
  table.run_styles = resolve(raw_runs);
  if (default_table) {
    // Looked up by id only now, so the last definition of that style decides; without an entry the
    // flag stays false.
    if (const auto it = table.table_borders.find(*default_table); it != table.table_borders.end()) {
      table.default_table_has_borders = it->second;
    }
  }
  return table;
}

} // namespace docx_import
