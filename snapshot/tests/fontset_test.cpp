// Font set lookups and the byte-fed builders: the fallback chain, case
// folding of family names, replacement and default keys, display names.
#include "snapshot/fontset.h"

#include <gtest/gtest.h>

#include "snapshot/tests/test_files.h"

namespace snapshot::fontset {
namespace {

using testing::kLiberation;
using testing::read_all;

std::vector<uint8_t> sans() {
  return read_all(kLiberation + "LiberationSans-Regular.ttf");
}
std::vector<uint8_t> sans_bold() {
  return read_all(kLiberation + "LiberationSans-Bold.ttf");
}
std::vector<uint8_t> serif() {
  return read_all(kLiberation + "LiberationSerif-Regular.ttf");
}
std::vector<uint8_t> mono() {
  return read_all(kLiberation + "LiberationMono-Regular.ttf");
}

class FontSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (sans().empty() || serif().empty()) {
      GTEST_SKIP() << "Liberation fonts missing";
    }
  }
};

TEST_F(FontSetTest, SelectFallsBackAlongTheChain) {
  FontSet set = FontSet::from_bytes({{"Times New Roman", false, false, serif()},
                                     {"Arial", false, false, sans()},
                                     {"Arial", true, false, sans_bold()}});
  const font::Font* times = &set.select("times new roman", false, false);
  const font::Font* arial = &set.select("arial", false, false);
  const font::Font* arial_bold = &set.select("arial", true, false);
  ASSERT_NE(times, arial);
  ASSERT_NE(arial, arial_bold);
  struct Case {
    std::string_view family;
    bool bold, italic;
    const font::Font* want;
  };
  const Case cases[] = {
      {"Arial", true, true, arial_bold},  // bold italic -> bold, never italic
      {"Arial", false, true, arial},      // italic -> regular
      {"ARIAL", true, false, arial_bold}, // case folded
      {"arial", false, false, arial},
      {"Verdana", false, false, times}, // unknown family -> default
      {"Verdana", true, true, times},
      {"Arial ", false, false, times}, // spaces count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(&set.select(c.family, c.bold, c.italic), c.want) << c.family << c.bold << c.italic;
  }
  layout::FontResolver& resolver = set;
  EXPECT_EQ(&resolver.resolve("Arial", true, true), arial_bold);
}

TEST_F(FontSetTest, BoldOnlyRegularLoadedGivesRegular) {
  FontSet set = FontSet::from_bytes(
      {{"Times New Roman", false, false, serif()}, {"Arial", false, false, sans()}});
  EXPECT_EQ(&set.select("Arial", true, true), &set.select("Arial", false, false));
}

TEST_F(FontSetTest, FromBytesKeysAndDefaults) {
  // A later entry of the same key replaces the earlier one.
  const auto second = mono();
  FontSet set =
      FontSet::from_bytes({{"Arial", false, false, sans()}, {"arial", false, false, second}});
  EXPECT_EQ(set.size(), 1u);
  EXPECT_EQ(set.select("Arial", false, false).data, second);
  // With only Arial, Arial is the default and answers everything.
  EXPECT_EQ(set.default_key(), (FontKey{"arial", false, false}));
  EXPECT_EQ(&set.select("Times New Roman", true, true), &set.select("Arial", false, false));

  // Entries that do not parse are skipped and do not pick the default.
  FontSet skip = FontSet::from_bytes(
      {{"Broken", false, false, {1, 2, 3, 4}}, {"Courier New", false, false, mono()}});
  EXPECT_EQ(skip.size(), 1u);
  EXPECT_EQ(skip.default_key(), (FontKey{"courier new", false, false}));

  // Times New Roman regular is the default wherever it stands in the list.
  FontSet times = FontSet::from_bytes(
      {{"Arial", false, false, sans()}, {"Times New Roman", false, false, serif()}});
  EXPECT_EQ(times.default_key(), times_regular_key());
}

TEST_F(FontSetTest, EmptySetAnswersWithAnEmptyFace) {
  FontSet set = FontSet::from_bytes({{"Broken", false, false, {0, 1, 0, 0}}});
  EXPECT_EQ(set.size(), 0u);
  EXPECT_EQ(set.default_key(), times_regular_key());
  const font::Font& f = set.select("Arial", false, false);
  EXPECT_EQ(f.units_per_em, 0);
  EXPECT_FALSE(f.glyph_for_char(U'A').has_value());
  EXPECT_FALSE(f.advance(1).has_value());
}

TEST_F(FontSetTest, AddFromBytesKeepsTheDefault) {
  FontSet set = FontSet::from_bytes({{"Arial", false, false, sans()}});
  set.add_from_bytes({{"Times New Roman", false, false, serif()}, {"Broken", false, false, {9}}});
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(set.default_key(), (FontKey{"arial", false, false}));
  EXPECT_EQ(&set.select("Nope", false, false), &set.select("Arial", false, false));
  EXPECT_NE(&set.select("Times New Roman", false, false), &set.select("Arial", false, false));
}

TEST_F(FontSetTest, OneFileServingSeveralFamiliesIsHeldOnce) {
  // As the host serves it: one file under every family it stands in for,
  // in one batch and in a later one.
  FontSet set = FontSet::from_bytes({{"Times New Roman", false, false, serif()},
                                     {"Segoe UI Symbol", false, false, sans()},
                                     {"Arial Unicode MS", false, false, sans()}});
  set.add_from_bytes({{"Tahoma", false, false, sans()}, {"Courier New", false, false, mono()}});
  const font::Font* symbol = &set.select("Segoe UI Symbol", false, false);
  EXPECT_EQ(&set.select("Arial Unicode MS", false, false), symbol);
  EXPECT_EQ(&set.select("Tahoma", false, false), symbol);
  EXPECT_EQ(set.face_with_data(sans()).get(), symbol);
  EXPECT_NE(&set.select("Courier New", false, false), symbol);
  EXPECT_NE(&set.select("Times New Roman", false, false), symbol);
  EXPECT_EQ(set.face_with_data(sans_bold()), nullptr);
  EXPECT_EQ(set.size(), 5u);
  // Faces handed over one by one, before the set takes them in.
  const std::vector<FontFaceEntry> earlier = {{"Verdana", false, false,
                                               shared_face(sans_bold(), {}, &set)}};
  ASSERT_NE(earlier[0].face, nullptr);
  EXPECT_EQ(shared_face(sans_bold(), earlier, &set), earlier[0].face);
  EXPECT_EQ(shared_face(sans(), earlier, &set).get(), symbol);
  const std::vector<uint8_t> broken = {1, 2, 3, 4};
  EXPECT_EQ(shared_face(broken, earlier, nullptr), nullptr);
}

TEST_F(FontSetTest, FamiliesAreDisplayNamesSortedOnce) {
  const auto s = serif();
  FontSet set = FontSet::from_bytes({{"Times New Roman", false, false, s},
                                     {"Times New Roman", true, false, s},
                                     {"Times New Roman", false, true, s},
                                     {"TIMES NEW ROMAN", true, true, s},
                                     {"arial", false, false, sans()}});
  EXPECT_EQ(set.families(), (std::vector<std::string>{"Arial", "Times New Roman"}));

  struct Case {
    std::string family;
    std::string display;
  };
  const Case cases[] = {
      {"cambria math", "Cambria Math"},
      {"çağ yazı", "Çağ Yazı"},       // full Unicode upper-casing of the first letter
      {"ßeta x", "SSeta X"},          // which may give several characters
      {"two  spaces", "Two  Spaces"}, // each space kept
      {"x", "X"},
  };
  for (const Case& c : cases) {
    FontSet one = FontSet::from_bytes({{c.family, false, false, s}});
    EXPECT_EQ(one.families(), std::vector<std::string>{c.display}) << c.family;
  }
}

TEST_F(FontSetTest, AltFamiliesInFixedOrderWithFallback) {
  FontSet set = FontSet::from_bytes({{"Times New Roman", false, false, serif()},
                                     {"Arial", false, false, sans()},
                                     {"Arial", true, false, sans_bold()}});
  const auto alt = build_alt_families(set);
  const font::Font* times = &set.select("Times New Roman", false, false);
  const font::Font* arial = &set.select("Arial", false, false);
  const font::Font* bold = &set.select("Arial", true, false);
  // Cambria (absent) and Georgia (absent) fall to Times; Arial: regular,
  // italic -> regular, bold, bold italic -> bold.
  const std::array<const font::Font*, 16> want = {times, times, times, times, times, times,
                                                  times, times, arial, arial, bold,  bold,
                                                  times, times, times, times};
  EXPECT_EQ(alt, want);
}

} // namespace
} // namespace snapshot::fontset
