// PDF export of a 100-page document, timed as a whole process (udf2pdf:
// reading the file, loading the fonts, layout, writing the PDF atomically)
// beside LibreOffice converting the same text, saved as a .docx, with
// `soffice --headless --convert-to pdf` in the same run. Prints both times
// (median of several runs; LibreOffice after one warm-up run that makes its
// profile), their ratio and the sizes and page counts of both PDFs.
//   pdf_bench [RUNS] [FOLDER]   (FOLDER keeps the documents and both PDFs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/testing/peer.h"
#include "base/utf.h"
#include "base/zip.h"
#include "snapshot/prepared.h"
#include "udf-io/write.h"
#include "udf-model/document.h"

namespace {

constexpr std::size_t kPages = 100;

const char* const kSentences[] = {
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

struct Paragraphs {
  std::vector<std::string> texts;
};

Paragraphs make_paragraphs(std::size_t count) {
  Paragraphs p;
  for (std::size_t i = 0; i < count; ++i) {
    std::string t = std::to_string(i + 1) + ". ";
    for (std::size_t k = 0; k < 1 + i % 3; ++k) {
      t += kSentences[(i * 5 + k) % 6];
      t += ' ';
    }
    t.pop_back();
    p.texts.push_back(std::move(t));
  }
  return p;
}

std::vector<uint8_t> udf_of(const Paragraphs& p) {
  udf_model::Document doc = udf_model::Document::blank();
  doc.elements.clear();
  doc.text.clear();
  std::size_t chars = 0;
  for (const auto& t : p.texts) {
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

std::string xml_escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  }
  return out;
}

// The same paragraphs as a Word document: Times New Roman 12, justified,
// single spacing, A4 with the UDF default margins (42.52 points).
std::vector<uint8_t> docx_of(const Paragraphs& p) {
  std::string body;
  for (const auto& t : p.texts) {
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

double seconds_of(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int rc = std::system(command.c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (rc != 0) {
    std::fprintf(stderr, "failed (%d): %s\n", rc, command.c_str());
    std::exit(1);
  }
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string pages_of(const std::string& pdf) {
  auto r =
      base::testing::run_command("pdfinfo '" + pdf + "' 2>/dev/null | sed -n 's/^Pages: *//p'");
  while (!r.output.empty() && r.output.back() == '\n') {
    r.output.pop_back();
  }
  return r.output.empty() ? "?" : r.output;
}

} // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Grow the document until it lays out to exactly 100 pages.
  std::size_t count = 600;
  Paragraphs paragraphs;
  std::vector<uint8_t> udf;
  for (;;) {
    paragraphs = make_paragraphs(count);
    udf = udf_of(paragraphs);
    const auto prepared = snapshot::prepare_document(udf);
    if (!prepared) {
      std::fprintf(stderr, "%s\n", prepared.error().message.c_str());
      return 1;
    }
    const std::size_t pages = prepared->layout.pages.size();
    if (pages == kPages) {
      break;
    }
    count = pages < kPages ? count + std::max<std::size_t>(1, (kPages - pages) * count / pages / 2)
                           : count - std::max<std::size_t>(1, (pages - kPages) * count / pages / 2);
  }

  base::testing::TempDir dir;
  const std::string udf_path = dir.file("belge.udf");
  const std::string docx_path = dir.file("belge.docx");
  base::testing::write_file(udf_path, udf);
  base::testing::write_file(docx_path, docx_of(paragraphs));

  std::vector<double> ours;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(seconds_of(std::string("'") + NR_UDF2PDF + "' '" + udf_path + "' '" +
                              dir.file("belge.pdf") + "'"));
  }
  const std::string soffice = "soffice --headless --norestore -env:UserInstallation=file://" +
                              dir.file("lo-profile") + " --convert-to pdf --outdir '" +
                              dir.file("lo") + "' '" + docx_path + "' >/dev/null 2>&1";
  const double lo_first = seconds_of(soffice);
  std::vector<double> lo;
  for (int i = 0; i < std::max(1, runs / 2); ++i) {
    lo.push_back(seconds_of(soffice));
  }

  const double a = median(ours);
  const double b = median(lo);
  const auto size_of = [](const std::string& p) { return base::testing::read_file(p).size(); };
  std::printf("document: %zu paragraphs, %zu pages, %zu bytes of UDF\n", count, kPages, udf.size());
  std::printf("udf2pdf (whole process): %.3f s median of %d; PDF %zu bytes, %s pages\n", a, runs,
              size_of(dir.file("belge.pdf")), pages_of(dir.file("belge.pdf")).c_str());
  std::printf("soffice --convert-to pdf: %.3f s median of %zu (first run %.3f s); PDF %zu bytes, "
              "%s pages\n",
              b, lo.size(), lo_first, size_of(dir.file("lo/belge.pdf")),
              pages_of(dir.file("lo/belge.pdf")).c_str());
  std::printf("ratio: %.1fx faster (goal 10x)\n", b / a);
  if (argc > 2) {
    for (const char* name : {"belge.udf", "belge.docx", "belge.pdf", "lo/belge.pdf"}) {
      const std::string to = std::string(argv[2]) + "/" + (name[0] == 'l' ? "lo-belge.pdf" : name);
      base::testing::write_file(to, base::testing::read_file(dir.file(name)));
    }
  }
  return 0;
}
