// Developer tool for checking layouts by eye: lays out a UDF file with the
// product's font set (the system fonts under their Windows names, as the
// desktop program and render_tool have them) and writes the pages as JSON
// and as an SVG of glyph boxes, rules, objects, borders and body limits,
// both streamed as they are made. Not part of the product.
//   layout_tool FILE.udf OUT.json OUT.svg [--verification] [--advanced]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "layout/document.h"
#include "snapshot/prepared.h"
#include "tools/json_out.h"

namespace {

using tools::JsonOut;

// Space between pages in the SVG, in points.
constexpr float kPageGap = 24.0f;

// Masking to 24 bits keeps the result at six digits: 0xFFFF8000 gives "#ff8000". That is what lets
// it fit in buf, with one byte for '#' and one for the terminator.
std::string hex_color(udf_model::Color c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(c.rgb & 0xFFFFFF));
  return buf;
}

// Writes a key and its value, so an object must be open. The kNoOffset marker becomes null, so a
// reader of the JSON can't take it for a real position.
void offset_json(JsonOut& j, std::string_view key, std::size_t offset) {
  j.key(key);
  if (offset == layout::kNoOffset) {
    j.null();
  } else {
    j.unsigned_integer(offset);
  }
}

void fills_json(JsonOut& j, std::string_view key, const std::vector<layout::FillRect>& fills) {
  j.key(key).begin_array();
  for (const auto& f : fills) {
    j.begin_object();
    j.member("x", f.x).member("y", f.y).member("w", f.w).member("h", f.h);
    j.member("color", hex_color(f.color));
    j.end_object();
  }
  j.end_array();
}

// Writes one page as one object, in page coordinates, without the downward shift that write_svg
// gives later pages. Every begin needs its matching end in the same order, because JsonOut writes
// the bracket it is told to and doesn't check that it fits the open container.
void page_json(JsonOut& j, const layout::Page& page) {
  j.begin_object();
  fills_json(j, "fills", page.fills);
  j.key("runs").begin_array();
  for (const auto& r : page.runs) {
    j.begin_object();
    j.member("family", r.family).member("size", r.size).member("bold", r.bold);
    j.member("italic", r.italic).member("color", hex_color(r.color));
    j.member("background", hex_color(r.background)).member("baseline", r.baseline);
    j.key("glyphs").begin_array();
    for (const auto& g : r.glyphs) {
      j.begin_object();
      j.member("x", g.x).member("advance", g.advance);
      // The offset is looked up through the page from both the run and the glyph. It may be
      // kNoOffset, hence offset_json rather than a plain member.
      offset_json(j, "offset", page.glyph_offset(r, g));
      j.member("glyph", g.glyph);
      j.end_object();
    }
    j.end_array();
    j.end_object();
  }
  j.end_array();
  j.key("rules").begin_array();
  for (const auto& r : page.rules) {
    j.begin_object();
    j.member("x0", r.x0).member("y0", r.y0).member("x1", r.x1).member("y1", r.y1);
    j.member("width", r.width).member("color", hex_color(r.color));
    j.end_object();
  }
  j.end_array();
  j.key("objects").begin_array();
  for (const auto& o : page.objects) {
    j.begin_object();
    j.member("x", o.x).member("y", o.y).member("w", o.w).member("h", o.h);
    j.member("descent", o.descent);
    offset_json(j, "offset", page.offset_of(o.offset));
    // The key is written for every object, with null where there is no barcode, so all objects
    // have the same keys.
    j.key("barcode");
    if (o.barcode) {
      j.string(*o.barcode);
    } else {
      j.null();
    }
    // Only the size of the image is written, not its bytes.
    j.member("image_bytes", o.image.size());
    j.end_object();
  }
  j.end_array();
  j.key("borders").begin_array();
  for (const auto& b : page.borders) {
    j.begin_object();
    j.member("x", b.x).member("y", b.y).member("w", b.w).member("h", b.h);
    // The sides are a bit mask written as a number. write_svg tests the same mask against the
    // layout::kSide constants.
    j.member("width", b.width).member("color", hex_color(b.color)).member("sides", b.sides);
    j.end_object();
  }
  j.end_array();
  j.key("anchors").begin_array();
  for (const auto& a : page.anchors) {
    j.begin_object();
    j.member("offset", page.offset_of(a.offset))
        .member("x0", a.x0)
        .member("x1", a.x1)
        .member("top", a.top);
    j.member("height", a.height).member("baseline", a.baseline);
    j.end_object();
  }
  j.end_array();
  fills_json(j, "overlays", page.overlays);
  j.key("tables").begin_array();
  for (const auto& t : page.tables) {
    j.begin_object();
    j.member("table", page.table_of(t.table)).member("top", t.top).member("bottom", t.bottom);
    j.key("col_edges").begin_array();
    for (const float x : t.col_edges) {
      j.number(x);
    }
    j.end_array();
    j.key("rows").begin_array();
    for (const auto& r : t.rows) {
      j.begin_object();
      j.member("row", r.row).member("top", r.top).member("bottom", r.bottom);
      j.end_object();
    }
    j.end_array();
    j.end_object();
  }
  j.end_array();
  j.key("cells").begin_array();
  for (const auto& c : page.cells) {
    j.begin_object();
    j.member("offset", page.offset_of(c.offset)).member("x0", c.x0).member("x1", c.x1);
    j.member("y0", c.y0).member("y1", c.y1);
    j.end_object();
  }
  j.end_array();
  j.key("leads").begin_array();
  for (const auto& l : page.leads) {
    j.begin_object();
    offset_json(j, "offset", page.offset_of(l.offset));
    j.member("baseline", l.baseline).member("x", l.x);
    j.end_object();
  }
  j.end_array();
  // Unlike the barcode and the watermark, a missing background leaves the key out instead of
  // writing null.
  if (page.background) {
    j.key("background").begin_object();
    j.member("x", page.background->x).member("y", page.background->y);
    j.member("w", page.background->w).member("h", page.background->h);
    j.end_object();
  }
  j.end_object();
}

// Writes the whole document as one object, streaming page after page. The last end_object closes
// the outermost container, at which point JsonOut also ends the line.
void result_json(JsonOut& j, const layout::LayoutResult& r) {
  j.begin_object();
  j.member("page_width", r.page_width).member("page_height", r.page_height);
  j.member("margin_left", r.margin_left).member("margin_top", r.margin_top);
  j.member("margin_right", r.margin_right).member("margin_bottom", r.margin_bottom);
  j.member("body_top", r.body_top).member("body_bottom", r.body_bottom);
  j.key("watermark");
  if (r.watermark) {
    j.string(*r.watermark);
  } else {
    j.null();
  }
  j.member("watermark_opacity", r.watermark_opacity);
  j.key("pages").begin_array();
  for (const auto& p : r.pages) {
    page_json(j, p);
  }
  j.end_array();
  j.end_object();
}

// Glyphs as boxes from the baseline up to 0.7 of the size (no outlines: the
// point is where things sit), rules as lines, objects and borders as frames,
// the body limits dashed.
void write_svg(std::ostream& s, const layout::LayoutResult& r) {
  const float w = r.page_width, h = r.page_height;
  // Every page takes its height plus the gap, the last one included: two pages 842 high give 2 *
  // 866 = 1732.
  const float total = static_cast<float>(r.pages.size()) * (h + kPageGap);
  // One buffer serves every element, so each snprintf must be followed by its write to the stream
  // before the next one. %g keeps numbers to six significant digits, which leaves the lines well
  // below 512 bytes.
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
                "viewBox=\"0 0 %g %g\">\n",
                w, total, w, total);
  s << buf;
  for (std::size_t i = 0; i < r.pages.size(); ++i) {
    const layout::Page& page = r.pages[i];
    // The group moves the page down, so everything inside it can use page coordinates unchanged.
    // With pages 842 high, the second starts at 866.
    const float oy = static_cast<float>(i) * (h + kPageGap);
    std::snprintf(buf, sizeof buf, "<g transform=\"translate(0 %g)\">\n", oy);
    s << buf;
    std::snprintf(buf, sizeof buf,
                  "<rect x=\"0\" y=\"0\" width=\"%g\" height=\"%g\" fill=\"white\" "
                  "stroke=\"#999\"/>\n",
                  w, h);
    s << buf;
    // The body frame takes its width from the side margins but its height from body_top and
    // body_bottom, which the layout gives separately from the top and bottom margins.
    std::snprintf(buf, sizeof buf,
                  "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\" "
                  "stroke=\"#8cf\" stroke-dasharray=\"4 3\" stroke-width=\"0.5\"/>\n",
                  r.margin_left, r.body_top, w - r.margin_left - r.margin_right,
                  r.body_bottom - r.body_top);
    s << buf;
    // SVG paints later elements over earlier ones, so the order of these loops matters: fills come
    // first to lie beneath the glyphs.
    for (const auto& f : page.fills) {
      std::snprintf(buf, sizeof buf,
                    "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"%s\"/>\n", f.x, f.y,
                    f.w, f.h, hex_color(f.color).c_str());
      s << buf;
    }
    // The frame colour tells the objects apart: orange for a barcode, blue for the others.
    for (const auto& o : page.objects) {
      std::snprintf(buf, sizeof buf,
                    "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"#eee\" "
                    "stroke=\"%s\" stroke-width=\"0.5\"/>\n",
                    o.x, o.y, o.w, o.h, o.barcode ? "#a60" : "#06a");
      s << buf;
    }
    for (const auto& run : page.runs) {
      // y grows downward, so the top of the box is the baseline minus 0.7 of the size. Size 10 on
      // baseline 100 gives a box from 93 to 100.
      const float top = run.baseline - 0.7f * run.size;
      for (const auto& g : run.glyphs) {
        // A glyph without an offset is filled red, while its outline keeps the colour of the run.
        // The strings from hex_color are temporaries that last until this call ends, so their
        // c_str() pointers must not be kept beyond it.
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"%s\" "
                      "fill-opacity=\"0.35\" stroke=\"%s\" stroke-width=\"0.2\"/>\n",
                      g.x, top, g.advance, 0.7f * run.size,
                      page.glyph_offset(run, g) == layout::kNoOffset ? "#c33"
                                                                     : hex_color(run.color).c_str(),
                      hex_color(run.color).c_str());
        s << buf;
      }
    }
    for (const auto& l : page.rules) {
      std::snprintf(buf, sizeof buf,
                    "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"%s\" "
                    "stroke-width=\"%g\"/>\n",
                    l.x0, l.y0, l.x1, l.y1, hex_color(l.color).c_str(), l.width);
      s << buf;
    }
    for (const auto& b : page.borders) {
      const float x0 = b.x, y0 = b.y, x1 = b.x + b.w, y1 = b.y + b.h;
      // Each side of the frame as its bit in the mask and the two end points of its line, so one
      // loop can draw whichever sides are set.
      const struct {
        uint8_t bit;
        float ax, ay, bx, by;
      } sides[] = {{layout::kSideLeft, x0, y0, x0, y1},
                   {layout::kSideTop, x0, y0, x1, y0},
                   {layout::kSideRight, x1, y0, x1, y1},
                   {layout::kSideBottom, x0, y1, x1, y1}};
      for (const auto& side : sides) {
        // A mask with only the left and top bits gives two lines, and a mask of 0 draws nothing.
        if (b.sides & side.bit) {
          std::snprintf(buf, sizeof buf,
                        "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"%s\" "
                        "stroke-width=\"%g\"/>\n",
                        side.ax, side.ay, side.bx, side.by, hex_color(b.color).c_str(), b.width);
          s << buf;
        }
      }
    }
    // Overlays are drawn last so that they cover the glyphs and lines, as fills must not.
    for (const auto& f : page.overlays) {
      std::snprintf(buf, sizeof buf,
                    "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"%s\"/>\n", f.x, f.y,
                    f.w, f.h, hex_color(f.color).c_str());
      s << buf;
    }
    s << "</g>\n";
  }
  s << "</svg>\n";
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "Kullanım: layout_tool DOSYA.udf ÇIKTI.json ÇIKTI.svg "
                         "[--verification] [--advanced]\n");
    return 2;
  }
  layout::LayoutOptions options;
  // Set explicitly, so the footer appears only with --verification, whatever the default of
  // LayoutOptions is.
  options.verification_footer = false;
  // Flags follow the three paths, in any order. An unknown one ends the run with 2 before any file
  // is opened, so a mistyped flag leaves existing outputs untouched.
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
  // The extra parentheses keep this from being parsed as a function declaration.
  // istreambuf_iterator reads raw bytes, where istream_iterator would skip whitespace.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  auto prepared = snapshot::prepare_document(bytes);
  if (!prepared) {
    std::fprintf(stderr, "%s\n", prepared.error().message.c_str());
    return 1;
  }
  // The fonts of the prepared document, laid out again with these options.
  const layout::LayoutResult result =
      layout::layout_document_with(prepared->document, prepared->fonts, options);
  // Opening truncates the targets, so it waits until the layout is done: an input that can't be
  // prepared leaves earlier outputs as they were.
  std::ofstream json_file(argv[2], std::ios::binary);
  std::ofstream svg_file(argv[3], std::ios::binary);
  // The outputs are independent: if the JSON can't be opened, the SVG is still written, and the
  // run ends with 1 below.
  if (json_file) {
    JsonOut json(json_file, 1);
    result_json(json, result);
  }
  if (svg_file) {
    write_svg(svg_file, result);
  }
  // Closing flushes what is still buffered, and a failure there shows only in the stream state.
  // The check must therefore come after both closes, and it also catches a file that never opened.
  json_file.close();
  svg_file.close();
  if (!json_file || !svg_file) {
    std::fprintf(stderr, "Çıktı yazılamadı\n");
    return 1;
  }
  std::printf("%zu sayfa\n", result.pages.size());
  return 0;
}
