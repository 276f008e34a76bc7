// Named styles: creating, updating, listing and deleting them, and applying a
// style to the selected paragraphs in place of their direct formatting.
#include "editor-core/styles.h"

#include <algorithm>
#include <string>

#include "editor-core/editor.h"
#include "editor-core/locate.h"
#include "editor-core/offsets.h"
#include "udf-model/text_rules.h"

namespace editor_core {

namespace {

// Erases the key only when its value equals the name, so a paragraph or run that uses another
// style keeps its reference.
void strip_resolver(udf_model::AttrMap& attrs, std::string_view name) {
  const auto it = attrs.find(kResolverKey);
  if (it != attrs.end() && it->second == name) {
    attrs.erase(it);
  }
}

} // namespace

bool is_base_style_name(std::string_view name) {
  return name == kBaseStyleDefault || name == kBaseStyleHvlDefault;
}

// Paragraph attributes and run attributes are both checked, because either can name a style.
// Inlines for which run() gives null are passed over.
void strip_resolver_everywhere(std::vector<udf_model::Element>& elements, std::string_view name) {
  for_each_paragraph(elements, [&](udf_model::Paragraph& para) {
    strip_resolver(para.attrs, name);
    for (udf_model::Inline& item : para.inlines) {
      if (udf_model::Run* run = item.run()) {
        strip_resolver(run->attrs, name);
      }
    }
  });
}

// Creates the style, or replaces the attributes of the one already carrying that name. False means
// nothing was changed.
bool Editor::add_style(std::string_view raw_name, std::optional<std::string_view> label,
                       udf_model::AttrMap attrs) {
  // Trimming comes before the lookup, so " Title " updates "Title" instead of adding a second
  // style.
  const std::string_view name = udf_model::trim_unicode_space(raw_name);
  if (name.empty()) {
    return false;
  }
  auto existing = std::find_if(doc_.styles.begin(), doc_.styles.end(),
                               [&](const udf_model::NamedStyle& s) { return s.name == name; });
  // A base style the document already holds can be updated; only creating one is refused.
  if (existing == doc_.styles.end() && is_base_style_name(name)) {
    return false;
  }
  snapshot();
  // A non-blank label overrides any description passed in attrs. A blank one counts as no label.
  if (label) {
    const std::string_view trimmed = udf_model::trim_unicode_space(*label);
    if (!trimmed.empty()) {
      attrs[std::string(kStyleDescriptionKey)] = std::string(trimmed);
    }
  }
  if (existing != doc_.styles.end()) {
    // The new attributes replace the old set, except that these two keys survive when the caller
    // leaves them out. Old {size, description} updated with {bold} gives {bold, description}: size
    // is gone.
    for (const std::string_view kept : {kStyleFontAttributeKey, kStyleDescriptionKey}) {
      const auto old = existing->attrs.find(kept);
      if (!attrs.contains(kept) && old != existing->attrs.end()) {
        attrs[std::string(kept)] = old->second;
      }
    }
    existing->attrs = std::move(attrs);
  } else {
    // New styles go right after the base styles, before the ones made earlier.
    auto at = doc_.styles.end();
    // The last base style found decides the place: [default, hvl-default, A] plus B becomes
    // [default, hvl-default, B, A]. Without base styles the new one goes to the end.
    for (auto it = doc_.styles.begin(); it != doc_.styles.end(); ++it) {
      if (is_base_style_name(it->name)) {
        at = it + 1;
      }
    }
    udf_model::NamedStyle style;
    style.name = std::string(name);
    style.attrs = std::move(attrs);
    doc_.styles.insert(at, std::move(style));
  }
  typing_ = false;
  mark_changed();
  return true;
}

bool Editor::delete_style(std::string_view name) {
  if (name.empty() || is_base_style_name(name)) {
    return false;
  }
  const auto named = [&](const udf_model::NamedStyle& s) { return s.name == name; };
  // An unknown name is refused before snapshot(), so a call that deletes nothing records nothing.
  if (std::none_of(doc_.styles.begin(), doc_.styles.end(), named)) {
    return false;
  }
  snapshot();
  std::erase_if(doc_.styles, named);
  // Without this step paragraphs and runs would go on naming a style that is gone.
  strip_resolver_everywhere(doc_.elements, name);
  typing_ = false;
  mark_changed();
  return true;
}

// Pairs of name and label in document order. A missing or empty description falls back to the
// name.
std::vector<std::pair<std::string, std::string>> Editor::style_list() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const udf_model::NamedStyle& style : doc_.styles) {
    const auto it = style.attrs.find(kStyleDescriptionKey);
    const bool labelled = it != style.attrs.end() && !it->second.empty();
    out.emplace_back(style.name, labelled ? it->second.str() : style.name);
  }
  return out;
}

// Reads the first style of that name. An empty result means either an unknown style or one without
// attributes.
std::vector<std::pair<std::string, std::string>> Editor::style_attrs(std::string_view name) const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const udf_model::NamedStyle& style : doc_.styles) {
    if (style.name == name) {
      for (const auto& [key, value] : style.attrs) {
        out.emplace_back(key, value.str());
      }
      break;
    }
  }
  return out;
}

// No name means removing the style reference; direct formatting is cleared in both cases. The name
// is not checked against doc_.styles.
void Editor::apply_paragraph_resolver(std::optional<std::string_view> name) {
  snapshot();
  std::vector<ParaPath> targets;
  const auto [lo, hi] = selection_bounds();
  if (lo != hi) {
    for (const ParaSpan& span : region_spans()) {
      // Both ranges are half-open: for a selection from 5 to 10, a paragraph ending at 5 or
      // starting at 10 is left out.
      if (span.start < hi && lo < span.end) {
        targets.push_back(span.path);
      }
    }
  } else if (const auto owner = region_owner(head_)) {
    targets.push_back(owner->path);
  }
  for (const ParaPath& path : targets) {
    udf_model::Paragraph* para = paragraph_mut(doc_.elements, path);
    if (!para) {
      continue;
    }
    if (name) {
      para->attrs[std::string(kResolverKey)] = std::string(*name);
    } else {
      para->attrs.erase(std::string(kResolverKey));
    }
    // The style takes over: direct formatting is cleared, extra run
    // attributes (links, fields) stay, media inlines are not touched.
    para->style = udf_model::ParagraphStyle{};
    for (udf_model::Inline& item : para->inlines) {
      if (udf_model::Run* run = item.run()) {
        run->style = udf_model::CharStyle::default_style();
      }
    }
  }
  typing_ = false;
  mark_changed();
}

// Answers for the paragraph at head_ only, even when a selection covers paragraphs with different
// styles.
std::optional<std::string> Editor::current_paragraph_resolver() const {
  const auto owner = locate::owner_between_edits(*this, head_);
  if (!owner) {
    return std::nullopt;
  }
  const udf_model::Paragraph* para = paragraph_ref(doc_.elements, owner->path);
  if (!para) {
    return std::nullopt;
  }
  const auto it = para->attrs.find(kResolverKey);
  if (it == para->attrs.end()) {
    return std::nullopt;
  }
  return it->second.str();
}

} // namespace editor_core
