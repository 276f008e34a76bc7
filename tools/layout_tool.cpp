// Developer tool for checking layouts by eye: lays out a UDF file with the
// test fonts and writes the pages as JSON and as an SVG of glyph boxes,
// rules, objects, borders and body limits. Not part of the product.
//   layout_tool FILE.udf OUT.json OUT.svg [--verification] [--advanced]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "layout/document.h"
#include "layout/tests/test_fonts.h"
#include "udf-io/parse.h"

namespace {

using nlohmann::ordered_json;

// Space between pages in the SVG, in points.
constexpr float kPageGap = 24.0f;

std::string hex_color(udf_model::Color c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(c.rgb & 0xFFFFFF));
  return buf;
}

ordered_json offset_json(std::size_t offset) {
  return offset == layout::kNoOffset ? ordered_json(nullptr) : ordered_json(offset);
}

ordered_json page_json(const layout::Page& page) {
  ordered_json runs = ordered_json::array();
  for (const auto& r : page.runs) {
    ordered_json glyphs = ordered_json::array();
    for (const auto& g : r.glyphs) {
      glyphs.push_back({{"x", g.x},
                        {"advance", g.advance},
                        {"offset", offset_json(g.offset)},
                        {"glyph", g.glyph}});
    }
    runs.push_back({{"family", r.family},
                    {"size", r.size},
                    {"bold", r.bold},
                    {"italic", r.italic},
                    {"color", hex_color(r.color)},
                    {"background", hex_color(r.background)},
                    {"baseline", r.baseline},
                    {"glyphs", glyphs}});
  }
  ordered_json rules = ordered_json::array();
  for (const auto& r : page.rules) {
    rules.push_back({{"x0", r.x0},
                     {"y0", r.y0},
                     {"x1", r.x1},
                     {"y1", r.y1},
                     {"width", r.width},
                     {"color", hex_color(r.color)}});
  }
  ordered_json objects = ordered_json::array();
  for (const auto& o : page.objects) {
    objects.push_back({{"x", o.x},
                       {"y", o.y},
                       {"w", o.w},
                       {"h", o.h},
                       {"descent", o.descent},
                       {"offset", offset_json(o.offset)},
                       {"barcode", o.barcode ? ordered_json(*o.barcode) : ordered_json(nullptr)},
                       {"image_bytes", o.image.size()}});
  }
  ordered_json boxes = ordered_json::array();
  for (const auto& b : page.borders) {
    boxes.push_back({{"x", b.x},
                     {"y", b.y},
                     {"w", b.w},
                     {"h", b.h},
                     {"width", b.width},
                     {"color", hex_color(b.color)},
                     {"sides", b.sides}});
  }
  auto fills_json = [](const std::vector<layout::FillRect>& fills) {
    ordered_json out = ordered_json::array();
    for (const auto& f : fills) {
      out.push_back(
          {{"x", f.x}, {"y", f.y}, {"w", f.w}, {"h", f.h}, {"color", hex_color(f.color)}});
    }
    return out;
  };
  ordered_json anchors = ordered_json::array();
  for (const auto& a : page.anchors) {
    anchors.push_back({{"offset", a.offset},
                       {"x0", a.x0},
                       {"x1", a.x1},
                       {"top", a.top},
                       {"height", a.height},
                       {"baseline", a.baseline}});
  }
  ordered_json leads = ordered_json::array();
  for (const auto& l : page.leads) {
    leads.push_back({{"offset", offset_json(l.offset)}, {"baseline", l.baseline}, {"x", l.x}});
  }
  ordered_json tables = ordered_json::array();
  for (const auto& t : page.tables) {
    ordered_json rows = ordered_json::array();
    for (const auto& r : t.rows) {
      rows.push_back({{"row", r.row}, {"top", r.top}, {"bottom", r.bottom}});
    }
    tables.push_back({{"table", t.table},
                      {"top", t.top},
                      {"bottom", t.bottom},
                      {"col_edges", t.col_edges},
                      {"rows", rows}});
  }
  ordered_json cells = ordered_json::array();
  for (const auto& c : page.cells) {
    cells.push_back({{"offset", c.offset}, {"x0", c.x0}, {"x1", c.x1}, {"y0", c.y0}, {"y1", c.y1}});
  }
  ordered_json out = {{"fills", fills_json(page.fills)},
                      {"runs", runs},
                      {"rules", rules},
                      {"objects", objects},
                      {"borders", boxes},
                      {"anchors", anchors},
                      {"overlays", fills_json(page.overlays)},
                      {"tables", tables},
                      {"cells", cells},
                      {"leads", leads}};
  if (page.background) {
    out["background"] = {{"x", page.background->x},
                         {"y", page.background->y},
                         {"w", page.background->w},
                         {"h", page.background->h}};
  }
  return out;
}

ordered_json result_json(const layout::LayoutResult& r) {
  ordered_json pages = ordered_json::array();
  for (const auto& p : r.pages) {
    pages.push_back(page_json(p));
  }
  return {{"page_width", r.page_width},
          {"page_height", r.page_height},
          {"margin_left", r.margin_left},
          {"margin_top", r.margin_top},
          {"margin_right", r.margin_right},
          {"margin_bottom", r.margin_bottom},
          {"body_top", r.body_top},
          {"body_bottom", r.body_bottom},
          {"watermark", r.watermark ? ordered_json(*r.watermark) : ordered_json(nullptr)},
          {"watermark_opacity", r.watermark_opacity},
          {"pages", pages}};
}

// Glyphs as boxes from the baseline up to 0.7 of the size (no outlines: the
// point is where things sit), rules as lines, objects and borders as frames,
// the body limits dashed.
std::string svg_of(const layout::LayoutResult& r) {
  const float w = r.page_width, h = r.page_height;
  const float total = static_cast<float>(r.pages.size()) * (h + kPageGap);
  std::string s;
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
                "viewBox=\"0 0 %g %g\">\n",
                w, total, w, total);
  s += buf;
  for (std::size_t i = 0; i < r.pages.size(); ++i) {
    const layout::Page& page = r.pages[i];
    const float oy = static_cast<float>(i) * (h + kPageGap);
    std::snprintf(buf, sizeof buf, "<g transform=\"translate(0 %g)\">\n", oy);
    s += buf;
    std::snprintf(buf, sizeof buf,
                  "<rect x=\"0\" y=\"0\" width=\"%g\" height=\"%g\" fill=\"white\" "
                  "stroke=\"#999\"/>\n",
                  w, h);
    s += buf;
    std::snprintf(buf, sizeof buf,
                  "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\" "
                  "stroke=\"#8cf\" stroke-dasharray=\"4 3\" stroke-width=\"0.5\"/>\n",
                  r.margin_left, r.body_top, w - r.margin_left - r.margin_right,
                  r.body_bottom - r.body_top);
    s += buf;
    for (const auto& f : page.fills) {
      std::snprintf(buf, sizeof buf,
                    "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"%s\"/>\n", f.x, f.y,
                    f.w, f.h, hex_color(f.color).c_str());
      s += buf;
    }
    for (const auto& o : page.objects) {
      std::snprintf(buf, sizeof buf,
                    "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"#eee\" "
                    "stroke=\"%s\" stroke-width=\"0.5\"/>\n",
                    o.x, o.y, o.w, o.h, o.barcode ? "#a60" : "#06a");
      s += buf;
    }
    for (const auto& run : page.runs) {
      const float top = run.baseline - 0.7f * run.size;
      for (const auto& g : run.glyphs) {
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"%s\" "
                      "fill-opacity=\"0.35\" stroke=\"%s\" stroke-width=\"0.2\"/>\n",
                      g.x, top, g.advance, 0.7f * run.size,
                      g.offset == layout::kNoOffset ? "#c33" : hex_color(run.color).c_str(),
                      hex_color(run.color).c_str());
        s += buf;
      }
    }
    for (const auto& l : page.rules) {
      std::snprintf(buf, sizeof buf,
                    "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"%s\" "
                    "stroke-width=\"%g\"/>\n",
                    l.x0, l.y0, l.x1, l.y1, hex_color(l.color).c_str(), l.width);
      s += buf;
    }
    for (const auto& b : page.borders) {
      const float x0 = b.x, y0 = b.y, x1 = b.x + b.w, y1 = b.y + b.h;
      const struct {
        uint8_t bit;
        float ax, ay, bx, by;
      } sides[] = {{layout::kSideLeft, x0, y0, x0, y1},
                   {layout::kSideTop, x0, y0, x1, y0},
                   {layout::kSideRight, x1, y0, x1, y1},
                   {layout::kSideBottom, x0, y1, x1, y1}};
      for (const auto& side : sides) {
        if (b.sides & side.bit) {
          std::snprintf(buf, sizeof buf,
                        "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"%s\" "
                        "stroke-width=\"%g\"/>\n",
                        side.ax, side.ay, side.bx, side.by, hex_color(b.color).c_str(), b.width);
          s += buf;
        }
      }
    }
    for (const auto& f : page.overlays) {
      std::snprintf(buf, sizeof buf,
                    "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"%s\"/>\n", f.x, f.y,
                    f.w, f.h, hex_color(f.color).c_str());
      s += buf;
    }
    s += "</g>\n";
  }
  s += "</svg>\n";
  return s;
}

bool write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
  return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "Kullanım: layout_tool DOSYA.udf ÇIKTI.json ÇIKTI.svg "
                         "[--verification] [--advanced]\n");
    return 2;
  }
  layout::LayoutOptions options;
  options.verification_footer = false;
  for (int i = 4; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--verification") {
      options.verification_footer = true;
    } else if (flag == "--advanced") {
      options.advanced_mode = true;
    } else {
      std::fprintf(stderr, "Bilinmeyen seçenek: %s\n", argv[i]);
      return 2;
    }
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "Dosya açılamadı: %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const auto doc = udf_io::parse_udf(bytes);
  if (!doc) {
    std::fprintf(stderr, "%s\n", doc.error().to_string().c_str());
    return 1;
  }
  layout_test::TestFonts fonts;
  const layout::LayoutResult result = layout::layout_document_with(*doc, fonts, options);
  for (const std::string& e : fonts.errors()) {
    std::fprintf(stderr, "Yazı tipi okunamadı: %s\n", e.c_str());
  }
  if (!write_file(argv[2], result_json(result).dump(1)) || !write_file(argv[3], svg_of(result))) {
    std::fprintf(stderr, "Çıktı yazılamadı\n");
    return 1;
  }
  std::printf("%zu sayfa\n", result.pages.size());
  return 0;
}
