// Word import of a generated 100-page .docx (styles, lists, tables, a
// page-number footer), beside LibreOffice's conversion of the same file to
// ODT, in one run. Our import is timed in memory (and with the UDF write
// that the file-reading command adds); LibreOffice is timed as a process,
// start-up included, once. The engine's page count is printed too.
//   docx_bench [--docx-out=FILE] [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/testing/peer.h"
#include "base/zip.h"
#include "bench/collecting_reporter.h"
#include "docx-import/docx_import.h"
#include "snapshot/prepared.h"
#include "udf-io/write.h"

namespace {

// Chapters of about 1.2 pages each: the document lays out to about 100 A4
// pages in the engine (LibreOffice's own PDF of it has nearly as many).
constexpr int kChapters = 86;
// The attributes end without a closing bracket; each user of kW adds it. Both prefixes must be
// declared because document_xml uses r:id for the footer beside the w: elements.
constexpr std::string_view kW =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// Deterministic filler, so the document has the same text on each run. The step 13 shares no
// factor with the 18 words, so any 18 words in a row are all different. For example words(3, 0)
// takes indexes 0, 13 and 8 and gives "mahkeme dosyanın istinaf". The seed must not be negative,
// since it goes into an array index.
std::string words(int n, int seed) {
  static const char* const kWords[] = {
      "mahkeme", "davacı",   "vekili",      "dilekçe",   "karar",   "tebliğ",
      "süresi",  "içinde",   "istinaf",     "yoluna",    "başvuru", "yapılmış",
      "olup",    "dosyanın", "incelenmesi", "sonucunda", "gereği",  "düşünüldü"};
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      out += ' ';
    }
    out += kWords[(seed * 7 + i * 13) % std::size(kWords)];
  }
  return out;
}

// Both arguments go into the XML as they are: props must be well-formed run properties or empty,
// and text must hold no markup characters. The preserve attribute keeps leading and trailing
// spaces, which document_xml relies on to separate words where the formatting changes.
std::string run(std::string_view props, const std::string& text) {
  return "<w:r><w:rPr>" + std::string(props) + "</w:rPr><w:t xml:space=\"preserve\">" + text +
         "</w:t></w:r>";
}

// Builds the main part: per chapter a heading, five justified paragraphs and three list items,
// with a table in every third chapter. The style, numbering and footer ids written here must exist
// in styles_xml, numbering_xml and the relationships part in hundred_pages.
std::string document_xml() {
  std::string body;
  for (int page = 0; page < kChapters; ++page) {
    body += R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr>)" +
            run("", std::to_string(page + 1) + ". BÖLÜM") + "</w:p>";
    // Each paragraph has 77 generated words in five runs, plain, bold, plain, italic and a full
    // stop, so the import has to handle formatting changes inside a paragraph. The first-line
    // indent of 567 twips is 1 cm.
    for (int i = 0; i < 5; ++i) {
      body += R"(<w:p><w:pPr><w:jc w:val="both"/><w:ind w:firstLine="567"/></w:pPr>)" +
              run("", words(40, page * 10 + i) + " ") + run("<w:b/>", words(3, i)) +
              run("", " " + words(30, page + i) + " ") + run("<w:i/>", words(4, page)) +
              run("", ".") + "</w:p>";
    }
    // The levels run 0, 1, 0, and all items share numId 1, so one list goes on through the
    // document: the first chapter has 1., a) and 2., and the next starts at 3.
    for (int i = 0; i < 3; ++i) {
      body += R"(<w:p><w:pPr><w:numPr><w:ilvl w:val=")" + std::to_string(i % 2) +
              R"("/><w:numId w:val="1"/></w:numPr></w:pPr>)" + run("", words(12, page + i)) +
              "</w:p>";
    }
    // Chapter indexes 0, 3 and so on up to 84 get a table, 29 in all.
    if (page % 3 == 0) {
      body += R"(<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/></w:tblPr><w:tblGrid>)";
      // Four columns of 2268 twips make 9072, practically the 9071 left between the side margins
      // of the page set below (11906 - 1701 - 1134).
      for (int c = 0; c < 4; ++c) {
        body += R"(<w:gridCol w:w="2268"/>)";
      }
      body += "</w:tblGrid>";
      // The first row has two merged cells, each spanning two grid columns, so each width is 2 *
      // 2268 = 4536. The widths and spans have to agree with the grid above.
      body += R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="4536" w:type="dxa"/><w:gridSpan w:val="2"/>)"
              R"(</w:tcPr><w:p>)" +
              run("<w:b/>", "Birleşik") +
              R"(</w:p></w:tc><w:tc><w:tcPr><w:tcW w:w="4536" )"
              R"(w:type="dxa"/><w:gridSpan w:val="2"/></w:tcPr><w:p>)" +
              run("<w:b/>", "Açıklama") + "</w:p></w:tc></w:tr>";
      // The seeds depend only on row and column, so the tables all hold the same text.
      for (int r = 0; r < 4; ++r) {
        body += "<w:tr>";
        for (int c = 0; c < 4; ++c) {
          body += R"(<w:tc><w:tcPr><w:tcW w:w="2268" w:type="dxa"/></w:tcPr><w:p>)" +
                  run("", words(2, r * 4 + c)) + "</w:p></w:tc>";
        }
        body += "</w:tr>";
      }
      body += "</w:tbl>";
    }
  }
  // The section properties must be the last child of the body, where they apply to the whole
  // document. Page size and margins are in twips: 11906 by 16838 is A4. The relationship id has to
  // match the one that hundred_pages gives to footer1.xml.
  body +=
      R"(<w:sectPr><w:footerReference w:type="default" r:id="rIdFooter"/>)"
      R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1418" w:right="1134" )"
      R"(w:bottom="1418" w:left="1701" w:header="709" w:footer="709" w:gutter="0"/></w:sectPr>)";
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document )" +
         std::string(kW) + "><w:body>" + body + "</w:body></w:document>";
}

// The defaults are Times New Roman at 24 half-points, which is 12 pt, with 6 pt after a paragraph
// and line spacing of 276/240, or 1.15. Paragraphs that name no style use Normal through its
// default flag. Changing any of these sizes moves the page count, which kChapters is chosen to
// bring to about 100.
std::string styles_xml() {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles )" + std::string(kW) +
         R"(><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" )"
         R"(w:hAnsi="Times New Roman"/><w:sz w:val="24"/></w:rPr></w:rPrDefault><w:pPrDefault>)"
         R"(<w:pPr><w:spacing w:after="120" w:line="276" w:lineRule="auto"/></w:pPr>)"
         R"(</w:pPrDefault></w:docDefaults>)"
         R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)"
         R"(</w:style><w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>)"
         R"(<w:basedOn w:val="Normal"/><w:pPr><w:spacing w:before="240" w:after="120"/>)"
         R"(<w:jc w:val="center"/></w:pPr><w:rPr><w:b/><w:sz w:val="28"/></w:rPr></w:style>)"
         R"(<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:tblPr>)"
         R"(<w:tblBorders><w:top w:val="single" w:sz="4"/><w:left w:val="single" w:sz="4"/>)"
         R"(<w:bottom w:val="single" w:sz="4"/><w:right w:val="single" w:sz="4"/>)"
         R"(<w:insideH w:val="single" w:sz="4"/><w:insideV w:val="single" w:sz="4"/>)"
         R"(</w:tblBorders></w:tblPr></w:style></w:styles>)";
}

// Two levels, decimal "1." and letters "a)", reached from document_xml through numId 1, which
// points at abstract list 0. The piece with the second level uses the raw-string delimiter x
// because its text contains a parenthesis followed by a quote, which would end a plain raw string
// early.
std::string numbering_xml() {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:numbering )" +
         std::string(kW) +
         R"(><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/>)"
         R"(<w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/><w:pPr><w:ind w:left="720" )"
         R"(w:hanging="360"/></w:pPr></w:lvl><w:lvl w:ilvl="1"><w:start w:val="1"/>)"
         R"x(<w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%2)"/><w:pPr><w:ind w:left="1440" )x"
         R"(w:hanging="360"/></w:pPr></w:lvl></w:abstractNum><w:num w:numId="1">)"
         R"(<w:abstractNumId w:val="0"/></w:num></w:numbering>)";
}

// PAGE and NUMPAGES are complex fields: begin mark, instruction, separator, stored result, end
// mark. The marks must stay in that order and paired. The stored results are both 1, so a reader
// that does not evaluate fields would show "Sayfa 1 / 1".
std::string footer_xml() {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:ftr )" + std::string(kW) +
         R"(><w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:t xml:space="preserve">Sayfa )"
         R"(</w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE )"
         R"(</w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>1</w:t>)"
         R"(</w:r><w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:t xml:space="preserve"> / )"
         R"(</w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> NUMPAGES )"
         R"(</w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>1</w:t>)"
         R"(</w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p></w:ftr>)";
}

// Zips the parts on the first call and returns the same bytes afterwards, so the benchmarks, the
// saved file and the closing page count all use one document.
const std::vector<uint8_t>& hundred_pages() {
  static const std::vector<uint8_t> docx = [] {
    // The common start of the relationship types; the relationships below append the last word,
    // such as styles or footer.
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Paths have to agree across the entries: content-type overrides name parts from the package
    // root, while the targets in document.xml.rels are relative to the word folder. A new part
    // needs its entry here, an override and, if the document refers to it, a relationship.
    const std::pair<std::string, std::string> parts[] = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
         R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
         R"(<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>)"
         R"(<Override PartName="/word/footer1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/>)"
         R"(</Types>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type=")" +
             rel + R"(officeDocument" Target="word/document.xml"/></Relationships>)"},
        {"word/_rels/document.xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rIdStyles" Type=")" +
             rel + R"(styles" Target="styles.xml"/><Relationship Id="rIdNum" Type=")" + rel +
             R"(numbering" Target="numbering.xml"/><Relationship Id="rIdFooter" Type=")" + rel +
             R"(footer" Target="footer1.xml"/></Relationships>)"},
        {"word/document.xml", document_xml()},
        {"word/styles.xml", styles_xml()},
        {"word/numbering.xml", numbering_xml()},
        {"word/footer1.xml", footer_xml()},
    };
    // The spans passed to the writer point into the strings of parts, which outlive it. finish is
    // called on an rvalue, so the writer is used up by it.
    base::ZipWriter zip;
    for (const auto& [name, data] : parts) {
      (void)zip.add(name, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    }
    return std::move(zip).finish().value_or(std::vector<uint8_t>{});
  }();
  return docx;
}

void BM_ImportDocx(benchmark::State& state) {
  // Fetched before the loop, so generating and zipping the document is not timed.
  const auto& docx = hundred_pages();
  for (auto _ : state) {
    auto imported = docx_import::import_docx(docx);
    benchmark::DoNotOptimize(imported);
  }
  state.counters["docx_KB"] = static_cast<double>(docx.size()) / 1e3;
}
// main looks this benchmark up by its bare name and prints its time as milliseconds, so the name
// and the unit must change together with main.
BENCHMARK(BM_ImportDocx)->Unit(benchmark::kMillisecond);

// The import is repeated inside the loop, so the time covers both steps; the cost of writing alone
// is roughly the difference from BM_ImportDocx.
void BM_ImportDocxAndWriteUdf(benchmark::State& state) {
  const auto& docx = hundred_pages();
  for (auto _ : state) {
    auto imported = docx_import::import_docx(docx);
    auto udf = udf_io::write::write_udf(imported->document);
    benchmark::DoNotOptimize(udf);
  }
}
BENCHMARK(BM_ImportDocxAndWriteUdf)->Unit(benchmark::kMillisecond);

// One soffice process converting the same file to ODT, start-up included
// (that is what a user waits for); run once, it takes seconds.
void BM_LibreOfficeDocxToOdt(benchmark::State& state) {
  using namespace base::testing;
  // Without soffice on the path the benchmark is skipped, and the others still run.
  if (run_command("command -v soffice >/dev/null").status != 0) {
    state.SkipWithError("soffice is not installed");
    return;
  }
  TempDir dir;
  write_file(dir.file("yuz.docx"), hundred_pages());
  // HOME and the profile both lie in the temporary folder, so the user's own settings and a
  // running instance do not take part. Changing into the folder first lets the input and output
  // names be relative.
  const std::string cmd = "cd '" + dir.path() + "' && HOME='" + dir.path() +
                          "' soffice -env:UserInstallation=file://" + dir.path() +
                          "/profile --headless --convert-to odt --outdir out yuz.docx "
                          ">/dev/null 2>&1";
  // A first start creates the profile; it is not what is measured.
  run_command(cmd);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const CommandOutput r = run_command(cmd);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // The time is given in seconds, whatever unit is registered. It is measured here because the
    // work happens in a child process, whose CPU time is not charged to this one.
    state.SetIterationTime(took.count());
    if (r.status != 0) {
      state.SkipWithError("soffice failed");
      return;
    }
  }
}
// Iterations(1) and UseManualTime both become part of the reported name, which main spells out in
// full. Manual time also makes CollectingReporter keep the wall time rather than the CPU time.
BENCHMARK(BM_LibreOfficeDocxToOdt)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  // --docx-out=FILE keeps the generated document for a look.
  for (int i = 1; i < argc; ++i) {
    // Read before benchmark::Initialize, which removes only the flags it knows and leaves this one
    // alone.
    const std::string_view arg = argv[i];
    if (arg.starts_with("--docx-out=")) {
      // 11 is the length of "--docx-out=", so the rest of the argument is the file name.
      base::testing::write_file(std::string(arg.substr(11)), hundred_pages());
    }
  }
  benchmark::Initialize(&argc, argv);
  bench::CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // The engine's own page count for the imported document.
  std::size_t pages = 0;
  // prepare_document takes UDF bytes, so the imported document is written to UDF first. If any of
  // the three steps fails, pages stays 0 and is printed as such.
  if (auto imported = docx_import::import_docx(hundred_pages())) {
    if (auto udf = udf_io::write::write_udf(imported->document)) {
      if (auto prepared = snapshot::prepare_document(*udf)) {
        pages = prepared->layout.pages.size();
      }
    }
  }
  // find leaves the map unchanged and tells when a filter left a benchmark out; the comparison is
  // printed only if both are present.
  const auto ours = reporter.times.find("BM_ImportDocx");
  const auto lo = reporter.times.find("BM_LibreOfficeDocxToOdt/iterations:1/manual_time");
  // KB means 1000 bytes here, as in the docx_KB counter, and the integer division drops the
  // remainder: 45900 bytes print as 45.
  std::printf("\n.docx of %zu KB: %zu pages in the engine\n", hundred_pages().size() / 1000,
              pages);
  // The factor is LibreOffice's time over ours, so 4000 ms against 20 ms prints 200x. Ours is CPU
  // time of the import alone, while LibreOffice's is wall time with start-up.
  if (ours != reporter.times.end() && lo != reporter.times.end()) {
    std::printf("import %.1f ms, LibreOffice .docx -> .odt %.0f ms: %.0fx\n", ours->second,
                lo->second, lo->second / ours->second);
  }
  return 0;
}
