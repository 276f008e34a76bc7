// The bullet and numbering buttons, the number-type picker, the level change
// and the typed-start autocorrection of attribute lists; the conversion of a
// region's lists between attribute lists and typed lists; and the list tags
// of the HTML export.
#include "editor-core/attr_lists.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/numeric.h"
#include "base/utf.h"
#include "editor-core/blocks.h"
#include "editor-core/formatting.h"
#include "editor-core/locate.h"
#include "editor-core/offsets.h"
#include "editor-core/text_list.h"
#include "udf-model/attr_keys.h"
#include "udf-model/text_rules.h"

namespace editor_core {
namespace {

// Hanging indent of a list item, and the indent steps of the two kinds.
constexpr float kListHanging = 18.0f;
// Floor for the left indent of a paragraph that had no hanging indent when it became a list item:
// 20 is raised to 36, while 50 stays 50.
constexpr float kAttrListMinIndent = 36.0f;
// change_list_level sets the left indent to the level times this step, so level 3 gives 108
// whatever the indent was before.
constexpr float kAttrLevelStep = 36.0f;
// Doubles as the position of the list tab stop: a new value moves the tab that has_list_tab and
// remove_list_tabs look for, not just the indent of a level.
constexpr float kTypedLevelStep = 18.0f;
// Bounds what change_list_level writes, not what attr_list_level reads: a stored level of 9 is
// reported as 9, and the next level change by one step brings it to 6.
constexpr int32_t kAttrMaxLevel = 6;
// A higher "ListLevel" is cut to this when an attribute list becomes typed. typed_level has the
// same 4 as a literal, so the two must be changed together.
constexpr uint64_t kTypedMaxLevel = 4;
// A tab stop "at 18 pt" is one within this distance of it.
constexpr float kListTabTolerance = 0.5f;
constexpr std::string_view kListStyle = "margin:0;padding-left:18pt";

// Tabs at 17.6 and 18.5 count as the list tab, one at 18.6 does not. The tolerance keeps the
// conversion from adding a second tab next to one that is slightly off.
bool has_list_tab(const udf_model::ParagraphStyle& style) {
  return std::any_of(style.tabs.begin(), style.tabs.end(), [](const udf_model::TabStop& t) {
    return std::fabs(t.position - kTypedLevelStep) <= kListTabTolerance;
  });
}

// Uses the same distance test as has_list_tab, so it also takes out a tab near 18 that was there
// before the list; other tabs stay.
void remove_list_tabs(udf_model::ParagraphStyle& style) {
  std::erase_if(style.tabs, [](const udf_model::TabStop& t) {
    return std::fabs(t.position - kTypedLevelStep) <= kListTabTolerance;
  });
}

// The indents a paragraph takes when it becomes an attribute list item.
void give_list_indents(udf_model::ParagraphStyle& style) {
  // A paragraph that already hangs keeps both of its indents, so its own layout survives becoming
  // a list item.
  if (style.hanging <= 0.0f) {
    style.hanging = kListHanging;
    if (style.left_indent < kAttrListMinIndent) {
      style.left_indent = kAttrListMinIndent;
    }
  }
}

std::string decimal(uint64_t value) {
  return std::to_string(value);
}

// A missing attribute and an empty one both read as empty text, so callers need no separate test
// for absence.
std::string_view attr_value(const udf_model::Paragraph& para, std::string_view key) {
  return udf_model::find_attr(para.attrs, key).value_or("");
}

// Typed list level: round(LeftIndent / 18) within 1 ... 4.
uint32_t typed_level(const udf_model::Paragraph& para) {
  // An indent of 0 rounds to 0 and is raised to level 1, 40 gives 2 (2.22 rounded), 54 gives 3,
  // and 90 gives 5, cut to 4.
  const int64_t level = base::round_to<int64_t>(para.style.left_indent / kTypedLevelStep);
  return static_cast<uint32_t>(std::clamp<int64_t>(level, 1, 4));
}

} // namespace

// Relies on the default kind being neither CharRange nor Starts: convert_lists_scoped filters for
// those two and takes every paragraph otherwise.
ListScope whole_region_scope() {
  return ListScope{};
}

// A paragraph is in scope when it ends after `from` and starts before `to`. For a paragraph at 10
// to 20, the range 20 to 30 misses it and 15 to 15 takes it.
ListScope char_range_scope(Offset from, Offset to) {
  ListScope scope;
  scope.kind = ListScope::Kind::CharRange;
  scope.range = {from, to};
  return scope;
}

// The starts must be in ascending order because they are looked up by binary search. They are
// compared with the exact start of a paragraph, so an offset inside one selects nothing.
ListScope paragraph_starts_scope(std::vector<Offset> sorted_starts) {
  ListScope scope;
  scope.kind = ListScope::Kind::Starts;
  scope.starts = std::move(sorted_starts);
  return scope;
}

int32_t attr_list_level(const udf_model::Paragraph& para) {
  const auto level = udf_model::parse_signed(attr_value(para, kListLevelKey));
  if (!level || *level < 1) {
    return 1;
  }
  // Capped in 64 bits before the narrowing cast, so a larger parsed value ends at INT32_MAX
  // instead of changing sign.
  return static_cast<int32_t>(std::min<int64_t>(*level, INT32_MAX));
}

// Going from "ul" to "ol" writes the closing ul and the opening ol, while "ul" to "ul" writes
// nothing, so neighbouring items share one list. After the last paragraph a call with no new tag
// is needed to close what is still open.
void sync_list(std::string& out, std::optional<std::string>& open_tag,
               const std::optional<std::string>& new_tag) {
  if (open_tag == new_tag) {
    return;
  }
  if (open_tag) {
    out += "</" + *open_tag + ">";
  }
  if (new_tag) {
    out += "<" + *new_tag + " style=\"" + std::string(kListStyle) + "\">";
  }
  open_tag = new_tag;
}

// ---- toggles ----

namespace {

// The paragraphs a list button changes: those of the region that overlap a
// selection range, or the caret's paragraph.
std::vector<ParaPath> touched_paragraphs(const Editor& editor) {
  const EditorState& st = internal::state(editor);
  std::vector<ParaPath> paths;
  // An empty selection overlaps no text, so the caret's paragraph is looked up instead. Extra
  // ranges rule this out, since the main range of a cell selection is empty when its first cell
  // is.
  if (st.anchor_ == st.head_ && st.extra_ranges_.empty()) {
    if (const auto owner = editor.region_owner(st.head_)) {
      paths.push_back(owner->path);
    }
    return paths;
  }
  const std::vector<ParaSpan> spans = editor.region_spans();
  // The indexes returned refer to this same `spans` vector, so both must come from one state of
  // the document.
  for (const std::size_t i : touched_paragraph_spans(spans, editor.selection_ranges())) {
    paths.push_back(spans[i].path);
  }
  return paths;
}

void toggle_list_flag(Editor& editor, bool bullet) {
  EditorState& st = internal::state(editor);
  // Taken once, before the first style changes, so that a single undo restores all paragraphs of
  // the selection.
  editor.snapshot();
  for (const ParaPath& path : touched_paragraphs(editor)) {
    udf_model::Paragraph* para = paragraph_mut(st.doc_.elements, path);
    if (para == nullptr) {
      continue;
    }
    auto& style = para->style;
    // The choice is made per paragraph from its own flag, not once for the selection: with one
    // bulleted and one plain paragraph, the bullet button clears the first and sets the second.
    bool& flag = bullet ? style.bulleted : style.numbered;
    bool& other = bullet ? style.numbered : style.bulleted;
    if (!flag) {
      give_list_indents(style);
      flag = true;
      // Keeps a paragraph from being bulleted and numbered at once; switching kinds is a single
      // press.
      other = false;
    } else {
      flag = false;
      // A hanging indent of 18 is taken as the list's own, and the left indent is then cleared
      // with it: 18 and 72 become 0 and 0. With any other hanging indent both values stay.
      if (std::fabs(style.hanging - kListHanging) < 0.01f) {
        style.hanging = 0.0f;
        style.left_indent = 0.0f;
      }
    }
  }
  st.typing_ = false;
  st.mark_changed();
}

} // namespace

void Editor::toggle_bullet() {
  toggle_list_flag(*this, true);
}

void Editor::toggle_numbered() {
  toggle_list_flag(*this, false);
}

// The result tells whether the caret stood at the start of a list item, not whether something
// changed: at the first or last level it is true without an edit. False leaves the document
// untouched.
bool Editor::change_list_level(int32_t delta) {
  const auto owner = region_owner(head_);
  if (!owner || head_ != owner->start) {
    return false;
  }
  const udf_model::Paragraph* para = paragraph_ref(doc_.elements, owner->path);
  if (para == nullptr || !(para->style.bulleted || para->style.numbered)) {
    return false;
  }
  const int32_t level = attr_list_level(*para);
  // The sum is made in 64 bits because a stored level can be as high as INT32_MAX, where adding
  // the delta would overflow 32 bits.
  const auto new_level =
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{level} + delta, 1, kAttrMaxLevel));
  // Leaving before the snapshot avoids an undo step that would undo nothing.
  if (new_level == level) {
    return true;
  }
  snapshot();
  // The paragraph is looked up again for writing; `para` served for reading and is not used after
  // the snapshot.
  udf_model::Paragraph* target = paragraph_mut(doc_.elements, owner->path);
  if (target == nullptr) {
    return true;
  }
  target->style.left_indent = static_cast<float>(new_level) * kAttrLevelStep;
  if (target->style.hanging <= 0.0f) {
    target->style.hanging = kListHanging;
  }
  target->attrs.insert_or_assign(std::string(kListLevelKey),
                                 udf_model::SharedText(decimal(static_cast<uint64_t>(new_level))));
  typing_ = false;
  mark_changed();
  return true;
}

// Turns plain and bulleted paragraphs into numbered ones too, but leaves their indents as they
// are, unlike the list buttons.
void Editor::set_list_number_type(std::string_view value) {
  snapshot();
  std::vector<ParaPath> targets;
  const auto [lo, hi] = selection_bounds();
  if (lo < hi) {
    for (const ParaSpan& span : region_spans()) {
      // Touching at an edge is not enough: for a selection of 5 to 12, paragraphs at 0 to 5 and 12
      // to 20 are left out and the one at 5 to 12 is taken.
      if (span.start < hi && span.end > lo) {
        targets.push_back(span.path);
      }
    }
  } else if (const auto owner = region_owner(head_)) {
    targets.push_back(owner->path);
  }
  for (const ParaPath& path : targets) {
    udf_model::Paragraph* para = paragraph_mut(doc_.elements, path);
    if (para == nullptr) {
      continue;
    }
    para->style.numbered = true;
    para->style.bulleted = false;
    // No type is stored as an absent attribute, which current_number_type reads back as empty
    // text.
    if (value.empty()) {
      para->attrs.erase(std::string(kNumberTypeKey));
    } else {
      para->attrs.insert_or_assign(std::string(kNumberTypeKey), udf_model::SharedText(value));
    }
  }
  typing_ = false;
  mark_changed();
}

std::string Editor::current_number_type() const {
  const auto owner = locate::owner_between_edits(*this, head_);
  if (!owner) {
    return {};
  }
  const udf_model::Paragraph* para = paragraph_ref(doc_.elements, owner->path);
  return para == nullptr ? std::string() : std::string(attr_value(*para, kNumberTypeKey));
}

// Looks at all the text between the paragraph's start and the caret and changes nothing. With the
// caret right after it, "12. " is a numbered marker and "- " a bullet, while "a. " and "- x " give
// nothing. Paragraphs that are already list items are refused.
std::optional<Editor::TypedListMarker> Editor::typed_list_marker() const {
  const auto owner = locate::owner_between_edits(*this, head_);
  if (!owner || head_ <= owner->start || head_ > text_len()) {
    return std::nullopt;
  }
  const udf_model::Paragraph* para = paragraph_ref(doc_.elements, owner->path);
  if (para == nullptr || para->style.bulleted || para->style.numbered) {
    return std::nullopt;
  }
  // Only a short marker matters: the paragraph's start is found through the
  // index in a tidy document, not by counting characters from the text's start.
  const EditorState& st = internal::state(*this);
  const DocIndex* index = locate::tidy_index(st);
  // The byte and the character start must name the same place. For a paragraph at 100 with the
  // caret at 103, the index lets the scan skip 0 characters and take 3; without it the scan starts
  // at byte 0 and skips 100.
  const std::size_t start_byte = index ? locate::byte_of(st, *index, owner->start) : 0;
  const Offset start_char = index ? owner->start : 0;
  const std::string_view typed = base::utf8_char_range(
      std::string_view(doc_.text).substr(start_byte), owner->start - start_char,
      head_ - owner->start);
  if (!typed.ends_with(' ')) {
    return std::nullopt;
  }
  const std::string_view prefix = typed.substr(0, typed.size() - 1);
  const bool bullet = prefix == "*" || prefix == "-" || prefix == "\u2022";
  // The length test asks for at least one digit before the full stop; without it a lone "." would
  // pass, since all_of is true for an empty range.
  const bool numbered =
      prefix.size() >= 2 && prefix.back() == '.' &&
      std::all_of(prefix.begin(), prefix.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
  if (!bullet && !numbered) {
    return std::nullopt;
  }
  return TypedListMarker{*owner, bullet};
}

bool Editor::autocorrect_list_at_caret() {
  const auto marker = typed_list_marker();
  if (!marker) {
    return false;
  }
  const ParaSpan& owner = marker->owner;
  snapshot();
  // Removes the marker with its space and keeps what follows the caret. The text goes from the
  // paragraph's start on, so owner.start remains the right place for the caret below.
  delete_range_internal(owner.start, head_);
  if (udf_model::Paragraph* target = paragraph_mut(doc_.elements, owner.path)) {
    give_list_indents(target->style);
    target->style.bulleted = marker->bullet;
    target->style.numbered = !marker->bullet;
  }
  set_caret(owner.start);
  typing_ = false;
  mark_changed();
  return true;
}

// ---- conversion between the two kinds ----

std::size_t Editor::convert_all_lists(bool to_typed) {
  return convert_lists_scoped(to_typed, whole_region_scope());
}

namespace {

// Attribute lists in scope become typed lists: a marker typed in front of
// each paragraph, the list flags and attributes dropped, the level kept as
// an indent; then each list is renumbered once.
std::size_t attribute_lists_to_typed(Editor& ed, const std::vector<ParaSpan>& spans,
                                     const std::vector<std::size_t>& in_scope,
                                     const std::function<void()>& before_change) {
  std::size_t converted = 0;
  std::vector<std::size_t> noted;
  // Goes from the last paragraph to the first: inserting a marker moves just the text behind it,
  // so the offsets in `spans`, measured before any edit, still hold for the paragraphs to come.
  for (auto it = in_scope.rbegin(); it != in_scope.rend(); ++it) {
    const ParaSpan& span = spans[*it];
    const udf_model::Paragraph* para = paragraph_ref(internal::state(ed).doc_.elements, span.path);
    if (para == nullptr || !(para->style.numbered || para->style.bulleted)) {
      continue;
    }
    // An absent, unreadable or zero level counts as 1, and 7 is cut to 4.
    const auto level_attr = udf_model::parse_unsigned(attr_value(*para, kListLevelKey));
    const uint64_t level =
        (!level_attr || *level_attr == 0) ? 1 : std::min(*level_attr, kTypedMaxLevel);
    // Worked out before the edit, because the flags and the number type it depends on are erased
    // further down.
    const text_list::ListFormat format =
        para->style.numbered
            ? text_list::format_for_number_type(attr_value(*para, kNumberTypeKey))
            : text_list::ListFormat{U' ',
                                    text_list::ListKind::make_bullet(text_list::kDefaultBullet)};
    // Called after the checks above, so a scope without attribute lists leaves no undo step.
    before_change();
    // Each item gets the marker for 1 at first; the real numbers come from the renumbering after
    // the loop, when all markers are in place.
    internal::Blocks::insert_plain(ed, span.start, format.marker(1));
    udf_model::Paragraph* target = paragraph_mut(internal::state(ed).doc_.elements, span.path);
    if (target == nullptr) {
      continue;
    }
    auto& style = target->style;
    style.bulleted = false;
    style.numbered = false;
    target->attrs.erase(std::string(kNumberTypeKey));
    target->attrs.erase(std::string(kListLevelKey));
    style.hanging = kListHanging;
    style.left_indent = static_cast<float>(level) * kTypedLevelStep;
    if (!has_list_tab(style)) {
      style.tabs.push_back(udf_model::TabStop{kTypedLevelStep, 0, 0});
    }
    noted.push_back(*it);
    ++converted;
  }
  // Each converted list is renumbered once: from the highest index down,
  // skipping the indices that the last renumbered list covered.
  std::sort(noted.begin(), noted.end());
  std::optional<std::size_t> covered_from;
  for (auto it = noted.rbegin(); it != noted.rend(); ++it) {
    // With 2, 3, 4 and 7 noted and a list over 2 to 4, item 7 is renumbered, then 4, which sets
    // the covered start to 2, so 3 and 2 are passed over.
    if (covered_from && *it >= *covered_from) {
      continue;
    }
    if (const auto list = internal::Blocks::renumber_text_list(ed, *it)) {
      covered_from = list->first;
    }
  }
  return converted;
}

// Typed lists in scope become attribute lists: the typed marker removed, its
// kind and the indent level written as list flags and attributes.
std::size_t typed_lists_to_attributes(Editor& ed, const std::vector<ParaSpan>& spans,
                                      const std::vector<std::size_t>& in_scope,
                                      const std::function<void()>& before_change) {
  std::size_t converted = 0;
  // A copy of the text from before the first edit, which keeps matching the offsets in `spans`. It
  // also lets resolve_list_format see markers that the loop has already removed from later
  // paragraphs.
  const std::u32string chars = base::decode_utf8_lossy(internal::state(ed).doc_.text);
  for (auto it = in_scope.rbegin(); it != in_scope.rend(); ++it) {
    const ParaSpan& span = spans[*it];
    const Offset head_start = std::min<Offset>(span.start, chars.size());
    // Bounded by the paragraph, the text and the scan length, so a long paragraph is not encoded
    // in full just to read its marker.
    const Offset head_end =
        std::min<Offset>({span.end, chars.size(), span.start + text_list::kMarkerScanChars});
    const std::string lead =
        base::encode_utf8(std::u32string_view(chars).substr(head_start, head_end - head_start));
    const auto marker = text_list::parse_marker(lead);
    if (!marker) {
      continue;
    }
    const udf_model::Paragraph* para = paragraph_ref(internal::state(ed).doc_.elements, span.path);
    if (para == nullptr) {
      continue;
    }
    // Format and level are read before the marker is deleted and the indent rewritten, since both
    // are derived from the typed form.
    const auto format = internal::Blocks::resolve_list_format(ed, spans, *it, chars);
    const uint32_t level = typed_level(*para);
    before_change();
    internal::Blocks::delete_range_internal(ed, span.start, span.start + marker->length);
    udf_model::Paragraph* target = paragraph_mut(internal::state(ed).doc_.elements, span.path);
    if (target == nullptr) {
      continue;
    }
    auto& style = target->style;
    const bool bullet = marker->bullet.has_value();
    style.bulleted = bullet;
    style.numbered = !bullet;
    if (!bullet) {
      // Without a resolved format the item counts as a plain number followed by a full stop. The
      // last argument says whether the marker had several levels.
      const std::string number_type = text_list::number_type_for(
          format ? format->suffix : U'.',
          format ? format->kind : text_list::ListKind::of(text_list::KindTag::Number),
          !marker->levels.empty());
      if (number_type.empty()) {
        target->attrs.erase(std::string(kNumberTypeKey));
      } else {
        target->attrs.insert_or_assign(std::string(kNumberTypeKey),
                                       udf_model::SharedText(number_type));
      }
    }
    // Level 1 is stored as no attribute, because attr_list_level reads absence as 1; erasing also
    // clears an old value.
    if (level > 1) {
      target->attrs.insert_or_assign(std::string(kListLevelKey),
                                     udf_model::SharedText(decimal(level)));
    } else {
      target->attrs.erase(std::string(kListLevelKey));
    }
    remove_list_tabs(style);
    style.hanging = kListHanging;
    style.first_line_indent = 0.0f;
    style.left_indent = static_cast<float>(level) * kTypedLevelStep;
    ++converted;
  }
  return converted;
}

} // namespace

// Selects paragraphs, converts them and then puts the caret back. The result counts converted
// paragraphs, and with none found there is no undo step, change mark or caret move.
std::size_t Editor::convert_lists_scoped(bool to_typed, const ListScope& scope) {
  const std::vector<ParaSpan> spans = region_spans();
  std::vector<std::size_t> in_scope;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const ParaSpan& span = spans[i];
    bool take = true;
    if (scope.kind == ListScope::Kind::CharRange) {
      take = span.end > scope.range.first && span.start < scope.range.second;
    } else if (scope.kind == ListScope::Kind::Starts) {
      take = std::binary_search(scope.starts.begin(), scope.starts.end(), span.start);
    }
    if (take) {
      in_scope.push_back(i);
    }
  }

  // The caret keeps its distance from the end of its paragraph.
  Offset caret_distance = 0;
  // The last paragraph starting at or before the caret wins. In one at 10 to 20 with the caret at
  // 14 the distance is 6; once a 3-character marker makes it 10 to 23, the caret goes to 17.
  for (const ParaSpan& span : spans) {
    if (span.start <= head_) {
      caret_distance = span.end > head_ ? span.end - head_ : 0;
    }
  }

  bool group_open = false;
  // Opens the undo group at the first real edit and does nothing on later calls, so all paragraphs
  // of one conversion are undone together.
  const auto before_change = [&] {
    if (!group_open) {
      begin_undo_group();
      snapshot();
      group_open = true;
    }
  };

  const std::size_t converted =
      to_typed ? attribute_lists_to_typed(*this, spans, in_scope, before_change)
               : typed_lists_to_attributes(*this, spans, in_scope, before_change);

  if (group_open) {
    typing_ = false;
    mark_changed();
    std::optional<ParaSpan> caret_para;
    // Measured afresh, as the edits have made the earlier spans stale.
    for (const ParaSpan& span : region_spans()) {
      if (span.start <= head_) {
        caret_para = span;
      }
    }
    if (caret_para) {
      const Offset end_minus =
          caret_para->end > caret_distance ? caret_para->end - caret_distance : 0;
      // Catches a caret that stood inside a removed marker: at 11 in a paragraph of 10 to 20 the
      // distance is 9, and after losing 3 characters 17 - 9 gives 8, which is raised to 10.
      set_caret(std::max(caret_para->start, end_minus));
    } else {
      set_caret(head_);
    }
    end_undo_group();
  }
  return converted;
}

} // namespace editor_core
