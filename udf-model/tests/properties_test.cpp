// Document properties, the web identifier and the page-number setting.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "udf-model/document.h"
#include "udf-model/page_number.h"

namespace udf_model {
namespace {

// Checks the values a document gives out from text it keeps beside its elements: properties from
// an extra part, the web identifier from raw fragments, and the page-number setting from its own
// text form. The helper here adds one part to a blank document, under a name the caller may change
// to test the name match. Property tests then look up keys with document_property, which tells an
// empty value from a missing one, or through the accessors, which report both as none. The
// page-number tests need no document, since parse and format work on plain values.
Document with_properties(std::string_view xml, std::string name = "documentproperties.xml") {
  Document doc = Document::blank();
  doc.extra_parts.push_back({std::move(name), SharedBytes(xml)});
  return doc;
}

// A value is the text between key="name"> and the next "<", with entities replaced. The sample is
// not well-formed XML, as its last entry and root stay open, yet the earlier keys still read. The
// last key has no "<" after it and so has no value.
TEST(DocumentProperties, Lookups) {
  const std::string props = "<?xml version=\"1.0\"?><properties>"
                            "<entry key=\"uyapsicil\">ABC&amp;D</entry>"
                            "<entry key=\"uyapdogrulamakodu\">Xy12+Zw=</entry>"
                            "<entry key=\"bos\"></entry>"
                            "<entry key=\"other\" extra=\"1\">nope</entry>"
                            "<entry key=\"notclosed\">tail";
  const Document doc = with_properties(props);
  EXPECT_EQ(doc.uyap_sicil(), "ABC&D");
  EXPECT_EQ(doc.uyap_verification_code(), "Xy12+Zw=");

  const struct {
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {"uyapsicil", "ABC&D"},      {"bos", ""}, // present but empty
      {"other", std::nullopt},                  // key not directly followed by ">"
      {"notclosed", std::nullopt}, {"missing", std::nullopt},
      {"UYAPSICIL", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Document::document_property(doc.extra_parts, c.name), c.value) << c.name;
  }
}

// Callers of the accessors need only one test for "nothing to show", while document_property still
// returns the empty string for a key that is there.
TEST(DocumentProperties, EmptyValueGivesNoneForTheAccessors) {
  const Document doc =
      with_properties("<p><e key=\"uyapsicil\"></e><e key=\"uyapdogrulamakodu\"><");
  EXPECT_EQ(Document::document_property(doc.extra_parts, "uyapsicil"), "");
  EXPECT_EQ(doc.uyap_sicil(), std::nullopt);
  EXPECT_EQ(doc.uyap_verification_code(), std::nullopt);
}

TEST(DocumentProperties, PartMustBeNamedExactlyAndBeUtf8) {
  EXPECT_EQ(with_properties("<e key=\"uyapsicil\">1<", "Documentproperties.xml").uyap_sicil(),
            std::nullopt);
  // The value is complete before the stray byte, but one invalid byte anywhere makes the whole
  // part unreadable.
  EXPECT_EQ(with_properties("<e key=\"uyapsicil\">1<\xFF").uyap_sicil(), std::nullopt);
  // A genuine U+FFFD in the part is valid UTF-8 and must not be mistaken for the mark of a failed
  // decoding.
  EXPECT_EQ(with_properties("<e key=\"uyapsicil\">\xC3\xBC\xEF\xBF\xBD<").uyap_sicil(),
            "\xC3\xBC\xEF\xBF\xBD");
  EXPECT_EQ(Document::blank().uyap_sicil(), std::nullopt);

  // Only the first part of that name is looked at, even when it is not UTF-8.
  Document doc = with_properties("\xC0\xAF");
  doc.extra_parts.push_back({"documentproperties.xml", SharedBytes("<e key=\"uyapsicil\">1<")});
  EXPECT_EQ(doc.uyap_sicil(), std::nullopt);
}

// The id has to be a separate attribute inside the opening tag, with its value in single or double
// quotes. An unquoted id is passed over and the search goes on, so id=W-3 followed by id="W-4"
// gives W-4. Names that merely end in id, such as xid, do not count, and an empty value gives
// none.
TEST(WebId, Lookups) {
  const struct {
    const char* fragment;
    std::optional<std::string> id;
  } cases[] = {
      {"<webID id=\"W-1\"/>", "W-1"},
      {"<webID id='W-2'/>", "W-2"},
      {"<webID id=W-3/>", std::nullopt},
      {"<webID id=W-3 id=\"W-4\"/>", "W-4"},
      {"<webID webid=\"no\" id=\"W-5\"></webID>", "W-5"},
      {"<webID  id  =  \"W-6\" />", "W-6"},
      {"<webID\tid=\"&lt;x&gt;\"/>", "<x>"},
      {"<webID\xE3\x80\x80id=\"W-7\"/>", "W-7"}, // ideographic space counts as white space
      {"<webID id=\"\"/>", std::nullopt},
      {"<webID id=\"open/>", std::nullopt},
      {"<webID id=>", std::nullopt},
      {"<webID/>", std::nullopt},
      {"<webIDX id=\"W\"/>", std::nullopt},
      {"<webid id=\"W\"/>", std::nullopt},
      {"<webID>id=\"inside\"</webID>", std::nullopt}, // after the tag's ">"
      {"<webID xid=\"a\" id=\"W-8\">", "W-8"},
      {"<webID id=\"W-9\"", "W-9"}, // no ">": the rest of the fragment
  };
  for (const auto& c : cases) {
    Document doc = Document::blank();
    doc.raw_extras.push_back(c.fragment);
    EXPECT_EQ(doc.uyap_web_id(), c.id) << c.fragment;
  }
}

TEST(WebId, FirstMatchingFragmentWins) {
  Document doc = Document::blank();
  doc.raw_extras = {"<templateData/>", "<webIDX id=\"a\"/>", "<webID id=\"\"/>",
                    "<webID id=\"b\"/>"};
  EXPECT_EQ(doc.uyap_web_id(), std::nullopt); // the first webID has an empty id
  // Index 2 is the webID with the empty id. Once it is gone, webIDX is still passed over because
  // the element name must match whole, and the next fragment supplies "b".
  doc.raw_extras.erase(doc.raw_extras.begin() + 2);
  EXPECT_EQ(doc.uyap_web_id(), "b");
}

// After the case-sensitive prefix comes an optional plus and digits only, and the number must fit
// 32 bits: 4294967295 reads, 4294967296 does not.
TEST(PageNumber, Parse) {
  const struct {
    const char* text;
    std::optional<uint32_t> value;
  } cases[] = {
      {"BSP32_2088", 2088u},
      {"BSP32_+2088", 2088u},
      {"BSP32_0002088", 2088u},
      {"BSP32_4294967295", 4294967295u},
      {"BSP32_0", 0u},
      {"BSP32_4294967296", std::nullopt},
      {"BSP32_99999999999999999999999", std::nullopt},
      {"BSP32_", std::nullopt},
      {"BSP32_+", std::nullopt},
      {"BSP32_-1", std::nullopt},
      {"BSP32_ 12", std::nullopt},
      {"BSP32_12 ", std::nullopt},
      {"BSP32_12x", std::nullopt},
      {"BSP32_++12", std::nullopt},
      {"bsp32_2088", std::nullopt},
      {"auto", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_number::parse(c.text), c.value) << c.text;
  }
}

TEST(PageNumber, FormatAndBits) {
  EXPECT_EQ(page_number::format(2088), "BSP32_2088");
  EXPECT_EQ(page_number::format(0), "BSP32_0");
  EXPECT_EQ(page_number::kFallback, 2088u);
  // The three results 24, 40 and 72 have only the 8 in common and differ by 16, 32 and 64, so the
  // alignments can be told apart by their bits.
  EXPECT_EQ(page_number::kWrittenBit | page_number::kAlignLeft, 24u);
  EXPECT_EQ(page_number::kWrittenBit | page_number::kAlignCenter, 40u);
  EXPECT_EQ(page_number::kWrittenBit | page_number::kAlignRight, 72u);
  // The OR equals the sum only because the three flags share no bit.
  EXPECT_EQ(page_number::kTwoPart | page_number::kHideFirstPage | page_number::kHideSinglePage,
            2048u + 4096u + 8192u);
  // 2088 is 2048 + 40, and 14408 is the three flags' 14336 plus the right-aligned 72; the others
  // cover both ends of the 32-bit range.
  for (uint32_t v : {0u, 1u, 8u, 2088u, 14408u, 65535u, 123456789u, 4294967295u}) {
    EXPECT_EQ(page_number::parse(page_number::format(v)), v);
  }
}

} // namespace
} // namespace udf_model
