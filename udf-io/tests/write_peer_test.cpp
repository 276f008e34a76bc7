// What the writer produces, checked by independent tools: xmllint finds the
// content.xml well-formed, unzip tests the archive, zipinfo lists the entries
// in order, and Python's zipfile and ElementTree read back the same text and
// attribute values (CDATA split at "]]>", escaping, Turkish letters).
#include <gtest/gtest.h>

#include <string>

#include "base/testing/peer.h"
#include "udf-io/write.h"

namespace udf_io::write {
namespace {

using base::testing::CommandOutput;
using base::testing::read_text;
using base::testing::TempDir;
using base::testing::write_file;

// Runs a shell command, capturing stdout and stderr.
CommandOutput run(const std::string& command) {
  // Merging stderr into stdout puts a tool's complaint into the failure message, and makes the
  // exact comparison of the zipinfo listing fail if the tool prints a warning.
  return base::testing::run_command(command + " 2>&1");
}

// Three tests share this document, so a change here must be matched in the expected entry list,
// the count of four deflated entries and the byte string built in the Python test.
udf_model::Document tricky_document() {
  udf_model::Document doc = udf_model::Document::blank();
  doc.text = "Başlık ]]> içinde\r\nİkinci satır <&> \"tırnak\" ]]]]>\n";
  doc.resolver = "hvl-default";
  udf_model::Paragraph p;
  p.style.alignment = 3;
  p.style.tabs = {{36.5f, 1, 2}};
  udf_model::Run r;
  r.start = 0;
  // Offsets count characters, not UTF-8 bytes: "Başlık" is 6 characters but 8 bytes, so the run
  // ends at 6 and the image takes the one character after it.
  r.length = 6;
  r.style.family = "Arial \"Narrow\" & <Co>";
  // Of these five keys only urlLinkData reaches the file: $ename is a marker, the empty key and
  // the one with spaces are not XML names, and startOffset is already written from the run's typed
  // field.
  r.attrs = {{"urlLinkData", "http://x/?a=1&b='2'"},
             {"$ename", "content"},
             {"", "empty key"},
             {"not a name", "x"},
             {"startOffset", "12abc"}};
  udf_model::OtherInline image{"image", 6, 1, {{"imageData", std::string(5000, 'Q') + "=="}}};
  p.inlines = {r, image};
  udf_model::Table table;
  table.column_count = 1;
  table.rows = {{{{{udf_model::Paragraph{}}, {{"background", "-1"}}}}, {}}};
  udf_model::OtherElement footer{
      "footer", {{"pageNumber-spec", "BSP32_2088"}}, {udf_model::Paragraph{}}};
  doc.elements = {p, table, udf_model::OtherElement{"page-break", {}, {}}, footer};
  // The page has a typed left margin as well. Writing this copy too would repeat the attribute,
  // which XML forbids and xmllint reports.
  doc.page.extras = {{"leftMargin", "bad"}};
  doc.raw_extras = {"<webID id=\"W-1\"/>"};
  // The name ending in a slash is a directory entry without data. The byte 0x5A is 'Z', so the
  // Python test expects 20000 of that letter.
  doc.extra_parts = {
      {"documentproperties.xml", udf_model::SharedBytes("<p key=\"uyapsicil\">1</p>")},
      {"resimler/", udf_model::SharedBytes()},
      {"resimler/ç.png", std::vector<uint8_t>(20000, 0x5A)}};
  return doc;
}

TEST(WritePeer, XmllintFindsContentXmlWellFormed) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const udf_model::Document doc = tricky_document();
  write_file(dir.file("content.xml"), write_content_xml(doc));
  // With --noout the document itself is not printed, so what is captured holds only messages.
  const CommandOutput lint = run("xmllint --noout '" + dir.file("content.xml") + "'");
  EXPECT_EQ(lint.status, 0) << lint.output;
  write_file(dir.file("blank.xml"), write_content_xml(udf_model::Document::blank()));
  const CommandOutput blank = run("xmllint --noout '" + dir.file("blank.xml") + "'");
  EXPECT_EQ(blank.status, 0) << blank.output;
}

// A document that holds characters XML 1.0 forbids (a file brought them)
// is still saved as well-formed XML.
TEST(WritePeer, XmllintAcceptsADocumentHoldingForbiddenCharacters) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  udf_model::Document doc = udf_model::Document::blank();
  // Ten characters: 'a', six control characters, U+FFFE, U+FFFF and the line feed, which is what
  // the run's length of 10 covers.
  doc.text = "a\x01\x08\x0B\x0C\x0E\x1F\xEF\xBF\xBE\xEF\xBF\xBF\n";
  udf_model::Run r;
  r.length = 10;
  r.style.family = "F\x02";
  r.attrs = {{"urlLinkData", "\x07"}};
  udf_model::Paragraph p;
  p.inlines = {r};
  doc.elements = {p};
  // The style and the raw fragment hold control characters too, because one left anywhere in the
  // file makes the whole of it ill-formed.
  doc.styles = {{"s\x05", std::nullopt, {{"family", "\x06"}}}};
  doc.raw_extras = {"<webID>\x03</webID>"};
  write_file(dir.file("content.xml"), write_content_xml(doc));
  const CommandOutput lint = run("xmllint --noout '" + dir.file("content.xml") + "'");
  EXPECT_EQ(lint.status, 0) << lint.output;
}

TEST(WritePeer, UnzipTestsTheArchiveAndZipinfoListsEntriesInOrder) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  for (const bool fast : {false, true}) {
    const auto bytes = fast ? write_udf_fast(tricky_document()) : write_udf(tricky_document());
    ASSERT_TRUE(bytes) << bytes.error().message;
    const std::string udf = dir.file(fast ? "fast.udf" : "normal.udf");
    write_file(udf, *bytes);
    const CommandOutput test = run("unzip -t '" + udf + "'");
    EXPECT_EQ(test.status, 0) << test.output;
    EXPECT_NE(test.output.find("No errors detected"), std::string::npos) << test.output;
    const CommandOutput list = run("zipinfo -1 '" + udf + "'");
    EXPECT_EQ(list.status, 0) << list.output;
    // The -1 option prints bare names in archive order, so this pins both the order and the
    // absence of further entries.
    EXPECT_EQ(list.output, "content.xml\ndocumentproperties.xml\nresimler/\nresimler/ç.png\n");
    // Every entry deflated and dated 1980-01-01 00:00.
    const CommandOutput verbose = run("zipinfo -l '" + udf + "'");
    // zipinfo marks deflated entries by level (defX maximum, defN normal, defF fast). Adding up
    // the three keeps the test independent of the level in use; the total of 4 is content.xml plus
    // three parts, the directory included.
    std::size_t defl = 0;
    for (std::size_t at = verbose.output.find(" defX "); at != std::string::npos;
         at = verbose.output.find(" defX ", at + 1)) {
      ++defl;
    }
    for (std::size_t at = verbose.output.find(" defN "); at != std::string::npos;
         at = verbose.output.find(" defN ", at + 1)) {
      ++defl;
    }
    for (std::size_t at = verbose.output.find(" defF "); at != std::string::npos;
         at = verbose.output.find(" defF ", at + 1)) {
      ++defl;
    }
    EXPECT_EQ(defl, 4u) << verbose.output;
    EXPECT_NE(verbose.output.find("80-Jan-01 00:00"), std::string::npos) << verbose.output;
  }
}

TEST(WritePeer, PythonReadsBackTheTextAndValues) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const udf_model::Document doc = tricky_document();
  const auto bytes = write_udf(doc);
  ASSERT_TRUE(bytes);
  write_file(dir.file("doc.udf"), *bytes);
  // The script writes the text, a NUL, the sorted key=value pairs with a NUL after each, one more
  // NUL and then the image. XML text cannot contain NUL, so the fields cannot run into each other.
  // A failed assert gives a non-zero exit status.
  write_file(dir.file("check.py"), std::string(R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
root = ET.fromstring(z.read('content.xml'))
out = open(sys.argv[2], 'wb')
out.write(root.find('content').text.encode('utf-8'))
out.write(b'\x00')
run = root.find('elements/paragraph/content')
for k in sorted(run.attrib):
    out.write((k + '=' + run.attrib[k] + '\x00').encode('utf-8'))
out.write(b'\x00')
out.write(z.read('resimler/ç.png'))
)PY"));
  const CommandOutput py = run("/usr/bin/python3 '" + dir.file("check.py") + "' '" +
                               dir.file("doc.udf") + "' '" + dir.file("out.bin") + "'");
  ASSERT_EQ(py.status, 0) << py.output;
  const std::string got = read_text(dir.file("out.bin"));
  // ElementTree turns CR LF into LF (XML end-of-line handling); the rest of
  // the text, "]]>" included, comes back whole.
  std::string expected_text = doc.text;
  expected_text.replace(expected_text.find("\r\n"), 2, "\n");
  // NUL is added as a char because a string literal holding it would be cut short there. The two
  // in a row are the end of the last pair and the end of the list.
  const std::string expected = expected_text + '\0' + "family=Arial \"Narrow\" & <Co>" + '\0' +
                               "length=6" + '\0' + "startOffset=0" + '\0' +
                               "urlLinkData=http://x/?a=1&b='2'" + '\0' + '\0' +
                               std::string(20000, 'Z');
  EXPECT_EQ(got, expected);
}

} // namespace
} // namespace udf_io::write
