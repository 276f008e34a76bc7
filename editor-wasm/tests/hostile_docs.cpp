// The hostile shapes, each built from a few lines of content.xml and
// compressed into a zip archive the way a stranger would send it.
#include "editor-wasm/tests/hostile_docs.h"

#include <string_view>

#include "base/base64.h"
#include "base/deflate.h"
#include "base/zip.h"
#include "snapshot/tests/test_png.h"
#include "udf-model/limits.h"

namespace hostile {
namespace {

// Reserves the full size once, so that shapes tens of megabytes long are built without regrowing
// the string. A count of zero gives an empty string.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) {
    out += s;
  }
  return out;
}

// The parameter is unsigned, so a caller that needs a negative value writes the minus sign itself,
// as distinct_colours does. A float argument loses its fraction: 120.5 comes out as 120.
std::string num(uint64_t v) {
  return std::to_string(v);
}

// Characters of UTF-8 text: offsets in content.xml count characters.
std::size_t chars_of(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    // A UTF-8 continuation byte has the form 10xxxxxx, so counting the other bytes counts
    // characters: "Ş" is 0xC5 0x9E and adds one. The input is taken to be valid UTF-8; nothing
    // here checks it.
    n += (c & 0xC0) != 0x80;
  }
  return n;
}

// Every argument goes in unescaped. The text must not contain "]]>", which would close the CDATA
// section early, and the other arguments must already be well-formed XML. The template shapes pass
// their <data> block as extras, which lands after the styles.
std::string content_xml(std::string_view text, std::string_view elements,
                        std::string_view extras = {}, std::string_view styles = {},
                        std::string_view properties = {}) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template format_id=\"1.8\">";
  out += "<content><![CDATA[";
  out += text;
  out += "]]></content><properties>";
  out += properties;
  out += "</properties><elements resolver=\"hvl-default\">";
  out += elements;
  out += "</elements><styles>";
  // An empty argument still gives the document a style named "default". A caller that passes its
  // own styles replaces this one and has to declare "default" itself, as many_styles does.
  out += styles.empty() ? std::string_view("<style name=\"default\"/>") : styles;
  out += "</styles>";
  out += extras;
  out += "</template>";
  return out;
}

// An archive entry besides content.xml; the name is its path inside the zip.
struct Part {
  std::string name;
  std::vector<uint8_t> bytes;
};

// content.xml is deflated, which turns a hugely repetitive document into a small archive, while
// the extra parts are stored as they are. If the archive cannot be finished the result is an empty
// vector, not an error.
std::vector<uint8_t> zip(std::string_view content, const std::vector<Part>& parts = {}) {
  base::ZipWriter w({.method = base::kZipDeflated, .level = base::kDeflateFast});
  (void)w.add("content.xml", {reinterpret_cast<const uint8_t*>(content.data()), content.size()});
  for (const Part& p : parts) {
    (void)w.add(p.name, p.bytes, {.method = base::kZipStored, .level = 0});
  }
  // Finishing consumes the writer, so nothing can be added to it after this.
  auto out = std::move(w).finish();
  return out ? std::move(*out) : std::vector<uint8_t>{};
}

// Copies the bytes without looking at their encoding, which lets bare_bad_encoding pass text that
// is not UTF-8.
std::vector<uint8_t> bytes_of(std::string_view s) {
  return {s.begin(), s.end()};
}

// Start and length count characters of the document text, not bytes. A caller may use text.size()
// for them only while its text is pure ASCII; otherwise it has to keep a separate character count,
// as court_file does.
std::string run(std::size_t start, std::size_t length, std::string_view attrs = {}) {
  std::string out = "<content startOffset=\"" + num(start) + "\" length=\"" + num(length) + "\"";
  if (!attrs.empty()) {
    out += ' ';
    out += attrs;
  }
  return out + "/>";
}

std::string paragraph(std::string_view inner, std::string_view attrs = {}) {
  std::string out = "<paragraph";
  if (!attrs.empty()) {
    out += ' ';
    out += attrs;
  }
  return out + ">" + std::string(inner) + "</paragraph>";
}

// ---- PNG files, built by hand so a test can state every chunk ----

void put_u32be(std::vector<uint8_t>& out, uint32_t v) {
  // Most significant byte first, as PNG requires: 16 becomes 00 00 00 10. The shift has to be
  // signed, since the loop ends when it drops to -8.
  for (int s = 24; s >= 0; s -= 8) {
    out.push_back(static_cast<uint8_t>(v >> s));
  }
}

// Writes length, type, data and CRC. A declared length replaces only the length field: the data
// and the CRC still follow the real bytes, so a chunk can lie about its size and be correct
// otherwise.
void chunk(std::vector<uint8_t>& out, const char* type, std::span<const uint8_t> data,
           std::optional<uint32_t> declared_length = std::nullopt) {
  put_u32be(out, declared_length.value_or(static_cast<uint32_t>(data.size())));
  // Marks the spot after the length field, because a PNG CRC covers the type and the data but not
  // the length.
  const std::size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC is computed before put_u32be appends anything, so the span is no longer needed if the
  // vector then reallocates.
  put_u32be(out, base::crc32(std::span<const uint8_t>(out).subspan(at)));
}

using snapshot::testing::zlib_stream;

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The 13 bytes of an IHDR chunk. The three zeros are the compression, filter and interlace
// methods, so rows are stored in plain order. Callers here use colour type 2 for RGB and 0 for
// greyscale.
std::vector<uint8_t> ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour) {
  std::vector<uint8_t> d;
  put_u32be(d, w);
  put_u32be(d, h);
  d.insert(d.end(), {depth, colour, 0, 0, 0});
  return d;
}

// A PNG of the given raw (filtered) rows; `tag` goes into a tEXt chunk so
// that otherwise equal files differ.
std::vector<uint8_t> png(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour,
                         std::span<const uint8_t> idat, std::string_view tag = {}) {
  std::vector<uint8_t> out(std::begin(kPngSignature), std::end(kPngSignature));
  chunk(out, "IHDR", ihdr(w, h, depth, colour));
  if (!tag.empty()) {
    std::vector<uint8_t> text = bytes_of("Comment");
    // In a tEXt chunk a zero byte separates the keyword from the text.
    text.push_back(0);
    text.insert(text.end(), tag.begin(), tag.end());
    chunk(out, "tEXt", text);
  }
  chunk(out, "IDAT", idat);
  chunk(out, "IEND", {});
  return out;
}

// The zlib stream of a bilevel picture of w x h pixels, all white.
std::vector<uint8_t> blank_bilevel_idat(uint32_t w, uint32_t h) {
  // One filter byte, then the pixels packed eight to a byte and rounded up: a width of 8192 gives
  // 1 + 1024 = 1025 bytes, a width of 9 gives 1 + 2 = 3.
  const std::size_t row = 1 + (w + 7) / 8;
  // A set bit is white in one-bit greyscale. The fill also covers the filter bytes, which the loop
  // below must put back to 0 for the rows to be valid.
  std::vector<uint8_t> raw(row * h, 0xFF);
  for (std::size_t y = 0; y < h; ++y) {
    raw[y * row] = 0; // filter: none
  }
  return zlib_stream(raw, 9);
}

// RGB noise that no compressor shrinks.
std::vector<uint8_t> noise_png(uint32_t w, uint32_t h, uint32_t seed) {
  const std::size_t row = 1 + std::size_t{w} * 3;
  std::vector<uint8_t> raw(row * h);
  uint32_t x = seed;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A linear congruential generator that wraps at 32 bits, so a given seed yields the same
    // picture on every run. The top byte is used because the low bits of such a generator repeat
    // after short periods.
    x = x * 1664525u + 1013904223u;
    // The first byte of each row is the filter type and has to stay 0; noise there would mostly be
    // an invalid filter.
    raw[i] = i % row == 0 ? 0 : static_cast<uint8_t>(x >> 24);
  }
  return png(w, h, 8, 2, zlib_stream(raw, 1));
}

// The picture stands in for exactly one character, which the caller must put into the text at that
// offset. Callers here write U+00B8, which is one character but two bytes in UTF-8. The file is
// base64-encoded anew on each call, so a repeated picture is repeated in full in the XML.
std::string image(std::size_t start, const std::vector<uint8_t>& file, float w_pt, float h_pt) {
  return "<image startOffset=\"" + num(start) + "\" length=\"1\" width=\"" + num(w_pt) +
         "\" height=\"" + num(h_pt) + "\" imageData=\"" + base::base64_encode(file) + "\"/>";
}

// The code is inserted unescaped, so it must not contain "<" or "&".
std::vector<uint8_t> properties_part(std::string_view code) {
  return bytes_of("<?xml version=\"1.0\" encoding=\"UTF-8\"?><properties>"
                  "<entry key=\"uyapdogrulamakodu\">" +
                  std::string(code) + "</entry></properties>");
}

// ---- The shapes ----

Shape shape(std::string name, std::string what, Expect expect, std::string message_part,
            uint32_t steps, std::vector<uint8_t> bytes) {
  Shape s;
  s.name = std::move(name);
  s.what = std::move(what);
  s.expect = expect;
  s.message_part = std::move(message_part);
  s.steps = steps;
  s.bytes = std::move(bytes);
  return s;
}

// The text is only 50,000 characters, but the runs together cover 1,000 x 50,000 = 50 million, so
// a limit on the stored text alone would not catch it.
Shape runs_over_text() {
  const std::size_t n = 50'000;
  std::string inner;
  for (int i = 0; i < 1000; ++i) {
    inner += run(0, n);
  }
  return shape("runs_over_text", "1,000 runs each covering one 50,000-character text",
               Expect::kRefuse, "karakter", kStepNone,
               zip(content_xml(repeat("x", n - 1) + "\n", paragraph(inner))));
}

// Each paragraph has two characters: the field covers the "X" and the run covers the line feed.
// Filling all 2,000 fields with the one value would give 200 million characters from a document of
// a few hundred kilobytes.
Shape template_shared_value() {
  std::string text;
  std::string blocks;
  for (int i = 0; i < 2000; ++i) {
    blocks += paragraph("<field fieldName=\"ad\" startOffset=\"" + num(text.size()) +
                        "\" length=\"1\"/>" + run(text.size() + 1, 1));
    text += "X\n";
  }
  const std::string data = "<data><ad>" + repeat("a", 100'000) + "</ad></data>";
  return shape("template_shared_value", "2,000 template fields sharing one 100 KB value",
               Expect::kRefuse, "karakter", kStepNone, zip(content_xml(text, blocks, data)));
}

// The document text is two characters long; all the bulk sits in the <data> value that the field
// refers to.
Shape template_newlines() {
  const std::string blocks =
      paragraph("<field fieldName=\"ad\" startOffset=\"0\" length=\"1\"/>" + run(1, 1));
  std::string data = "<data><ad>";
  data.append(100'000'000, '\n');
  data += "</ad></data>";
  return shape("template_newlines", "one template value of 100 million line feeds", Expect::kRefuse,
               "karakter", kStepNone, zip(content_xml("X\n", blocks, data)));
}

// The run is n + 1 long because it also covers the closing line feed.
Shape huge_paragraph() {
  const std::size_t n = 50'000'000;
  std::string text(n, 'a');
  text += '\n';
  return shape("huge_paragraph", "one paragraph of 50 million characters", Expect::kRefuse,
               "karakter", kStepNone, zip(content_xml(text, paragraph(run(0, n + 1)))));
}

Shape empty_paragraphs() {
  // The element is 12 bytes long, so dividing 64 MiB by 12 gives 5,592,405 paragraphs. They have
  // no runs and share a text of a single line feed.
  return shape("empty_paragraphs", "64 MiB of <paragraph/>", Expect::kRefuse, "paragraf", kStepNone,
               zip(content_xml("\n", repeat("<paragraph/>", (64u << 20) / 12))));
}

// The text limit itself, in one paragraph and in ordinary ones: the largest
// text a document may hold opens within the bounds.
Shape text_at_limit(bool one_paragraph) {
  const std::size_t n = udf_model::limits::kMaxTextChars;
  static constexpr std::string_view kLine =
      "Davacı vekili dilekçesinde müvekkilinin ücret alacaklarının ödenmediğini ileri sürdü ";
  std::string text;
  // The extra quarter allows for the Turkish letters, which take two bytes each while the limit
  // counts characters.
  text.reserve(n + n / 4);
  std::string blocks;
  std::size_t chars = 0;
  std::size_t para_start = 0;
  // The + 1 keeps room for a line feed, whether added in the loop or after it. The finished text
  // therefore never exceeds n and falls short of it by at most one kLine.
  while (chars + chars_of(kLine) + 1 < n) {
    text += kLine;
    chars += chars_of(kLine);
    // Closes a paragraph at the first line that takes it past 1,500 characters. With one_paragraph
    // set this never happens, and the single paragraph after the loop covers the whole text.
    if (!one_paragraph && chars - para_start > 1500) {
      text += '\n';
      ++chars;
      blocks += paragraph(run(para_start, chars - para_start));
      para_start = chars;
    }
  }
  text += '\n';
  ++chars;
  blocks += paragraph(run(para_start, chars - para_start));
  return shape(one_paragraph ? "text_limit_one_paragraph" : "text_limit",
               one_paragraph ? "a text at the character limit in one paragraph"
                             : "a text at the character limit in ordinary paragraphs",
               Expect::kOpen, {}, kStepNone, zip(content_xml(text, blocks)));
}

Shape many_attributes() {
  std::string attrs;
  for (int i = 0; i < 200'000; ++i) {
    // The number keeps every attribute name distinct, since XML does not allow the same attribute
    // twice on one element.
    attrs += " a" + num(i) + "=\"1\"";
  }
  return shape("many_attributes", "one run with 200,000 attributes", Expect::kOpen, {}, kStepNone,
               zip(content_xml("abc\n", paragraph(run(0, 4, attrs)))));
}

// Each cell holds one paragraph of two characters, "x" and a line feed, so 512 x 512 cells make
// 524,288 characters of text. The ASCII text lets text.size() serve as the character offset.
Shape table(std::string name, std::string what, std::size_t rows, std::size_t columns,
            Expect expect) {
  std::string text;
  std::string xml = "<table columnCount=\"" + num(columns) + "\">";
  for (std::size_t r = 0; r < rows; ++r) {
    xml += "<row>";
    for (std::size_t c = 0; c < columns; ++c) {
      xml += "<cell>" + paragraph(run(text.size(), 2)) + "</cell>";
      text += "x\n";
    }
    xml += "</row>";
  }
  xml += "</table>";
  // A last paragraph after the table, covering the final line feed.
  xml += paragraph(run(text.size(), 1));
  text += "\n";
  return shape(std::move(name), std::move(what), expect, "hücre", kStepNone,
               zip(content_xml(text, xml)));
}

Shape many_styles() {
  std::string styles = "<style name=\"default\"/><style name=\"hvl-default\" family=\"Times New "
                       "Roman\" size=\"12\"/><style name=\"s0\" family=\"Arial\" bold=\"true\"/>";
  // Each style names the one before it as its resolver, so reaching the font of s0 from s7999
  // takes 7,999 steps. All the runs and paragraphs below use s7999, the far end of the chain.
  for (int i = 1; i < 8000; ++i) {
    styles += "<style name=\"s" + num(i) + "\" resolver=\"s" + num(i - 1) + "\"/>";
  }
  std::string text;
  std::string blocks;
  for (int p = 0; p < 400; ++p) {
    std::string inner;
    for (int r = 0; r < 10; ++r) {
      inner += run(text.size(), 5, "resolver=\"s7999\"");
      text += "abcd ";
    }
    // Turns the last run's trailing space into the line feed that ends the paragraph. Replacing
    // instead of appending keeps the run lengths and later offsets right.
    text.back() = '\n';
    blocks += paragraph(inner, "resolver=\"s7999\"");
  }
  return shape("many_styles", "8,000 chained named styles", Expect::kOpen, {}, kStepNone,
               zip(content_xml(text, blocks, {}, styles)));
}

Shape many_tab_stops() {
  // Every stop but the last lies left of the cursor, so a search from the
  // start of the list reads them all for each tab.
  std::string tabs;
  // With 20,000 tabs in the text, a search that reads the whole list for each tab would look at
  // about 4 billion stops.
  for (int i = 0; i < 200'000; ++i) {
    tabs += i ? ",0.5:0:0" : "0.5:0:0";
  }
  tabs += ",400:0:0";
  std::string text;
  for (int i = 0; i < 20'000; ++i) {
    text += "a\t";
  }
  text += "\n";
  return shape("many_tab_stops", "200,000 tab stops and 20,000 tabs in one paragraph",
               Expect::kOpen, {}, kStepNone,
               zip(content_xml(text, paragraph(run(0, text.size()), "TabSet=\"" + tabs + "\""))));
}

Shape distinct_colours() {
  std::string inner;
  const std::size_t n = 100'000;
  for (std::size_t i = 0; i < n; ++i) {
    // The values run from -16777216 to -16677217, one for each run, so no two neighbouring runs
    // can be merged by colour and a cache of colours gets no hits.
    inner += run(i, 1, "foreground=\"-" + num(16'777'216 - i) + "\"");
  }
  return shape("distinct_colours", "100,000 runs of distinct colours in one paragraph",
               Expect::kOpen, {}, kStepNone,
               zip(content_xml(repeat("a", n - 1) + "\n", paragraph(inner))));
}

Shape distant_glyphs() {
  // Runs alternate between the two ends of a long stretch of spaces, so
  // neighbouring glyphs on a line are a million characters apart.
  const std::size_t n = 10'000;
  const std::size_t gap = 1'000'000;
  const std::string text = repeat("a", n) + std::string(gap, ' ') + repeat("b", n) + "\n";
  std::string inner;
  // Run i on the left covers character i and its partner covers 1,010,000 + i. No run covers the
  // spaces between, so code that walks the text from one glyph to the next would cross them on
  // every step.
  for (std::size_t i = 0; i < n; ++i) {
    inner += run(i, 1);
    inner += run(n + gap + i, 1);
  }
  inner += run(text.size() - 1, 1);
  return shape("distant_glyphs", "formatting marks between glyphs a million characters apart",
               Expect::kOpen, {}, kStepMarks, zip(content_xml(text, paragraph(inner))));
}

Shape shared_background() {
  // 1024 x 1024 pixels of three bytes each make 3 MiB that barely compress. The picture appears
  // once in the page properties, not once per page.
  const auto bg = base::base64_encode(noise_png(1024, 1024, 7));
  std::string text;
  std::string blocks;
  for (int i = 0; i < 100; ++i) {
    // The first paragraph gets no page break, so that 100 paragraphs give 100 pages.
    blocks += paragraph(run(text.size(), 6), i ? "PageBreakBefore=\"true\"" : "");
    text += "sayfa\n";
  }
  const std::string props = "<pageFormat mediaSizeName=\"1\"/><bgImage bgImageData=\"" + bg +
                            "\" bgImageLeftMargin=\"0\" bgImageRigtMargin=\"0\" "
                            "bgImageUpMargin=\"0\" bgImageBottomMargin=\"0\"/>";
  return shape("shared_background", "100 pages sharing a 3 MiB background picture", Expect::kOpen,
               {}, kStepAllPages, zip(content_xml(text, blocks, {}, {}, props)));
}

Shape huge_pictures(std::string name, std::string what, int count) {
  // The compressed pixels are built once and reused for each file. The tag passed to png() is what
  // makes the files differ, so a cache keyed on file content cannot treat them as one picture.
  const auto idat = blank_bilevel_idat(8192, 8192);
  std::string inner;
  std::string text;
  for (int i = 0; i < count; ++i) {
    inner += image(text.size(), png(8192, 8192, 1, 0, idat, num(i)), 120, 120);
    text += "\xC2\xB8";
  }
  inner += run(static_cast<std::size_t>(count), 1);
  text += "\n";
  return shape(std::move(name), std::move(what), Expect::kOpen, {}, kStepWholePage,
               zip(content_xml(text, paragraph(inner))));
}

Shape large_pictures_page() {
  const auto idat = blank_bilevel_idat(4096, 4096);
  std::string inner;
  for (int i = 0; i < 2; ++i) {
    // The two placeholder characters below take four bytes but count as two, so the pictures sit
    // at offsets 0 and 1 and the line feed at 2.
    inner += image(static_cast<std::size_t>(i), png(4096, 4096, 1, 0, idat, num(i)), 500, 350);
  }
  inner += run(2, 1);
  return shape("large_pictures_page", "two 16-Mpixel pictures drawn large on one page",
               Expect::kOpen, {}, kStepWholePage,
               zip(content_xml("\xC2\xB8\xC2\xB8\n", paragraph(inner))));
}

Shape png_bad_idat() {
  // A valid first IDAT, then one that declares 1.6 GB and holds a few bytes.
  std::vector<uint8_t> file(std::begin(kPngSignature), std::end(kPngSignature));
  chunk(file, "IHDR", ihdr(16, 16, 8, 0));
  // Sixteen rows of one filter byte and 16 grey pixels: 272 bytes, all zero.
  std::vector<uint8_t> raw(17 * 16, 0);
  const auto z = zlib_stream(raw, 9);
  chunk(file, "IDAT", std::span<const uint8_t>(z).first(z.size() / 2));
  // The zlib stream is cut in half over the two chunks. 0x60000000 is 1,610,612,736, so a reader
  // that allocates by the declared length, before comparing it with the bytes left in the file,
  // would ask for 1.6 GB.
  chunk(file, "IDAT", std::span<const uint8_t>(z).subspan(z.size() / 2), 0x60000000u);
  std::string inner = image(0, file, 100, 100) + run(1, 1);
  return shape("png_bad_idat", "a PNG whose second IDAT declares 1.6 GB", Expect::kOpen, {},
               kStepWholePage, zip(content_xml("\xC2\xB8\n", paragraph(inner))));
}

Shape bare_bad_encoding() {
  // Windows-1254 bytes in a bare content.xml: "Ş" as 0xDE.
  const std::string xml = content_xml("\xDE"
                                      "ahin\n",
                                      paragraph(run(0, 6)));
  // The XML goes out as it is, without zip(), which is what makes the file bare.
  return shape("bare_bad_encoding", "a bare content.xml in Windows-1254", Expect::kRefuse,
               "kodlama", kStepNone, bytes_of(xml));
}

Shape many_pages() {
  std::string blocks;
  for (int i = 0; i < 200'000; ++i) {
    blocks += "<paragraph PageBreakBefore=\"true\"/>";
  }
  return shape("many_pages", "200,000 paragraphs each on a new page, with the verification footer",
               Expect::kOpen, {}, kStepNone,
               zip(content_xml(std::string(200'000, '\n'), blocks),
                   {{"documentproperties.xml", properties_part("Ab3xY9")}}));
}

Shape big_header() {
  const std::size_t header = 50'000;
  std::string text = repeat("başlık ", header / 7) + "\n";
  // "başlık " is seven characters but nine bytes, so the length is computed and not taken from
  // text.size(). The division rounds down: 7,142 repeats x 7 + 1 for the line feed = 49,995.
  const std::size_t header_chars = header / 7 * 7 + 1;
  std::string blocks = "<header>" + paragraph(run(0, header_chars)) + "</header>";
  // Body offsets go on from the header in characters; text.size() would already be too large here.
  std::size_t offset = header_chars;
  for (int i = 0; i < 5000; ++i) {
    blocks += paragraph(run(offset, 2), i ? "PageBreakBefore=\"true\"" : "");
    text += "x\n";
    offset += 2;
  }
  return shape("big_header", "a 50,000-character header repeated on 5,000 pages", Expect::kOpen, {},
               kStepNone, zip(content_xml(text, blocks)));
}

// An ordinary court file at the size limits must never refuse: 1,000 pages
// of text with a header, a footer with page numbers, the verification
// footer, a table every 50 pages and a picture every 20.
Shape court_file() {
  static constexpr std::string_view kWords[] = {
      "mahkeme", "davacı",  "davalı", "karar",   "gerekçe", "dosya", "tanık",  "bilirkişi",
      "hüküm",   "istinaf", "temyiz", "dilekçe", "duruşma", "esas",  "sayılı", "ve",
      "ile",     "olarak",  "göre",   "üzere",   "Türkiye", "adına", "kanun",  "madde"};
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    // The shift drops the weak low bits. There are 24 words, a multiple of 8, so without it the
    // lowest three bits would steer the choice and repeat every eight draws.
    return seed >> 8;
  };
  std::string text = "T.C. İSTANBUL 3. ASLİYE HUKUK MAHKEMESİ\n";
  // Offsets count characters; track them apart from bytes.
  std::size_t chars = chars_of(text);
  std::string blocks = "<header>" + paragraph(run(0, chars), "Alignment=\"1\"") + "</header>";
  const auto picture = noise_png(240, 160, 3);
  // No page breaks are written. A page here is 13 paragraphs of 55 words, and the real number of
  // pages depends on the layout.
  for (int page = 0; page < 1000; ++page) {
    // True for 25, 75 and so on up to 975, which gives 20 tables. The picture test below is true
    // for 10, 30 up to 990, which gives 50 pictures.
    if (page % 50 == 25) {
      std::string table = "<table columnCount=\"3\">";
      for (int r = 0; r < 6; ++r) {
        table += "<row>";
        for (int c = 0; c < 3; ++c) {
          table += "<cell>" + paragraph(run(chars, 6)) + "</cell>";
          text += "hücre\n";
          // "hücre" and its line feed are six characters, though seven bytes.
          chars += 6;
        }
        table += "</row>";
      }
      blocks += table + "</table>";
    }
    if (page % 20 == 10) {
      blocks += paragraph(image(chars, picture, 240, 160) + run(chars + 1, 1), "Alignment=\"1\"");
      text += "\xC2\xB8\n";
      chars += 2;
    }
    for (int para = 0; para < 13; ++para) {
      std::string sentence;
      for (int w = 0; w < 55; ++w) {
        sentence += kWords[next() % std::size(kWords)];
        sentence += ' ';
      }
      // The line feed takes the place of the trailing space, so it has to be set before the
      // characters are counted.
      sentence.back() = '\n';
      const std::size_t n = chars_of(sentence);
      blocks += paragraph(run(chars, n, para == 0 ? "bold=\"true\"" : ""),
                          "Alignment=\"3\" FirstLineIndent=\"28\"");
      text += sentence;
      chars += n;
    }
  }
  // The footer's text comes after all the body text, so its offset is known only now.
  const std::size_t footer_at = chars;
  text += "Sayfa\n";
  blocks += "<footer pageNumber-spec=\"BSP32_1\" pageNumber-foreStr=\"Sayfa \">" +
            paragraph(run(footer_at, 6)) + "</footer>";
  return shape(
      "court_file", "an ordinary 1,000-page court file with tables and pictures", Expect::kOpen, {},
      kStepNone,
      zip(content_xml(text, blocks), {{"documentproperties.xml", properties_part("Ab3xY9")}}));
}

// A million cells, against the 262,144 of table_at_cell_limit. These small wrappers fix the
// arguments, because an entry in kMakers is called with none.
Shape table_1000x1000() {
  return table("table_1000x1000", "a table of 1,000 rows of 1,000 cells", 1000, 1000,
               Expect::kRefuse);
}
Shape table_at_cell_limit() {
  return table("table_at_cell_limit", "a table of 512 rows of 512 cells, at the cell limit", 512,
               512, Expect::kOpen);
}
Shape cells_in_a_row() {
  // One very wide row, with the cell total still under the 262,144 of table_at_cell_limit.
  return table("cells_in_a_row", "100,000 cells in one row", 1, 100'000, Expect::kOpen);
}
Shape huge_picture() {
  return huge_pictures("huge_picture", "one 64-Mpixel picture", 1);
}
Shape many_huge_pictures() {
  // Together about 2.7 billion pixels, so decoding them all and keeping them would take far more
  // memory than the file's size suggests.
  return huge_pictures("many_huge_pictures", "40 distinct 64-Mpixel pictures on page 1", 40);
}

// Holds functions, not finished shapes, so a caller can build one document at a time instead of
// holding them all in memory. Each name repeats the one its function gives to shape(), and the two
// must be changed together.
constexpr Maker kMakers[] = {
    {"runs_over_text", runs_over_text},
    {"template_shared_value", template_shared_value},
    {"template_newlines", template_newlines},
    {"huge_paragraph", huge_paragraph},
    {"text_limit_one_paragraph", [] { return text_at_limit(true); }},
    {"text_limit", [] { return text_at_limit(false); }},
    {"empty_paragraphs", empty_paragraphs},
    {"many_attributes", many_attributes},
    {"table_1000x1000", table_1000x1000},
    {"table_at_cell_limit", table_at_cell_limit},
    {"cells_in_a_row", cells_in_a_row},
    {"many_styles", many_styles},
    {"many_tab_stops", many_tab_stops},
    {"distinct_colours", distinct_colours},
    {"distant_glyphs", distant_glyphs},
    {"shared_background", shared_background},
    {"huge_picture", huge_picture},
    {"many_huge_pictures", many_huge_pictures},
    {"large_pictures_page", large_pictures_page},
    {"png_bad_idat", png_bad_idat},
    {"bare_bad_encoding", bare_bad_encoding},
    {"many_pages", many_pages},
    {"big_header", big_header},
    {"court_file", court_file},
};

} // namespace

// The span points at a constant array with static lifetime, so it stays valid for the whole run of
// the program.
std::span<const Maker> shape_makers() {
  return kMakers;
}

} // namespace hostile
