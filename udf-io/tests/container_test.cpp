// Reading the UDF container: zip entries kept and dropped, bare content.xml
// in each accepted encoding, and the container errors with their Turkish
// texts. Archives are built here with base::ZipWriter; the peer test reads
// archives made by Python's zipfile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"
#include "base/zip.h"
#include "udf-io/parse.h"

namespace {

using udf_io::Error;

const std::string kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template format_id=\"1.8\"><content><![CDATA["
    "Merhaba dünya\n]]></content><elements><paragraph><content startOffset=\"0\" length=\"14\"/>"
    "</paragraph></elements></template>";

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

struct Entry {
  std::string name;
  std::string data;
  uint16_t method = base::kZipDeflated;
};

std::vector<uint8_t> zip_of(const std::vector<Entry>& entries) {
  base::ZipWriter zip;
  for (const Entry& e : entries) {
    EXPECT_TRUE(zip.add(e.name, bytes_of(e.data), {.method = e.method}));
  }
  auto out = std::move(zip).finish();
  EXPECT_TRUE(out);
  return out ? *out : std::vector<uint8_t>{};
}

TEST(ReadContainer, KeepsEntriesButContentAndSignature) {
  const auto zip = zip_of({{"content.xml", kXml},
                           {"sign.sgn", "signature"},
                           {"documentproperties.xml", "<props/>"},
                           {"a/", ""},
                           {"Content.xml", "other", base::kZipStored}});
  auto doc = udf_io::parse_udf(zip);
  ASSERT_TRUE(doc) << doc.error().to_string();
  EXPECT_FALSE(doc->bare);
  EXPECT_EQ(doc->text, "Merhaba dünya\n");
  ASSERT_EQ(doc->extra_parts.size(), 3u);
  EXPECT_EQ(doc->extra_parts[0].name, "documentproperties.xml");
  EXPECT_EQ(doc->extra_parts[0].data.as_chars(), "<props/>");
  EXPECT_EQ(doc->extra_parts[1].name, "a/");
  EXPECT_TRUE(doc->extra_parts[1].data.empty());
  EXPECT_EQ(doc->extra_parts[2].name, "Content.xml");
  EXPECT_EQ(doc->extra_parts[2].data.as_chars(), "other");
}

TEST(ReadContainer, ContainerErrors) {
  struct Case {
    const char* what;
    std::vector<uint8_t> input;
    std::string prefix;  // the message starts with it
  };
  std::vector<uint8_t> utf16 = {0xFF, 0xFE};
  for (uint8_t b : bytes_of(kXml)) {
    utf16.push_back(b);
    utf16.push_back(0);
  }
  const Case cases[] = {
      {"no content.xml", zip_of({{"Content.xml", kXml}}),
       "content.xml bulunamadı: arşivde bu adda bir girdi yok"},
      {"UTF-16 inside the zip", zip_of({{"content.xml", std::string(utf16.begin(), utf16.end())}}),
       "content.xml UTF-8 değil: "},
      {"invalid UTF-8 inside the zip", zip_of({{"content.xml", "<template \xC3(/>"}}),
       "content.xml UTF-8 değil: "},
      {"empty input", {}, "ZIP açılamadı: "},
      {"PDF", bytes_of("%PDF-1.7\n<< /Type /Catalog >>"), "ZIP açılamadı: "},
      {"white space only", bytes_of(" \n\t "), "ZIP açılamadı: "},
      {"text before <", bytes_of("x<template/>"), "ZIP açılamadı: "},
      // Text that begins as XML does but does not decode: its encoding is wrong.
      {"unpaired surrogate",
       {0xFF, 0xFE, 0x3C, 0x00, 0x00, 0xD8, 0x61, 0x00},
       "content.xml metin kodlaması geçersiz (UTF-8 ya da UTF-16 olmalı): "},
      {"invalid UTF-8 bare", bytes_of("<template \xFF/>"),
       "content.xml metin kodlaması geçersiz (UTF-8 ya da UTF-16 olmalı): "},
      {"Windows-1254 after blanks and a BOM", bytes_of("\xEF\xBB\xBF \n<template>\xDE</template>"),
       "content.xml metin kodlaması geçersiz (UTF-8 ya da UTF-16 olmalı): "},
  };
  for (const auto& c : cases) {
    auto doc = udf_io::parse_udf(c.input);
    ASSERT_FALSE(doc) << c.what;
    EXPECT_EQ(doc.error().kind, Error::Kind::Container) << c.what;
    EXPECT_TRUE(doc.error().message.starts_with(c.prefix)) << c.what << ": " << doc.error().message;
    // read_content_xml fails alike.
    auto text = udf_io::read_content_xml(c.input);
    ASSERT_FALSE(text) << c.what;
    EXPECT_EQ(text.error(), doc.error()) << c.what;
  }
}

// Flips a byte of the stored data `marker` inside the archive, so that its
// CRC no longer matches.
std::vector<uint8_t> corrupt(std::vector<uint8_t> zip, std::string_view marker) {
  const std::string s(zip.begin(), zip.end());
  const std::size_t at = s.find(marker);
  EXPECT_NE(at, std::string::npos);
  zip[at] ^= 0x20;
  return zip;
}

TEST(ReadContainer, DamagedEntries) {
  // A damaged kept entry fails after content.xml was read, naming the entry.
  const auto bad_part = corrupt(
      zip_of({{"content.xml", kXml}, {"img.png", "PAYLOAD-BYTES", base::kZipStored}}), "PAYLOAD");
  auto doc = udf_io::parse_udf(bad_part);
  ASSERT_FALSE(doc);
  EXPECT_TRUE(doc.error().is_container());
  EXPECT_TRUE(doc.error().message.starts_with("img.png okunamadı: ")) << doc.error().message;
  EXPECT_TRUE(udf_io::read_content_xml(bad_part));

  // A damaged content.xml is reported first, whatever else is broken.
  const auto bad_content =
      corrupt(zip_of({{"content.xml", kXml, base::kZipStored}}), "Merhaba");
  auto c = udf_io::parse_udf(bad_content);
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().message.starts_with("content.xml okunamadı: ")) << c.error().message;

  // Broken XML inside a good container is an Xml error, not a container one.
  auto x = udf_io::parse_udf(zip_of({{"content.xml", "<template format_id=\"1.8\"><a></b>"},
                                      {"img.png", "x"}}));
  ASSERT_FALSE(x);
  EXPECT_TRUE(x.error().is_xml());
}

std::vector<uint8_t> utf16_bytes(std::string_view text, bool little) {
  std::vector<uint8_t> out = little ? std::vector<uint8_t>{0xFF, 0xFE} : std::vector<uint8_t>{0xFE, 0xFF};
  const auto body = base::encode_utf16_bytes(text, little ? base::ByteOrder::kLittleEndian
                                                          : base::ByteOrder::kBigEndian);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(ReadContainer, BareForms) {
  const std::string lead = " \r\n\t";
  std::vector<uint8_t> odd = utf16_bytes(kXml, true);
  odd.push_back(0x41);  // a final odd byte is ignored
  std::vector<uint8_t> bom = {0xEF, 0xBB, 0xBF};
  for (uint8_t b : bytes_of(kXml)) bom.push_back(b);
  const std::vector<uint8_t> inputs[] = {
      bytes_of(kXml), bom, utf16_bytes(kXml, true), utf16_bytes(kXml, false), odd,
      bytes_of(lead + kXml),
  };
  for (const auto& input : inputs) {
    auto doc = udf_io::parse_udf(input);
    ASSERT_TRUE(doc) << doc.error().to_string();
    EXPECT_TRUE(doc->bare);
    EXPECT_TRUE(doc->extra_parts.empty());
    EXPECT_EQ(doc->text, "Merhaba dünya\n");
  }
  // The decoded text keeps leading white space but drops the marks.
  EXPECT_EQ(udf_io::bare_content_xml(bytes_of(lead + "<a/>")), lead + "<a/>");
  EXPECT_EQ(udf_io::bare_content_xml(utf16_bytes("\xE2\x80\x83<ş/>", false)), "\xE2\x80\x83<ş/>");
  EXPECT_EQ(udf_io::bare_content_xml(bom), kXml);
  EXPECT_EQ(udf_io::bare_content_xml(bytes_of("<")), "<");
  EXPECT_EQ(udf_io::bare_content_xml(bytes_of("")), std::nullopt);
  EXPECT_EQ(udf_io::bare_content_xml(std::vector<uint8_t>{0xFF, 0xFE}), std::nullopt);
  EXPECT_EQ(udf_io::bare_content_xml(std::vector<uint8_t>{0xEF, 0xBB, 0xBF, ' '}), std::nullopt);

  // A bare file that starts with "<" but is not well formed is an Xml error.
  auto bad = udf_io::parse_udf(bytes_of("<template format_id=\"1.8\"></x>"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().is_xml());
  auto none = udf_io::parse_udf(bytes_of("<html/>"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), Error::xml("<template> kök elementi bulunamadı"));
}

TEST(ReadContainer, ByteOrderMarkInsideZipIsPassedToTheXmlReader) {
  auto doc = udf_io::parse_udf(zip_of({{"content.xml", "\xEF\xBB\xBF" + kXml}}));
  ASSERT_TRUE(doc) << doc.error().to_string();
  EXPECT_EQ(doc->text, "Merhaba dünya\n");
  auto text = udf_io::read_content_xml(zip_of({{"content.xml", "\xEF\xBB\xBF" + kXml}}));
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("\xEF\xBB\xBF"));
}

TEST(ReadContainer, ErrorTextForm) {
  EXPECT_EQ(Error::container("ZIP açılamadı: x").to_string(), "Container(ZIP açılamadı: x)");
  EXPECT_EQ(Error::xml("kapanmayan <row>").to_string(), "Xml(kapanmayan <row>)");
  EXPECT_EQ(Error::unsupported_format("2.0").to_string(), "UnsupportedFormat(2.0)");
}

}  // namespace
