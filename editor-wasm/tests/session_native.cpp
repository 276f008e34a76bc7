// Runs the editing session of session_test.mjs on editor_core::Editor
// directly, without the engine's exports, and writes what the Node test
// compares the wasm module with: the saved UDF bytes, the results of the
// steps, the font manifest and the picture and QR texts the session uses.
// Usage: engine_session_native OUT_DIR
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor-core/editor.h"
#include "editor-core/formatting.h"
#include "editor-core/regions.h"
#include "editor-wasm/json.h"
#include "editor-wasm/tests/sample_doc.h"
#include "snapshot/barcode.h"
#include "snapshot/fontset.h"
#include "snapshot/math_render.h"
#include "udf-io/write.h"
#include "udf-model/document.h"

namespace {

namespace cm = editor_core::char_mutation;
namespace pm = editor_core::para_mutation;

// A 6 x 4 RGB PNG.
constexpr const char* kPicture =
    "iVBORw0KGgoAAAANSUhEUgAAAAYAAAAECAIAAAAiZtkUAAAAOUlEQVR42g3IQQEAMAwCMeRUBCIqBzkVgYiTteUZSYxYEX"
    "ECIZkxa2LO4F9hwoaEC+RXmbIl5QrlAb4gJJGgq7SRAAAAAElFTkSuQmCC";
constexpr const char* kQrText = "https://norvak.example/belge/2026-42?k=Çağrı";
constexpr const char* kBarcodeText = "NORVAK-42";
constexpr const char* kFormula = "\\frac{a}{b}+\\sqrt{x^2+1}";
constexpr const char* kStyleName = "Başlık 1";
// Module pixels of an inserted QR Code picture (the engine's insert size).
constexpr uint32_t kQrInsertModulePx = 8;
constexpr float kQrSide = 64.0f;

bool write_file(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// The step results, in session order, as [name, value] pairs.
struct Results {
  editor_wasm::JsonWriter w;
  Results() { w.begin_array(); }
  void add(const char* name, int64_t value) {
    w.begin_array();
    w.string(name);
    w.integer(value);
    w.end_array();
  }
  std::string take() {
    w.end_array();
    return w.take();
  }
};

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("kullanım: engine_session_native ÇIKIŞ_KLASÖRÜ\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];

  std::vector<snapshot::fontset::FontBytesEntry> entries;
  editor_wasm::JsonWriter manifest;
  manifest.begin_array();
  for (const auto& face : engine_test::kFaces) {
    entries.push_back({face.family, face.bold, face.italic, engine_test::read_file(face.path)});
    manifest.begin_object();
    manifest.key("family").string(face.family);
    manifest.key("bold").integer(face.bold ? 1 : 0);
    manifest.key("italic").integer(face.italic ? 1 : 0);
    manifest.key("path").string(face.path);
    manifest.end_object();
  }
  manifest.end_array();
  const auto fonts = snapshot::fontset::FontSet::from_bytes(std::move(entries));
  const snapshot::FormulaSettings formula_settings; // the module's values at load

  editor_core::Editor e(udf_model::Document::blank());
  Results r;

  // Typing and deletion: two stray letters taken back, the first letter
  // deleted forward and typed again.
  e.insert("Dava dilekçesi üzerine yapılan incelemede deneme yazısı bulundu.XY");
  e.backspace();
  e.backspace();
  e.set_caret(0);
  e.delete_forward();
  e.insert("D");

  // Character and paragraph formatting of the first word.
  e.set_selection(0, 4);
  e.apply_char_style(cm::set_bold(!e.selection_all_bold()));
  e.apply_char_style(cm::set_colors(0xC00000, std::nullopt));
  e.apply_paragraph_style(pm::align(1));
  r.add("bold", e.selection_all_bold() ? 1 : 0);
  r.add("align", static_cast<int64_t>(e.current_alignment()));

  // A table whose first row is merged into one cell.
  e.move_doc_end(false);
  e.press_enter();
  e.continue_text_list();
  e.insert_table(3, 3);
  r.add("select_row", e.select_row() ? 1 : 0);
  r.add("merge", e.merge_cells() ? 1 : 0);
  r.add("cell_tab", static_cast<int64_t>(e.cell_tab(true)));
  e.insert("Hücre metni deneme");

  // An attribute bullet list and a typed numbered list after the table.
  e.move_doc_end(false);
  e.press_enter();
  e.continue_text_list();
  e.insert("Madde işaretli satır");
  e.toggle_bullet();
  r.add("bulleted", e.current_paragraph_style().bulleted ? 1 : 0);
  e.press_enter();
  e.continue_text_list();
  e.toggle_bullet();
  r.add("text_list", static_cast<int64_t>(e.insert_text_list(true)));
  r.add("text_list_kind", static_cast<int64_t>(e.text_list_marker_kind()));
  e.insert("Birinci madde");
  e.press_enter();
  e.continue_text_list();
  e.insert("İkinci madde");
  e.press_enter();
  e.continue_text_list();
  r.add("text_list_clear", static_cast<int64_t>(e.clear_text_list()));

  // A named style on a paragraph of its own.
  e.insert("Gerekçe");
  {
    udf_model::AttrMap attrs;
    attrs.insert_or_assign("family", "Arial");
    attrs.insert_or_assign("size", "16");
    attrs.insert_or_assign("bold", "true");
    r.add("add_style", e.add_style(kStyleName, "Başlık", std::move(attrs)) ? 1 : 0);
  }
  e.apply_paragraph_resolver(kStyleName);

  // Pictures: an image (far narrower than the room beside the caret, so no
  // limit applies), a barcode, a QR Code and a formula.
  e.press_enter();
  e.continue_text_list();
  e.insert_image_max(kPicture, 40.0f, 30.0f, std::numeric_limits<float>::infinity());
  e.insert_barcode(kBarcodeText);
  const auto qr = snapshot::qr_png_base64(kQrText, kQrInsertModulePx);
  if (!qr) {
    std::fputs("QR Code üretilemedi\n", stderr);
    return 1;
  }
  e.insert_image_exact(*qr, kQrSide, kQrSide);
  const editor_core::Offset formula_at = e.head();
  const auto formula = snapshot::formula_png_base64(kFormula, fonts, formula_settings);
  r.add("formula_rendered", formula ? 1 : 0);
  if (formula) {
    e.insert_formula(formula->base64, formula->width, formula->height, kFormula,
                     formula_settings.size, formula->descent);
  }
  r.add("formula_at", formula_at);

  // Page numbers: right, "Sayfa 1 / 3", 10 points, bold.
  editor_core::PageNumberSpec spec;
  spec.align = 2;
  spec.two = true;
  spec.separator = " / ";
  spec.prefix = "Sayfa ";
  spec.start = 1;
  spec.size = 10.0f;
  spec.bold = true;
  e.set_page_number(spec);

  // Search and replace; then the last step undone and done again.
  r.add("search", static_cast<int64_t>(e.search("deneme", false)));
  e.find_next();
  r.add("current", e.search_current() ? static_cast<int64_t>(*e.search_current()) : -1);
  r.add("replace_current", e.replace_current("sınama") ? 1 : 0);
  r.add("search2", static_cast<int64_t>(e.search("madde", false)));
  r.add("replace_all", static_cast<int64_t>(e.replace_all("bent")));
  e.undo_step();
  r.add("can_redo", e.can_redo() ? 1 : 0);
  e.redo_step();
  r.add("can_undo", e.can_undo() ? 1 : 0);
  r.add("text_len", e.text_len());

  // Saving as the engine saves.
  e.normalize_table_cells();
  e.repair_page_number_spec();
  const auto udf = udf_io::write::write_udf(e.document());
  if (!udf) {
    std::fprintf(stderr, "%s\n", udf.error().message.c_str());
    return 1;
  }

  editor_wasm::JsonWriter inputs;
  inputs.begin_object();
  inputs.key("picture").string(kPicture);
  inputs.key("qr").string(kQrText);
  inputs.key("barcode").string(kBarcodeText);
  inputs.key("formula").string(kFormula);
  inputs.key("style").string(kStyleName);
  inputs.key("qrSide").integer(static_cast<int64_t>(kQrSide));
  inputs.end_object();

  const std::string fonts_json = manifest.take();
  const std::string results_json = r.take();
  const std::string inputs_json = inputs.take();
  const bool ok = write_file(dir + "/session.udf", udf->data(), udf->size()) &&
                  write_file(dir + "/fonts.json", fonts_json.data(), fonts_json.size()) &&
                  write_file(dir + "/results.json", results_json.data(), results_json.size()) &&
                  write_file(dir + "/inputs.json", inputs_json.data(), inputs_json.size());
  if (!ok) {
    std::fputs("çıktı dosyaları yazılamadı\n", stderr);
    return 1;
  }
  return 0;
}
