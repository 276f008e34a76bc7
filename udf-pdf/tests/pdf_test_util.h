// What the PDF tests share: reading our files back object by object through
// their cross-reference table (so every test also checks the offsets),
// inflating streams with zlib, and small builders of documents and layouts.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "layout/result.h"

namespace pdf_test {

struct Object {
  std::string dict;          // text between "obj" and "stream"/"endobj"
  std::vector<uint8_t> data; // raw stream bytes (empty for a plain object)
  bool is_stream = false;
};

// The objects of a file, by number, found through its xref table; nothing
// when the table, an offset or an object header is wrong.
inline std::optional<std::map<int, Object>> read_objects(std::span<const uint8_t> pdf) {
  const std::string_view s(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  const std::size_t sx = s.rfind("startxref\n");
  if (sx == std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t xref_at = std::stoull(std::string(s.substr(sx + 10)));
  if (s.substr(xref_at, 7) != "xref\n0 ") {
    return std::nullopt;
  }
  std::size_t pos = xref_at + 7;
  const std::size_t nl = s.find('\n', pos);
  const int count = std::stoi(std::string(s.substr(pos, nl - pos)));
  pos = nl + 1;
  std::map<int, Object> out;
  for (int id = 0; id < count; ++id, pos += 20) {
    const std::string_view entry = s.substr(pos, 20);
    if (entry.size() != 20 || entry[17] == 'f') {
      continue;
    }
    const std::size_t at = std::stoull(std::string(entry.substr(0, 10)));
    const std::string head = std::to_string(id) + " 0 obj\n";
    if (s.substr(at, head.size()) != head) {
      return std::nullopt;
    }
    const std::size_t body = at + head.size();
    const std::size_t end = s.find("\nendobj\n", body);
    const std::size_t st = s.find(">>\nstream\n", body);
    Object o;
    if (st != std::string_view::npos && st < end) {
      o.is_stream = true;
      o.dict = std::string(s.substr(body, st + 2 - body));
      const std::size_t len_at = o.dict.find("/Length ");
      const std::size_t len = std::stoull(o.dict.substr(len_at + 8));
      const std::size_t data_at = st + 10;
      o.data.assign(pdf.begin() + static_cast<std::ptrdiff_t>(data_at),
                    pdf.begin() + static_cast<std::ptrdiff_t>(data_at + len));
      if (s.substr(data_at + len, 11) != "\nendstream\n") {
        return std::nullopt;
      }
    } else {
      o.dict = std::string(s.substr(body, end - body));
    }
    out.emplace(id, std::move(o));
  }
  return out;
}

// zlib's inflate of a whole zlib stream; nothing when it is not one.
inline std::optional<std::vector<uint8_t>> inflate(std::span<const uint8_t> z) {
  std::vector<uint8_t> out(z.size() * 4 + 1024);
  for (;;) {
    uLongf n = out.size();
    const int rc = uncompress(out.data(), &n, z.data(), z.size());
    if (rc == Z_OK) {
      out.resize(n);
      return out;
    }
    if (rc != Z_BUF_ERROR || out.size() > (std::size_t{1} << 30)) {
      return std::nullopt;
    }
    out.resize(out.size() * 4);
  }
}

inline std::string inflate_text(std::span<const uint8_t> z) {
  const auto d = inflate(z);
  return d ? std::string(d->begin(), d->end()) : std::string("<not zlib>");
}

// A one-page layout of the given page size.
inline layout::LayoutResult one_page(float width = 595.28f, float height = 841.89f) {
  layout::LayoutResult r;
  r.pages.emplace_back();
  r.page_width = width;
  r.page_height = height;
  return r;
}

// A glyph run over glyphs with natural spacing `step` apart.
inline layout::GlyphRun run_of(std::string family, std::vector<uint16_t> glyphs, float x = 72,
                               float step = 6, float size = 12) {
  layout::GlyphRun run;
  run.family = std::move(family);
  run.size = size;
  run.baseline = 100;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    run.add_glyph(x + step * static_cast<float>(i), step, i, glyphs[i]);
  }
  return run;
}

// The content.xml of a document, built element by element with every
// offset counted as the text grows.
class ContentXml {
public:
  // `attrs` is written as given (already escaped: ` family="Arial"`).
  std::string run(std::string_view text, std::string_view attrs = "") {
    const std::size_t start = chars_;
    add_text(text);
    return "<content startOffset=\"" + std::to_string(start) + "\" length=\"" +
           std::to_string(chars_ - start) + "\"" + std::string(attrs) + "/>";
  }
  // An inline object (image, barcode) standing on one placeholder character.
  std::string object(std::string_view name, std::string_view attrs) {
    const std::size_t start = chars_;
    add_text("\xC2\xB8");
    return "<" + std::string(name) + " startOffset=\"" + std::to_string(start) + "\" length=\"1\"" +
           std::string(attrs) + "/>";
  }
  // A paragraph of inline items; its line feed is added to the last run.
  std::string paragraph(std::string inlines, std::string_view attrs = "") {
    const std::size_t start = chars_;
    add_text("\n");
    return "<paragraph" + std::string(attrs) + ">" + inlines + "<content startOffset=\"" +
           std::to_string(start) + "\" length=\"1\"/></paragraph>";
  }
  void add(std::string element) { elements_ += element; }

  // The whole file; `page` holds the attributes of pageFormat.
  std::string xml(std::string_view page = "") const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template format_id=\"1.8\">"
           "<content><![CDATA[" +
           text_ + "]]></content><properties><pageFormat mediaSizeName=\"1\"" + std::string(page) +
           "/></properties><elements resolver=\"hvl-default\">" + elements_ +
           "</elements><styles><style name=\"default\" family=\"Times New Roman\" size=\"12\"/>"
           "<style name=\"hvl-default\" family=\"Times New Roman\" size=\"12\"/></styles>"
           "</template>";
  }
  const std::string& text() const { return text_; }

private:
  void add_text(std::string_view t) {
    text_ += t;
    chars_ += base::decode_utf8_lossy(t).size();
  }
  std::string text_;
  std::string elements_;
  std::size_t chars_ = 0;
};

inline std::vector<uint8_t> bytes_of(std::string_view s) {
  return {s.begin(), s.end()};
}

} // namespace pdf_test
