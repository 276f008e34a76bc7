// The desktop font builders on this machine: the Windows families served by
// their Linux stand-ins through fontconfig, the math face, and the folder
// scan of for_families over folders made in the test.
#include "snapshot/fontset_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "font/faces.h"
#include "layout/document.h"
#include "snapshot/tests/peer_util.h"

namespace snapshot::fontset {
namespace {

namespace fs = std::filesystem;
using snapshot::testing::run;
using snapshot::testing::TempDir;

std::string family_of(const font::Font& f) {
  auto info = font::face_info(f.data, 0);
  return info ? info->family : "";
}

TEST(SystemFontSet, WindowsFamiliesServedByStandIns) {
  auto set = FontSet::system();
  ASSERT_TRUE(set.has_value()) << set.error().message;
  EXPECT_EQ(set->default_key(), times_regular_key());
  const auto names = set->families();
  // Display names capitalise each word of the lower-cased key.
  EXPECT_EQ(names, (std::vector<std::string>{"Aptos", "Arial", "Arial Unicode Ms", "Calibri",
                                             "Cambria", "Cambria Math", "Consolas", "Courier New",
                                             "Georgia", "Segoe Ui Symbol", "Tahoma",
                                             "Times New Roman", "Trebuchet Ms", "Verdana"}));
  struct Case {
    const char* family;
    bool bold, italic;
    const char* linux_family;
    bool face_bold, face_italic;
  };
  const Case cases[] = {
      {"Times New Roman", false, false, "Liberation Serif", false, false},
      {"Times New Roman", true, true, "Liberation Serif", true, true},
      {"Arial", false, true, "Liberation Sans", false, true},
      {"Courier New", true, false, "Liberation Mono", true, false},
      {"Calibri", true, true, "Carlito", true, true},
      // A family the system lacks keeps its bold and italic.
      {"Aptos", true, false, "Carlito", true, false},
      {"Aptos", false, true, "Carlito", false, true},
      {"Cambria", false, false, "Caladea", false, false},
      {"Consolas", false, false, "DejaVu Sans Mono", false, false},
      {"Tahoma", false, true, "DejaVu Sans", false, false}, // Tahoma has no italic: regular
      {"Cambria Math", false, false, "DejaVu Math TeX Gyre", false, false},
      // The layout's fallback families, which carry the lira sign.
      {"Segoe UI Symbol", false, false, "DejaVu Sans", false, false},
      {"Segoe UI Symbol", true, false, "DejaVu Sans", false, false},
      {"Arial Unicode MS", false, false, "DejaVu Sans", false, false},
      {"Arial Unicode MS", true, false, "DejaVu Sans", false, false},
  };
  for (const Case& c : cases) {
    const font::Font& f = set->select(c.family, c.bold, c.italic);
    auto info = font::face_info(f.data, 0);
    ASSERT_TRUE(info.has_value()) << c.family;
    EXPECT_EQ(info->family, c.linux_family) << c.family;
    EXPECT_EQ(info->bold, c.face_bold) << c.family;
    EXPECT_EQ(info->italic, c.face_italic) << c.family;
  }
  EXPECT_TRUE(set->select("Segoe UI Symbol", false, false).glyph_for_char(U'\u20BA'));
  EXPECT_TRUE(set->select("Cambria Math", false, false).math_constants().has_value());
  EXPECT_FALSE(set->select("Cambria", false, false).math_constants().has_value());
}

// The Turkish lira sign is missing from the Times New Roman stand-in; the
// layout falls back on "Segoe UI Symbol", which DejaVu Sans serves.
TEST(SystemFontSet, TurkishLiraInATimesRunComesFromTheFallback) {
  auto set = FontSet::system();
  ASSERT_TRUE(set.has_value()) << set.error().message;
  EXPECT_EQ(set->select("Times New Roman", false, false).glyph_for_char(U'\u20BA').value_or(0), 0);
  udf_model::Document doc = udf_model::Document::blank();
  doc.text = "Bedel 150 \u20BA\n";
  udf_model::Run run;
  run.length = 12;
  udf_model::Paragraph p;
  p.inlines.push_back(udf_model::Inline{run});
  doc.elements = {udf_model::Element{p}};
  layout::LayoutOptions options;
  options.verification_footer = false;
  const layout::LayoutResult result = layout::layout_document_with(doc, *set, options);
  const auto want = set->select("Segoe UI Symbol", false, false).glyph_for_char(U'\u20BA');
  ASSERT_TRUE(want.has_value());
  bool found = false;
  for (const layout::GlyphRun& r : result.pages.at(0).runs) {
    for (const layout::PlacedGlyph& g : r.glyphs) {
      if (result.pages.at(0).glyph_offset(r, g) == 10) {
        found = true;
        EXPECT_EQ(g.glyph, *want);
        EXPECT_EQ(r.family, "Segoe UI Symbol");
      }
    }
  }
  EXPECT_TRUE(found);
}

TEST(SystemFontSet, FontconfigSubstitutesAreRefused) {
  EXPECT_FALSE(find_font_file("No Such Family Anywhere", false, false).has_value());
  EXPECT_TRUE(find_font_file("Liberation Serif", true, false).has_value());
  EXPECT_FALSE(find_font_file(kMathStandIn, true, true).has_value()); // no bold italic
}

TEST(SystemFontSet, AddFileSkipsWhatIsNotThere) {
  FontSet set;
  FontSet::add_file("/usr/share/fonts/truetype/liberation2", set, "Arial", false, false,
                    "LiberationSans-Regular.ttf");
  FontSet::add_file("/nonexistent", set, "Arial", true, false, "x.ttf");
  EXPECT_EQ(set.size(), 1u);
  EXPECT_TRUE(set.contains("arial", false, false));
}

class ScanFolders : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    const fs::path lib = "/usr/share/fonts/truetype/liberation2";
    fs::create_directories(dir_.file("a/deep/er"));
    fs::create_directories(dir_.file("b"));
    fs::copy_file(lib / "LiberationSerif-Regular.ttf", dir_.file("a/deep/er/serif.TTF"));
    fs::copy_file(lib / "LiberationSerif-Bold.ttf", dir_.file("a/serifbd.ttf"));
    fs::copy_file(lib / "LiberationSans-Regular.ttf", dir_.file("b/sans.ttf"));
    fs::copy_file(lib / "LiberationMono-Regular.ttf", dir_.file("b/mono.txt")); // wrong extension
    snapshot::testing::write_file(dir_.file("b/junk.ttf"), {0, 1, 0, 0, 9, 9});
  }
  TempDir dir_;
};

TEST_F(ScanFolders, FindsWantedFamiliesRecursivelyUnderWindowsNames) {
  const std::vector<std::string> folders = {dir_.file("a"), dir_.file("b"), dir_.file("missing")};
  const std::vector<std::string> wanted = {"Courier New"};
  FontSet set = scan_folders(wanted, folders);
  EXPECT_TRUE(set.contains("times new roman", false, false));
  EXPECT_TRUE(set.contains("times new roman", true, false));
  EXPECT_TRUE(set.contains("arial", false, false));
  EXPECT_FALSE(set.contains("courier new", false, false)); // only in a .txt file
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(family_of(set.select("Times New Roman", false, false)), "Liberation Serif");
  // Families asked for by their own name are found too.
  const std::vector<std::string> by_name = {"Liberation Sans"};
  FontSet own = scan_folders(by_name, folders);
  EXPECT_TRUE(own.contains("liberation sans", false, false));
}

TEST_F(ScanFolders, RealFamilyBeatsStandInAndFirstFolderWins) {
  // A face that calls itself Times New Roman (DejaVu Serif renamed with
  // fontTools) wins over the Liberation Serif stand-in, wherever it lies.
  const std::string renamed = dir_.file("b/tnr.ttf");
  if (!run("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f = "
           "TTFont(sys.argv[1]); "
           "n = f['name']; [r.__setattr__('string', 'Times New Roman') for r in n.names if "
           "r.nameID in (1, 16)]; "
           "f.save(sys.argv[2])\" /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf " +
           renamed)) {
    GTEST_SKIP() << "fontTools missing";
  }
  const std::vector<std::string> folders = {dir_.file("a"), dir_.file("b")};
  FontSet set = scan_folders({}, folders);
  EXPECT_EQ(family_of(set.select("Times New Roman", false, false)), "Times New Roman");
  // The bold key has no real face: the stand-in fills it.
  EXPECT_EQ(family_of(set.select("Times New Roman", true, false)), "Liberation Serif");

  // Two copies of one key: the first folder's file is kept.
  fs::create_directories(dir_.file("c"));
  fs::copy_file(renamed, dir_.file("c/tnr.ttf"));
  const std::vector<std::string> c_first = {dir_.file("c"), dir_.file("a")};
  FontSet first = scan_folders({}, c_first);
  EXPECT_EQ(first.select("Times New Roman", false, false).data,
            snapshot::testing::read_file(dir_.file("c/tnr.ttf")));
}

TEST_F(ScanFolders, PlainFaceBeatsAnotherWeightThatSortsFirst) {
  // DejaVu Sans ExtraLight shares the typographic family "DejaVu Sans" and
  // sorts before the regular face: neither its own key nor a stand-in key
  // (Tahoma's regular is DejaVu Sans) may end up with the thin face.
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
  fs::create_directories(dir_.file("d"));
  fs::copy_file(dejavu / "DejaVuSans-ExtraLight.ttf", dir_.file("d/DejaVuSans-ExtraLight.ttf"));
  fs::copy_file(dejavu / "DejaVuSans.ttf", dir_.file("d/DejaVuSans.ttf"));
  const std::vector<std::string> folders = {dir_.file("d")};
  const std::vector<std::string> wanted = {"DejaVu Sans", "Tahoma"};
  FontSet set = scan_folders(wanted, folders);
  const auto regular = snapshot::testing::read_file(dir_.file("d/DejaVuSans.ttf"));
  for (const char* family : {"DejaVu Sans", "Tahoma"}) {
    EXPECT_EQ(set.select(family, false, false).data, regular) << family;
  }
  EXPECT_TRUE(font::is_plain_style("Bold Italic"));
  EXPECT_FALSE(font::is_plain_style("ExtraLight"));
}

TEST(ForFamilies, OnThisMachine) {
  const std::vector<std::string> wanted = {"Calibri", "Cambria Math", "Segoe UI Symbol"};
  auto set = FontSet::for_families(wanted);
  ASSERT_TRUE(set.has_value()) << set.error().message;
  EXPECT_EQ(set->default_key(), times_regular_key());
  EXPECT_TRUE(set->contains("calibri", true, true));
  EXPECT_TRUE(set->contains("arial", false, false));
  EXPECT_FALSE(set->contains("georgia", false, false)); // not asked for
  EXPECT_TRUE(set->select("Segoe UI Symbol", false, false).glyph_for_char(U'\u20BA'));
  // The layout's fallback families come along.
  EXPECT_TRUE(set->contains("segoe ui symbol", false, false));
  EXPECT_TRUE(set->contains("arial unicode ms", false, false));
  EXPECT_TRUE(set->contains("cambria", false, false));
  EXPECT_TRUE(set->select("Cambria Math", false, false).math_constants().has_value());
}

} // namespace
} // namespace snapshot::fontset
