// The scheme's routes: every route and number rule against a recording
// source, then end to end over the program's own source (fonts of the
// fixture folders checked with FreeType, the built-in background images,
// page bitmaps of open native documents).
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "app/services/app_state.h"
#include "app/services/native_doc.h"
#include "app/services/scheme.h"
#include "app/services/scheme_source.h"
#include "app/tests/doc_gen.h"
#include "app/tests/font_fixture.h"
#include "font/faces.h"
#include "platform/file_io.h"
#include "snapshot/render.h"

namespace {

namespace fs = std::filesystem;
using norvak_app::FontEntry;
using norvak_app::SchemeResponse;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The characters are copied, so the result outlives the text it came from; page_bmp below passes a
// temporary string and depends on that.
std::vector<uint8_t> bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// The headers of a successful answer, in their sending order.
Headers answer_headers(std::string type, bool cross_origin) {
  // Headers is a vector of pairs and not a map, so the EXPECT_EQ checks on it compare the order
  // too: the same headers in another order fail.
  Headers h = {{"Content-Type", std::move(type)}};
  // kBmp is the one list built with false, so a page answer that carried the allow-origin header
  // would fail its comparison.
  if (cross_origin) {
    h.emplace_back("Access-Control-Allow-Origin", "*");
  }
  h.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
  return h;
}
const Headers kWasm = answer_headers("application/wasm", true);
const Headers kFont = answer_headers("font/ttf", true);
const Headers kPng = answer_headers("image/png", true);
const Headers kJpeg = answer_headers("image/jpeg", true);
const Headers kBmp = answer_headers("image/bmp", false);

// Serves fixed bytes and records the page requests it gets.
class RecordingSource : public norvak_app::SchemeSource {
public:
  std::vector<uint8_t> module = bytes("\0asm-module");
  // The index in this vector is the number in a /font/N path, so reordering the entries changes
  // what the rows of the table mean.
  std::vector<FontEntry> fonts;
  // Keyed by the path in a FontEntry. A path without an entry here plays a file that cannot be
  // read.
  std::map<std::string, std::vector<uint8_t>> files;
  // The bodies are bare words rather than images, yet the table expects image/png for yargitay and
  // image/jpeg for the other two.
  std::map<std::string, std::vector<uint8_t>> modules = {
      {"yargitay", bytes("PNG")}, {"dis", bytes("JPG")}, {"adalet/solust", bytes("JPG2")}};
  // Document, page and scale key of the requests, in the order they arrived.
  std::vector<std::tuple<uint64_t, uint64_t, uint32_t>> page_calls;

  std::span<const uint8_t> engine_module() override { return module; }
  std::optional<FontEntry> font_entry(uint64_t position) override {
    // The bound is tested before the index because a position may be as large as a uint64_t. With
    // the six entries of the Table test, 6 is the first position refused.
    if (position >= fonts.size()) {
      return std::nullopt;
    }
    return fonts[position];
  }
  std::optional<std::vector<uint8_t>> read_font_file(const std::string& path) override {
    auto it = files.find(path);
    // std::optional(it->second) copies the stored bytes, so the answer owns its data and the same
    // file can be served again by a later row.
    return it == files.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<std::vector<uint8_t>> bg_module(std::string_view id) override {
    // The map's find takes a std::string, and a string_view does not turn into one by itself,
    // hence the explicit copy of the id.
    auto it = modules.find(std::string(id));
    return it == modules.end() ? std::nullopt : std::optional(it->second);
  }
  // Has three outcomes that the table tells apart: nullopt becomes a 404, an empty vector becomes
  // a 200 with an empty body, and other bytes are served as they are.
  std::optional<std::vector<uint8_t>> page_bmp(uint64_t doc, uint64_t page,
                                               uint32_t scale_key) override {
    // Recorded before the checks, so a request for a document that is not open shows up in
    // page_calls as well.
    page_calls.emplace_back(doc, page, scale_key);
    if (doc != 1) {
      return std::nullopt; // not open
    }
    // Document 1 has pages 0 to 9 here, which makes 9999 a page past the end and not an error.
    if (page >= 10) {
      return std::vector<uint8_t>(); // past the last page
    }
    // Page and scale key are written into the body, so a route that swapped or misread them would
    // show: /page/1/2/4/7/extra must give "BM2@4".
    return bytes("BM" + std::to_string(page) + "@" + std::to_string(scale_key));
  }
};

TEST(SchemeNumber, Rules) {
  const uint64_t u32 = 4294967295u, u64 = ~uint64_t{0};
  struct Case {
    std::string segment;
    // Inclusive: with u32 as the limit 4294967295 is accepted and 4294967296 refused.
    uint64_t max;
    std::optional<uint64_t> want;
  };
  // Accepted are digits with at most one plus sign in front; leading zeros do not count against
  // the length, as "+0004294967295" shows with its 13 digits. Blanks, a minus sign and trailing
  // letters refuse the whole segment. A value one above the 64-bit limit must give nullopt, where
  // plain unsigned arithmetic would wrap it round to 0.
  const std::vector<Case> cases = {
      {"0", u64, 0},
      {"003", u64, 3},
      {"+3", u64, 3},
      {"+", u64, std::nullopt},
      {"-", u64, std::nullopt},
      {"-1", u64, std::nullopt},
      {"1x", u64, std::nullopt},
      {"", u64, std::nullopt},
      {" 3", u64, std::nullopt},
      {"++3", u64, std::nullopt},
      {"18446744073709551615", u64, u64},
      {"18446744073709551616", u64, std::nullopt},
      {"4294967295", u32, u32},
      {"4294967296", u32, std::nullopt},
      {"+0004294967295", u32, u32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(norvak_app::scheme_number(c.segment, c.max), c.want) << "'" << c.segment << "'";
  }
}

TEST(SchemeRoutes, Table) {
  RecordingSource source;
  // Entry 3 is a plain file; 4 a missing file; 5 face 1 of a non-collection.
  source.fonts = {{"A", "/f/a.ttf", 0}, {"B", "/f/b.ttf", 0},       {"C", "/f/c.ttf", 0},
                  {"D", "/f/d.ttf", 0}, {"E", "/f/missing.ttf", 0}, {"F", "/f/d.ttf", 1}};
  source.files["/f/d.ttf"] = bytes("font-d");
  struct Case {
    std::string path;
    int status;
    Headers headers;
    std::string body;
  };
  const std::string module(source.module.begin(), source.module.end());
  // The rows fix how a path is cut up. Leading slashes may be missing or doubled, a query is
  // dropped, and segments after the needed ones are ignored for wasm, font and page. A bgmodule id
  // keeps its slash, as in adalet/solust. Route names are case-sensitive. A page path needs
  // document, page and scale key; what follows the scale key does not change the answer, so
  // /page/1/0/4 and /page/1/0/4/0 give the same body.
  const std::vector<Case> cases = {
      {"/wasm", 200, kWasm, module},
      {"//wasm", 200, kWasm, module},
      {"/wasm/x", 200, kWasm, module},
      {"/wasm?v=abc", 200, kWasm, module},
      {"wasm", 200, kWasm, module},
      {"/", 404, {}, ""},
      {"", 404, {}, ""},
      {"/WASM", 404, {}, ""},
      {"/ipc/open_doc", 404, {}, ""},
      {"/wasmx", 404, {}, ""},
      {"/font/", 404, {}, ""},
      {"/font", 404, {}, ""},
      {"/font/-1", 404, {}, ""},
      {"/font/1x", 404, {}, ""},
      {"/font/+", 404, {}, ""},
      {"/font/+3", 200, kFont, "font-d"},
      {"/font/003", 200, kFont, "font-d"},
      {"/font/3/extra", 200, kFont, "font-d"},
      {"/font/3?x=1", 200, kFont, "font-d"},
      {"/font/4", 404, {}, ""}, // the file cannot be read
      {"/font/5", 404, {}, ""}, // the face cannot be cut out
      {"/font/6", 404, {}, ""}, // beyond the registry
      {"/font/18446744073709551615", 404, {}, ""},
      {"/font/18446744073709551616", 404, {}, ""},
      {"/bgmodule", 404, {}, ""},
      {"/bgmodule/", 404, {}, ""},
      {"/bgmodule/yargitay", 200, kPng, "PNG"},
      {"/bgmodule/dis", 200, kJpeg, "JPG"},
      {"/bgmodule/adalet/solust", 200, kJpeg, "JPG2"},
      {"/bgmodule/nope", 404, {}, ""},
      {"/page/1/0/4/0", 200, kBmp, "BM0@4"},
      {"/page/1/0/4", 200, kBmp, "BM0@4"},
      {"/page/1/2/4/7/extra", 200, kBmp, "BM2@4"},
      {"/page/+1/+3/+12/x", 200, kBmp, "BM3@12"},
      {"/page/1/0/4294967295/0", 200, kBmp, "BM0@4294967295"},
      {"/page/1/9999/4/0", 200, kBmp, ""},
      {"/page/1/0", 404, {}, ""},
      {"/page/1/0/4294967296/0", 404, {}, ""},
      {"/page/1/-0/4/0", 404, {}, ""},
      {"/page/1//4/0", 404, {}, ""},
      {"/page/2/0/4/0", 404, {}, ""},
      {"/page/18446744073709551616/0/4/0", 404, {}, ""},
  };
  for (const Case& c : cases) {
    const SchemeResponse r = norvak_app::serve_scheme(c.path, source);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.headers, c.headers) << c.path;
    // The body is turned into text so that a mismatch prints readably.
    EXPECT_EQ(std::string(r.body.begin(), r.body.end()), c.body) << c.path;
  }
  // Numbers that fail never reach the documents.
  for (const auto& [doc, page, sk] : source.page_calls) {
    // 2 is allowed because /page/2/0/4/0 is made of valid numbers and is turned down by the
    // source, not by the number rules.
    EXPECT_TRUE(doc == 1 || doc == 2) << doc;
  }
}

// The program's own source over real fonts, modules and documents.
class HostScheme : public ::testing::Test {
protected:
  // gtest runs this once before the suite's first test, so state_ and registry_ are shared: what
  // one test leaves in them is there for the next. The ASSERT leaves the function at once, so
  // *fonts is not touched after an error.
  static void SetUpTestSuite() {
    auto fonts = snapshot::fontset::FontSet::system();
    ASSERT_TRUE(fonts) << fonts.error().message;
    state_ = new norvak_app::AppState(std::move(*fonts));
    const fs::path root = app_testing::font_fixture_root();
    registry_ = new std::vector<FontEntry>(
        norvak_app::scan_font_folders(std::vector<fs::path>{root / "a", root / "b"}));
  }
  static void TearDownTestSuite() {
    delete state_;
    delete registry_;
  }
  static norvak_app::AppState* state_;
  static std::vector<FontEntry>* registry_;
  std::vector<uint8_t> module_ = bytes("\0asm\x01\0\0\0");
  // Built from module_, which therefore has to be declared above it, since members are initialised
  // in declaration order. The lambda looks up registry_ when it is called.
  norvak_app::HostSchemeSource source_{
      *state_, module_, []() -> const std::vector<FontEntry>& { return *registry_; }};

  // Finds the route number of a face by the end of its file path and its index in that file, so
  // the tests do not depend on the order in which the folders were scanned.
  std::size_t position_of(std::string_view file, uint64_t index) {
    for (std::size_t i = 0; i < registry_->size(); ++i) {
      if ((*registry_)[i].path.ends_with(file) && (*registry_)[i].index == index) {
        return i;
      }
    }
    // ADD_FAILURE marks the test as failed but does not stop it; the caller goes on with position
    // 0.
    ADD_FAILURE() << file;
    return 0;
  }
};
norvak_app::AppState* HostScheme::state_ = nullptr;
std::vector<FontEntry>* HostScheme::registry_ = nullptr;

// Opens face 0 of the data and returns its family and style names. When FreeType refuses the data,
// the names are empty and *faces keeps its old value.
std::pair<std::string, std::string> freetype_names(const std::vector<uint8_t>& data, long* faces) {
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  FT_Face face = nullptr;
  std::pair<std::string, std::string> names;
  if (FT_New_Memory_Face(library, data.data(), static_cast<FT_Long>(data.size()), 0, &face) == 0) {
    // FreeType may leave either name null, and both belong to the face, so they are copied into
    // strings before FT_Done_Face frees it.
    names = {face->family_name ? face->family_name : "", face->style_name ? face->style_name : ""};
    *faces = face->num_faces;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return names;
}

TEST_F(HostScheme, FontsServedAsFilesAndFacesOfCollections) {
  long faces = 0;
  const SchemeResponse bold = norvak_app::serve_scheme(
      "/font/" + std::to_string(position_of("Koleksiyon.ttc", 1)), source_);
  ASSERT_EQ(bold.status, 200);
  EXPECT_EQ(bold.headers, kFont);
  // freetype_names reads face 0, so finding "Bold" there means that face 1 of the collection has
  // become the first face of the served file.
  EXPECT_EQ(freetype_names(bold.body, &faces),
            std::make_pair(std::string("Koleksiyon"), std::string("Bold")));
  EXPECT_EQ(faces, 1); // a standalone file, not the collection

  const SchemeResponse whole = norvak_app::serve_scheme(
      "/font/" + std::to_string(position_of("Koleksiyon.ttc", 0)), source_);
  ASSERT_EQ(whole.status, 200);
  const auto file =
      platform::read_whole_file(app_testing::font_fixture_root() / "b/Koleksiyon.ttc");
  ASSERT_TRUE(file);
  EXPECT_EQ(whole.body, std::vector<uint8_t>(file->begin(), file->end())); // face 0: as stored
  EXPECT_EQ(freetype_names(whole.body, &faces).first, "Koleksiyon");
  // faces was overwritten by the call just above; the two checks have to stay in this order.
  EXPECT_EQ(faces, 3);

  const SchemeResponse plain = norvak_app::serve_scheme(
      "/font/" + std::to_string(position_of("LiberationSerif-Regular.ttf", 0)), source_);
  EXPECT_EQ(freetype_names(plain.body, &faces),
            std::make_pair(std::string("Liberation Serif"), std::string("Regular")));
}

TEST_F(HostScheme, FontFileDeletedAfterTheRegistryWasBuilt) {
  platform::testing::TempDir tmp;
  fs::copy_file(app_testing::font_fixture_root() / "a/LiberationSerif-Bold.ttf", tmp / "gone.ttf");
  const std::vector<FontEntry> registry = norvak_app::scan_font_folders(std::vector{tmp.path()});
  ASSERT_EQ(registry.size(), 1u);
  // The lambda refers to the local registry, which must stay declared before this source so that
  // it outlives it.
  norvak_app::HostSchemeSource source(*state_, module_,
                                      [&]() -> const std::vector<FontEntry>& { return registry; });
  // Served once while the file exists, so that the refusal below can only come from its removal
  // and not from a bad entry.
  EXPECT_EQ(norvak_app::serve_scheme("/font/0", source).status, 200);
  fs::remove(tmp / "gone.ttf");
  EXPECT_EQ(norvak_app::serve_scheme("/font/0", source), SchemeResponse{});
}

TEST_F(HostScheme, ModuleAndBackgroundImages) {
  const SchemeResponse wasm = norvak_app::serve_scheme("/wasm", source_);
  EXPECT_EQ(wasm.body, module_);
  const SchemeResponse png = norvak_app::serve_scheme("/bgmodule/yargitay", source_);
  ASSERT_EQ(png.status, 200);
  EXPECT_EQ(png.headers, kPng);
  ASSERT_GE(png.body.size(), 8u);
  // A PNG file carries the letters PNG in bytes 1 to 3, after one byte that is not text. The size
  // check above keeps this range inside the body.
  EXPECT_EQ(std::string(png.body.begin() + 1, png.body.begin() + 4), "PNG");
  for (const char* id : {"adalet/solust", "dis"}) {
    const SchemeResponse jpeg = norvak_app::serve_scheme(std::string("/bgmodule/") + id, source_);
    ASSERT_EQ(jpeg.status, 200) << id;
    EXPECT_EQ(jpeg.headers, kJpeg) << id;
    EXPECT_EQ(jpeg.body.at(0), 0xFF); // the image's own bytes, whatever their format
  }
  EXPECT_EQ(norvak_app::serve_scheme("/bgmodule/adalet/none", source_), SchemeResponse{});
}

TEST_F(HostScheme, PagesOfOpenDocuments) {
  {
    // The guard is released at the end of this block, before serve_scheme is asked for a page that
    // needs the same table.
    auto table = state_->docs.lock();
    ASSERT_TRUE(table);
    auto doc = norvak_app::make_open_doc("dilekce.udf", "/tmp/dilekce.udf",
                                         app_testing::generated_document(7, 90), {}, state_->fonts);
    // Page 1 is requested below and must not be the last one by accident, so the generated text
    // has to fill at least three pages.
    ASSERT_GE(doc.layout.pages.size(), 3u);
    table->docs().emplace(1, std::move(doc));
  }
  const SchemeResponse page = norvak_app::serve_scheme("/page/1/1/4/0", source_);
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.headers, kBmp);
  {
    auto table = state_->docs.lock();
    norvak_app::OpenDoc& doc = *table->find(1);
    snapshot::GlyphCache fresh;
    // Scale key 4 in the path has to match a render at scale 2.0f. The empty cache shows that the
    // served bytes do not depend on glyphs kept from an earlier render.
    auto want = snapshot::render_page_bmp(doc.layout, state_->fonts, 1, 2.0f, false, fresh);
    ASSERT_TRUE(want);
    EXPECT_EQ(page.body, *want);
    EXPECT_EQ(std::string(page.body.begin(), page.body.begin() + 2), "BM");
    // Pages count from 0, so the page count itself is the first number past the end. It is turned
    // into text now, because doc must not be used once the table is released.
    const std::string count = std::to_string(doc.layout.pages.size());
    // Lets go of the table before serve_scheme is called again, as the source needs it for the
    // pages.
    table.reset();
    for (const std::string& path : {std::string("/page/1/9999/4/0"), "/page/1/" + count + "/4"}) {
      const SchemeResponse past = norvak_app::serve_scheme(path, source_);
      EXPECT_EQ(past.status, 200) << path;
      EXPECT_EQ(past.headers, kBmp) << path;
      EXPECT_TRUE(past.body.empty()) << path;
    }
  }
  EXPECT_EQ(norvak_app::serve_scheme("/page/2/0/4/0", source_), SchemeResponse{});

  // A holder that failed while holding the table poisons it.
  try {
    // The guard is destroyed while the exception unwinds, and that is what poisons the table. This
    // comes last because the state is shared by the suite and the poisoning is not undone here.
    auto table = state_->docs.lock();
    throw std::runtime_error("komut yarıda kaldı");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(state_->docs.poisoned());
  // The same kind of path was served above; after the poisoning it must be refused like a document
  // that is not open.
  EXPECT_EQ(norvak_app::serve_scheme("/page/1/0/4/0", source_), SchemeResponse{});
}

} // namespace
