// The selection exports read by other programs: xmllint accepts the HTML,
// LibreOffice converts the HTML and the RTF to .docx keeping bold, italic,
// colour, alignment, indents and tabs, and unrtf reads the RTF's text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/export.h"
#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"
#include "udf-io/parse.h"

namespace editor_core {
namespace {

using udf_model::CharStyle;
using udf_model::Document;
using udf_model::Paragraph;
using udf_model::ParagraphStyle;

// Texts come without their line feeds; tables have cell borders and two
// columns of weights 1 and 3.
struct DocBuilder : editor_test::DocBuilder {
  DocBuilder()
      : editor_test::DocBuilder(
            {.add_line_feed = true,
             .table_attrs = {{"border", "borderCell"}, {"columnSpans", "1,3"}}}) {}
};

struct TempDir {
  std::string path;
  TempDir() {
    char templ[] = "/tmp/nr-export-peer-XXXXXX";
    const char* made = mkdtemp(templ);
    path = made ? made : "";
  }
  ~TempDir() {
    if (!path.empty()) {
      const std::string cmd = "rm -rf '" + path + "'";
      [[maybe_unused]] const int rc = std::system(cmd.c_str());
    }
  }
};

void write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// Runs a command; its standard output and error together, and the exit code.
std::pair<std::string, int> run(const std::string& cmd) {
  std::string out;
  FILE* pipe = popen((cmd + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return {"popen failed", -1};
  }
  char buf[4096];
  std::size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) {
    out.append(buf, n);
  }
  const int status = pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

bool have(const char* tool) {
  return run(std::string("command -v ") + tool + " >/dev/null").second == 0;
}

// Facts of word/document.xml, one line per paragraph ("P") and per run
// ("R"), fields joined by "|", read with Python's zipfile and ElementTree.
constexpr const char* kDocxFacts = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))
def val(el, path, attr='val'):
    e = el.find(path)
    return '' if e is None else e.get(W + attr, 'on')
for p in root.iter(W + 'p'):
    text = ''
    for node in p.iter():
        if node.tag == W + 't':
            text += node.text or ''
        elif node.tag == W + 'tab' and node.get(W + 'val') is None:
            text += '\t'
    if not text.strip():
        continue
    tabs = ','.join(t.get(W + 'val') + ':' + t.get(W + 'pos')
                    for t in p.findall(W + 'pPr/' + W + 'tabs/' + W + 'tab')
                    if t.get(W + 'val') != 'clear')
    print('P|' + text.replace('\t', '<TAB>') + '|' + val(p, W + 'pPr/' + W + 'jc') + '|' +
          val(p, W + 'pPr/' + W + 'ind', 'left') + '|' +
          val(p, W + 'pPr/' + W + 'ind', 'firstLine') + '|' + tabs)
    for r in p.findall(W + 'r'):
        rt = ''.join((t.text or '') for t in r.iter(W + 't'))
        if not rt.strip():
            continue
        pr = W + 'rPr/' + W
        print('R|' + rt + '|' + val(r, pr + 'b') + '|' + val(r, pr + 'i') + '|' +
              val(r, pr + 'u') + '|' + val(r, pr + 'color'))
print('TABLES|%d' % len(list(root.iter(W + 'tbl'))))
)PY";

struct Facts {
  std::vector<std::vector<std::string>> paras; // text, jc, left, firstLine, tabs
  std::vector<std::vector<std::string>> runs;  // text, b, i, u, color
  int tables = 0;
};

Facts read_facts(const std::string& script, const std::string& docx) {
  Facts facts;
  const auto [out, rc] = run("/usr/bin/python3 '" + script + "' '" + docx + "'");
  EXPECT_EQ(rc, 0) << out;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
      const std::size_t bar = line.find('|', start);
      fields.push_back(line.substr(start, bar - start));
      if (bar == std::string::npos) {
        break;
      }
      start = bar + 1;
    }
    const std::string kind = fields[0];
    fields.erase(fields.begin());
    if (kind == "P") {
      facts.paras.push_back(fields);
    } else if (kind == "R") {
      facts.runs.push_back(fields);
    } else if (kind == "TABLES") {
      facts.tables = std::atoi(fields.at(0).c_str());
    }
  }
  return facts;
}

const std::vector<std::string>* find_row(const std::vector<std::vector<std::string>>& rows,
                                         const std::string& text_part) {
  for (const auto& row : rows) {
    if (!row.empty() && row[0].find(text_part) != std::string::npos) {
      return &row;
    }
  }
  return nullptr;
}

CharStyle arial(float size) {
  CharStyle s;
  s.family = "Arial";
  s.size = size;
  return s;
}

// Two paragraphs with every property the converters must keep, a third
// whose font name tries to end the RTF font table, then a table (HTML only).
DocBuilder fixture() {
  CharStyle bold_red = arial(11);
  bold_red.bold = true;
  bold_red.foreground = {0xFF0000};
  CharStyle italic = arial(11);
  italic.italic = true;
  CharStyle under_blue = arial(12);
  under_blue.underline = true;
  under_blue.foreground = {0x0000FF};
  CharStyle hostile = arial(12);
  hostile.family = "Kötü}};{\\fonttbl x";

  ParagraphStyle centred;
  centred.alignment = 1;
  centred.left_indent = 36;
  centred.first_line_indent = 18;
  centred.tabs = {{144, 1, 0}};
  ParagraphStyle right;
  right.alignment = 2;
  right.left_indent = 72;

  DocBuilder b;
  b.runs({{"Kalın", bold_red}, {"eğik\tsekme", italic}}, centred);
  b.runs({{"Sağa yaslı", under_blue}}, right);
  b.runs({{"Yazı tipi adı", hostile}, {" ve {ayraç} \\ son", arial(12)}});
  return b;
}

TEST(ExportPeer, HtmlAndRtfReadByOtherPrograms) {
  for (const char* tool : {"xmllint", "soffice", "unrtf", "/usr/bin/python3"}) {
    if (!have(tool)) {
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());

  DocBuilder b = fixture();
  const Offset body_end = base::utf8_char_count(b.doc.text);
  b.grid({{"hücre bir", "hücre iki"}});
  Editor ed(b.doc);

  editor_testing::place(ed, 0, base::utf8_char_count(editor_testing::raw(ed).doc_.text));
  const std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>seçim</title>"
                           "</head><body>" +
                           ed.selected_html() + "</body></html>";
  editor_testing::raw(ed).head_ = body_end;
  const auto rtf = ed.selected_rtf();
  ASSERT_TRUE(rtf.has_value());
  // Distinct stems: LibreOffice names its output after the input's stem.
  write_file(dir.path + "/sh.html", html);
  write_file(dir.path + "/sr.rtf", *rtf);
  write_file(dir.path + "/facts.py", kDocxFacts);

  // xmllint's HTML parser: no errors and no warnings.
  const auto [lint, lint_rc] = run("xmllint --html --noout '" + dir.path + "/sh.html'");
  EXPECT_EQ(lint_rc, 0) << lint;
  EXPECT_EQ(lint, "") << lint;

  // unrtf: the text of the three paragraphs; every non-ASCII UTF-16 unit
  // comes out as its one fallback character.
  const auto [text, unrtf_rc] = run("unrtf --text '" + dir.path + "/sr.rtf'");
  EXPECT_EQ(unrtf_rc, 0) << text;
  EXPECT_NE(text.find("Kal?n"), std::string::npos) << text;
  EXPECT_NE(text.find("e?ik"), std::string::npos) << text;
  EXPECT_NE(text.find("Sa?a yasl?"), std::string::npos) << text;
  EXPECT_NE(text.find("Yaz? tipi ad? ve {ayra?} \\ son"), std::string::npos) << text;
  EXPECT_NE(text.find("font table contains 2 fonts"), std::string::npos) << text;

  // LibreOffice, both files in one start, with a private profile.
  const std::string convert = "cd '" + dir.path + "' && HOME='" + dir.path +
                              "' timeout 240 soffice -env:UserInstallation=file://" + dir.path +
                              "/profile --headless --convert-to 'docx:MS Word 2007 XML' "
                              "--outdir out sh.html sr.rtf";
  const auto [conv, conv_rc] = run(convert);
  ASSERT_EQ(conv_rc, 0) << conv;

  const Facts h = read_facts(dir.path + "/facts.py", dir.path + "/out/sh.docx");
  const Facts r = read_facts(dir.path + "/facts.py", dir.path + "/out/sr.docx");
  for (const Facts* f : {&h, &r}) {
    const bool is_rtf = f == &r;
    SCOPED_TRACE(is_rtf ? "from RTF" : "from HTML");
    const auto* p1 = find_row(f->paras, "Kalın");
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ((*p1)[0], "Kalıneğik<TAB>sekme");
    EXPECT_EQ((*p1)[1], "center");
    EXPECT_EQ((*p1)[2], "720"); // 36 pt
    EXPECT_EQ((*p1)[3], "360"); // 18 pt
    if (is_rtf) {
      EXPECT_EQ((*p1)[4], "right:2880"); // the stop at 144 pt
    }
    const auto* p2 = find_row(f->paras, "Sağa yaslı");
    ASSERT_NE(p2, nullptr);
    EXPECT_TRUE((*p2)[1] == "right" || (*p2)[1] == "end") << (*p2)[1];
    EXPECT_EQ((*p2)[2], "1440");
    const auto* p3 = find_row(f->paras, "Yazı tipi adı");
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ((*p3)[0], "Yazı tipi adı ve {ayraç} \\ son");

    const auto* bold = find_row(f->runs, "Kalın");
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ((*bold)[1], "on");
    EXPECT_EQ((*bold)[2], "");
    EXPECT_EQ((*bold)[4], "FF0000");
    const auto* italic = find_row(f->runs, "eğik");
    ASSERT_NE(italic, nullptr);
    EXPECT_EQ((*italic)[1], "");
    EXPECT_EQ((*italic)[2], "on");
    const auto* under = find_row(f->runs, "Sağa");
    ASSERT_NE(under, nullptr);
    EXPECT_EQ((*under)[3], "single");
    EXPECT_EQ((*under)[4], "0000FF");
  }
  EXPECT_EQ(h.tables, 1);
  EXPECT_NE(find_row(h.paras, "hücre iki"), nullptr);
  EXPECT_EQ(r.tables, 0);
}

} // namespace

// A document that holds control characters (a file brought them) and a
// table nested at the end of a cell: the HTML export still passes xmllint,
// with the nested table inside its cell.
TEST(ExportPeer, HtmlOfNestedTablesAndControlCharacters) {
  if (!have("xmllint")) {
    GTEST_SKIP() << "xmllint is not installed";
  }
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string xml = "<template format_id=\"1.8\"><content><![CDATA[a\x01\n"
                          "d\x02\ni\x0B\nb\nson\n]]></content><elements>"
                          "<paragraph><content startOffset=\"0\" length=\"3\" /></paragraph>"
                          "<table columnCount=\"2\"><row><cell>"
                          "<paragraph><content startOffset=\"3\" length=\"3\" /></paragraph>"
                          "<table columnCount=\"1\"><row><cell>"
                          "<paragraph><content startOffset=\"6\" length=\"3\" /></paragraph>"
                          "</cell></row></table></cell><cell>"
                          "<paragraph><content startOffset=\"9\" length=\"2\" /></paragraph>"
                          "</cell></row></table>"
                          "<paragraph><content startOffset=\"11\" length=\"4\" /></paragraph>"
                          "</elements></template>";
  auto doc = udf_io::parse::parse_content_xml(xml);
  ASSERT_TRUE(doc.has_value());
  Editor ed(std::move(*doc));
  editor_testing::place(ed, 0, base::utf8_char_count(editor_testing::raw(ed).doc_.text));
  const std::string fragment = ed.selected_html();
  EXPECT_NE(fragment.find("<td"), std::string::npos);
  EXPECT_EQ(fragment.find("<table", fragment.find("<table") + 1) > fragment.find("<td"), true)
      << fragment; // the nested table opens inside a cell
  const std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>seçim</title>"
                           "</head><body>" +
                           fragment + "</body></html>";
  write_file(dir.path + "/nested.html", html);
  const auto [lint, lint_rc] = run("xmllint --html --noout '" + dir.path + "/nested.html'");
  EXPECT_EQ(lint_rc, 0) << lint;
  EXPECT_EQ(lint, "") << lint;
}

} // namespace editor_core
