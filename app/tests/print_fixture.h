// Documents and peers for the printing tests: an A4 document of numbered
// pages (a large red heading on each, so colour and grey can be told apart
// and pages can be counted), and poppler's pdfinfo read into numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/peer.h"
#include "base/utf.h"
#include "udf-pdf/tests/pdf_test_util.h"

namespace print_testing {

// `pages` pages, page k headed "Sayfa k" in 40-point red bold.
inline std::vector<uint8_t> numbered_document(int pages) {
  pdf_test::ContentXml c;
  std::string body;
  for (int k = 1; k <= pages; ++k) {
    if (k > 1) {
      body += "<page-break startOffset=\"" + std::to_string(base::utf8_char_count(c.text())) +
              "\" length=\"1\"/>";
      c.run("\n"); // the page break's own line feed
    }
    body += c.paragraph(c.run("Sayfa " + std::to_string(k),
                              " family=\"Arial\" size=\"40\" bold=\"true\" foreground=\"-65536\""));
    body += c.paragraph(c.run("Yazdırma sınaması: ağır ceza mahkemesi, İstanbul."));
  }
  c.add(body);
  return pdf_test::bytes_of(c.xml());
}

// What pdfinfo says of a file: its page count and the size of each page.
struct PdfInfo {
  int pages = 0;
  std::vector<std::string> sizes; // "595.28 x 841.89 pts (A4)" as pdfinfo writes it
};

inline std::optional<PdfInfo> pdf_info(const std::string& path) {
  const auto r = base::testing::run_command("pdfinfo -f 1 -l 999 '" + path + "' 2>&1");
  if (r.status != 0) {
    return std::nullopt;
  }
  PdfInfo info;
  std::size_t at = 0;
  while (at < r.output.size()) {
    const std::size_t nl = r.output.find('\n', at);
    const std::string line =
        r.output.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? r.output.size() : nl + 1;
    if (line.rfind("Pages:", 0) == 0) {
      info.pages = std::stoi(line.substr(6));
    } else if (line.rfind("Page ", 0) == 0 && line.find(" size:") != std::string::npos) {
      const std::size_t colon = line.find("size:");
      std::string size = line.substr(colon + 5);
      size.erase(0, size.find_first_not_of(' '));
      info.sizes.push_back(size);
    }
  }
  return info;
}

} // namespace print_testing
