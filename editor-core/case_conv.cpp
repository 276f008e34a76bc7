// Turkish case conversion: the per-character mappings, the word and sentence
// rules on top of them, and the editor operation that converts the selection
// while every character keeps its formatting.
#include "editor-core/case_conv.h"

#include <algorithm>

#include "base/unicode.h"
#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/offsets.h"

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

// The five conversions as one character-by-character machine; the word and
// sentence flags are its state, so a caller can also see what each character
// became.
class CaseStepper {
public:
  explicit CaseStepper(CaseMode mode) : mode_(mode) {}

  void step(std::string& out, char32_t c) {
    switch (mode_) {
    case CaseMode::Lower:
      append_lower(out, c);
      return;
    case CaseMode::Title:
      if (uc::is_whitespace(c)) {
        base::append_utf8(out, c);
        start_ = true;
        return;
      }
      start_ ? append_upper(out, c) : append_lower(out, c);
      start_ = false;
      return;
    case CaseMode::Sentence:
      if (start_ && uc::is_alphanumeric(c)) {
        append_upper(out, c);
        start_ = false;
        return;
      }
      append_lower(out, c);
      if (c == U'.' || c == U'!' || c == U'?' || c == U'\n') {
        start_ = true;
      }
      return;
    case CaseMode::Toggle: {
      std::string upper;
      append_upper(upper, c);
      std::string self;
      base::append_utf8(self, c);
      if (upper != self) {
        out += upper;
      } else {
        append_lower(out, c);
      }
      return;
    }
    case CaseMode::Upper:
      break;
    }
    append_upper(out, c);
  }

private:
  CaseMode mode_;
  bool start_ = true; // at a word start (title) or sentence start (sentence)
};

std::string map_chars(std::string_view text, CaseMode mode) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  CaseStepper stepper(mode);
  for (char32_t c : base::utf8_chars(text)) {
    stepper.step(out, c);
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
  return map_chars(text, CaseMode::Upper);
}

std::string tr_lower(std::string_view text) {
  return map_chars(text, CaseMode::Lower);
}

std::string tr_title(std::string_view text) {
  return map_chars(text, CaseMode::Title);
}

std::string tr_sentence(std::string_view text) {
  return map_chars(text, CaseMode::Sentence);
}

std::string tr_toggle(std::string_view text) {
  return map_chars(text, CaseMode::Toggle);
}

std::string convert_case(std::string_view text, CaseMode mode) {
  return map_chars(text, mode);
}

std::vector<std::string> convert_case_per_char(std::u32string_view chars, CaseMode mode) {
  std::vector<std::string> out(chars.size());
  CaseStepper stepper(mode);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    stepper.step(out[i], chars[i]);
  }
  return out;
}

// Same-length conversions only rewrite the text: runs address characters by
// offset, so every character keeps its run. A lengthening conversion ("ß" to
// "SS") converts each stretch of equal formatting on its own, from the last
// to the first, and writes the result back run by run: each text run keeps
// its identity (a field stays that field) and grows by what its own
// characters grew, while pictures, barcodes and formulas are left alone.
void Editor::change_case(CaseMode mode) {
  const Offset start = std::min(anchor_, head_);
  const Offset end = std::min(std::max(anchor_, head_), text_len());
  if (end <= start) {
    return;
  }
  const std::u32string chars = base::decode_utf8_lossy(doc_.text);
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
    splice_buffer(doc_.text, start, end, new_text);
    typing_ = false;
    mark_changed();
    return;
  }

  // Characters of media (and any other inline that is not a text run) are
  // not text to convert: the stretches stop at them.
  std::vector<bool> media(chars.size(), false);
  for_each_paragraph(std::as_const(doc_.elements), [&](const udf_model::Paragraph& p) {
    for (const auto& item : p.inlines) {
      if (item.other() != nullptr) {
        for (Offset i = item.start(); i < item.start() + item.length() && i < media.size(); ++i) {
          media[i] = true;
        }
      }
    }
  });
  std::vector<Range> segments;
  const auto push_segment = [&](Offset a, Offset b) {
    for (Offset i = a; i < b;) {
      while (i < b && media[i]) {
        ++i;
      }
      Offset j = i;
      while (j < b && !media[j]) {
        ++j;
      }
      if (i < j) {
        segments.emplace_back(i, j);
      }
      i = j;
    }
  };
  for (const ParaSpan& span : paragraph_spans(doc_.elements)) {
    if (span.path.region() != region_) {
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
        push_segment(cursor, cursor + n);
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
    const std::vector<std::string> pieces =
        convert_case_per_char(std::u32string_view(chars).substr(s, e - s), mode);
    // The text runs over the stretch, last first; characters no run covers
    // keep their text.
    std::vector<Range> parts;
    for_each_run_in_range(std::as_const(doc_.elements), s, e, [&](const udf_model::Run& r) {
      parts.emplace_back(std::max(r.start, s), std::min(r.start + r.length, e));
    });
    std::sort(parts.begin(), parts.end());
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
      const auto [a, b] = *part;
      std::string converted;
      for (Offset i = a; i < b; ++i) {
        converted += pieces[i - s];
      }
      if (converted == text_of(a, b)) {
        continue;
      }
      const int64_t delta =
          static_cast<int64_t>(base::utf8_char_count(converted)) - static_cast<int64_t>(b - a);
      splice_buffer(doc_.text, a, b, converted);
      shift_starts(doc_.elements, b, delta);
      for_each_run_in_range(doc_.elements, a, b, [&](udf_model::Run& r) {
        if (r.start <= a && a < r.start + r.length) {
          r.length = static_cast<Offset>(static_cast<int64_t>(r.length) + delta);
        }
      });
      difference += delta;
    }
  }
  typing_ = false;
  mark_changed();
  const int64_t new_end =
      std::max<int64_t>(static_cast<int64_t>(start), static_cast<int64_t>(end) + difference);
  set_selection(start, std::min<Offset>(text_len(), static_cast<Offset>(new_end)));
}

} // namespace editor_core
