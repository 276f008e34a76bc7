// Test inputs shared by the engine's tests, its page-image tool and its bench:
// the font faces from Debian packages under their Windows family names, and a
// generated UDF document of a chosen number of pages (Turkish text in several
// families and styles, a table on the first page, explicit page breaks).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace engine_test {

struct FaceFile {
  const char* family;
  bool bold;
  bool italic;
  const char* path;
};

inline constexpr FaceFile kFaces[] = {
    {"Times New Roman", false, false,
     "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
    {"Times New Roman", true, false,
     "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf"},
    {"Times New Roman", false, true,
     "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf"},
    {"Times New Roman", true, true,
     "/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf"},
    {"Arial", false, false, "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
    {"Arial", true, false, "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"},
    {"Courier New", false, false,
     "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"},
    {"Calibri", false, false, "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf"},
    {"Cambria", false, false, "/usr/share/fonts/truetype/crosextra/Caladea-Regular.ttf"},
    {"DejaVu Sans", false, false, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
};

inline std::vector<uint8_t> read_file(const char* path) {
  std::vector<uint8_t> out;
  if (std::FILE* f = std::fopen(path, "rb")) {
    uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
      out.insert(out.end(), buf, buf + n);
    }
    std::fclose(f);
  }
  return out;
}

// Characters (not bytes) of UTF-8 text.
inline std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) {
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }
  return n;
}

// A bare content.xml of `pages` pages; each page holds eight paragraphs and
// ends with a page break (the last page without one).
inline std::string sample_content_xml(int pages, std::string_view bg_source = {}) {
  static constexpr const char* kFamilies[] = {"Times New Roman", "Arial", "Calibri", "Cambria",
                                              "Courier New"};
  static constexpr std::string_view kSentence =
      "Davacı vekili dilekçesinde, müvekkilinin işyerinde çalıştığı süre boyunca ücret "
      "alacaklarının ödenmediğini ileri sürmüş; çağrılan tanıklar ğüşıöç ĞÜŞİÖÇ harflerini "
      "doğru okumuştur. ";
  std::string text, elements;
  std::size_t off = 0;
  auto add_para = [&](std::string_view body, const char* family, bool bold, bool italic) {
    const std::string line = std::string(body) + "\n";
    const std::size_t len = char_count(line);
    elements += "<paragraph><content startOffset=\"" + std::to_string(off) + "\" length=\"" +
                std::to_string(len) + "\" family=\"" + family + "\"" +
                (bold ? " bold=\"true\"" : "") + (italic ? " italic=\"true\"" : "") +
                " size=\"12\"/></paragraph>";
    text += line;
    off += len;
  };
  for (int p = 0; p < pages; ++p) {
    for (int i = 0; i < 8; ++i) {
      std::string body =
          "Sayfa " + std::to_string(p + 1) + ", paragraf " + std::to_string(i + 1) + ": ";
      for (int k = 0; k <= (i + p) % 3; ++k) {
        body += kSentence;
      }
      add_para(body, kFamilies[(i + p) % 5], i % 3 == 1, i % 4 == 2);
      if (p == 0 && i == 2) {
        elements += "<table columnCount=\"2\">";
        for (int r = 0; r < 2; ++r) {
          elements += "<row>";
          for (int c = 0; c < 2; ++c) {
            elements += "<cell>";
            add_para("Hücre " + std::to_string(r) + "," + std::to_string(c), "Arial", r == 0,
                     false);
            elements += "</cell>";
          }
          elements += "</row>";
        }
        elements += "</table>";
      }
    }
    if (p + 1 < pages) {
      elements += "<page-break startOffset=\"" + std::to_string(off) + "\" length=\"1\"/>";
      text += "\n";
      off += 1;
    }
  }
  std::string bg;
  if (!bg_source.empty()) {
    bg = "<bgImage bgImageSource=\"" + std::string(bg_source) +
         "\" bgImageLeftMargin=\"56\" bgImageRigtMargin=\"28\" bgImageUpMargin=\"x\"/>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><template "
         "format_id=\"1.8\"><content><![CDATA[" +
         text + "]]></content><properties><pageFormat mediaSizeName=\"1\"/>" + bg +
         "</properties><elements resolver=\"hvl-default\">" + elements +
         "</elements><styles><style name=\"hvl-default\" family=\"Times New Roman\" "
         "size=\"12\"/></styles></template>";
}

// A bare content.xml of A4 pages holding `text` and `elements`.
inline std::string a4_content_xml(const std::string& text, const std::string& elements) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><template "
         "format_id=\"1.8\"><content><![CDATA[" +
         text +
         "]]></content><properties><pageFormat mediaSizeName=\"1\"/></properties>"
         "<elements resolver=\"hvl-default\">" +
         elements +
         "</elements><styles><style name=\"hvl-default\" family=\"Times New Roman\" "
         "size=\"12\"/></styles></template>";
}

// A bare content.xml of about `pages` pages of running text without page
// breaks (short and long paragraphs of one family): a line added near the
// start moves every line after it, and the page count with it.
inline std::string flowing_content_xml(int pages) {
  static constexpr std::string_view kWords[] = {
      "Davacı ",    "vekili ",    "dilekçesinde ", "müvekkilinin ", "işyerinde ",
      "çalıştığı ", "süre ",      "boyunca ",      "ücret ",        "alacaklarının ",
      "ödenmediği", "tanıklar ",  "ğüşıöç ",       "ĞÜŞİÖÇ ",       "doğru ",
      "okumuştur ", "mahkemesi ", "kararı ",       "gereği ",       "itiraz "};
  std::string text, elements;
  std::size_t off = 0;
  const int paragraphs = pages * 35;
  for (int i = 0; i < paragraphs; ++i) {
    std::string line = std::to_string(i + 1) + ". ";
    const int words = 3 + (i * 7) % 19;
    for (int w = 0; w < words; ++w) {
      line += kWords[(i * 3 + w * 7) % std::size(kWords)];
    }
    line += "\n";
    const std::size_t len = char_count(line);
    elements += "<paragraph><content startOffset=\"" + std::to_string(off) + "\" length=\"" +
                std::to_string(len) + "\" family=\"Times New Roman\" size=\"12\"/></paragraph>";
    text += line;
    off += len;
  }
  return a4_content_xml(text, elements);
}

// The document with a footer whose page numbers show "n / last" on every
// page; empty when its elements cannot be found.
inline std::string with_page_total(std::string content_xml) {
  const std::string elements = "<elements resolver=\"hvl-default\">";
  const std::size_t at = content_xml.find(elements);
  if (at == std::string::npos) {
    return {};
  }
  content_xml.insert(at + elements.size(), "<footer pageNumber-spec=\"BSP32_2088\"/>");
  return content_xml;
}

// The document with a table of three cells before its text; the second
// cell reads "ghi jkl", its space at offset 11.
inline std::string with_table_first(std::string content_xml) {
  const std::string cdata = "<![CDATA[", elements = "<elements resolver=\"hvl-default\">";
  const std::string cells[] = {"abc def\n", "ghi jkl\n", "mno pqr\n"};
  std::string table = "<table columnCount=\"3\"><row>";
  std::size_t offset = 0;
  for (const std::string& text : cells) {
    table += "<cell><paragraph><content startOffset=\"" + std::to_string(offset) + "\" length=\"" +
             std::to_string(text.size()) + "\"/></paragraph></cell>";
    offset += text.size();
  }
  table += "</row></table>";
  const std::string key = "startOffset=\"";
  for (std::size_t at = content_xml.find(key); at != std::string::npos;
       at = content_xml.find(key, at + key.size())) {
    const std::size_t digits = at + key.size();
    const std::size_t end = content_xml.find('"', digits);
    const std::size_t value = std::stoul(content_xml.substr(digits, end - digits));
    content_xml.replace(digits, end - digits, std::to_string(value + offset));
  }
  const std::size_t at = content_xml.find(elements);
  const std::size_t text_at = content_xml.find(cdata);
  if (at == std::string::npos || text_at == std::string::npos) {
    return {};
  }
  content_xml.insert(at + elements.size(), table);
  content_xml.insert(text_at + cdata.size(), cells[0] + cells[1] + cells[2]);
  return content_xml;
}

// A document that opens with a table of `rows` rows of two cells, the first
// row a header that repeats on every page the table runs onto, its last 50
// rows in Courier New, then a paragraph.
inline std::string long_table_xml(int rows) {
  std::string text, elements = "<table columnCount=\"2\">";
  const auto cell = [&](const std::string& body, bool late) {
    const std::string line = body + "\n";
    elements += "<cell><paragraph><content startOffset=\"" + std::to_string(char_count(text)) +
                "\" length=\"" + std::to_string(char_count(line)) + "\"" +
                (late ? " family=\"Courier New\"" : "") + "/></paragraph></cell>";
    text += line;
  };
  for (int r = 0; r < rows; ++r) {
    const bool late = r >= rows - 50;
    elements += r == 0 ? "<row rowType=\"headerRow\">" : "<row>";
    cell(r == 0 ? "Dosya" : std::to_string(r) + ". dosya", late);
    cell(r == 0 ? "Açıklama" : "Davacı vekili dilekçesinde müvekkilinin alacağını ileri sürmüştür.",
         late);
    elements += "</row>";
  }
  elements += "</table><paragraph><content startOffset=\"" + std::to_string(char_count(text)) +
              "\" length=\"4\"/></paragraph>";
  text += "Son\n";
  return a4_content_xml(text, elements);
}

// The document with a named style (an indent and bold) applied to every
// seventh paragraph, the first among them.
inline std::string with_style_applied(std::string content_xml) {
  const std::string styles = "<styles>", plain = "<paragraph>";
  const std::size_t at = content_xml.find(styles);
  if (at == std::string::npos) {
    return {};
  }
  content_xml.insert(at + styles.size(),
                     "<style name=\"Girintili\" LeftIndent=\"36\" bold=\"true\"/>");
  std::size_t p = 0;
  for (int i = 0; (p = content_xml.find(plain, p)) != std::string::npos; ++i, p += plain.size()) {
    if (i % 7 == 0) {
      content_xml.replace(p, plain.size(), "<paragraph resolver=\"Girintili\">");
    }
  }
  return content_xml;
}

// The document with every paragraph an item of one numbered list.
inline std::string as_numbered_list(std::string content_xml) {
  const std::string plain = "<paragraph>";
  const std::string item =
      "<paragraph Numbered=\"true\" NumberType=\"NUMBER_TYPE_NUMBER_DOT\" ListLevel=\"1\">";
  for (std::size_t p = 0; (p = content_xml.find(plain, p)) != std::string::npos; p += item.size()) {
    content_xml.replace(p, plain.size(), item);
  }
  return content_xml;
}

} // namespace engine_test
