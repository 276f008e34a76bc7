// Generated documents for the page tests: paragraphs of Turkish words of
// varied lengths, sizes and weights, some centred, with page breaks, built
// through the editor as a user would type them. The same seed gives the
// same document.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/formatting.h"
#include "udf-model/document.h"

namespace app_testing {

inline constexpr const char* kWords[] = {
    "dava",      "dosyası",         "incelendi", "tarafların", "beyanları", "ve",    "delil",
    "durumu",    "değerlendirildi", "Yargıtay",  "kararı",     "İstanbul",  "ağır",  "ceza",
    "mahkemesi", "şüpheli",         "ÇÖĞÜŞİ",    "gereği",     "düşünüldü", "hüküm",
};

inline std::string random_words(std::mt19937& random, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      text += ' ';
    }
    text += kWords[random() % std::size(kWords)];
  }
  return text;
}

inline editor_core::Offset char_count(const editor_core::Editor& editor) {
  return static_cast<editor_core::Offset>(base::utf8_char_count(editor.document().text));
}

// Types `paragraphs` paragraphs (with a page break every so often) and
// formats a few of them.
inline udf_model::Document generated_document(uint32_t seed, int paragraphs) {
  std::mt19937 random(seed);
  editor_core::Editor editor;
  for (int p = 0; p < paragraphs; ++p) {
    const editor_core::Offset start = editor.head();
    editor.insert(random_words(random, 5 + static_cast<int>(random() % 60)));
    const editor_core::Offset end = editor.head();
    switch (random() % 6) {
    case 0:
      editor.set_selection(start, end);
      editor.apply_char_style(editor_core::char_mutation::set_bold(true));
      break;
    case 1:
      editor.set_selection(start, end);
      editor.apply_char_style(editor_core::char_mutation::set_size(8.0f + random() % 20));
      break;
    case 2:
      editor.apply_paragraph_style(editor_core::para_mutation::align(1));
      break;
    default:
      break;
    }
    editor.set_caret(end);
    if (random() % 9 == 0) {
      editor.insert_page_break();
    } else {
      editor.press_enter();
    }
  }
  return editor.document();
}

} // namespace app_testing
