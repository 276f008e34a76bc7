// The typing hint: built from the document on the second keystroke of a run
// of typing and then kept by each keystroke it serves. Why it stays right:
// a typed character only moves inline starts at or after the caret on and
// lengthens one run, so no span start ever goes back, and a paragraph whose
// inlines all start after the caret moves on by exactly that character; the
// paragraph that took the character keeps the first run around the caret in
// walk order; and every paragraph before it had its runs end before the
// caret or start after it, which the shift keeps so.
#include "editor-core/typing_hint.h"

#include <algorithm>
#include <vector>

#include "base/utf.h"
#include "editor-core/locate.h"
#include "editor-core/offsets.h"
#include "udf-model/walk.h"

namespace editor_core::typing_hint {

using udf_model::Inline;
using udf_model::Paragraph;
using udf_model::Run;

namespace {

bool matches(const EditorState& st) {
  const TypingHint& h = st.typing_hint_;
  return h.valid && h.head == st.head_ && h.region == st.region_ &&
         h.text_bytes == st.doc_.text.size() && h.top_count == st.doc_.elements.size() &&
         h.head_byte <= st.doc_.text.size() && paragraph_ref(st.doc_.elements, h.path) == h.para;
}

// The first paragraph in walk order that the general insertion would grow
// with a character at `at`, and whether it grows a run around `at` (rather
// than one starting there).
std::pair<const Paragraph*, bool> first_taker(const std::vector<udf_model::Element>& elements,
                                              Offset at) {
  std::pair<const Paragraph*, bool> out{nullptr, false};
  udf_model::walk_paragraphs(elements, [&](const Paragraph& p) {
    bool around = false;
    bool starting = false;
    for (const Inline& in : p.inlines) {
      if (const Run* r = in.run()) {
        around = around || (r->start < at && at <= r->start + r->length);
        starting = starting || r->start == at;
      }
    }
    if (around || starting) {
      out = {&p, around};
      return true;
    }
    return false;
  });
  return out;
}

// The hint for the caret, computed from the document alone; not valid when
// the next character would not go the plain way (the caret after a line
// feed, at a paragraph's start, or before no run of its own paragraph).
// The same from the document index: in a tidy document the caret's
// paragraph is the only one with a run around the caret or starting at it,
// and every later span starts at or after its end.
TypingHint build_indexed(const EditorState& st, const DocIndex& index) {
  TypingHint h;
  const Offset at = st.head_;
  if (at == 0 || at >= index.chars) {
    return h;
  }
  const std::size_t byte = locate::byte_of(st, index, at);
  if (byte == 0 || st.doc_.text[byte - 1] == '\n') {
    return h;
  }
  const auto owner = locate::region_owner(st, index, at, st.region_);
  if (!owner || owner->synthetic || owner->start >= at || at >= owner->end) {
    return h;
  }
  const Paragraph* para = paragraph_ref(st.doc_.elements, owner->path);
  if (para == nullptr ||
      std::none_of(para->inlines.begin(), para->inlines.end(), [at](const Inline& in) {
        const Run* r = in.run();
        return r && r->start < at && at <= r->start + r->length;
      })) {
    return h;
  }
  h.valid = true;
  h.head = at;
  h.head_byte = byte;
  h.text_bytes = st.doc_.text.size();
  h.top_count = st.doc_.elements.size();
  h.region = st.region_;
  h.path = owner->path;
  h.para = para;
  h.owner_start = owner->start;
  h.later_bound = owner->end;
  h.later_empty_bound = owner->end;
  return h;
}

TypingHint build_walking(const EditorState& st);

TypingHint build(const EditorState& st) {
  if (const DocIndex* index = locate::tidy_index(st)) {
    return build_indexed(st, *index);
  }
  return build_walking(st);
}

TypingHint build_walking(const EditorState& st) {
  TypingHint h;
  const Offset at = st.head_;
  const auto byte = base::utf8_byte_offset(st.doc_.text, at);
  if (at == 0 || !byte || *byte == 0 || st.doc_.text[*byte - 1] == '\n') {
    return h;
  }
  const std::vector<ParaSpan> spans = paragraph_spans(st.doc_.elements);
  std::size_t owner = spans.size();
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].start <= at && spans[i].path.region() == st.region_) {
      owner = i;
    }
  }
  if (owner == spans.size() || spans[owner].synthetic || spans[owner].start >= at) {
    return h;
  }
  const auto [taker, around] = first_taker(st.doc_.elements, at);
  const Paragraph* para = paragraph_ref(st.doc_.elements, spans[owner].path);
  if (taker == nullptr || !around || taker != para) {
    return h;
  }
  Offset bound = kNoOffset;
  Offset empty_bound = kNoOffset;
  for (std::size_t i = owner + 1; i < spans.size(); ++i) {
    if (spans[i].path.region() == st.region_) {
      Offset& b = spans[i].synthetic ? empty_bound : bound;
      b = std::min(b, spans[i].start);
    }
  }
  h.valid = true;
  h.head = at;
  h.head_byte = *byte;
  h.text_bytes = st.doc_.text.size();
  h.top_count = st.doc_.elements.size();
  h.region = st.region_;
  h.path = spans[owner].path;
  h.para = para;
  h.owner_start = spans[owner].start;
  h.later_bound = bound;
  h.later_empty_bound = empty_bound;
  return h;
}

} // namespace

bool try_type(EditorState& st, std::string_view text) {
  if (text.empty() || text.find_first_of("\r\n") != std::string_view::npos ||
      base::utf8_char_count(text) != 1) {
    return false;
  }
  if (!matches(st)) {
    st.typing_hint_ = build(st);
    if (!st.typing_hint_.valid) {
      return false;
    }
  }
  TypingHint& h = st.typing_hint_;
  const Offset at = h.head;
  // A later paragraph may now start at the caret: the general way decides.
  if (at >= h.later_bound || at >= h.later_empty_bound) {
    h.valid = false;
    return false;
  }
  Paragraph* p = paragraph_mut(st.doc_.elements, h.path);
  if (p == nullptr || std::none_of(p->inlines.begin(), p->inlines.end(), [at](const Inline& in) {
        const Run* r = in.run();
        return r && r->start < at && at <= r->start + r->length;
      })) {
    h.valid = false; // not reached while the hint holds
    return false;
  }
  // The caret is after a character of its own paragraph other than a line
  // feed, so neither a final terminator nor a page break's slot moves it,
  // and the character extends the run around it.
  st.doc_.text.insert(h.head_byte, text);
  shift_starts(st.doc_.elements, at, 1);
  grow_run_in_paragraph(*p, at, 1, true);
  h.head = at + 1;
  h.head_byte += text.size();
  h.text_bytes = st.doc_.text.size();
  // Every later paragraph with inlines has them all after the caret, so the
  // shift moved its start on by one.
  if (h.later_bound != kNoOffset) {
    h.later_bound += 1;
  }
  st.anchor_ = st.head_ = at + 1;
  return true;
}

std::optional<std::string> problem(const EditorState& st) {
  if (!st.typing_ || !matches(st)) {
    return std::nullopt;
  }
  const TypingHint& h = st.typing_hint_;
  const TypingHint fresh = build_walking(st);
  if (!fresh.valid) {
    return "the typing hint is kept where the plain way does not hold";
  }
  if (fresh.head_byte != h.head_byte) {
    return "the typing hint's caret byte is " + std::to_string(h.head_byte) + ", not " +
           std::to_string(fresh.head_byte);
  }
  if (fresh.para != h.para || !(fresh.path == h.path) || fresh.owner_start != h.owner_start) {
    return "the typing hint names another paragraph than the one the caret is in";
  }
  if (h.later_bound > fresh.later_bound || h.later_empty_bound > fresh.later_empty_bound) {
    return "the typing hint's bound on later paragraphs is past a later paragraph's start";
  }
  return std::nullopt;
}

} // namespace editor_core::typing_hint
