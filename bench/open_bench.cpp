// The engine's open of the start-up bench's running text (numbered, justified
// court prose of 205 and 1,008 A4 pages), split into its steps: the zip, the
// content.xml parse into the model, the fonts, the editor over the model, and
// the layout, whose text decoding, measured items (character to glyph and
// width, fallback fonts), words and line breaking are also run alone so that
// what remains of the whole layout is placement, pagination and the passes
// over every page; last the caret index, and the open's head (the first
// screen's pages) with the rest laid out after it. A plain timing tool in
// both trees:
//   open_bench [--write DIR] [PAGES ...]   natively (205 1008): generates the
//       documents and, with --write, leaves them as DIR/belge-PAGES.udf;
//   node scripts/run_wasm.mjs build/wasm/bin/open_wasm_bench.wasm FILE.udf ...
//       with absolute paths inside the source tree (the runner opens only it
//       and the font folders to the program), e.g. DIR = $PWD/build/open_bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor-core/editor.h"
#include "editor-wasm/state.h"
#include "layout/caret.h"
#include "layout/document.h"
#include "layout/items.h"
#include "layout/line_cache.h"
#include "layout/paragraph.h"
#include "layout/style.h"
#include "layout/tests/test_fonts.h"
#include "layout/text_decode.h"
#include "udf-io/parse.h"
#include "udf-model/document.h"

#ifndef __wasm__
#include "bench/court_text.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

class CountingSink : public layout::LineSink {
public:
  void emit(const layout::BrokenLine& line) override { items += line.items.size() + 1; }
  std::size_t items = 0;
};

struct Split {
  double unzip = 0, parse = 0, fonts = 0, editor = 0, decode = 0, items = 0, words = 0,
         breaking = 0, layout = 0, caret = 0, head = 0, rest = 0;
  std::size_t pages = 0;
};

Split open_once(const std::vector<uint8_t>& udf) {
  Split s;
  auto t = Clock::now();
  const auto xml = udf_io::read_content_xml(udf);
  s.unzip = ms_since(t);
  if (!xml) {
    std::fprintf(stderr, "%s\n", xml.error().message.c_str());
    std::exit(1);
  }
  t = Clock::now();
  auto doc = udf_io::parse::parse_content_xml(*xml);
  s.parse = ms_since(t);
  if (!doc) {
    std::fprintf(stderr, "%s\n", doc.error().message.c_str());
    std::exit(1);
  }

  // The faces are parsed when first asked for, as the engine's font set does.
  t = Clock::now();
  layout_test::TestFonts fonts;
  (void)fonts.resolve("Times New Roman", false, false);
  for (std::string_view family : layout::kFallbackFamilies) {
    (void)fonts.resolve(family, false, false);
  }
  s.fonts = ms_since(t);

  t = Clock::now();
  editor_core::Editor editor(std::move(*doc));
  s.editor = ms_since(t);
  const udf_model::Document& d = editor.document();
  const layout::LayoutOptions options = editor_wasm::default_options();

  // The steps of the layout alone, over the body paragraphs.
  t = Clock::now();
  layout::DecodedText decoded;
  decoded.update(d.text);
  s.decode = ms_since(t);
  const std::u32string& text = decoded.chars();
  const layout::PageGeometry page = layout::page_geometry(d.page);
  const float left = page.left;
  const float right = page.width - page.right;
  std::vector<layout::ParagraphItems> items;
  std::vector<layout::StyleTable> tables;
  t = Clock::now();
  for (const auto& element : d.elements) {
    if (const auto* p = std::get_if<udf_model::Paragraph>(&element)) {
      layout::StyleTable& table = tables.emplace_back();
      items.push_back(layout::build_items(p->inlines, text, fonts, table, options.word_spacing));
      (void)layout::paragraph_default_style(p->inlines, fonts, table);
    }
  }
  s.items = ms_since(t);
  std::vector<std::vector<layout::Token>> words;
  t = Clock::now();
  for (const auto& i : items) {
    words.push_back(layout::tokenize(i.items));
  }
  s.words = ms_since(t);
  CountingSink sink;
  const layout::ParagraphGeometry g{left, right, left, right, left, left, right};
  t = Clock::now();
  std::size_t k = 0;
  for (const auto& element : d.elements) {
    if (const auto* p = std::get_if<udf_model::Paragraph>(&element)) {
      layout::place_tokens(words[k++], p->style, g, false, false, sink);
    }
  }
  s.breaking = ms_since(t);

  // The whole layout and the caret index as the engine's open makes them.
  layout::LineCache line_cache;
  t = Clock::now();
  const layout::LayoutResult result = layout::layout_document_with(d, fonts, options, &line_cache);
  s.layout = ms_since(t);
  layout::CaretCache caret_cache;
  t = Clock::now();
  const layout::CaretIndex index =
      layout::caret_index_with(result, caret_cache, line_cache.origins(), layout::CaretIndex{});
  s.caret = ms_since(t);
  s.pages = result.pages.size();

  // The engine's open since it lays out the first screen's pages: the head,
  // then the rest with the head's cache after the first paint.
  layout::LineCache head_cache;
  t = Clock::now();
  const layout::HeadLayout head = layout::layout_document_head(
      d, fonts, options, head_cache, editor_wasm::first_screen_pages(d.page));
  s.head = ms_since(t);
  t = Clock::now();
  const layout::LayoutResult rest = layout::layout_document_with(d, fonts, options, &head_cache);
  s.rest = ms_since(t);
  if (rest.pages.size() != result.pages.size() || head.layout.pages.empty()) {
    std::fprintf(stderr, "the head and the rest are not the whole layout\n");
    std::exit(1);
  }
  return s;
}

double median_of(std::vector<Split>& runs, double Split::*field) {
  std::vector<double> v;
  for (const Split& s : runs) {
    v.push_back(s.*field);
  }
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(const char* name, const std::vector<uint8_t>& udf) {
  constexpr int kRounds = 5;
  std::vector<Split> runs;
  for (int i = 0; i < kRounds; ++i) {
    runs.push_back(open_once(udf));
  }
  const auto m = [&](double Split::*f) { return median_of(runs, f); };
  const double rest = m(&Split::layout) - m(&Split::decode) - m(&Split::items) - m(&Split::words) -
                      m(&Split::breaking);
  std::printf("%s: %zu pages, %zu KB; medians of %d opens, ms\n", name, runs[0].pages,
              udf.size() / 1024, kRounds);
  std::printf("  unzip %.1f  content.xml+model %.1f  fonts %.1f  editor %.1f\n", m(&Split::unzip),
              m(&Split::parse), m(&Split::fonts), m(&Split::editor));
  std::printf("  layout %.1f: decode %.1f  items (glyphs, widths) %.1f  words %.1f  "
              "line breaking %.1f  placement, pages and the rest %.1f\n",
              m(&Split::layout), m(&Split::decode), m(&Split::items), m(&Split::words),
              m(&Split::breaking), rest);
  std::printf("  caret index %.1f\n", m(&Split::caret));
  std::printf("  open's first screen: head %.1f, then the rest %.1f\n", m(&Split::head),
              m(&Split::rest));
  // The first open also grows the heap (and, in wasm, compiles on first
  // call), which the medians leave out.
  const Split& f = runs[0];
  std::printf("  first open: unzip+parse %.1f  layout %.1f  caret index %.1f\n", f.unzip + f.parse,
              f.layout, f.caret);
  std::fflush(stdout);
}

[[maybe_unused]] std::vector<uint8_t> read_file(const char* path) {
  std::vector<uint8_t> out;
  if (std::FILE* f = std::fopen(path, "rb")) {
    uint8_t buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
      out.insert(out.end(), buf, buf + n);
    }
    std::fclose(f);
  }
  if (out.empty()) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(1);
  }
  return out;
}

} // namespace

int main(int argc, char** argv) {
#ifndef __wasm__
  std::string dir;
  std::vector<std::size_t> lengths;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--write" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      lengths.push_back(static_cast<std::size_t>(std::strtoul(argv[i], nullptr, 10)));
    }
  }
  if (lengths.empty()) {
    lengths = {205, 1008};
  }
  for (const std::size_t pages : lengths) {
    const bench::CourtText text = bench::court_text_of_pages(pages);
    if (!dir.empty()) {
      const std::string path = dir + "/belge-" + std::to_string(pages) + ".udf";
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (!f || std::fwrite(text.udf.data(), 1, text.udf.size(), f) != text.udf.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
      std::fclose(f);
    }
    report(("running text of " + std::to_string(pages) + " pages").c_str(), text.udf);
  }
#else
  for (int i = 1; i < argc; ++i) {
    report(argv[i], read_file(argv[i]));
  }
#endif
  return 0;
}
