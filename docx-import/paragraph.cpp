// Paragraph conversion: properties from document defaults, the paragraph
// style and the paragraph's own block (in that order), the list rule over
// the numbering table, hyperlinks around runs, and the closing line feed.
#include <algorithm>

#include "docx-import/convert.h"
#include "docx-import/xml_names.h"
#include "udf-model/attr_keys.h"

namespace docx_import {
namespace {

// Turns one "p" element into a paragraph of the document model. convert_paragraph starts from the
// document defaults, lets read_properties_block layer the style and the paragraph's own values
// over them, and passes runs to convert_run with the run properties known at that moment, so "pPr"
// has to come before the runs it should affect. finish then adds the line feed, applies the list
// rule and copies the resolved fields into the paragraph style. apply_contextual_spacing is a
// separate step between two converted paragraphs and may change both.
constexpr uint64_t kMaxListLevel = 8;
constexpr float kListIndentStep = 36.0f; // points per level without a level indent
constexpr float kListHanging = 18.0f;

struct ParagraphState {
  ParagraphProps props; // the resolved fields so far, list membership included
  RunProps base_run;
  std::optional<std::string> style_id;
  // These two record that the paragraph itself gave the indent. After the overlay props no longer
  // shows where a value came from, and apply_list_rule must keep only direct indents.
  bool left_direct = false;
  bool hanging_direct = false;
};

// The "pPr" block, read to its end tag.
std::expected<void, DocxError> read_properties_block(base::XmlReader& reader, ImportContext& ctx,
                                                     ParagraphState& st) {
  // Collected apart from st.props and laid over it after the block ends, so the paragraph's own
  // values beat the style's even when "pStyle" comes after them.
  ParagraphProps own;
  auto read =
      for_each_tag_until(reader, "pPr", [&](const Tag& tag) -> std::expected<void, base::Error> {
        const base::XmlEvent& ev = tag.event;
        const std::string& name = tag.name;
        if (name == "jc" || name == "ind" || name == "spacing" || name == "contextualSpacing") {
          read_para_prop(ev, name, own);
        } else if (name == "ilvl" || name == "numId") {
          // Given here, each wins over the style's; not given, the style's holds.
          read_list_prop(ev, name, own);
        } else if (name == "pStyle") {
          auto val = attr_value(ev, "val");
          if (!val) {
            return {};
          }
          // One style id may have paragraph properties, run properties or both. The id is kept
          // even if neither map knows it, since the contextual spacing rule compares ids only.
          if (const auto it = ctx.styles.paragraph_styles.find(*val);
              it != ctx.styles.paragraph_styles.end()) {
            overlay(st.props, it->second);
          }
          if (const auto it = ctx.styles.run_styles.find(*val); it != ctx.styles.run_styles.end()) {
            overlay(st.base_run, it->second);
          }
          st.style_id = std::move(val);
        } else if (name == "pPrChange" && tag.is_start()) {
          // The properties from before a tracked change: they must not apply,
          // and their inner "pPr" must not end this block.
          return skip_element(reader, reader.depth());
        }
        return {};
      });
  if (!read) {
    return std::unexpected(xml_error(read.error()));
  }
  overlay(st.props, own);
  // Taken from own, not st.props: an indent inherited from the style does not count as direct, nor
  // does one that failed to parse.
  st.left_direct = own.left.has_value();
  st.hanging_direct = own.hanging.has_value();
  return {};
}

// Builds the type name from the number format and the text around the last placeholder. "(%1)"
// with "lowerLetter" gives NUMBER_TYPE_CHAR_SMALL_D_PARANTHESE, "%1)" with "decimal" gives
// NUMBER_TYPE_NUMBER_PARANTHESE. Two or more placeholders, as in "%1.%2.", give the DOT_3 type
// whatever the format is.
std::string number_type(std::string_view num_fmt, std::string_view lvl_text) {
  if (std::count(lvl_text.begin(), lvl_text.end(), '%') >= 2) {
    return "NUMBER_TYPE_NUMBER_DOT_3";
  }
  std::string_view kind = "NUMBER";
  if (num_fmt == "lowerLetter") {
    kind = "CHAR_SMALL";
  } else if (num_fmt == "upperLetter") {
    kind = "CHAR_BIG";
  } else if (num_fmt == "lowerRoman") {
    kind = "ROMAN_SMALL";
  } else if (num_fmt == "upperRoman") {
    kind = "ROMAN_BIG";
  }
  // Only what follows the last placeholder decides the suffix: "%1)" leaves "1)", then ")" once
  // the digits are gone. A text without a placeholder is taken whole.
  const std::size_t percent = lvl_text.rfind('%');
  std::string_view tail =
      percent == std::string_view::npos ? lvl_text : lvl_text.substr(percent + 1);
  while (!tail.empty() && tail[0] >= '0' && tail[0] <= '9') {
    tail.remove_prefix(1);
  }
  const bool closes = tail.find(')') != std::string_view::npos;
  std::string_view suffix = "DOT";
  // The parenthesis is tested before the dash, so a tail of ")-" counts as a parenthesis.
  if (lvl_text.starts_with('(') && closes) {
    suffix = "D_PARANTHESE";
  } else if (closes) {
    suffix = "PARANTHESE";
  } else if (tail.find('-') != std::string_view::npos) {
    suffix = "TRE";
  }
  std::string out = "NUMBER_TYPE_";
  out += kind;
  out += '_';
  out += suffix;
  return out;
}

// left and hanging come in holding the resolved paragraph indents and are overwritten only where
// the paragraph gave none itself.
void apply_list_rule(const ImportContext& ctx, const ParagraphState& st, const std::string& list_id,
                     uint64_t list_level, float& left, float& hanging, udf_model::Paragraph& p) {
  // Stays null when the list is unknown or its definition has fewer levels; the paragraph is then
  // numbered as "%1." with the default indents.
  const NumberingLevel* level = nullptr;
  if (const auto it = ctx.numbering.find(list_id);
      it != ctx.numbering.end() && it->second->size() > list_level) {
    level = &(*it->second)[static_cast<std::size_t>(list_level)];
  }
  // Leaves before anything is set: no list flag, no attributes, and the indents stay as resolved.
  if (level && level->num_fmt == "none") {
    return;
  }
  if (level && level->num_fmt == "bullet") {
    p.style.bulleted = true;
  } else {
    p.style.numbered = true;
    p.attrs.emplace(udf_model::kNumberTypeKey,
                    number_type(level ? std::string_view(level->num_fmt) : "",
                                level ? std::string_view(level->lvl_text) : "%1."));
  }
  // Stored counting from 1, while list_level counts from 0.
  p.attrs.emplace(udf_model::kListLevelKey, std::to_string(list_level + 1));
  // The list's indent replaces one from the style or the defaults. A level indent of 0 counts as
  // not given, so level 2 without one gets (2 + 1) * 36 = 108 points.
  if (!st.left_direct) {
    left = level && level->indent_left > 0 ? level->indent_left
                                           : static_cast<float>(list_level + 1) * kListIndentStep;
  }
  if (!st.hanging_direct) {
    hanging = level && level->hanging > 0 ? level->hanging : kListHanging;
  }
}

std::expected<ConvertedParagraph, DocxError> finish(ImportContext& ctx, const ParagraphState& st,
                                                    std::vector<udf_model::Inline>&& inlines) {
  // The line feed goes into the text first, since the run that covers it needs its position.
  const std::size_t newline = ctx.append_char('\n');
  if (auto ok = ctx.check_text(); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  udf_model::Run* last = inlines.empty() ? nullptr : inlines.back().run();
  if (last) {
    // Extending the run by one is right only while its text ends exactly where the line feed was
    // appended.
    ++last->length;
  } else {
    if (auto ok = ctx.add_inline(); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    // An empty paragraph, or one ending in something other than a run, gets a run of its own with
    // length 1 for the line feed.
    inlines.emplace_back(udf_model::Run{udf_model::CharStyle::default_style(), newline, 1, {}});
  }
  ConvertedParagraph out;
  udf_model::Paragraph& p = out.paragraph;
  p.inlines = std::move(inlines);
  float left = st.props.left.value_or(0.0f);
  float hanging = st.props.hanging.value_or(0.0f);
  // "0" means no list, which lets a paragraph cancel the list its style gives.
  if (const auto& id = st.props.num_id; id && *id != "0") {
    // A level of 12 is treated as 8, the last one a definition can hold; the cap also keeps
    // list_level + 1 from overflowing.
    apply_list_rule(ctx, st, *id, std::min(st.props.list_level.value_or(0), kMaxListLevel), left,
                    hanging, p);
  }
  p.style.alignment = st.props.alignment.value_or(0);
  p.style.left_indent = left;
  p.style.right_indent = st.props.right.value_or(0.0f);
  p.style.first_line_indent = st.props.first_line.value_or(0.0f);
  p.style.space_above = st.props.space_before.value_or(0.0f);
  p.style.space_below = st.props.space_after.value_or(0.0f);
  p.style.line_spacing = st.props.line_spacing.value_or(0.0f);
  p.style.hanging = hanging;
  out.style_id = st.style_id;
  out.contextual_spacing = st.props.contextual_spacing.value_or(false);
  // Counted only here, when the list rule has added its attributes.
  if (auto ok = ctx.add_attributes(p.attrs.size()); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return out;
}

} // namespace

std::expected<ConvertedParagraph, DocxError>
convert_paragraph(base::XmlReader& reader, ImportContext& ctx, bool self_closing) {
  ParagraphState st;
  st.props = ctx.styles.default_paragraph;
  st.base_run = ctx.styles.default_run;
  std::vector<udf_model::Inline> inlines;
  // A self-closing paragraph has no end tag, so walking on would consume the tags that follow it.
  if (self_closing) {
    return finish(ctx, st, std::move(inlines));
  }
  std::optional<std::string> link;
  std::size_t link_depth = 0;
  auto walked = walk_tags(reader, [&](const Tag& tag) -> std::expected<bool, DocxError> {
    std::expected<void, DocxError> ok;
    if (tag.is_end()) {
      if (tag.name == "hyperlink" && link_depth > 0) {
        link.reset();
        --link_depth;
      }
      // End tags are matched by name: the first "p" ends the paragraph.
      return tag.name != "p";
    }
    // Only a start tag has content; for another tag read_properties_block would look for an end
    // tag that does not belong to it.
    if (!tag.is_start()) {
      return true;
    }
    if (tag.name == "r") {
      ok = convert_run(reader, ctx, inlines, link, st.base_run);
    } else if (tag.name == "hyperlink") {
      const auto id = attr_value(tag.event, "id");
      const auto it = id ? ctx.relationships.find(*id) : ctx.relationships.end();
      // Without an id, or with one the relationships do not know, the runs inside are converted
      // without a link.
      link = it != ctx.relationships.end() ? std::optional<std::string>(it->second) : std::nullopt;
      ++link_depth;
    } else if (tag.name == "pPr") {
      ok = read_properties_block(reader, ctx, st);
    }
    if (!ok) {
      return std::unexpected(std::move(ok.error()));
    }
    return true;
  });
  if (!walked) {
    return std::unexpected(std::move(walked.error()));
  }
  return finish(ctx, st, std::move(inlines));
}

void apply_contextual_spacing(std::vector<udf_model::Element>& list,
                              const std::optional<SpacingLink>& link, ConvertedParagraph& next) {
  if (!link || list.empty() || list.back().paragraph() == nullptr) {
    return;
  }
  // Two paragraphs without a style id compare equal and so count as having the same style.
  if (link->style_id != next.style_id) {
    return;
  }
  // Each paragraph gives up only its own side of the gap. With 6 points below the first and 12
  // above the second, and the setting on the second alone, the 6 points remain.
  if (next.contextual_spacing) {
    next.paragraph.style.space_above = 0.0f;
  }
  if (link->contextual_spacing) {
    list.back().paragraph()->style.space_below = 0.0f;
  }
}

} // namespace docx_import
