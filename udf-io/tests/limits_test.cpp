// The reading limits: each refused just past its value with its Turkish
// sentence (an Xml error), each value itself accepted, and the template
// pass held to the same limits for the text it fills in.
#include <gtest/gtest.h>

#include <string>

#include "udf-io/parse.h"
#include "udf-model/limits.h"

namespace {

namespace lim = udf_model::limits;

// Builds the smallest document a case needs. The text goes into CDATA as it is, so it must not
// contain "]]>", while blocks and rest are inserted as raw markup. What rest holds, such as styles
// or template data, lands after the elements.
std::string content_xml(const std::string& text, const std::string& blocks,
                        const std::string& rest = "") {
  return "<template format_id=\"1.8\"><content><![CDATA[" + text + "]]></content><elements>" +
         blocks + "</elements>" + rest + "</template>";
}

std::string run(std::size_t start, std::size_t length) {
  return "<content startOffset=\"" + std::to_string(start) + "\" length=\"" +
         std::to_string(length) + "\"/>";
}

// Reserves the full size first, because some cases build strings of many megabytes from short
// fragments.
std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) {
    out += s;
  }
  return out;
}

// One document and its expected outcome. The refusal is matched as a substring, so a case may give
// only the part of the sentence that matters.
struct Case {
  const char* what;
  std::string xml;
  const char* refused_with; // nullptr: read
};

// Must stay a void function because ASSERT_FALSE returns from it. That return ends only the
// current case, so the calling loops still run the rest. The error is read only where there is no
// document, as the streamed message is evaluated only on failure.
void check(const Case& c) {
  const auto doc = udf_io::parse::parse_content_xml(c.xml);
  if (c.refused_with == nullptr) {
    EXPECT_TRUE(doc) << c.what << ": " << doc.error().message;
    return;
  }
  ASSERT_FALSE(doc) << c.what;
  EXPECT_TRUE(doc.error().is_xml()) << c.what;
  EXPECT_NE(doc.error().message.find(c.refused_with), std::string::npos)
      << c.what << ": " << doc.error().message;
}

TEST(ReadingLimits, TextAndCoverage) {
  // One short of the limit, so that the closing line feed brings the text to exactly
  // kMaxTextChars. Adding "a\n" instead gives one character too many.
  const std::string at_limit(lim::kMaxTextChars - 1, 'a');
  // Coverage is the sum of the parts of the text that runs span. Two full runs reach twice the
  // limit and are read, and one further character is refused. The runs starting at 5 lie past the
  // three characters of "ab\n", so a hundred lengths of 1,000,000,000 add nothing.
  const Case cases[] = {
      {"text at the limit",
       content_xml(at_limit + "\n", "<paragraph>" + run(0, 1) + "</paragraph>"), nullptr},
      {"one character more", content_xml(at_limit + "a\n", ""),
       "belge metni çok uzun (karakter sayısı): en çok 8.388.608 olabilir"},
      // Characters, not bytes: ş is two bytes.
      {"two-byte characters count once",
       content_xml(std::string((lim::kMaxTextChars - 1) / 2 * 2, 'a').replace(0, 2, "ş") + "\n",
                   ""),
       nullptr},
      {"runs covering the text twice",
       content_xml(at_limit + "\n", "<paragraph>" + run(0, lim::kMaxTextChars) +
                                        run(0, lim::kMaxTextChars) + "</paragraph>"),
       nullptr},
      {"and once more",
       content_xml(at_limit + "\n", "<paragraph>" + repeat(run(0, lim::kMaxTextChars), 2) +
                                        run(0, 1) + "</paragraph>"),
       "belgedeki biçimler metni defalarca kapsıyor"},
      // Items beyond the text cover nothing of it.
      {"runs beyond the text",
       content_xml("ab\n", "<paragraph>" + repeat(run(5, 1'000'000'000), 100) + "</paragraph>"),
       nullptr},
  };
  for (const Case& c : cases) {
    check(c);
  }
}

TEST(ReadingLimits, ElementCounts) {
  std::string cells;
  const std::size_t row = 512;
  // The <= adds one row beyond the limit: 262,144 / 512 is 512, so 513 rows give 262,656 cells.
  for (std::size_t r = 0; r <= lim::kMaxCells / row; ++r) {
    cells += "<row>" + repeat("<cell></cell>", row) + "</row>"; // an empty-element cell is no cell
  }
  // The mixed case passes the limit only if nested blocks count as well: 524,288 page breaks plus
  // 262,145 pairs of x and y make 1,048,578. Counting x without y would stay below the limit.
  const Case cases[] = {
      {"paragraphs at the limit", content_xml("\n", repeat("<paragraph/>", lim::kMaxElements)),
       nullptr},
      {"one paragraph more", content_xml("\n", repeat("<paragraph/>", lim::kMaxElements + 1)),
       "belgede çok fazla paragraf ve öğe var: en çok 1.048.576 olabilir"},
      {"page breaks and unknown blocks count too",
       content_xml("\n", repeat("<page-break/>", lim::kMaxElements / 2) +
                             repeat("<x><y/></x>", lim::kMaxElements / 4 + 1)),
       "belgede çok fazla paragraf ve öğe var"},
      {"cells", content_xml("\n", "<table>" + cells + "</table>"),
       "belgede çok fazla tablo hücresi var: en çok 262.144 olabilir"},
      {"inline items",
       content_xml("\n",
                   "<paragraph>" + repeat("<content/>", lim::kMaxInlines + 1) + "</paragraph>"),
       "belgede çok fazla satır içi öğe var: en çok 2.097.152 olabilir"},
      {"named styles",
       content_xml("\n", "", "<styles>" + repeat("<style/>", lim::kMaxStyles + 1) + "</styles>"),
       "belgede çok fazla biçem var: en çok 65.536 olabilir"},
  };
  for (const Case& c : cases) {
    check(c);
  }
}

TEST(ReadingLimits, TemplatePass) {
  // The field covers the "X" of "X\n" and the run after it covers the line feed, so the pass
  // replaces a single character with the value of ad.
  const std::string field = "<field fieldName=\"ad\" startOffset=\"0\" length=\"1\"/>";
  const std::string blocks = "<paragraph>" + field + run(1, 1) + "</paragraph>";
  // Paragraph i takes its field from offset 2i and its line feed from 2i + 1, matching nine
  // repeats of "X\n".
  const std::string many_fields = [] {
    std::string out;
    for (int i = 0; i < 9; ++i) {
      out += "<paragraph><field fieldName=\"ad\" startOffset=\"" + std::to_string(2 * i) +
             "\" length=\"1\"/>" + run(2 * i + 1, 1) + "</paragraph>";
    }
    return out;
  }();
  // Each refusal isolates one limit. The value used nine times is only 1,048,576 characters long,
  // so it is the filled total of 9,437,184 that goes over 8,388,608. The 1,048,577 line feeds are
  // well within the text limit and fail on the element count instead.
  const Case cases[] = {
      {"a value within the limit",
       content_xml("X\n", blocks, "<data><ad>" + std::string(1'000'000, 'a') + "</ad></data>"),
       nullptr},
      {"a value beyond it",
       content_xml("X\n", blocks,
                   "<data><ad>" + std::string(lim::kMaxTextChars + 1, 'a') + "</ad></data>"),
       "şablon verisiyle doldurulan belge metni çok uzun"},
      // Nine fields of one value of 1 Mi characters: 9 Mi characters filled.
      {"one value in many fields",
       content_xml(repeat("X\n", 9), many_fields,
                   "<data><ad>" + std::string(std::size_t{1} << 20, 'a') + "</ad></data>"),
       "şablon verisiyle doldurulan belge metni çok uzun"},
      // Every line feed of the value splits the paragraph once more.
      {"line feeds that split past the element limit",
       content_xml("X\n", blocks,
                   "<data><ad>" + std::string(lim::kMaxElements + 1, '\n') + "</ad></data>"),
       "belgede çok fazla paragraf ve öğe var"},
      // A data element the template does not use is not read for the pass.
      {"a large value in a document without fields",
       content_xml("X\n", "<paragraph>" + run(0, 2) + "</paragraph>",
                   "<data><ad>" + std::string(lim::kMaxTextChars + 1, 'a') + "</ad></data>"),
       nullptr},
  };
  for (const Case& c : cases) {
    check(c);
  }
}

} // namespace
