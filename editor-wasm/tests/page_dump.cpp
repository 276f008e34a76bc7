// Writes what the Node harness compares the wasm engine against: a sample
// UDF file, the font manifest, whole-page images from the native renderer and
// caret, hit-test and selection answers of the native caret index; and the
// same for running text after keys that add a page and take it away again,
// laid out afresh here after the keys, which the module lays out as it goes.
// Usage: engine_page_dump OUT_DIR [PAGES...]  (each PAGES also writes
// sample_PAGES.udf, a document of that many pages for the benches; fPAGES
// writes flowing_PAGES.udf, running text of about that many pages)
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "editor-core/editor.h"
#include "editor-wasm/json.h"
#include "editor-wasm/state.h"
#include "editor-wasm/tests/sample_doc.h"
#include "layout/document.h"
#include "snapshot/render.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"

namespace {

bool write_file(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

std::string g9(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("kullanım: engine_page_dump ÇIKIŞ_KLASÖRÜ\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const std::string xml = engine_test::sample_content_xml(3);
  auto doc = udf_io::parse_udf({reinterpret_cast<const uint8_t*>(xml.data()), xml.size()});
  if (!doc) {
    std::fprintf(stderr, "%s\n", doc.error().message.c_str());
    return 1;
  }
  doc->bare = false; // a zip container, as files come from the courts
  auto udf = udf_io::write::write_udf(*doc);
  if (!udf || !write_file(dir + "/sample.udf", udf->data(), udf->size())) {
    std::fputs("sample.udf yazılamadı\n", stderr);
    return 1;
  }

  // "N" writes sample_N.udf, "fN" flowing_N.udf (running text, no breaks).
  for (int i = 2; i < argc; ++i) {
    const bool flowing = argv[i][0] == 'f';
    const int pages = std::atoi(argv[i] + (flowing ? 1 : 0));
    const std::string big =
        flowing ? engine_test::flowing_content_xml(pages) : engine_test::sample_content_xml(pages);
    auto big_doc = udf_io::parse_udf({reinterpret_cast<const uint8_t*>(big.data()), big.size()});
    if (!big_doc) {
      return 1;
    }
    big_doc->bare = false;
    auto big_udf = udf_io::write::write_udf(*big_doc);
    const std::string name = (flowing ? "/flowing_" : "/sample_") + std::to_string(pages) + ".udf";
    if (!big_udf || !write_file(dir + name, big_udf->data(), big_udf->size())) {
      return 1;
    }
  }

  std::vector<snapshot::fontset::FontBytesEntry> entries;
  editor_wasm::JsonWriter manifest;
  manifest.begin_array();
  for (const auto& face : engine_test::kFaces) {
    entries.push_back({face.family, face.bold, face.italic, engine_test::read_file(face.path)});
    manifest.begin_object();
    manifest.key("family").string(face.family);
    manifest.key("bold").integer(face.bold);
    manifest.key("italic").integer(face.italic);
    manifest.key("path").string(face.path);
    manifest.end_object();
  }
  manifest.end_array();
  auto fonts = snapshot::fontset::FontSet::from_bytes(std::move(entries));

  // The document as the engine opens it: read back from the saved bytes.
  auto reread = udf_io::parse_udf(*udf);
  if (!reread) {
    return 1;
  }
  const auto result = layout::layout_document_with(*reread, fonts, editor_wasm::default_options());
  const auto index = result.caret_index();

  const float scale = 96.0f / 72.0f;
  editor_wasm::JsonWriter meta;
  meta.begin_object();
  meta.key("scale").string(g9(scale));
  // What the parser says about broken files, for the engine's open errors.
  meta.key("broken").begin_array();
  for (const std::string& bytes :
       {std::string("bu bir zip dosyası değil"),
        std::string("<?xml version=\"1.0\"?><template format_id=\"1.8\"><content>"),
        std::string("<?xml version=\"1.0\"?><template format_id=\"99\"><content><![CDATA[a\n]]>"
                    "</content><elements/></template>")}) {
    auto parsed = udf_io::parse_udf({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    meta.begin_object();
    meta.key("bytes").string(bytes);
    meta.key("kind").integer(parsed ? -1 : static_cast<int64_t>(parsed.error().kind));
    meta.key("message").string(parsed ? "" : parsed.error().message);
    meta.end_object();
  }
  meta.end_array();
  meta.key("pages").integer(static_cast<int64_t>(result.pages.size()));
  meta.key("images").begin_array();
  snapshot::GlyphCache cache;
  // Page p of a layout rendered whole into `name`, listed in the meta.
  const auto page_image = [&](const layout::LayoutResult& laid, std::size_t p,
                              const std::string& name) {
    const uint32_t rows = snapshot::page_rows(laid, scale);
    const auto canvas =
        snapshot::render_page_region(laid.pages[p], laid, fonts, scale, false, cache, 0, rows);
    if (!write_file(dir + "/" + name, canvas.pixels.data(), canvas.pixels.size() * 3)) {
      return false;
    }
    meta.begin_object();
    meta.key("page").integer(static_cast<int64_t>(p));
    meta.key("file").string(name);
    meta.key("width").integer(canvas.width);
    meta.key("height").integer(canvas.height);
    meta.end_object();
    return true;
  };
  for (std::size_t p = 0; p < result.pages.size() && p < 2; ++p) {
    if (!page_image(result, p, "page" + std::to_string(p) + ".rgb")) {
      return 1;
    }
  }
  meta.end_array();

  const std::size_t len = reread->text.size();
  meta.key("carets").begin_array();
  for (std::size_t off : {std::size_t{0}, std::size_t{5}, std::size_t{120}, std::size_t{400},
                          std::size_t{900}, std::size_t{1500}, len / 2}) {
    const auto c = index.caret(off);
    if (!c) {
      continue;
    }
    meta.begin_object();
    meta.key("off").integer(static_cast<int64_t>(off));
    meta.key("page").integer(static_cast<int64_t>(c->page));
    meta.key("x").string(g9(c->x));
    meta.key("top").string(g9(c->top));
    meta.key("h").string(g9(c->height));
    meta.end_object();
  }
  meta.end_array();
  meta.key("hits").begin_array();
  for (const auto& [page, x, y] :
       std::vector<std::tuple<std::size_t, float, float>>{{0, 100.5f, 80.25f},
                                                          {0, 300.0f, 300.0f},
                                                          {1, 50.0f, 500.0f},
                                                          {2, 400.0f, 120.0f},
                                                          {0, -10.0f, -10.0f}}) {
    meta.begin_object();
    meta.key("page").integer(static_cast<int64_t>(page));
    meta.key("x").string(g9(x));
    meta.key("y").string(g9(y));
    meta.key("off").integer(static_cast<int64_t>(index.hit_test(page, x, y)));
    meta.end_object();
  }
  meta.end_array();
  // A selection across the first page and its table.
  const std::size_t a = 30, b = 700;
  std::vector<layout::OffsetRange> ranges{{a, b}};
  meta.key("sel").begin_object();
  meta.key("a").integer(static_cast<int64_t>(a));
  meta.key("b").integer(static_cast<int64_t>(b));
  meta.key("rects");
  editor_wasm::write_rects(meta, index.selection_rects_cells(ranges, false));
  meta.end_object();
  // Running text: Enters near the start until a page is added, then as many
  // Backspaces, which take it away again; after each phase the pages, as
  // images, and the caret.
  {
    const std::string flowing = engine_test::flowing_content_xml(3);
    auto running = udf_io::parse_udf({reinterpret_cast<const uint8_t*>(flowing.data()),
                                      flowing.size()});
    if (!running) {
      return 1;
    }
    running->bare = false;
    auto keys_udf = udf_io::write::write_udf(*running);
    if (!keys_udf || !write_file(dir + "/keys.udf", keys_udf->data(), keys_udf->size())) {
      return 1;
    }
    auto reopened = udf_io::parse_udf(*keys_udf); // as the module opens it
    if (!reopened) {
      return 1;
    }
    editor_core::Editor ed(std::move(*reopened));
    const auto pages_now = [&] {
      return layout::layout_document_with(ed.document(), fonts, editor_wasm::default_options())
          .pages.size();
    };
    const std::size_t start_pages = pages_now();
    const editor_core::Offset caret = 300;
    ed.set_caret(caret);
    int enters = 0;
    while (pages_now() == start_pages && enters < 200) {
      ed.press_enter();
      ed.continue_text_list(); // as the engine's Enter
      ++enters;
    }
    meta.key("keys").begin_object();
    meta.key("caret").integer(caret);
    meta.key("enters").integer(enters);
    meta.key("phases").begin_array();
    for (int phase = 0; phase < 2; ++phase) {
      if (phase == 1) {
        for (int k = 0; k < enters; ++k) {
          ed.backspace();
        }
      }
      const auto laid = layout::layout_document_with(ed.document(), fonts,
                                                     editor_wasm::default_options());
      meta.begin_object();
      meta.key("pages").integer(static_cast<int64_t>(laid.pages.size()));
      const auto c = laid.caret_index().caret(ed.head());
      meta.key("page").integer(c ? static_cast<int64_t>(c->page) : -1);
      meta.key("x").string(g9(c ? c->x : 0.0f));
      meta.key("top").string(g9(c ? c->top : 0.0f));
      meta.key("images").begin_array();
      for (std::size_t p = 0; p < laid.pages.size(); ++p) {
        if (!page_image(laid, p,
                        "keys" + std::to_string(phase) + "_" + std::to_string(p) + ".rgb")) {
          return 1;
        }
      }
      meta.end_array();
      meta.end_object();
    }
    meta.end_array();
    meta.end_object();
  }
  meta.end_object();

  const std::string text = meta.take();
  const std::string faces = manifest.take();
  return write_file(dir + "/meta.json", text.data(), text.size()) &&
                 write_file(dir + "/fonts.json", faces.data(), faces.size())
             ? 0
             : 1;
}
