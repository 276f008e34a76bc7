// The Word import over packages built in the test: container errors, runs
// and their offsets, character and paragraph properties, pictures, links,
// lists, contextual spacing, tables, the footer, and damaged parts.
#include <gtest/gtest.h>

#include <string>

#include "base/base64.h"
#include "base/utf.h"
#include "docx-import/docx_import.h"
#include "docx-import/tests/docx_builder.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"

namespace docx_import {
namespace {

using testing::document_xml;
using testing::footer_xml;
using testing::numbering_part;
using testing::Parts;
using testing::picture_run;
using testing::rels_xml;
using testing::styles_part;
using testing::zip_parts;
using udf_model::Element;
using udf_model::Paragraph;
using udf_model::Run;

// Zips the parts and runs the importer on them, handing back the raw result so that error tests
// can look at the failure itself. The expectation on the zip bytes separates a builder that
// produced nothing from an importer that rejected a package. Without a converter argument the
// importer gets an empty VectorConverter.
std::expected<ImportedDocx, DocxError> import_parts(const Parts& parts,
                                                    const VectorConverter& converter = {}) {
  const std::vector<uint8_t> zip = zip_parts(parts);
  EXPECT_FALSE(zip.empty());
  return import_docx(zip, converter);
}

// Wraps the body as word/document.xml, appends the extra parts after it and expects the import to
// succeed. On failure the error text is recorded and an empty ImportedDocx comes back, so the test
// runs on and the accessors below report what is absent from it.
ImportedDocx import_body(std::string_view body, Parts extra = {},
                         const VectorConverter& converter = {}) {
  Parts parts = {{"word/document.xml", document_xml(body)}};
  parts.insert(parts.end(), extra.begin(), extra.end());
  // A non-const result is needed here, because its value is moved out below.
  auto r = import_parts(parts, converter);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
  return r ? std::move(*r) : ImportedDocx{};
}

// Gives the paragraph at a top-level element index, where tables count as elements too. The
// reference points into d, so d has to outlive it. A wrong index or a different element records a
// failure and yields a static empty paragraph, which has no inlines to index.
const Paragraph& para(const ImportedDocx& d, std::size_t i) {
  static const Paragraph none;
  if (i >= d.document.elements.size() || !d.document.elements[i].paragraph()) {
    ADD_FAILURE() << "no paragraph at " << i;
    return none;
  }
  return *d.document.elements[i].paragraph();
}

// The table counterpart of para, with the same indexing, the same lifetime rule and a static empty
// table as the fallback.
const udf_model::Table& table_at(const ImportedDocx& d, std::size_t i) {
  static const udf_model::Table none;
  if (i >= d.document.elements.size() || !d.document.elements[i].table()) {
    ADD_FAILURE() << "no table at " << i;
    return none;
  }
  return *d.document.elements[i].table();
}

std::string attr(const udf_model::AttrMap& m, std::string_view key) {
  const auto it = m.find(key);
  return it == m.end() ? "<none>" : std::string(it->second.view());
}

// (start, length) of every inline, images marked with a leading "I".
std::vector<std::string> spans(const Paragraph& p) {
  std::vector<std::string> out;
  for (const auto& in : p.inlines) {
    out.push_back((in.run() ? "" : "I") + std::to_string(in.start()) + "+" +
                  std::to_string(in.length()));
  }
  return out;
}

// The inner text is raw XML, so paragraph properties, links or deliberately broken markup can be
// passed straight through.
std::string p(std::string_view inner) {
  return "<w:p>" + std::string(inner) + "</w:p>";
}
// The text goes in unescaped: callers write entities themselves, and the damaged-part tests use
// that to plant a bad entity or byte. There is no xml:space attribute, yet the footer cases expect
// the blanks at either end of such a text to be kept.
std::string r(std::string_view text) {
  return "<w:r><w:t>" + std::string(text) + "</w:t></w:r>";
}

TEST(Import, ContainerErrors) {
  // Plain text has no zip structure at all, so opening the archive already fails. The expectation
  // on the message size makes sure that a reason follows the fixed prefix.
  const std::string junk = "this is not a zip archive";
  auto e = import_docx(std::span(reinterpret_cast<const uint8_t*>(junk.data()), junk.size()));
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().kind, DocxError::Kind::Container);
  EXPECT_TRUE(e.error().message.starts_with("ZIP açılamadı: ")) << e.error().message;
  EXPECT_GT(e.error().message.size(), std::string("ZIP açılamadı: ").size());
  EXPECT_TRUE(e.error().display().starts_with("docx konteyner: ZIP açılamadı: "));

  // Two packages lack the main part: one holds just another part, the other spells the name with
  // capitals. Both must give the same error, so part names are matched with regard to case.
  for (const Parts& parts : {Parts{{"word/styles.xml", "<a/>"}},
                             Parts{{"Word/Document.xml", document_xml(p(r("x")))}}}) {
    auto missing = import_parts(parts);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), DocxError::container("word/document.xml yok"));
    EXPECT_EQ(missing.error().display(), "docx konteyner: word/document.xml yok");
  }

  // A main part that is there but cannot be read: the package is damaged,
  // and the zip reader's own sentence says how.
  const std::vector<uint8_t> good = zip_parts({{"word/document.xml", document_xml(p(r("x")))}});
  // Finds the central directory header by counting back from the end: 22 bytes of end record, 46
  // bytes of fixed header and 17 for the name "word/document.xml". This holds for a package of one
  // entry with no extra field and no comment; a second part would shift it.
  const std::size_t central = good.size() - 22 - 46 - 17;
  struct Damage {
    std::string name;
    std::size_t at; // in the local header; the central directory is changed alike
    // Applied modulo 256 to the low byte alone, with no carry into the next byte. Any result that
    // differs from the true value is enough for the test.
    int change;     // added to the byte
  };
  const Damage damages[] = {
      {"CRC-32", 14, 0x55},
      {"size one byte short", 22, -1},
      {"size one byte long", 22, 1},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> zip = good;
    // The CRC is at 14 in the local header and 16 in the central one, the uncompressed size at 22
    // and 24. So 22 maps to central + 16 + 8 = central + 24. Changing both copies keeps the
    // headers in agreement with each other, leaving the data as the thing that contradicts them.
    for (std::size_t at : {d.at, central + 16 + (d.at - 14)}) {
      zip[at] = static_cast<uint8_t>(zip[at] + d.change);
    }
    // Opening must still work, since the directory is well formed; the damage shows when the entry
    // is read. Reading entry 0, the sole one, yields the sentence that the importer is expected to
    // quote, so the test does not fix the zip reader's wording.
    const auto archive = base::ZipReader::open(zip);
    ASSERT_TRUE(archive) << d.name;
    const auto read = archive->read(0);
    ASSERT_FALSE(read) << d.name;
    auto damaged = import_docx(zip);
    ASSERT_FALSE(damaged) << d.name;
    EXPECT_EQ(damaged.error(), DocxError::container("word/document.xml okunamadı, paket bozuk: " +
                                                    read.error().message))
        << d.name;
  }
}

TEST(Import, ForgedSizesCannotForceAllocations) {
  // document.xml (17 bytes of name) declares 200 MB in both headers while
  // holding a few hundred bytes: the reader refuses it without reserving.
  std::vector<uint8_t> zip = zip_parts({{"word/document.xml", document_xml(p(r("x")))}});
  // The same count back from the end as in ContainerErrors, valid because this package has one
  // entry with the same 17-byte name.
  const std::size_t central = zip.size() - 22 - 46 - 17;
  const uint32_t forged = 200u << 20;
  // Offsets of the uncompressed size in the local and in the central header. The value is stored
  // low byte first: 200 << 20 is 0x0C800000, written as 00 00 80 0C.
  for (std::size_t at : {std::size_t{22}, central + 24}) {
    for (int i = 0; i < 4; ++i) {
      zip[at + i] = static_cast<uint8_t>(forged >> (8 * i));
    }
  }
  auto r = import_docx(zip);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DocxError::Kind::Container);
}

TEST(Import, MinimalPackage) {
  // Seven letters and the line feed that closes the paragraph make eight units. The last run of a
  // paragraph covers its line feed, hence one span "0+8" and not "0+7".
  const ImportedDocx d = import_body(p(r("Merhaba")));
  const udf_model::Document& doc = d.document;
  EXPECT_EQ(doc.text, "Merhaba\n");
  EXPECT_EQ(doc.format_id, "1.8");
  EXPECT_EQ(doc.resolver, "hvl-default");
  // With no styles part, page settings or footer in the package, the document carries the model's
  // own defaults and nothing extra.
  EXPECT_EQ(doc.styles, udf_model::Document::base_styles());
  EXPECT_EQ(doc.page, udf_model::PageFormat{});
  EXPECT_TRUE(doc.raw_extras.empty());
  EXPECT_TRUE(doc.extra_parts.empty());
  EXPECT_FALSE(doc.bare);
  ASSERT_EQ(doc.elements.size(), 1u);
  EXPECT_EQ(spans(para(d, 0)), (std::vector<std::string>{"0+8"}));
  EXPECT_EQ(d.stats.paragraphs, 1u);
  EXPECT_FALSE(d.stats.footer_taken);

  // A body without any paragraph gives no elements; no empty paragraph is made up to fill the
  // document.
  const ImportedDocx empty = import_body("");
  EXPECT_TRUE(empty.document.elements.empty());
  EXPECT_EQ(empty.stats.paragraphs, 0u);
}

TEST(Import, RunTextAndOffsets) {
  // One paragraph a case: its raw XML, the document text it must give, and the spans of its
  // inlines, whose last one includes the closing line feed.
  struct Case {
    std::string body;
    std::string text;
    std::vector<std::string> spans;
  };
  // Offsets count characters of the text, not UTF-8 bytes: "çğ" takes four bytes but spans 2, so
  // the next run starts at 2. A self-closing w:br or w:cr adds one character, while a w:br with
  // its own end tag adds none. Field instructions add no text, yet the run stays and covers the
  // line feed. The literal with \x01 is split because the following "b" would be read as another
  // hex digit.
  const Case cases[] = {
      {p(r("ab")), "ab\n", {"0+3"}},
      {p("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>"), "a\tb\n", {"0+4"}},
      {p(R"(<w:r><w:t>a</w:t><w:br w:type="page"/><w:cr/><w:t>b</w:t></w:r>)"), "a  b\n", {"0+5"}},
      {p("<w:r><w:t>a</w:t><w:br></w:br></w:r>"), "a\n", {"0+2"}},
      {p("<w:r><w:t>x&amp;y</w:t></w:r>"), "x&y\n", {"0+4"}},
      {p("<w:r><w:t>\xF0\x9F\x98\x80</w:t></w:r>"), "\n", {"0+1"}},
      {p(R"(<w:r><w:rPr><w:b/></w:rPr><w:instrText>PAGE</w:instrText><w:fldChar/></w:r>)"),
       "\n",
       {"0+1"}},
      {p(r("çğ") + r("ış")), "çğış\n", {"0+2", "2+3"}},
      {p(R"(<w:r><w:t xml:space="preserve"> a </w:t></w:r>)"), " a \n", {"0+4"}},
      // Characters XML forbids, raw or referenced, could never be saved.
      {p("<w:r><w:t>a\x01"
         "b&#1;c&#xFFFF;</w:t></w:r>"),
       "abc\n",
       {"0+4"}},
  };
  for (const Case& c : cases) {
    const ImportedDocx d = import_body(c.body);
    EXPECT_EQ(d.document.text, c.text) << c.body;
    EXPECT_EQ(spans(para(d, 0)), c.spans) << c.body;
  }
  // The emoji-only run still counts its emoji.
  EXPECT_EQ(import_body(cases[5].body).stats.emoji_removed, 1u);

  // An input that ends inside the run and paragraph yields what was read.
  const std::string cut = R"(<w:document xmlns:w="urn:w"><w:body><w:p><w:r><w:t>ab</w:t>)";
  auto trunc = import_parts({{"word/document.xml", cut}});
  ASSERT_TRUE(trunc) << trunc.error().display();
  EXPECT_EQ(trunc->document.text, "ab\n");
  EXPECT_EQ(spans(*trunc->document.elements[0].paragraph()), (std::vector<std::string>{"0+3"}));
}

TEST(Import, CharacterStyleLayers) {
  // Three layers that disagree on purpose: the defaults give size and font, the paragraph style
  // turns bold on and sets a colour, and the character style turns bold off and raises the text. A
  // value seen in a run therefore tells which layer won.
  const std::string styles = styles_part(R"(
    <w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="22"/><w:rFonts w:ascii="Arial"/>
      </w:rPr></w:rPrDefault></w:docDefaults>
    <w:style w:type="paragraph" w:styleId="Strong"><w:rPr><w:b/><w:color w:val="00FF00"/>
      </w:rPr></w:style>
    <w:style w:type="character" w:styleId="NotBold"><w:rPr><w:b w:val="0"/>
      <w:vertAlign w:val="superscript"/></w:rPr></w:style>)");
  const std::string pstyle = R"(<w:pPr><w:pStyle w:val="Strong"/></w:pPr>)";
  // In the first paragraph the direct w:b stands before w:rStyle, so the layers must be ordered by
  // kind and not by position in the file. The third puts a style id that does not exist after the
  // direct baseline, which must not undo it. The fourth names no paragraph style and so shows the
  // defaults alone.
  const ImportedDocx d = import_body(
      p(pstyle + R"(<w:r><w:rPr><w:b/><w:rStyle w:val="NotBold"/></w:rPr><w:t>a</w:t></w:r>)") +
          p(pstyle + R"(<w:r><w:rPr><w:rStyle w:val="NotBold"/></w:rPr><w:t>b</w:t></w:r>)") +
          p(pstyle + R"(<w:r><w:rPr><w:rStyle w:val="NotBold"/><w:vertAlign w:val="baseline"/>)"
                     R"(<w:rStyle w:val="Nope"/></w:rPr><w:t>c</w:t></w:r>)") +
          p(R"(<w:r><w:rPr><w:i/><w:rPrChange w:id="1"><w:rPr><w:u/><w:sz w:val="80"/></w:rPr>)"
            R"(</w:rPrChange></w:rPr><w:t>d</w:t></w:r>)"),
      {{"word/styles.xml", styles}});
  // Expects the first inline to be a run, which holds here as the paragraphs contain no pictures.
  // The style is returned by value.
  const auto style_of = [&](std::size_t i) { return para(d, i).inlines[0].run()->style; };
  EXPECT_TRUE(style_of(0).bold); // direct bold over the character style's "not bold"
  // The character style's w:val="0" is a real "off" that beats the paragraph style's bold; it is
  // not the same as leaving bold out.
  EXPECT_FALSE(style_of(1).bold);
  EXPECT_TRUE(style_of(1).superscript);
  // w:sz counts half points: 22 gives 11. It comes from the document defaults, since neither style
  // names a size.
  EXPECT_EQ(style_of(1).size, 11.0f);
  EXPECT_EQ(style_of(1).family, "Arial");
  EXPECT_EQ(style_of(1).foreground.rgb, 0x00FF00u);
  EXPECT_FALSE(style_of(2).superscript); // the direct baseline clears the style's superscript
  // The formatting from before a tracked change does not apply.
  EXPECT_TRUE(style_of(3).italic);
  EXPECT_FALSE(style_of(3).underline);
  // The w:sz of 80 inside the tracked change would have given 40.
  EXPECT_EQ(style_of(3).size, 11.0f);
  EXPECT_EQ(d.document.text, "a\nb\nc\nd\n");
}

std::vector<uint8_t> tiny_png() {
  // 1x1 RGB, as any picture part would be passed through untouched.
  return base::base64_decode_lenient("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z"
                                     "8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC");
}

// Follows pictures from relationship to part to inline: sizes, offsets, conversion of vector
// formats, and what is recorded when a picture cannot be brought over.
TEST(Import, PicturesAndVectorPictures) {
  const std::vector<uint8_t> png = tiny_png();
  const std::string png_text(png.begin(), png.end());
  // The upper-case EMF ending must be recognised as a vector format as well. rId4 points to a part
  // that the package lacks, and rId99, drawn below, has no relationship at all.
  const std::string rels = rels_xml({{"rId1", "media/image1.png"},
                                     {"rId2", "media/IMAGE2.EMF"},
                                     {"rId3", "media/image3.wmf"},
                                     {"rId4", "media/absent.png"},
                                     {"rId5", "media/pic.gif"}});
  const Parts parts = {{"word/_rels/document.xml.rels", rels},
                       {"word/media/image1.png", png_text},
                       {"word/media/IMAGE2.EMF", "emf bytes"},
                       {"word/media/image3.wmf", "wmf bytes"},
                       {"word/media/pic.gif", "GIF89a"}};
  // Sizes are in EMU, 12700 to a point, so 144 * 12700 must come out as 144. In the second
  // paragraph 1000000 / 12700 = 78.7401..., which is written with two decimals as 78.74.
  const std::string body = p(r("ab") + picture_run("rId1", 144 * 12700, 72 * 12700) + r("c")) +
                           p(picture_run("rId1", 1000000, 1)) +
                           p(picture_run("rId2", 12700, 12700)) +
                           p(picture_run("rId3", 12700, 12700) + picture_run("rId4", 1, 1) +
                             picture_run("rId99", 1, 1) + picture_run("rId5", 1, 1));

  int calls = 0;
  // Stands in for a real converter: it knows the EMF bytes and answers with the PNG, and declines
  // anything else. The byte comparison also proves that the part's content reaches the converter
  // unchanged.
  const VectorConverter emf = [&](std::span<const uint8_t> bytes) {
    ++calls;
    const std::string got(bytes.begin(), bytes.end());
    return got == "emf bytes" ? std::optional(png) : std::nullopt;
  };
  const ImportedDocx d = import_body(body, parts, emf);
  // One call for the EMF and one for the WMF. The PNG and the GIF bypass the converter.
  EXPECT_EQ(calls, 2);
  // The character U+00B8 in UTF-8. It takes two bytes in the text but counts as one in the
  // offsets, which is why the image spans have length 1.
  const std::string placeholder = "\xC2\xB8";
  EXPECT_EQ(d.document.text, "ab" + placeholder + "c\n" + placeholder + "\n" + placeholder + "\n" +
                                 placeholder + "\n");
  // "ab" is 0 to 1, the picture sits at 2, and "c" with the line feed fills 3 and 4. The next
  // paragraph therefore starts at 5.
  EXPECT_EQ(spans(para(d, 0)), (std::vector<std::string>{"0+2", "I2+1", "3+2"}));
  const auto* image = para(d, 0).inlines[1].other();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->name, "image");
  EXPECT_EQ(attr(image->attrs, "width"), "144");
  EXPECT_EQ(attr(image->attrs, "height"), "72");
  EXPECT_EQ(attr(image->attrs, "imageData"), base::base64_encode(png));
  // A paragraph ending in a picture gets its own run for the line feed.
  EXPECT_EQ(spans(para(d, 1)), (std::vector<std::string>{"I5+1", "6+1"}));
  EXPECT_EQ(attr(para(d, 1).inlines[0].other()->attrs, "width"), "78.74");
  EXPECT_EQ(attr(para(d, 2).inlines[0].other()->attrs, "imageData"), base::base64_encode(png));
  // The four pictures of this paragraph leave one inline. The WMF was declined and the other two
  // have no part behind them, and none of these leaves a placeholder that would shift the offsets.
  EXPECT_EQ(spans(para(d, 3)), (std::vector<std::string>{"I9+1", "10+1"})); // only the GIF
  // The PNG drawn twice, the converted EMF and the GIF. The GIF part is just a six-byte signature,
  // so picture parts are not decoded on import.
  EXPECT_EQ(d.stats.images, 4u);
  EXPECT_EQ(d.stats.vectors_converted, 1u);
  // Lists the vector picture that could not be converted. The absent part and the unknown
  // relationship are dropped without an entry.
  EXPECT_EQ(d.stats.lost_images, (std::vector<LostImage>{{"rId3", "media/image3.wmf"}}));

  // The same package with no converter: both vector pictures are now lost, listed in document
  // order, and the image count falls from 4 to 3.
  const ImportedDocx without = import_body(body, parts);
  EXPECT_EQ(without.stats.vectors_converted, 0u);
  EXPECT_EQ(without.stats.lost_images,
            (std::vector<LostImage>{{"rId2", "media/IMAGE2.EMF"}, {"rId3", "media/image3.wmf"}}));
  EXPECT_EQ(without.stats.images, 3u);
}

// Sets the uncompressed size that both zip headers of entry `name` declare.
void forge_declared_size(std::vector<uint8_t>& zip, std::string_view name, uint32_t size) {
  // Writes the size as four bytes, low byte first, as zip headers store it.
  const auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) {
      zip[at + i] = static_cast<uint8_t>(size >> (8 * i));
    }
  };
  // Scans for a central header, signature P K 1 2, whose name field at offset 46 starts with the
  // given name. The loop bound keeps the header and the compared name inside the buffer. The match
  // is by prefix, so the name passed should not be the start of another entry's name.
  for (std::size_t at = 0; at + 46 + name.size() <= zip.size(); ++at) {
    if (zip[at] == 'P' && zip[at + 1] == 'K' && zip[at + 2] == 1 && zip[at + 3] == 2 &&
        std::string_view(reinterpret_cast<const char*>(&zip[at + 46]), name.size()) == name) {
      put(at + 24);
      // Offset 42 of the central header holds the position of the local header. The top byte is
      // widened to size_t before it is shifted by 24, since a shift in int could run into the sign
      // bit.
      const std::size_t local = zip[at + 42] | (zip[at + 43] << 8) | (zip[at + 44] << 16) |
                                (std::size_t{zip[at + 45]} << 24);
      put(local + 22);
    }
  }
}

// Draws four pictures three times over, to check that conversion and encoding happen once a part
// while the statistics count placements.
TEST(Import, PicturesDrawnManyTimes) {
  // Long enough for its text to be held once and shared by its copies.
  std::vector<uint8_t> png = tiny_png();
  // The zeros after the image data make the bytes longer without changing anything the importer
  // looks at, as picture parts are passed on as they are.
  png.resize(png.size() + 300, 0);
  const std::string rels = rels_xml({{"rId1", "media/image1.emf"},
                                     {"rId2", "media/image2.png"},
                                     {"rId3", "media/huge.png"},
                                     {"rId4", "media/image4.wmf"}});
  std::string body;
  // Each of the three paragraphs draws the pictures in the order rId1 to rId4. The expected lost
  // list and the inline indexes below rely on this order.
  for (int i = 0; i < 3; ++i) {
    body += p(picture_run("rId1", 12700, 12700) + picture_run("rId2", 12700, 12700) +
              picture_run("rId3", 12700, 12700) + picture_run("rId4", 12700, 12700));
  }
  std::vector<uint8_t> zip =
      zip_parts({{"word/document.xml", document_xml(body)},
                 {"word/_rels/document.xml.rels", rels},
                 {"word/media/image1.emf", "emf"},
                 {"word/media/image2.png", std::string(png.begin(), png.end())},
                 {"word/media/huge.png", "small, but declared huge"},
                 {"word/media/image4.wmf", "wmf"}});
  // Past the picture budget by its declared size: refused before it is read
  // (read, it would fail its size check and be dropped without trace).
  forge_declared_size(zip, "word/media/huge.png", static_cast<uint32_t>(kMaxPictureText));
  // Keeps the content of each conversion request in order, so that a repeated request shows as an
  // extra entry. The WMF is refused, and that answer must be remembered as well, or "wmf" would be
  // listed three times.
  std::vector<std::string> converted;
  const VectorConverter emf = [&](std::span<const uint8_t> bytes) {
    converted.emplace_back(bytes.begin(), bytes.end());
    return converted.back() == "emf" ? std::optional(png) : std::nullopt;
  };
  auto d = import_docx(zip, emf);
  ASSERT_TRUE(d) << d.error().display();
  // Each vector part converted once, however often it is drawn.
  EXPECT_EQ(converted, (std::vector<std::string>{"emf", "wmf"}));
  // Two usable pictures in three paragraphs make 6. The EMF counts three times under
  // vectors_converted although the converter ran for it once.
  EXPECT_EQ(d->stats.images, 6u);
  EXPECT_EQ(d->stats.vectors_converted, 3u);
  // The expected list has one entry a placement, in drawing order: the huge picture and then the
  // WMF, for each paragraph in turn.
  std::vector<LostImage> lost;
  for (int i = 0; i < 3; ++i) {
    lost.push_back({"rId3", "media/huge.png"});
    lost.push_back({"rId4", "media/image4.wmf"});
  }
  EXPECT_EQ(d->stats.lost_images, lost);
  // Every placement of one picture holds the same encoded text, once in memory.
  for (std::size_t k = 0; k < 2; ++k) {
    const auto* first = para(*d, 0).inlines[k].other();
    ASSERT_NE(first, nullptr);
    for (std::size_t i = 1; i < 3; ++i) {
      const auto* again = para(*d, i).inlines[k].other();
      ASSERT_NE(again, nullptr);
      // Compares the addresses of the text and not its content, which is what proves sharing.
      // Equal copies held separately would fail here.
      EXPECT_EQ(again->attrs.at("imageData").data(), first->attrs.at("imageData").data());
    }
  }
  EXPECT_EQ(attr(para(*d, 0).inlines[1].other()->attrs, "imageData"), base::base64_encode(png));
}

TEST(Import, Hyperlinks) {
  // The target is written with the entity because the text goes into an XML attribute.
  const std::string rels = rels_xml({{"rId7", "https://example.org/?a=1&amp;b=2"}});
  // The picture inside the first link uses rId7, whose target is a web address and not a part, so
  // it adds no inline. That is why "düz" is inline 1 of the first paragraph. The third paragraph
  // nests one link in another to show where the link ends.
  const ImportedDocx d =
      import_body(p(R"(<w:hyperlink r:id="rId7">)" + r("bağ") + picture_run("rId7", 1, 1) +
                    "</w:hyperlink>" + r("düz")) +
                      p(R"(<w:hyperlink w:anchor="x">)" + r("iç") + "</w:hyperlink>") +
                      p(R"(<w:hyperlink r:id="rId7">)" + r("a") + R"(<w:hyperlink r:id="rId7">)" +
                        r("b") + "</w:hyperlink>" + r("c") + "</w:hyperlink>"),
                  {{"word/_rels/document.xml.rels", rels}});
  const auto link = [&](std::size_t pi, std::size_t ii) {
    return attr(para(d, pi).inlines[ii].run()->attrs, "urlLinkData");
  };
  // The escaped "&" of the file is the address's own "&".
  EXPECT_EQ(link(0, 0), "https://example.org/?a=1&b=2");
  EXPECT_EQ(link(0, 1), "<none>");
  EXPECT_EQ(link(1, 0), "<none>"); // an internal anchor has no target
  EXPECT_EQ(link(2, 0), "https://example.org/?a=1&b=2");
  EXPECT_EQ(link(2, 1), "https://example.org/?a=1&b=2");
  EXPECT_EQ(link(2, 2), "<none>"); // the inner end tag cleared the link
}

TEST(Import, ParagraphPropertiesOverlay) {
  // The defaults set the spacing after and the line height, the style sets indents, alignment and
  // the spacing before. Since both use w:spacing, the test also shows that its attributes are
  // merged one by one and not replaced as a whole.
  const std::string styles = styles_part(R"(
    <w:docDefaults><w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259"/>
      <w:contextualSpacing w:val="0"/></w:pPr></w:pPrDefault></w:docDefaults>
    <w:style w:type="paragraph" w:styleId="Q"><w:pPr><w:ind w:left="720" w:right="360"/>
      <w:jc w:val="right"/><w:spacing w:before="240"/></w:pPr></w:style>)");
  // The second paragraph has two w:pPr blocks, and both have to count. The third names an unknown
  // style and has a w:jc after the tracked change, so reading must resume correctly once the old
  // properties have been skipped.
  const ImportedDocx d = import_body(
      p(R"(<w:pPr><w:jc w:val="center"/><w:pStyle w:val="Q"/></w:pPr>)" + r("a")) +
          p(R"(<w:pPr><w:pStyle w:val="Q"/><w:ind w:left="0"/></w:pPr>)"
            R"(<w:pPr><w:spacing w:after="0"/></w:pPr>)" +
            r("b")) +
          p(R"(<w:pPr><w:pStyle w:val="Unknown"/><w:pPrChange><w:pPr><w:jc w:val="both"/>)"
            R"(</w:pPr></w:pPrChange><w:jc w:val="center"/></w:pPr>)" +
            r("c")),
      {{"word/styles.xml", styles}});
  const auto& a = para(d, 0).style;
  EXPECT_EQ(a.alignment, 1); // direct, though written before the style
  // Lengths are in twips, 20 to a point: 720 / 20 = 36, and in the same way 360 gives 18, 240
  // gives 12 and 160 gives 8.
  EXPECT_EQ(a.left_indent, 36.0f);
  EXPECT_EQ(a.right_indent, 18.0f);
  EXPECT_EQ(a.space_above, 12.0f);
  EXPECT_EQ(a.space_below, 8.0f);
  // w:line counts 240ths of a line, and the model stores what goes beyond a single line: 259 / 240
  // - 1, about 0.079. The fraction is not exact in binary, so the comparison allows a small
  // rounding difference.
  EXPECT_FLOAT_EQ(a.line_spacing, 259.0f / 240.0f - 1.0f);
  const auto& b = para(d, 1).style;
  // The direct zero replaces the style's 36 points, so an explicit 0 is a value and not an
  // absence. The alignment 2 is the style's "right", untouched by the direct indent.
  EXPECT_EQ(b.left_indent, 0.0f);
  EXPECT_EQ(b.alignment, 2);
  EXPECT_EQ(b.space_below, 0.0f);           // the second block applies too
  EXPECT_EQ(para(d, 2).style.alignment, 1); // the tracked change's old value does not apply
}

struct ListCase {
  std::string name;
  std::string ppr;
  bool bulleted, numbered;
  std::string number_type, list_level;
  float left, hanging;
};

// One paragraph a case, its name as its text.
std::string list_case_body(std::span<const ListCase> cases) {
  std::string body;
  for (const ListCase& c : cases) {
    body += p("<w:pPr>" + c.ppr + "</w:pPr>" + r(c.name));
  }
  return body;
}

// Matches case i with element i, so the body must come from list_case_body with the same cases and
// hold nothing before them. The case name is printed on a mismatch.
void expect_list_cases(const ImportedDocx& d, std::span<const ListCase> cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ListCase& c = cases[i];
    const Paragraph& got = para(d, i);
    EXPECT_EQ(got.style.bulleted, c.bulleted) << c.name;
    EXPECT_EQ(got.style.numbered, c.numbered) << c.name;
    EXPECT_EQ(attr(got.attrs, "NumberType"), c.number_type) << c.name;
    EXPECT_EQ(attr(got.attrs, "ListLevel"), c.list_level) << c.name;
    EXPECT_EQ(got.style.left_indent, c.left) << c.name;
    EXPECT_EQ(got.style.hanging, c.hanging) << c.name;
  }
}

TEST(Import, ListRule) {
  // The raw string uses the delimiter x because level texts such as "%2)" contain a parenthesis
  // followed by a quote, which would end a plain raw string early.
  const std::string numbering = numbering_part(R"x(
    <w:abstractNum w:abstractNumId="0">
      <w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>
      <w:lvl w:ilvl="1"><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%2)"/>
        <w:pPr><w:ind w:left="1440" w:hanging="360"/></w:pPr></w:lvl>
      <w:lvl w:ilvl="2"><w:numFmt w:val="lowerRoman"/><w:lvlText w:val="%3)"/></w:lvl>
      <w:lvl w:ilvl="3"><w:numFmt w:val="upperLetter"/><w:lvlText w:val="(%4)"/></w:lvl>
      <w:lvl w:ilvl="4"><w:numFmt w:val="decimal"/><w:lvlText w:val="%5-"/></w:lvl>
      <w:lvl w:ilvl="5"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1.%6."/></w:lvl>
      <w:lvl w:ilvl="6"><w:numFmt w:val="upperRoman"/><w:lvlText w:val="%7"/></w:lvl>
      <w:lvl w:ilvl="7"><w:numFmt w:val="bullet"/><w:lvlText w:val="o"/></w:lvl>
      <w:lvl w:ilvl="8"><w:numFmt w:val="none"/><w:lvlText w:val=""/></w:lvl>
    </w:abstractNum>
    <w:num w:numId="3"><w:abstractNumId w:val="0"/></w:num>)x");
  // An indent of 400 twips, 20 points, that must not be seen in the result: the list's level
  // replaces the indent of the paragraph style.
  const std::string styles = styles_part(
      R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:pPr><w:ind w:left="400"/></w:pPr>
         </w:style>)");
  // Builds a w:numPr for a level counted from 0. The list defaults to 3, the one defined above;
  // "44" is not defined and "0" means no list.
  const auto num = [](int level, std::string_view id = "3") {
    return R"(<w:numPr><w:ilvl w:val=")" + std::to_string(level) + R"("/><w:numId w:val=")" +
           std::string(id) + R"("/></w:numPr>)";
  };
  // A level without indents of its own gets 36 points for each level counted from 1, and a hanging
  // indent of 18: level index 2 gives 3 * 36 = 108. Level index 12 is held at 8, so ListLevel is 9
  // and the indent 324. A list that is not defined falls back to decimal numbers with a dot.
  // Direct indents stay: 100 and 50 twips give 5 and 2.5 points.
  const ListCase cases[] = {
      {"decimal", num(0), false, true, "NUMBER_TYPE_NUMBER_DOT", "1", 36, 18},
      {"worked example", R"(<w:pStyle w:val="Heading1"/>)" + num(1) + R"(<w:jc w:val="center"/>)",
       false, true, "NUMBER_TYPE_CHAR_SMALL_PARANTHESE", "2", 72, 18},
      {"roman", num(2), false, true, "NUMBER_TYPE_ROMAN_SMALL_PARANTHESE", "3", 108, 18},
      {"letter in parentheses", num(3), false, true, "NUMBER_TYPE_CHAR_BIG_D_PARANTHESE", "4", 144,
       18},
      {"dash", num(4), false, true, "NUMBER_TYPE_NUMBER_TRE", "5", 180, 18},
      {"two levels", num(5), false, true, "NUMBER_TYPE_NUMBER_DOT_3", "6", 216, 18},
      {"no suffix", num(6), false, true, "NUMBER_TYPE_ROMAN_BIG_DOT", "7", 252, 18},
      {"bullet", num(7), true, false, "<none>", "8", 288, 18},
      {"none", num(8), false, false, "<none>", "<none>", 0, 0},
      {"level 12 is 8", num(12, "44"), false, true, "NUMBER_TYPE_NUMBER_DOT", "9", 324, 18},
      {"unknown list", num(0, "44"), false, true, "NUMBER_TYPE_NUMBER_DOT", "1", 36, 18},
      {"numId 0", num(0, "0"), false, false, "<none>", "<none>", 0, 0},
      {"direct indents survive", num(0) + R"(<w:ind w:left="100" w:hanging="50"/>)", false, true,
       "NUMBER_TYPE_NUMBER_DOT", "1", 5, 2.5},
  };
  const std::string body = list_case_body(cases);
  const ImportedDocx d =
      import_body(body, {{"word/numbering.xml", numbering}, {"word/styles.xml", styles}});
  expect_list_cases(d, cases);
  // The centring written after the list properties in the "worked example" case must survive the
  // list's changes to the paragraph.
  EXPECT_EQ(para(d, 1).style.alignment, 1);
}

TEST(Import, ListsGivenByTheParagraphStyle) {
  const std::string numbering = numbering_part(R"x(
    <w:abstractNum w:abstractNumId="0">
      <w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/>
        <w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl>
      <w:lvl w:ilvl="1"><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%2)"/>
        <w:pPr><w:ind w:left="1440" w:hanging="360"/></w:pPr></w:lvl>
    </w:abstractNum>
    <w:abstractNum w:abstractNumId="1">
      <w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val="o"/></w:lvl>
    </w:abstractNum>
    <w:num w:numId="3"><w:abstractNumId w:val="0"/></w:num>
    <w:num w:numId="4"><w:abstractNumId w:val="1"/></w:num>)x");
  // As Word and python-docx write "List Number" and "List Bullet": the list
  // in the style's own paragraph properties, with an indent of its own that
  // the list's level replaces.
  std::string styles = R"(
    <w:style w:type="paragraph" w:styleId="ListNumber"><w:basedOn w:val="Normal"/>
      <w:pPr><w:numPr><w:numId w:val="3"/></w:numPr><w:ind w:left="999"/></w:pPr></w:style>
    <w:style w:type="paragraph" w:styleId="ListBullet">
      <w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="4"/></w:numPr></w:pPr></w:style>
    <w:style w:type="paragraph" w:styleId="Derived"><w:basedOn w:val="ListNumber"/></w:style>
    <w:style w:type="paragraph" w:styleId="Unlisted"><w:basedOn w:val="ListNumber"/>
      <w:pPr><w:numPr><w:numId w:val="0"/></w:numPr></w:pPr></w:style>
    <w:style w:type="paragraph" w:styleId="Second"><w:basedOn w:val="ListNumber"/>
      <w:pPr><w:numPr><w:ilvl w:val="1"/></w:numPr></w:pPr></w:style>
    <w:style w:type="paragraph" w:styleId="Normal"><w:pPr><w:jc w:val="right"/></w:pPr></w:style>)";
  // A chain of 20 styles above ListNumber: past the chain limit, its list
  // is not reached.
  for (int i = 1; i <= 20; ++i) {
    styles += R"(<w:style w:type="paragraph" w:styleId="D)" + std::to_string(i) +
              R"("><w:basedOn w:val=")" +
              (i == 1 ? std::string("ListNumber") : "D" + std::to_string(i - 1)) +
              R"("/></w:style>)";
  }
  const auto style = [](std::string_view id) {
    return R"(<w:pStyle w:val=")" + std::string(id) + R"("/>)";
  };
  // List id and level are resolved separately: a paragraph or style may give the level alone and
  // take the list from further down the chain, as "Second" does. An own numId of 0 switches the
  // list off, and the style's indent then shows again: 999 / 20 = 49.95 points. With a direct
  // w:left of 100 the left indent is 5, while the hanging indent of 18 still comes from the level.
  const ListCase cases[] = {
      {"List Number", style("ListNumber"), false, true, "NUMBER_TYPE_NUMBER_DOT", "1", 36, 18},
      {"List Bullet", style("ListBullet"), true, false, "<none>", "1", 36, 18},
      {"based on a list style", style("Derived"), false, true, "NUMBER_TYPE_NUMBER_DOT", "1", 36,
       18},
      {"own list wins",
       style("ListNumber") + R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="4"/></w:numPr>)", true,
       false, "<none>", "1", 36, 18},
      {"own list before the style wins",
       R"(<w:numPr><w:numId w:val="4"/></w:numPr>)" + style("ListNumber"), true, false, "<none>",
       "1", 36, 18},
      {"own numId 0", style("ListNumber") + R"(<w:numPr><w:numId w:val="0"/></w:numPr>)", false,
       false, "<none>", "<none>", 999.0f / 20, 0},
      {"style numId 0", style("Unlisted"), false, false, "<none>", "<none>", 999.0f / 20, 0},
      {"own level, the style's list",
       style("ListNumber") + R"(<w:numPr><w:ilvl w:val="1"/></w:numPr>)", false, true,
       "NUMBER_TYPE_CHAR_SMALL_PARANTHESE", "2", 72, 18},
      {"level from a style", style("Second"), false, true, "NUMBER_TYPE_CHAR_SMALL_PARANTHESE", "2",
       72, 18},
      {"within the chain limit", style("D15"), false, true, "NUMBER_TYPE_NUMBER_DOT", "1", 36, 18},
      {"past the chain limit", style("D20"), false, false, "<none>", "<none>", 0, 0},
      {"direct indent survives", style("ListNumber") + R"(<w:ind w:left="100"/>)", false, true,
       "NUMBER_TYPE_NUMBER_DOT", "1", 5, 18},
  };
  const std::string body = list_case_body(cases);
  const ImportedDocx d = import_body(
      body, {{"word/numbering.xml", numbering}, {"word/styles.xml", styles_part(styles)}});
  expect_list_cases(d, cases);
  // The rest of the style still applies along the chain.
  EXPECT_EQ(para(d, 0).style.alignment, 2);
}

TEST(Import, ContextualSpacing) {
  // 200 twips are 10 points, so a side in the results is either 10 when it is kept or 0 when it is
  // dropped.
  const std::string styles = styles_part(
      R"(<w:style w:type="paragraph" w:styleId="L"><w:pPr><w:contextualSpacing/>
           <w:spacing w:before="200" w:after="200"/></w:pPr></w:style>)");
  const std::string both = R"(<w:pPr><w:pStyle w:val="L"/></w:pPr>)";
  // Carries the flag but names no style. Together with the plain paragraph before it, it forms a
  // pair of equal style in which one has the flag and the other does not.
  const std::string second_only =
      R"(<w:pPr><w:spacing w:before="200" w:after="200"/><w:contextualSpacing/></w:pPr>)";
  const std::string plain = R"(<w:pPr><w:spacing w:before="200" w:after="200"/></w:pPr>)";
  // The table between "5" and "6" is element 5, so the last paragraph has index 6. Its cell
  // paragraph is not a top-level element and does not count.
  const ImportedDocx d = import_body(
      p(both + r("1")) + p(both + r("2")) +             // same style, both flags
          p(plain + r("3")) + p(second_only + r("4")) + // no style: the same
          p(both + r("5")) + "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>" + p(both + r("6")),
      {{"word/styles.xml", styles}});
  const auto st = [&](std::size_t i) { return para(d, i).style; };
  EXPECT_EQ(st(0).space_above, 10.0f);
  EXPECT_EQ(st(0).space_below, 0.0f);
  // Both sides of the gap are dropped between the first two paragraphs, as each has the flag and
  // they share a style. The first keeps its spacing above, having nothing before it.
  EXPECT_EQ(st(1).space_above, 0.0f);
  EXPECT_EQ(st(1).space_below, 10.0f); // next is another style
  EXPECT_EQ(st(2).space_below, 10.0f); // its own flag is off
  // Each paragraph decides on its own side of the gap: the third keeps its 10 below, while the
  // fourth, which has the flag, gives up its spacing above.
  EXPECT_EQ(st(3).space_above, 0.0f);
  EXPECT_EQ(st(4).space_below, 10.0f); // a table separates
  EXPECT_EQ(st(6).space_above, 10.0f);
}

std::string tbl(std::string_view inner) {
  return "<w:tbl>" + std::string(inner) + "</w:tbl>";
}
std::string tr(std::string_view inner) {
  return "<w:tr>" + std::string(inner) + "</w:tr>";
}
// The properties come first and go inside w:tcPr, which is written even when they are empty. By
// default the cell holds one paragraph with "x"; an empty content argument makes a cell without
// any paragraph.
std::string tc(std::string_view props,
               std::string_view content = "<w:p><w:r><w:t>x</w:t></w:r></w:p>") {
  return "<w:tc><w:tcPr>" + std::string(props) + "</w:tcPr>" + std::string(content) + "</w:tc>";
}
// A cell width in twips, marked as an absolute width by the type "dxa".
std::string w(int twips) {
  return R"(<w:tcW w:w=")" + std::to_string(twips) + R"(" w:type="dxa"/>)";
}
// Takes text and not a number, so that malformed values such as "abc" or an empty string can be
// tried.
std::string span(std::string_view v) {
  return R"(<w:gridSpan w:val=")" + std::string(v) + R"("/>)";
}
std::string grid(std::initializer_list<int> cols) {
  std::string out = "<w:tblGrid>";
  for (int c : cols) {
    out += R"(<w:gridCol w:w=")" + std::to_string(c) + R"("/>)";
  }
  return out + "</w:tblGrid>";
}

TEST(Import, TableShapes) {
  struct Case {
    std::string name;
    std::string table;
    uint16_t columns;
    std::string column_spans;
    std::vector<std::string> row_spans; // per row
  };
  // A row in which every cell has an absolute width, used where a row should be able to settle the
  // widths alone.
  const std::string three = tr(tc(w(2000)) + tc(w(3000)) + tc(w(4000)));
  // A row of one cell spanning three columns cannot give the column widths, so they come from the
  // grid or from a later row without spans, and the row itself gets "9000". Without any widths the
  // span counts columns, hence "3". A spanning cell without a width takes the sum of its columns:
  // 100 + 200 = 300. Fractions are rounded to two decimals, so 1440.004 gives 1440 and 1440.5
  // gives 1440.50.
  const Case cases[] = {
      {"no rows", tbl(grid({100})), 1, "<none>", {}},
      {"plain widths", tbl(three + three), 3, "2000,3000,4000", {"<none>", "<none>"}},
      {"auto first row",
       tbl(grid({1, 2, 3}) +
           tr(tc(w(2000)) + tc(R"(<w:tcW w:w="0" w:type="auto"/>)") + tc(w(4000))) + three),
       3,
       "<none>",
       {"<none>", "<none>"}},
      {"span over grid",
       tbl(grid({3000, 3000, 3000}) + tr(tc(w(9000) + span("3"))) +
           tr(tc(w(3000)) + tc(w(3000)) + tc(w(3000)))),
       3,
       "3000,3000,3000",
       {"9000", "<none>"}},
      {"span over second row",
       tbl(tr(tc(w(9000) + span("3"))) + tr(tc(w(3000)) + tc(w(3000)) + tc(w(3000)))),
       3,
       "3000,3000,3000",
       {"9000", "<none>"}},
      {"span without widths",
       tbl(tr(tc(span("3"))) + tr(tc("") + tc("") + tc(""))),
       3,
       "<none>",
       {"3", "<none>"}},
      {"span against table weights",
       tbl(grid({100, 200, 300}) + tr(tc(span("2")) + tc(w(300)))),
       3,
       "100,200,300",
       {"300,300"}},
      {"fractional widths",
       tbl(tr(tc(R"(<w:tcW w:w="1440.004"/>)") + tc(R"(<w:tcW w:w="1440.5"/>)"))),
       2,
       "1440,1440.50",
       {"<none>"}},
  };
  for (const Case& c : cases) {
    const ImportedDocx d = import_body(c.table);
    const udf_model::Table& t = table_at(d, 0);
    EXPECT_EQ(t.column_count, c.columns) << c.name;
    EXPECT_EQ(attr(t.attrs, "columnSpans"), c.column_spans) << c.name;
    // The value is left to TableBorders; here it matters that each of these shapes, even the table
    // without rows, gets the attribute.
    EXPECT_NE(attr(t.attrs, "border"), "<none>") << c.name;
    // Stops the test on a mismatch, because the loop below uses the row index on the expected list
    // too.
    ASSERT_EQ(t.rows.size(), c.row_spans.size()) << c.name;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
      EXPECT_EQ(attr(t.rows[i].attrs, "columnSpans"), c.row_spans[i]) << c.name << " row " << i;
    }
  }
}

TEST(Import, CellSpansIndentsAndEmptyCells) {
  struct Span {
    std::string props;
    std::string cell_span;
  };
  // Spans above 63 are held at 63, and those of 0 and 1 write no attribute, as does a value that
  // is not a valid number. In the last entry the malformed second w:gridSpan leaves the 4 already
  // read in place. The trailing underscore avoids hiding the function spans, which is called
  // further down.
  const Span spans_[] = {{span("0"), "<none>"}, {span("1"), "<none>"},       {span("2"), "2"},
                         {span("+5"), "5"},     {span("63"), "63"},          {span("64"), "63"},
                         {span("999"), "63"},   {span("abc"), "<none>"},     {span("-3"), "<none>"},
                         {span(""), "<none>"},  {span("4") + span("x"), "4"}};
  // All the spans go into a single row, so the cell index is also the index of the case.
  std::string row;
  for (const Span& s : spans_) {
    row += tc(s.props);
  }
  const ImportedDocx d = import_body(tbl(tr(row)));
  const udf_model::TableRow& cells = table_at(d, 0).rows.at(0);
  ASSERT_EQ(cells.cells.size(), std::size(spans_));
  for (std::size_t i = 0; i < std::size(spans_); ++i) {
    EXPECT_EQ(attr(cells.cells[i].attrs, "cellSpan"), spans_[i].cell_span) << spans_[i].props;
  }

  // Three cells of different kinds: one without any paragraph, one whose paragraph is empty but
  // has an indent, and one with plain text. The paragraph before the table makes the offsets start
  // above 0, so a wrong base would show.
  const ImportedDocx e = import_body(
      p(r("ab")) +
      tbl(tr(tc(w(10), "") + tc(w(10), R"(<w:p><w:pPr><w:ind w:left="360"/></w:pPr></w:p>)") +
             tc(w(10), p(r("q"))))));
  const udf_model::Table& t = table_at(e, 1);
  // The importer adds a paragraph to a cell that has none; at(0) would throw if it did not.
  const Paragraph& empty = *t.rows[0].cells[0].elements.at(0).paragraph();
  EXPECT_EQ(spans(empty), (std::vector<std::string>{"3+1"})); // after "ab\n"
  EXPECT_EQ(empty.style.left_indent, 0.0f);                   // keeps its zero indents
  const Paragraph& indented = *t.rows[0].cells[1].elements.at(0).paragraph();
  EXPECT_EQ(indented.style.left_indent, 18.0f);
  // A paragraph with an indent of its own gets neither of the cell defaults, so the side it did
  // not name stays 0.
  EXPECT_EQ(indented.style.right_indent, 0.0f);
  const Paragraph& plain = *t.rows[0].cells[2].elements.at(0).paragraph();
  // Text in a cell without indents of its own gets 3 points on the left and 1 on the right.
  EXPECT_EQ(plain.style.left_indent, 3.0f);
  EXPECT_EQ(plain.style.right_indent, 1.0f);
  // "ab" and three cell paragraphs, each closed by a line feed: the added one, the indented empty
  // one and "q".
  EXPECT_EQ(e.document.text, "ab\n\n\nq\n");
  EXPECT_EQ(e.stats.paragraphs, 3u); // the empty-cell paragraph is not counted
}

TEST(Import, TableBorders) {
  // "Grid" has a visible border. "Normal" is the default table style and has none, so a table that
  // falls back to it comes out without borders.
  const std::string styles = styles_part(R"(
    <w:style w:type="table" w:styleId="Grid"><w:tblPr><w:tblBorders><w:top w:val="single"/>
      </w:tblBorders></w:tblPr></w:style>
    <w:style w:type="table" w:default="1" w:styleId="Normal"/>)");
  const std::string nil_cell =
      tc(R"(<w:tcBorders><w:top w:val="nil"/><w:bottom w:val="none"/></w:tcBorders>)");
  const std::string visible_cell = tc(R"(<w:tcBorders><w:top w:val="single"/></w:tcBorders>)");
  // Properties for a cell and not a cell in themselves, so this goes through tc below, unlike the
  // two strings above.
  const std::string empty_cell = "<w:tcBorders></w:tcBorders>";
  const auto props = [](std::string_view inner) {
    return "<w:tblPr>" + std::string(inner) + "</w:tblPr>";
  };
  struct Case {
    std::string name, table, border;
  };
  // The cases show an order of precedence. Cells that all name just nil or none sides win over a
  // bordered table. Next come the table's own w:tblBorders, then a visible cell side, and last the
  // table style or the default one. An own w:tblBorders without any side still counts and
  // overrides the bordered style.
  const Case cases[] = {
      {"all cells nil",
       tbl(props(R"(<w:tblBorders><w:top w:val="single"/></w:tblBorders>)") +
           tr(nil_cell + nil_cell)),
       "borderNone"},
      {"one cell without tcBorders",
       tbl(props(R"(<w:tblBorders><w:top w:val="single"/></w:tblBorders>)") +
           tr(nil_cell + tc(""))),
       "borderCell"},
      // Borders drawn cell by cell, as LibreOffice writes them.
      {"a visible cell side", tbl(tr(visible_cell + tc(""))), "borderCell"},
      {"a table flag before cell sides",
       tbl(props(R"(<w:tblBorders><w:top w:val="nil"/></w:tblBorders>)") + tr(visible_cell)),
       "borderNone"},
      {"tblBorders none",
       tbl(props(R"(<w:tblBorders><w:top w:val="none"/><w:left w:val="nil"/></w:tblBorders>)") +
           tr(tc(""))),
       "borderNone"},
      {"tblBorders single",
       tbl(props(R"(<w:tblBorders><w:insideV w:val="single"/></w:tblBorders>)") + tr(tc(""))),
       "borderCell"},
      {"style with borders", tbl(props(R"(<w:tblStyle w:val="Grid"/>)") + tr(tc(""))),
       "borderCell"},
      {"style unknown: default decides", tbl(props(R"(<w:tblStyle w:val="Nope"/>)") + tr(tc(""))),
       "borderNone"},
      {"self-closing tblBorders",
       tbl(props(R"(<w:tblStyle w:val="Grid"/><w:tblBorders/>)") + tr(tc("")) + tr(tc(""))),
       "borderNone"},
      // LibreOffice writes an empty w:tcBorders into every cell: it names no
      // side, so it makes no cell borderless.
      {"empty tcBorders, bordered style",
       tbl(props(R"(<w:tblStyle w:val="Grid"/>)") + tr(tc(empty_cell) + tc(empty_cell)) +
           tr(tc(empty_cell) + tc(empty_cell))),
       "borderCell"},
      {"empty tcBorders, bordered table",
       tbl(props(R"(<w:tblBorders><w:top w:val="single"/></w:tblBorders>)") +
           tr(tc(empty_cell) + tc(empty_cell))),
       "borderCell"},
      {"empty tcBorders beside nil cells",
       tbl(props(R"(<w:tblStyle w:val="Grid"/>)") + tr(nil_cell + tc(empty_cell))), "borderCell"},
  };
  for (const Case& c : cases) {
    const ImportedDocx d = import_body(c.table, {{"word/styles.xml", styles}});
    EXPECT_EQ(attr(table_at(d, 0).attrs, "border"), c.border) << c.name;
  }
  // Index 8 is the self-closing w:tblBorders case. Taken for an opening tag, it would swallow what
  // follows, so both rows must still be there. The imported document is a temporary, so the row
  // count is read within the same expression.
  EXPECT_EQ(table_at(import_body(cases[8].table, {{"word/styles.xml", styles}}), 0).rows.size(),
            2u);
}

TEST(Import, NestedTablesAndTheDepthLimit) {
  // Opens the levels one inside the other, each with a paragraph holding its number, and collects
  // the end tags so that the result is well formed at any depth.
  const auto nested = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      open += "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>" + std::to_string(i) + "</w:t></w:r></w:p>";
      close = "</w:tc></w:tr></w:tbl>" + close;
    }
    return open + close;
  };
  // Depth 64 is the last that is accepted, with one table and one paragraph a level; 65 below is
  // the first that is refused.
  const ImportedDocx ok = import_body(nested(64));
  EXPECT_EQ(ok.stats.tables, 64u);
  EXPECT_EQ(ok.stats.paragraphs, 64u);
  // The written file reads back with all 64 levels.
  auto udf = udf_io::write::write_udf(ok.document);
  ASSERT_TRUE(udf);
  auto back = udf_io::parse_udf(*udf);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->elements, ok.document.elements);

  auto deep = import_parts({{"word/document.xml", document_xml(nested(65))}});
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().display(),
            "docx xml: belge fazla iç içe geçmiş (tablo derinliği > 64) — bozuk dosya olabilir");
  // Far deeper input fails the same way, without deep recursion.
  EXPECT_FALSE(import_parts({{"word/document.xml", document_xml(nested(5000))}}));
}

TEST(Import, PageNumberFooter) {
  // A field in its long form: begin, instruction, separator, cached result, end. The cached "7"
  // must not turn up in any of the footer's texts, and neither must the "9" of the page count.
  const std::string complex_page = R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
                                   R"(<w:r><w:instrText> PAGE \* MERGEFORMAT </w:instrText></w:r>)"
                                   R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
                                   R"(<w:r><w:t>7</w:t></w:r>)"
                                   R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)";
  const std::string complex_count = R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
                                    R"(<w:r><w:instrText>NUMPAGES</w:instrText></w:r>)"
                                    R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
                                    R"(<w:r><w:t>9</w:t></w:r>)"
                                    R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)";
  const std::string simple_page = R"(<w:fldSimple w:instr=" PAGE "><w:r><w:t>7</w:t></w:r>)"
                                  R"(</w:fldSimple>)";
  const std::string simple_count = R"(<w:fldSimple w:instr="NUMPAGES \* ARABIC"><w:r>)"
                                   R"(<w:t>9</w:t></w:r></w:fldSimple>)";
  // The texts before, between and after the two fields, followed by the font size and weight, all
  // as the strings found in the footer's attributes.
  struct Case {
    std::string name, footer, fore, sep, after, size, bold;
  };
  // The first run properties found set size and weight, even on a run without text: w:sz 21 gives
  // 10.5, and the later 40 in another case is ignored. Without any, it is 11 and not bold. Texts
  // of several paragraphs are joined without a break. Removing an emoji leaves the blanks on both
  // sides, so "Sayfa" is followed by two, and the variation selector after an emoji goes with it.
  const Case cases[] = {
      {"complex fields", p(r("Sayfa ") + complex_page + r(" / ") + complex_count), "Sayfa ", " / ",
       "", "11", "false"},
      {"simple fields", p(r("Sayfa ") + simple_page + r(" / ") + simple_count + r(" son")),
       "Sayfa ", " / ", " son", "11", "false"},
      {"self-closing simple fields",
       p(R"(<w:fldSimple w:instr="PAGE"/>)" + r("-") + R"(<w:fldSimple w:instr="NUMPAGES"/>)"), "",
       "-", "", "11", "false"},
      {"first run properties",
       p(R"(<w:r><w:rPr><w:b/><w:sz w:val="20"/></w:rPr><w:t>S </w:t></w:r>)"
         R"(<w:r><w:rPr><w:b w:val="0"/><w:sz w:val="40"/></w:rPr><w:t>x</w:t></w:r>)" +
         simple_page + simple_count),
       "S x", "", "", "10", "true"},
      {"bold off",
       p(R"(<w:r><w:rPr><w:b w:val="false"/><w:sz w:val="21"/></w:rPr></w:r>)" + simple_page +
         simple_count),
       "", "", "", "10.5", "false"},
      {"paragraphs joined", p(r("T0")) + p(r("T1 ") + simple_page + r(" ") + simple_count), "T0T1 ",
       " ", "", "11", "false"},
      {"instruction split",
       p(R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>NUMPAGES</w:instrText>)"
         R"(<w:instrText>PAGE</w:instrText><w:fldChar w:fldCharType="end"/></w:r>)" +
         simple_count),
       "", "", "", "11", "false"},
      {"field marks written with end tags",
       p(r("Sayfa ") +
         R"(<w:r><w:fldChar w:fldCharType="begin"></w:fldChar></w:r>)"
         R"(<w:r><w:instrText> PAGE </w:instrText></w:r>)"
         R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>1</w:t></w:r>)"
         R"(<w:r><w:fldChar w:fldCharType="end"></w:fldChar></w:r>)" +
         r(" / ") + complex_count),
       "Sayfa ", " / ", "", "11", "false"},
      {"emoji in the texts", p(r("Sayfa 📄 ") + simple_page + r(" ✅\uFE0F/ ") + simple_count),
       "Sayfa  ", " / ", "", "11", "false"},
  };
  for (const Case& c : cases) {
    const ImportedDocx d = import_body(p(r("gövde")), {{"word/footer1.xml", footer_xml(c.footer)}});
    ASSERT_TRUE(d.stats.footer_taken) << c.name;
    // Emoji taken out of the page number texts are not added to the statistics.
    EXPECT_EQ(d.stats.emoji_removed, 0u) << c.name;
    // The footer is appended after the body's content, as the last element.
    const Element& last = d.document.elements.back();
    ASSERT_NE(last.other(), nullptr) << c.name;
    const udf_model::OtherElement& f = *last.other();
    EXPECT_EQ(f.name, "footer");
    EXPECT_EQ(attr(f.attrs, "pageNumber-spec"), "BSP32_2088");
    EXPECT_EQ(attr(f.attrs, "pageNumber-color"), "-16777216");
    EXPECT_EQ(attr(f.attrs, "pageNumber-fontFace"), "Times New Roman");
    EXPECT_EQ(attr(f.attrs, "pageNumber-fontItalic"), "false");
    EXPECT_EQ(attr(f.attrs, "pageNumber-foreStr"), c.fore) << c.name;
    EXPECT_EQ(attr(f.attrs, "pageNumber-seperator"), c.sep) << c.name;
    EXPECT_EQ(attr(f.attrs, "pageNumber-afterStr"), c.after) << c.name;
    EXPECT_EQ(attr(f.attrs, "pageNumber-fontSize"), c.size) << c.name;
    EXPECT_EQ(attr(f.attrs, "pageNumber-fontBold"), c.bold) << c.name;
    // One more line feed than the body made, and the footer's run covers it.
    EXPECT_EQ(d.document.text, "gövde\n\n") << c.name;
    ASSERT_EQ(f.children.size(), 1u);
    // "gövde" and its line feed take 0 to 5, so the footer's own line feed is at 6. The texts of
    // the footer live in its attributes and not in the document text.
    EXPECT_EQ(spans(*f.children[0].paragraph()), (std::vector<std::string>{"6+1"}));
  }
}

TEST(Import, ContentFooters) {
  const std::string page = R"(<w:fldSimple w:instr="PAGE"><w:r><w:t>3</w:t></w:r></w:fldSimple>)";
  const std::string count = R"(<w:fldSimple w:instr="NUMPAGES"><w:r><w:t>9</w:t></w:r>)"
                            R"(</w:fldSimple>)";
  // The body is one paragraph "b", so whatever else stands in the document text comes from the
  // footer.
  const auto with_footer = [](std::string_view xml) {
    return import_body(p(r("b")), {{"word/footer1.xml", std::string(xml)}});
  };
  // Only a page number: converted as content, its cached number included.
  const ImportedDocx only_page = with_footer(footer_xml(p(r("Sayfa ") + page)));
  ASSERT_TRUE(only_page.stats.footer_taken);
  const udf_model::OtherElement& f = *only_page.document.elements.back().other();
  // Without the pair of page number and page count there are no pageNumber attributes; the footer
  // holds its paragraphs as children. The paragraph counts as well, which makes 2 with the body's.
  EXPECT_TRUE(f.attrs.empty());
  ASSERT_EQ(f.children.size(), 1u);
  EXPECT_EQ(only_page.document.text, "b\nSayfa 3\n");
  EXPECT_EQ(only_page.stats.paragraphs, 2u);
  // The count before the number: content too.
  const ImportedDocx reversed = with_footer(footer_xml(p(count + r(" ") + page)));
  EXPECT_TRUE(reversed.document.elements.back().other()->attrs.empty());
  // Only a table: no footer, but its characters and count stay.
  const ImportedDocx table_only = with_footer(footer_xml(tbl(tr(tc("", p(r("z")))))));
  EXPECT_FALSE(table_only.stats.footer_taken);
  EXPECT_EQ(table_only.document.elements.size(), 1u);
  EXPECT_EQ(table_only.document.text, "b\nz\n");
  EXPECT_EQ(table_only.stats.tables, 1u);
  // Malformed: no footer, the import goes on, nothing of it is left behind.
  const ImportedDocx broken = with_footer(footer_xml(p(r("kırık") + "<w:r>")));
  EXPECT_FALSE(broken.stats.footer_taken);
  EXPECT_EQ(broken.document.text, "b\n");
  EXPECT_EQ(broken.stats.paragraphs, 1u);
}

TEST(Import, DamagedAndUnusualParts) {
  // Malformed main document: the reader's error, shown through "docx xml: ".
  auto bad = import_parts({{"word/document.xml", document_xml(p("<w:r><w:t>a</w:r>"))}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, DocxError::Kind::Xml);
  EXPECT_TRUE(bad.error().display().starts_with("docx xml: XML hatası")) << bad.error().display();
  auto bad_entity = import_parts({{"word/document.xml", document_xml(p(r("&nope;")))}});
  ASSERT_FALSE(bad_entity);
  EXPECT_EQ(bad_entity.error().kind, DocxError::Kind::Xml);
  auto bad_utf8 = import_parts({{"word/document.xml", document_xml(p(r("a\xFF")))}});
  ASSERT_FALSE(bad_utf8);
  EXPECT_EQ(bad_utf8.error().kind, DocxError::Kind::Xml);

  // Broken optional parts are used as far as they go.
  const ImportedDocx d = import_body(
      p(R"(<w:pPr><w:pStyle w:val="A"/></w:pPr>)" + r("a")) + "<w:p/>" +
          R"(<w:sdt><w:sdtContent>)" + p(r("sdt")) + "</w:sdtContent></w:sdt>" +
          p(R"(<w:ins w:id="1"><w:r><w:t>ins</w:t></w:r></w:ins><w:smartTag>)" + r("tag") +
            "</w:smartTag>") +
          p(R"(<w:r><w:t>önce</w:t><w:pict><v:shape xmlns:v="urn:v"><v:textbox>)"
            R"(<w:txbxContent><w:p><w:r><w:t>kutu</w:t></w:r></w:p></w:txbxContent>)"
            R"(</v:textbox></v:shape></w:pict><w:t> sonra</w:t></w:r>)" +
            r(" devam")),
      {{"word/styles.xml", styles_part(R"(<w:style w:type="paragraph" w:styleId="A"><w:pPr>)"
                                       R"(<w:jc w:val="center"/></w:pPr></w:style><w:style>)")},
       {"word/numbering.xml", "<w:numbering><oops"},
       {"word/_rels/document.xml.rels", "<Relationships><Relationship Id='x' Target='y'/><"}});
  // Style A was complete before the damage in the part, so its centring still applies.
  EXPECT_EQ(para(d, 0).style.alignment, 1);
  // <w:p/> is an empty line of the document.
  EXPECT_EQ(spans(para(d, 1)), (std::vector<std::string>{"2+1"}));
  // "kutu" from the text box is missing, while the text of the same run on both sides of it is
  // kept and joined.
  EXPECT_EQ(d.document.text, "a\n\nsdt\ninstag\nönce sonra devam\n");
  // "a", the empty one, "sdt", "instag" and the long last one; the paragraph inside the text box
  // is not counted.
  EXPECT_EQ(d.stats.paragraphs, 5u);
}

TEST(Import, RelationshipsAndMedia) {
  const std::vector<uint8_t> png = tiny_png();
  const std::string png_text(png.begin(), png.end());
  // Written by hand because it needs what a regular list would not have: a repeated Id, a target
  // with "../", an entry without an Id and a prefixed element name.
  const std::string rels = R"(<Relationships><Relationship Id="rId1" Target="media/old.png"/>)"
                           R"(<Relationship Id="rId1" Target="media/a.png"/>)"
                           R"(<Relationship Id="rId2" Target="../media/a.png"/>)"
                           R"(<Relationship Target="media/a.png"/>)"
                           R"(<r:Relationship Id="rId3" Target="media/a.png"/></Relationships>)";
  // The picture is also stored as media/a.png at the package root, so rId2 would find a part if
  // "../" were resolved. The count of 2 shows that it is not. The earlier target of rId1,
  // media/old.png, does not exist, so rId1 counts only if the later one is used.
  const ImportedDocx d = import_body(
      p(picture_run("rId1", 1, 1) + picture_run("rId2", 1, 1) + picture_run("rId3", 1, 1)),
      {{"word/_rels/document.xml.rels", rels},
       {"word/media/a.png", png_text},
       {"media/a.png", png_text}});
  // rId1 takes the later target; "../" is no part name of "word/"; the
  // prefixed Relationship element counts by its local name.
  EXPECT_EQ(d.stats.images, 2u);
}

TEST(Import, ManyRelationshipsAndParts) {
  // Each of 20000 relationships names a part of its own, looked up by name
  // in the package's index rather than by walking its directory each time.
  constexpr int kParts = 20000;
  Parts parts;
  std::vector<std::pair<std::string, std::string>> rels;
  std::string body;
  const std::vector<uint8_t> png = tiny_png();
  // Part name and relationship target are built from one string; the target leaves out "word/", as
  // it is relative to the folder of the main part.
  for (int i = 0; i < kParts; ++i) {
    const std::string target = "media/p" + std::to_string(i) + ".png";
    parts.push_back({"word/" + target, std::string(png.begin(), png.end())});
    rels.push_back({"rId" + std::to_string(i), target});
  }
  // Draws every thousandth picture, 20000 / 1000 = 20 in all, spread over the list so that late
  // entries are looked up too.
  for (int i = 0; i < kParts; i += 1000) {
    body += p(picture_run("rId" + std::to_string(i), 12700, 12700));
  }
  parts.push_back({"word/_rels/document.xml.rels", rels_xml(rels)});
  const ImportedDocx d = import_body(body, parts);
  EXPECT_EQ(d.stats.images, 20u);
}

TEST(Import, DocumentsWriteAndReadBack) {
  const std::string styles = styles_part(R"(<w:style w:type="paragraph" w:styleId="H">
      <w:rPr><w:b/><w:sz w:val="28"/><w:rFonts w:ascii="Arial"/></w:rPr></w:style>)");
  // Combines what may go wrong in writing: "]]>", which would end a CDATA section, escaped angle
  // brackets, a table whose rows differ in cell count, a list without a numbering part, a page
  // wider than tall and a page number footer.
  const ImportedDocx d = import_body(
      p(R"(<w:pPr><w:pStyle w:val="H"/><w:jc w:val="both"/></w:pPr>)" + r("Başlık ]]> &lt;x&gt;")) +
          tbl(tr(tc(span("2")) + tc(w(100))) + tr(tc("") + tc("") + tc(""))) +
          p(R"(<w:pPr><w:numPr><w:ilvl w:val="1"/><w:numId w:val="5"/></w:numPr></w:pPr>)" +
            r("madde")) +
          "<w:sectPr><w:pgSz w:w=\"15840\" w:h=\"12240\"/></w:sectPr>",
      {{"word/styles.xml", styles},
       {"word/footer1.xml",
        footer_xml(
            p(r("S. ") + R"(<w:fldSimple w:instr="PAGE"/><w:fldSimple w:instr="NUMPAGES"/>)"))}});
  auto udf = udf_io::write::write_udf(d.document);
  ASSERT_TRUE(udf);
  auto back = udf_io::parse_udf(*udf);
  ASSERT_TRUE(back) << back.error().message;
  // Text and elements are compared apart, since the elements refer to the text by offset and both
  // have to survive for the document to be the same.
  EXPECT_EQ(back->text, d.document.text);
  EXPECT_EQ(back->elements, d.document.elements);
  // The page is checked against fixed values, so an import that ignored w:pgSz and kept a
  // different default would be noticed as well as a loss in writing.
  EXPECT_EQ(back->page.media_size, 3);
  EXPECT_EQ(back->page.orientation, 0);
}

} // namespace
} // namespace docx_import
