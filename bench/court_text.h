// The court prose that the whole-process benchmarks give to us and to
// LibreOffice: numbered, justified Times New Roman paragraphs grown until
// the layout gives exactly the asked number of A4 pages, once as a UDF file
// and once as the same text in a .docx, plus the timing helpers they share.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/peer.h"
#include "base/utf.h"
#include "base/zip.h"
#include "snapshot/prepared.h"
#include "udf-io/write.h"
#include "udf-model/document.h"

namespace bench {

inline const char* const kCourtSentences[] = {
    "Davacı vekili dava dilekçesinde özetle; müvekkili şirket ile davalı arasında imzalanan "
    "sözleşme gereğince ödenmesi gereken bedelin ödenmediğini ileri sürmüştür.",
    "Davalı vekili cevap dilekçesinde; talebin zamanaşımına uğradığını, sözleşmenin feshedildiğini "
    "ve müvekkilinin herhangi bir borcunun bulunmadığını savunmuştur.",
    "Mahkememizce yapılan yargılama sırasında tarafların delilleri toplanmış, bilirkişi raporu "
    "alınmış ve tanıklar dinlenmiştir.",
    "Toplanan deliller, bilirkişi raporu ve tüm dosya kapsamı birlikte değerlendirildiğinde "
    "davanın kısmen kabulüne karar vermek gerekmiştir.",
    "Hüküm: 12.500,00 ₺ alacağın dava tarihinden itibaren işleyecek yasal faiziyle birlikte "
    "davalıdan alınarak davacıya verilmesine, fazlaya ilişkin talebin reddine,",
    "Harçlar Kanunu uyarınca alınması gereken harcın peşin alınan harçtan mahsubu ile eksik kalan "
    "kısmın davalıdan tahsiline, kararın tebliğinden itibaren iki hafta içinde istinaf yolu açık "
    "olmak üzere oybirliğiyle karar verildi.",
};

inline std::vector<std::string> court_paragraphs(std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) {
    std::string t = std::to_string(i + 1) + ". ";
    for (std::size_t k = 0; k < 1 + i % 3; ++k) {
      t += kCourtSentences[(i * 5 + k) % 6];
      t += ' ';
    }
    t.pop_back();
    out.push_back(std::move(t));
  }
  return out;
}

inline std::vector<uint8_t> udf_of(const std::vector<std::string>& paragraphs) {
  udf_model::Document doc = udf_model::Document::blank();
  doc.elements.clear();
  doc.text.clear();
  std::size_t chars = 0;
  for (const auto& t : paragraphs) {
    const std::size_t n = base::decode_utf8_lossy(t).size();
    udf_model::Paragraph para;
    para.style.alignment = 3;
    udf_model::Run run;
    run.start = chars;
    run.length = n + 1;
    para.inlines.push_back(run);
    doc.text += t;
    doc.text += '\n';
    chars += n + 1;
    doc.elements.emplace_back(std::move(para));
  }
  return *udf_io::write::write_udf(doc);
}

inline std::string xml_escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  }
  return out;
}

// The same paragraphs as a Word document: Times New Roman 12, justified,
// single spacing, A4 with the UDF default margins (42.52 points).
inline std::vector<uint8_t> docx_of(const std::vector<std::string>& paragraphs) {
  std::string body;
  for (const auto& t : paragraphs) {
    body += "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" "
            "w:lineRule=\"auto\"/><w:jc w:val=\"both\"/></w:pPr><w:r><w:rPr><w:rFonts "
            "w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\"/>"
            "<w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">" +
            xml_escaped(t) + "</w:t></w:r></w:p>";
  }
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
      body +
      "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"850\" w:right=\"850\" "
      "w:bottom=\"850\" w:left=\"850\" w:header=\"400\" w:footer=\"400\" w:gutter=\"0\"/>"
      "</w:sectPr></w:body></w:document>";
  const std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
      "Extension=\"rels\" ContentType=\"application/"
      "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
  const std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
      "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
  const auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  base::ZipWriter zip;
  if (!zip.add("[Content_Types].xml", bytes(types)) || !zip.add("_rels/.rels", bytes(rels)) ||
      !zip.add("word/document.xml", bytes(document))) {
    std::fprintf(stderr, "docx not written\n");
    std::exit(1);
  }
  return *std::move(zip).finish();
}

struct CourtText {
  std::vector<std::string> paragraphs;
  std::vector<uint8_t> udf;
};

// The text of exactly `pages` pages in our layout (the paragraph count
// grown or shrunk in halving steps); exits when it cannot be laid out.
inline CourtText court_text_of_pages(std::size_t pages) {
  std::size_t count = std::max<std::size_t>(1, pages * 14);
  std::size_t low = 0;  // most paragraphs known to give fewer pages
  std::size_t high = 0; // fewest known to give more (0: none yet)
  for (;;) {
    CourtText t{court_paragraphs(count), {}};
    t.udf = udf_of(t.paragraphs);
    const auto prepared = snapshot::prepare_document(t.udf);
    if (!prepared) {
      std::fprintf(stderr, "%s\n", prepared.error().message.c_str());
      std::exit(1);
    }
    const std::size_t got = prepared->layout.pages.size();
    if (got == pages) {
      return t;
    }
    if (got < pages) {
      low = count;
      count = high ? (count + high) / 2
                   : count + std::max<std::size_t>(1, (pages - got) * count /
                                                          std::max<std::size_t>(got, 1));
    } else {
      high = count;
      count = (low + count) / 2;
    }
    if (count <= low || (high && count >= high)) {
      std::fprintf(stderr, "no paragraph count gives %zu pages\n", pages);
      std::exit(1);
    }
  }
}

// Seconds of one run of `command` through the shell; a failure ends the
// benchmark.
inline double seconds_of(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int rc = std::system(command.c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (rc != 0) {
    std::fprintf(stderr, "failed (%d): %s\n", rc, command.c_str());
    std::exit(1);
  }
  return s;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// pdfinfo's page count of a file, "?" when it cannot tell.
inline std::string pdf_pages_of(const std::string& pdf) {
  auto r =
      base::testing::run_command("pdfinfo '" + pdf + "' 2>/dev/null | sed -n 's/^Pages: *//p'");
  while (!r.output.empty() && r.output.back() == '\n') {
    r.output.pop_back();
  }
  return r.output.empty() ? "?" : r.output;
}

// A LibreOffice started headless with a profile of its own under `folder`,
// so that no running instance or user profile takes the job over.
inline std::string soffice_command(const std::string& profile_folder) {
  return "soffice --headless --norestore -env:UserInstallation=file://" + profile_folder;
}

} // namespace bench
