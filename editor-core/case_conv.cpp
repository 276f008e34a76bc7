// Turkish case conversion: the per-character mappings, the word and sentence
// rules on top of them, and the editor operation that converts the selection
// while every character keeps its formatting.
#include "editor-core/case_conv.h"

#include <algorithm>

#include "base/unicode.h"
#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/offsets.h"
#include "editor-core/search.h"

namespace editor_core {
namespace {

namespace uc = base::unicode;

constexpr char32_t kSmallDotlessI = U'\u0131';
constexpr char32_t kCapitalDottedI = U'\u0130';

void append_upper(std::string& out, char32_t c) {
  if (c == U'i') {
    base::append_utf8(out, kCapitalDottedI);
  } else if (c == kSmallDotlessI) {
    out.push_back('I');
  } else {
    for (char32_t m : uc::to_upper(c)) {
      base::append_utf8(out, m);
    }
  }
}

void append_lower(std::string& out, char32_t c) {
  if (c == U'I') {
    base::append_utf8(out, kSmallDotlessI);
  } else if (c == kCapitalDottedI) {
    out.push_back('i');
  } else {
    for (char32_t m : uc::to_lower(c)) {
      base::append_utf8(out, m);
    }
  }
}

template <class Step> std::string map_chars(std::string_view text, Step step) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char32_t c : base::utf8_chars(text)) {
    step(out, c);
  }
  return out;
}

} // namespace

CaseMode case_mode_from_code(uint8_t code) {
  return code <= 4 ? static_cast<CaseMode>(code) : CaseMode::Upper;
}

CaseMode case_mode_from_name(std::string_view name) {
  if (name == "lower") {
    return CaseMode::Lower;
  }
  if (name == "title") {
    return CaseMode::Title;
  }
  if (name == "sentence") {
    return CaseMode::Sentence;
  }
  if (name == "toggle") {
    return CaseMode::Toggle;
  }
  return CaseMode::Upper;
}

std::string tr_upper(std::string_view text) {
  return map_chars(text, append_upper);
}

std::string tr_lower(std::string_view text) {
  return map_chars(text, append_lower);
}

std::string tr_title(std::string_view text) {
  bool word_start = true;
  return map_chars(text, [&](std::string& out, char32_t c) {
    if (uc::is_whitespace(c)) {
      base::append_utf8(out, c);
      word_start = true;
      return;
    }
    if (word_start) {
      append_upper(out, c);
    } else {
      append_lower(out, c);
    }
    word_start = false;
  });
}

std::string tr_sentence(std::string_view text) {
  bool sentence_start = true;
  return map_chars(text, [&](std::string& out, char32_t c) {
    if (sentence_start && uc::is_alphanumeric(c)) {
      append_upper(out, c);
      sentence_start = false;
      return;
    }
    append_lower(out, c);
    if (c == U'.' || c == U'!' || c == U'?' || c == U'\n') {
      sentence_start = true;
    }
  });
}

std::string tr_toggle(std::string_view text) {
  return map_chars(text, [](std::string& out, char32_t c) {
    std::string upper;
    append_upper(upper, c);
    std::string self;
    base::append_utf8(self, c);
    if (upper != self) {
      out += upper;
    } else {
      append_lower(out, c);
    }
  });
}

std::string convert_case(std::string_view text, CaseMode mode) {
  switch (mode) {
  case CaseMode::Lower:
    return tr_lower(text);
  case CaseMode::Title:
    return tr_title(text);
  case CaseMode::Sentence:
    return tr_sentence(text);
  case CaseMode::Toggle:
    return tr_toggle(text);
  case CaseMode::Upper:
    break;
  }
  return tr_upper(text);
}

// Same-length conversions only rewrite the text: runs address characters by
// offset, so every character keeps its run. A lengthening conversion ("ß" to
// "SS") rewrites each stretch of equal formatting on its own, from the last
// to the first, and gives the new characters the formatting the stretch had.
void Editor::change_case(uint8_t code) {
  const CaseMode mode = case_mode_from_code(code);
  const Offset start = std::min(anchor, head);
  const Offset end = std::min(std::max(anchor, head), text_len());
  if (end <= start) {
    return;
  }
  const std::u32string chars = base::decode_utf8_lossy(doc.text);
  const auto text_of = [&chars](Offset a, Offset b) {
    return base::encode_utf8(std::u32string_view(chars).substr(a, b - a));
  };
  const std::string old_text = text_of(start, end);
  const std::string new_text = convert_case(old_text, mode);
  if (base::utf8_char_count(new_text) == end - start) {
    if (new_text == old_text) {
      return;
    }
    snapshot();
    splice_buffer(doc.text, start, end, new_text);
    typing = false;
    dirty = true;
    return;
  }

  std::vector<Range> segments;
  for (const ParaSpan& span : paragraph_spans(doc.elements)) {
    if (span.path.region() != region) {
      continue;
    }
    Offset s = span.start;
    Offset e = std::min<Offset>(span.end, chars.size());
    if (e > s && chars[e - 1] == U'\n') {
      --e;
    }
    const Offset a = std::max(s, start);
    const Offset b = std::min(e, end);
    if (a >= b) {
      continue;
    }
    Offset cursor = a;
    for (const RunSeg& seg : runs_in_with(*this, a, b, &chars)) {
      const Offset n = base::utf8_char_count(seg.text);
      if (n > 0) {
        segments.emplace_back(cursor, cursor + n);
      }
      cursor += n;
    }
  }
  if (segments.empty()) {
    return;
  }

  snapshot();
  int64_t difference = 0;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    const auto [s, e] = *it;
    const std::string seg_text = text_of(s, e);
    const std::string converted = convert_case(seg_text, mode);
    if (converted == seg_text) {
      continue;
    }
    std::optional<std::pair<udf_model::CharStyle, udf_model::AttrMap>> data;
    char_data_at::walk(doc.elements, s, data);
    splice_text(s, e, converted);
    const Offset n = base::utf8_char_count(converted);
    if (data) {
      edit_runs_in_range(doc.elements, s, s + n, [&data](udf_model::Run& run) {
        run.style = data->first;
        run.attrs = data->second;
      });
    }
    difference += static_cast<int64_t>(n) - static_cast<int64_t>(e - s);
  }
  typing = false;
  dirty = true;
  const int64_t new_end =
      std::max<int64_t>(static_cast<int64_t>(start), static_cast<int64_t>(end) + difference);
  set_selection(start, std::min<Offset>(text_len(), static_cast<Offset>(new_end)));
}

} // namespace editor_core
