// The verification footer over hand-built documents: QR box geometry, the
// payload rule, the sentence's baseline, rule, centring and glyph clipping,
// and the copies on every page.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "layout/qr.h"
#include "layout/style.h"
#include "layout/tests/test_fonts.h"
#include "layout/verification.h"
#include "shape/shape.h"

namespace {

using layout::Page;

// Page sizes are in points, 72 to the inch.
constexpr float kA4W = 595.28f;
constexpr float kA4H = 841.89f;

// Stores each value where the footer code looks for it: the identifier as a raw webID element, the
// code and the sicil as entries of a properties part. The values are pasted into the markup as
// given, so pass text without XML special characters.
udf_model::Document doc_with(std::optional<std::string> web_id, std::optional<std::string> code,
                             std::optional<std::string> sicil = std::nullopt) {
  udf_model::Document doc = udf_model::Document::blank();
  if (web_id) {
    doc.raw_extras.push_back(udf_model::SharedText("<webID id=\"" + *web_id + "\"/>"));
  }
  std::string props = "<properties>";
  if (code) {
    props += "<entry key=\"uyapdogrulamakodu\">" + *code + "</entry>";
  }
  if (sicil) {
    props += "<entry key=\"uyapsicil\">" + *sicil + "</entry>";
  }
  props += "</properties>";
  // With neither value there is no properties part at all, rather than an empty one.
  if (code || sicil) {
    doc.extra_parts.push_back(udf_model::ExtraPart{
        "documentproperties.xml", udf_model::SharedBytes(std::string_view(props))});
  }
  return doc;
}

// Counts characters, not bytes, because the tests compare the result with glyph counts and a
// non-ASCII letter takes several bytes in UTF-8.
std::size_t char_count(std::string_view utf8) {
  return layout_test::chars(utf8).size();
}

// The modules of the QR Code read back from the overlay rectangles.
std::vector<bool> modules_from_overlays(const std::vector<layout::FillRect>& overlays,
                                        const layout::QrBox& box, std::size_t n) {
  // Starts at 1 because overlay 0 is the white background. Each rectangle covers a stretch of dark
  // modules in one row. With module 2 and pad 14, a rectangle 18 points right of the box and 4
  // wide gives c0 = 4, hence columns 2 and 3.
  std::vector<bool> m(n * n, false);
  for (std::size_t k = 1; k < overlays.size(); ++k) {
    const auto& r = overlays[k];
    // Rounds before converting, since subtracting the box position in floats can leave a value
    // just below the whole number.
    const auto c0 = static_cast<int64_t>(std::lround(r.x - box.x)) - box.pad;
    const auto row = static_cast<int64_t>(std::lround(r.y - box.y)) - box.pad;
    const auto cols = static_cast<int64_t>(std::lround(r.w));
    for (int64_t c = c0 / box.module; c < (c0 + cols) / box.module; ++c) {
      m[static_cast<std::size_t>(row / box.module) * n + static_cast<std::size_t>(c)] = true;
    }
  }
  return m;
}

// In these cases pad is half of what the modules leave free, rounded down: (51 - 21) / 2 = 15, and
// (51 - 11 * 2) / 2 = 14. The box stands on the bottom edge, and its distance from the right edge
// is 1.7 % of the page width, cut to whole points: 595.28 gives 10, so x = 595.28 - 51 - 10 =
// 534.28.
TEST(QrBoxGeometry, TableOfPages) {
  struct Case {
    std::size_t modules;
    float w, h;
    int64_t box, module, pad;
    float x, y;
  };
  const Case cases[] = {
      // Version 1 on A4 portrait: the box is the 51-point minimum.
      {21, kA4W, kA4H, 51, 1, 15, 534.28f, 790.89f},
      // Version 9 (53 modules): box 61, no room for a second point per module.
      {53, kA4W, kA4H, 61, 1, 4, 595.28f - 61.0f - 10.0f, 841.89f - 61.0f},
      // Landscape A4: 1.7 % of 841.89 truncates to 14.
      {21, kA4H, kA4W, 51, 1, 15, 841.89f - 51.0f - 14.0f, 595.28f - 51.0f},
      // Version 4 (33 modules) on US Letter: 612 × 17 / 1000 = 10.404 -> 10.
      {33, 612.0f, 792.0f, 51, 1, 9, 612.0f - 51.0f - 10.0f, 741.0f},
      // A tiny symbol: two points per module fit into the minimum box.
      {11, kA4W, kA4H, 51, 2, 14, 534.28f, 790.89f},
  };
  for (const auto& c : cases) {
    const auto g = layout::qr_box_geometry(c.modules, c.w, c.h);
    EXPECT_EQ(g.box, c.box) << c.modules;
    EXPECT_EQ(g.module, c.module) << c.modules;
    EXPECT_EQ(g.pad, c.pad) << c.modules;
    EXPECT_FLOAT_EQ(g.x, c.x) << c.modules;
    EXPECT_FLOAT_EQ(g.y, c.y) << c.modules;
  }
}

// The prefix is matched without regard to case, yet the code is returned with its case untouched.
// Four letters are enough to count as an address, so "hTtP" stays alone while "htt" gets the
// portal in front.
TEST(VerificationPayload, WebAddressCodesAreKeptAsStored) {
  const layout::VerificationSettings s;
  EXPECT_EQ(layout::verification_payload("HTTPS://Example.test/X1", s), "HTTPS://Example.test/X1");
  EXPECT_EQ(layout::verification_payload("hTtP", s), "hTtP");
  EXPECT_EQ(layout::verification_payload("Ab3xY9", s), s.verification_portal + "Ab3xY9");
  EXPECT_EQ(layout::verification_payload("htt", s), s.verification_portal + "htt");
  // Only a leading "http" counts.
  EXPECT_EQ(layout::verification_payload("xhttp", s), s.verification_portal + "xhttp");
}

TEST(VerificationSettings, AddressesHaveTheRequiredSchemes) {
  const layout::VerificationSettings s;
  EXPECT_TRUE(s.citizen_portal.starts_with("http://"));
  EXPECT_TRUE(s.verification_portal.starts_with("https://"));
  // The code is appended directly to the portal address, so the slash has to be part of the
  // setting.
  EXPECT_TRUE(s.verification_portal.ends_with("/"));
}

// Each test gets its own resolver and one blank A4 page. run works on the shared pages member, so
// a test that needs a clean page or more pages assigns a new vector first. It returns the
// watermark text, if there is one.
class VerificationFooter : public ::testing::Test {
protected:
  layout_test::TestFonts fonts;
  std::vector<Page> pages = std::vector<Page>(1);

  std::optional<std::string> run(const udf_model::Document& doc) {
    return layout::add_verification_footer(pages, kA4W, kA4H, doc, fonts);
  }
};

// The sicil entry alone draws nothing; it only comes back as the return value.
TEST_F(VerificationFooter, NoDataLeavesPagesAndTakesWatermark) {
  const auto mark = run(doc_with(std::nullopt, std::nullopt, "Ankara 3. Asliye Hukuk"));
  ASSERT_TRUE(mark.has_value());
  EXPECT_EQ(*mark, "Ankara 3. Asliye Hukuk");
  EXPECT_TRUE(pages[0].runs.empty());
  EXPECT_TRUE(pages[0].rules.empty());
  EXPECT_TRUE(pages[0].overlays.empty());
  EXPECT_FALSE(run(doc_with(std::nullopt, std::nullopt)).has_value());
}

TEST_F(VerificationFooter, IdentifierOnlyGivesCentredSentenceAndRule) {
  run(doc_with("AbC1 2x", std::nullopt));
  const Page& p = pages[0];
  ASSERT_EQ(p.runs.size(), 3u);
  EXPECT_TRUE(p.overlays.empty());
  ASSERT_EQ(p.rules.size(), 1u);
  const layout::VerificationSettings s;
  // The portal address is set in the same run as the words around it, so lead, address and middle
  // are counted together as run 0.
  const std::string lead = std::string(layout::kVerificationLead) + s.citizen_portal +
                           std::string(layout::kVerificationMiddle);
  const std::size_t counts[3] = {char_count(lead), char_count("AbC1 2x"),
                                 char_count(layout::kVerificationTail)};
  const char* families[3] = {"Times New Roman", "Consolas", "Times New Roman"};
  const float sizes[3] = {7.0f, 10.0f, 7.0f};
  for (int i = 0; i < 3; ++i) {
    const auto& r = p.runs[static_cast<std::size_t>(i)];
    EXPECT_EQ(r.glyphs.size(), counts[i]) << i; // nothing dropped without a QR Code
    EXPECT_EQ(r.family, families[i]);
    EXPECT_FLOAT_EQ(r.size, sizes[i]);
    // The baseline is 4 points above the bottom edge: 841.89 - 4 = 837.89. The rule checked below
    // lies 9 points higher, at 828.89.
    EXPECT_FLOAT_EQ(r.baseline, 837.89f);
    EXPECT_EQ(r.color.rgb, 0u);
    EXPECT_EQ(r.background.rgb, 0xFFFFFFu);
    EXPECT_FALSE(r.bold || r.italic);
    for (const auto& g : r.glyphs) {
      EXPECT_EQ(g.offset, layout::kNoGlyphOffset);
    }
  }
  // The runs follow one another without gaps and are centred on the page.
  const auto& last = p.runs[2].glyphs.back();
  const float x0 = p.runs[0].glyphs.front().x;
  // The end includes the advance of the last glyph; centring is measured over advances, not over
  // the ink.
  const float end = last.x + last.advance;
  EXPECT_NEAR((x0 + end) / 2.0f, kA4W / 2.0f, 0.01f);
  const auto& r0end = p.runs[0].glyphs.back();
  EXPECT_NEAR(r0end.x + r0end.advance, p.runs[1].glyphs.front().x, 1e-3f);
  const auto& rule = p.rules[0];
  EXPECT_FLOAT_EQ(rule.y0, 828.89f);
  EXPECT_FLOAT_EQ(rule.y1, 828.89f);
  EXPECT_FLOAT_EQ(rule.x0, x0);
  EXPECT_NEAR(rule.x1, end, 1e-3f);
  EXPECT_FLOAT_EQ(rule.width, 1.0f);
}

TEST_F(VerificationFooter, GlyphAdvancesAreTheFontsAtTheRunSize) {
  run(doc_with("Z9", std::nullopt));
  const auto& r = pages[0].runs[1];
  // The resolver has no mapping for this family and answers with Liberation Serif. Asking it
  // again, instead of naming a file, keeps the expectation tied to the font the footer was given.
  const font::Font& f = fonts.resolve("Consolas", false, false);
  const auto shaped = shape::shape_run(f, "Z9");
  ASSERT_EQ(r.glyphs.size(), shaped.size());
  for (std::size_t i = 0; i < shaped.size(); ++i) {
    EXPECT_EQ(r.glyphs[i].glyph, shaped[i].glyph);
    // Advances are in font units: 1024 in a font of 2048 units per em would be 5 points at size
    // 10.
    EXPECT_FLOAT_EQ(r.glyphs[i].advance, static_cast<float>(shaped[i].advance) * 10.0f /
                                             static_cast<float>(f.units_per_em));
  }
}

// Spaces are replaced pair by pair in one pass, not squeezed to a single one. Five spaces are two
// pairs and one left over, so three remain, and with A and B that makes 5 glyphs.
TEST_F(VerificationFooter, SpacePairsOfTheIdentifierCollapse) {
  const struct {
    const char* id;
    std::size_t glyphs;
  } cases[] = {
      {"A  B", 3},    // two spaces: one
      {"A   B", 4},   // three: two
      {"A    B", 4},  // four: two
      {"A     B", 5}, // five: three
      {"A B", 3},
  };
  for (const auto& c : cases) {
    // A new page for each case, so that the three runs counted are its own.
    pages = std::vector<Page>(1);
    run(doc_with(c.id, std::nullopt));
    ASSERT_EQ(pages[0].runs.size(), 3u) << c.id;
    EXPECT_EQ(pages[0].runs[1].glyphs.size(), c.glyphs) << c.id;
  }
}

TEST_F(VerificationFooter, CodeOnlyGivesQrCodeWithoutSentence) {
  run(doc_with(std::nullopt, "Ab3xY9"));
  const Page& p = pages[0];
  EXPECT_TRUE(p.runs.empty());
  EXPECT_TRUE(p.rules.empty());
  ASSERT_GT(p.overlays.size(), 1u);
  const layout::VerificationSettings s;
  // The expected symbol comes from the same encoder the layout uses, so this test covers placement
  // and drawing, not whether the encoding itself is right.
  const auto code = layout::qr::encode(s.verification_portal + "Ab3xY9");
  ASSERT_TRUE(code.has_value());
  const auto box = layout::qr_box_geometry(code->size, kA4W, kA4H);
  const auto& white = p.overlays[0];
  EXPECT_EQ(white.color.rgb, 0xFFFFFFu);
  EXPECT_FLOAT_EQ(white.x, box.x);
  EXPECT_FLOAT_EQ(white.y, box.y);
  EXPECT_FLOAT_EQ(white.w, static_cast<float>(box.box));
  EXPECT_FLOAT_EQ(white.y + white.h, kA4H); // on the bottom edge
  for (std::size_t k = 1; k < p.overlays.size(); ++k) {
    const auto& r = p.overlays[k];
    EXPECT_EQ(r.color.rgb, 0u);
    EXPECT_GE(r.x, box.x + static_cast<float>(box.pad));
    EXPECT_LE(r.x + r.w, box.x + static_cast<float>(box.box - box.pad) + 1e-3f);
    EXPECT_FLOAT_EQ(r.h, static_cast<float>(box.module));
    if (k > 1) { // rows top to bottom, runs left to right, maximal
      const auto& q = p.overlays[k - 1];
      // The comparison is strict, so two rectangles of one row that merely touch fail: they should
      // have been drawn as one.
      EXPECT_TRUE(r.y > q.y || (r.y == q.y && r.x > q.x + q.w));
    }
  }
  // The checks above look only at rectangles that exist; reading the whole grid back also finds
  // dark modules that were left out.
  EXPECT_EQ(modules_from_overlays(p.overlays, box, code->size), code->modules);
}

TEST_F(VerificationFooter, GlyphsReachingIntoTheQrBoxAreDropped) {
  // A long identifier runs into the box; glyphs before it keep their place.
  const std::string id(60, 'W');
  run(doc_with(id, "Ab3xY9"));
  const Page& p = pages[0];
  ASSERT_FALSE(p.overlays.empty());
  // Overlay 0 is the white box, so its x is the limit for the text.
  const float qx = p.overlays[0].x;
  std::size_t kept = 0;
  for (const auto& r : p.runs) {
    for (const auto& g : r.glyphs) {
      EXPECT_LE(g.x + g.advance, qx);
      ++kept;
    }
  }
  const layout::VerificationSettings s;
  const std::size_t all = char_count(std::string(layout::kVerificationLead) + s.citizen_portal +
                                     std::string(layout::kVerificationMiddle)) +
                          id.size() + char_count(layout::kVerificationTail);
  // Without this, the loop above would also pass for a sentence that never reached the box.
  EXPECT_LT(kept, all);
  ASSERT_EQ(p.rules.size(), 1u);
  // The rule is cut at the box too, instead of running to the end of the unclipped sentence.
  EXPECT_FLOAT_EQ(p.rules[0].x1, qx);
  // The sentence without a QR Code is placed at the same x: clipping never
  // moves what is kept.
  std::vector<Page> plain(1);
  // Uses a separate vector because p refers into pages and is still needed for the comparison.
  layout::add_verification_footer(plain, kA4W, kA4H, doc_with(id, std::nullopt), fonts);
  EXPECT_FLOAT_EQ(plain[0].runs[0].glyphs.front().x, p.runs[0].glyphs.front().x);
  // Wider than the page and without a QR Code: still centred, x0 negative.
  EXPECT_LT(plain[0].runs[0].glyphs.front().x, 0.0f);
}

// The watermark is returned even when a sentence and a QR Code are drawn. Page 0 is compared with
// itself in the first round, so only the rule count is held against a fixed number.
TEST_F(VerificationFooter, EveryPageGetsTheSameItems) {
  pages = std::vector<Page>(12);
  const auto mark = run(doc_with("ID 1", "https://example.test/d/1", "sicil"));
  EXPECT_EQ(mark, std::optional<std::string>("sicil"));
  for (const auto& p : pages) {
    EXPECT_EQ(p.runs.size(), pages[0].runs.size());
    EXPECT_EQ(p.rules.size(), 1u);
    EXPECT_EQ(p.overlays.size(), pages[0].overlays.size());
    EXPECT_EQ(p.fingerprint(), pages[0].fingerprint());
  }
}

// When the code is too long to encode, not even the white box is drawn, while the sentence for the
// identifier keeps its three runs.
TEST_F(VerificationFooter, TooLongPayloadGivesNoQrCode) {
  run(doc_with("X", std::string(400, 'a')));
  EXPECT_TRUE(pages[0].overlays.empty());
  ASSERT_EQ(pages[0].runs.size(), 3u);
}

} // namespace
