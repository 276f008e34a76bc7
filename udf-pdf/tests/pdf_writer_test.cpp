// The object writer's syntax: number, name and string forms for every value
// and byte, objects and streams, and the cross-reference table read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "udf-pdf/pdf_writer.h"
#include "udf-pdf/tests/pdf_test_util.h"

namespace {

using udf_pdf::append_name;
using udf_pdf::append_real;
using udf_pdf::append_string;

// append_real adds to the end of the string it is given, so starting from an empty one leaves just
// this number's form to compare.
std::string real(float v) {
  std::string s;
  append_real(s, v);
  return s;
}

TEST(PdfWriter, NumbersAreFixedShortestAndAlwaysFinite) {
  // Finite values past the bound are clamped with their sign kept (-1e20 gives -1000000000), while
  // NaN and both infinities become 0 rather than the bound. Negative zero loses its sign.
  const struct {
    float in;
    const char* out;
  } cases[] = {
      {12.0f, "12"},
      {0.2f, "0.2"},
      {-0.0f, "0"},
      {-12.5f, "-12.5"},
      {556.15234375f, "556.15234"}, // exactly that float: not rounded to 556
      {841.89f, "841.89"},
      {1.0f / 3.0f, "0.33333334"},
      {1e-5f, "0.00001"},
      {3e38f, "1000000000"},
      {-1e20f, "-1000000000"},
      {std::numeric_limits<float>::quiet_NaN(), "0"},
      {std::numeric_limits<float>::infinity(), "0"},
      {-std::numeric_limits<float>::infinity(), "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(real(c.in), c.out) << c.in;
  }
  // Every written form reads back as the same float, with no exponent.
  for (float v : {0.1f, 1.5e-7f, 123456.789f, 7.0f / 9.0f, 1e9f, std::nextafter(1.0f, 2.0f)}) {
    const std::string s = real(v);
    EXPECT_EQ(s.find_first_of("eE"), std::string::npos) << s;
    // Compared as floats with no tolerance, so one digit too few fails: the float just above 1
    // must keep its last digit to differ from 1.
    EXPECT_EQ(std::strtof(s.c_str(), nullptr), v) << s;
  }
}

TEST(PdfWriter, NamesEscapeEveryByteOutsideTheRegularCharacters) {
  const struct {
    // A std::string, because the case with an embedded zero byte needs its length of 3; a C string
    // would end after the "a". That zero byte is dropped from the name, not escaped.
    std::string in;
    const char* out;
  } cases[] = {
      {"Times New Roman", "/Times#20New#20Roman"},
      {"A#B", "/A#23B"},
      {"(x)[y]<z>{w}/%", "/#28x#29#5By#5D#3Cz#3E#7Bw#7D#2F#25"},
      {"Çağ", "/#C3#87a#C4#9F"},
      {std::string("a\0b", 3), "/ab"},
      {"\x7F\x01", "/#7F#01"},
  };
  for (const auto& c : cases) {
    std::string s;
    append_name(s, c.in);
    EXPECT_EQ(s, c.out);
  }
}

// A single byte from 0x80 up turns the whole string to hex: 01 80 gives <0180>, while 01 '7' stays
// literal. Octal escapes take three digits, so \0017 reads as byte 1 and then '7'; a short \17
// would read as byte 15.
TEST(PdfWriter, StringsAreLiteralBelow0x80AndHexOtherwise) {
  const struct {
    std::vector<uint8_t> in;
    const char* out;
  } cases[] = {
      {{0x00, 0x24}, "(\\000$)"},
      {{'(', ')', '\\'}, "(\\(\\)\\\\)"},
      {{'\r', '\n', '\t', '\b', '\f'}, "(\\r\\n\\t\\b\\f)"},
      {{0x01, '7'}, "(\\0017)"},
      {{0x7F}, "(\\177)"},
      {{0x01, 0x80}, "<0180>"},
      {{0xFF, 0xAB}, "<FFAB>"},
      {{}, "()"},
  };
  for (const auto& c : cases) {
    std::string s;
    append_string(s, c.in);
    EXPECT_EQ(s, c.out);
  }
}

// Every byte below 0x80 in a literal string decodes back to itself under the
// format's escape rules, and no raw delimiter or carriage return remains.
TEST(PdfWriter, LiteralStringsDecodeBackToEveryByte) {
  std::vector<uint8_t> all;
  for (int b = 0; b < 0x80; ++b) {
    all.push_back(static_cast<uint8_t>(b));
    all.push_back('5'); // a digit after each byte: no octal escape may swallow it
  }
  std::string s;
  append_string(s, all);
  ASSERT_EQ(s.front(), '(');
  std::vector<uint8_t> back;
  // Starts after the opening parenthesis and stops before the last character, the closing one.
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    const char c = s[i];
    // These checks see unescaped characters, since the one after a backslash is consumed further
    // down.
    ASSERT_NE(c, '(') << i;
    ASSERT_NE(c, ')') << i;
    ASSERT_NE(c, '\r') << i;
    if (c != '\\') {
      back.push_back(static_cast<uint8_t>(c));
      continue;
    }
    const char e = s[++i];
    const std::string simple = "nrtbf";
    if (const auto k = simple.find(e); k != std::string::npos) {
      // The position in `simple` picks the byte: 't' is at 2, and so is the tab.
      back.push_back(static_cast<uint8_t>("\n\r\t\b\f"[k]));
    } else if (e >= '0' && e <= '7') {
      int v = 0;
      for (int d = 0; d < 3; ++d, ++i) {
        v = v * 8 + (s[i] - '0');
      }
      // The digit loop ends one past the third digit, and the outer loop steps on again. For \0015
      // this goes back to the '1', so that the '5' is read next instead of being skipped.
      --i;
      back.push_back(static_cast<uint8_t>(v));
    } else {
      // An escaped parenthesis or backslash stands for itself.
      back.push_back(static_cast<uint8_t>(e));
    }
  }
  EXPECT_EQ(back, all);
}

TEST(PdfWriter, ObjectsStreamsAndTheTableReadBack) {
  udf_pdf::PdfWriter w;
  // The zero byte and the final line feed show that the data is delimited by /Length, not by its
  // content.
  const std::vector<uint8_t> data = {'a', 0, 'b', '\n'};
  // Written in the order 3, 1, 2, so the table must list offsets by object number, not by order of
  // writing.
  EXPECT_TRUE(w.stream(3, udf_pdf::Dict().name("Filter", "FlateDecode"), data));
  EXPECT_TRUE(w.object(1, udf_pdf::Dict().name("Type", "Catalog").ref("Pages", 2)));
  EXPECT_TRUE(w.object(
      2,
      udf_pdf::Dict().name("Type", "Pages").integer("Count", 0).array("Kids", udf_pdf::Array())));
  // Refused numbers must leave no trace: the file still holds three objects, and /Size is 4, the
  // highest number plus one.
  EXPECT_FALSE(w.object(0, udf_pdf::Dict()));
  EXPECT_FALSE(w.object(-5, udf_pdf::Dict()));
  const std::vector<uint8_t> pdf = w.finish(1);
  const std::string s(pdf.begin(), pdf.end());
  EXPECT_EQ(s.substr(0, 16), "%PDF-1.7\n%\x80\x80\x80\x80\n\n");
  const auto objects = pdf_test::read_objects(pdf);
  ASSERT_TRUE(objects);
  ASSERT_EQ(objects->size(), 3u);
  EXPECT_EQ(objects->at(1).dict, "<< /Type /Catalog /Pages 2 0 R >>");
  EXPECT_EQ(objects->at(2).dict, "<< /Type /Pages /Count 0 /Kids [] >>");
  // /Length comes from the data, ahead of the caller's entries. The filter is just a label here:
  // the bytes are stored as given.
  EXPECT_EQ(objects->at(3).dict, "<< /Length 4 /Filter /FlateDecode >>");
  EXPECT_EQ(objects->at(3).data, data);
  EXPECT_NE(s.find("trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n"), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 6), "%%EOF\n");
  EXPECT_EQ(s.find("/Info"), std::string::npos);
  EXPECT_EQ(s.find("/ID"), std::string::npos);
}

TEST(PdfWriter, ContentOperatorsOneALine) {
  udf_pdf::ContentWriter c;
  c.fill_rgb(0.2f, 0.4f, 0.6f);
  // Negative and NaN widths are both written as 0.
  c.line_width(-1.0f);
  c.line_width(std::numeric_limits<float>::quiet_NaN());
  c.rectangle(10, 792, 100, 30);
  c.begin_show();
  c.show_string(std::vector<uint8_t>{0, 36});
  // The adjustment lands between the two strings of one array, which end_show closes with TJ.
  c.show_adjust(-250);
  c.show_string(std::vector<uint8_t>{0, 37});
  c.end_show();
  c.font("F0", 12);
  EXPECT_EQ(c.text(), "0.2 0.4 0.6 rg\n0 w\n0 w\n10 792 100 30 re\n[(\\000$) -250 (\\000%)] TJ\n"
                      "/F0 12 Tf\n");
}

} // namespace
