// The font registry over a fixture of three font folders, checked against
// fontconfig's own reading of the same folders (fc-list: coverage of the
// test letters, family names, style bits, faces of a collection), then the
// Windows names served by their Linux stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/services/font_registry.h"
#include "app/tests/font_fixture.h"
#include "platform/testing/temp_env.h"

namespace {

namespace fs = std::filesystem;
using norvak_app::FontEntry;
using platform::testing::ScopedEnv;

// The command's standard output. Its exit status is not looked at, and a pipe that cannot be
// opened gives an empty string, so callers must check that the output holds enough.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  // Testing `pipe` first keeps fread from a null stream. Output longer than the buffer is gathered
  // over several rounds, and a read of 0 bytes ends the loop.
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    out.append(buffer, n);
  }
  if (pipe) {
    ::pclose(pipe);
  }
  return out;
}

// Shares the fixture's folders and fontconfig's view of them among the tests. The fonts are made
// on the first call of root() and reused by later tests, so a test must not change them.
class FontFixture : public ::testing::Test {
protected:
  static fs::path root() { return app_testing::font_fixture_root(); }
  // The order matters: of two faces with the same family, bold and italic, the earlier folder's
  // normally wins.
  static std::vector<fs::path> folders() { return {root() / "a", root() / "b", root() / "c"}; }

  // What fc-list finds with every test letter, read as registry entries
  // would be: first the folder, then the path, then the face number.
  struct FcFace {
    // Position in folders(), or 3 for a path under none of them.
    std::size_t folder;
    FontEntry entry;
    // Not part of a registry entry; kept because plain style names win over others.
    std::string style;
  };
  static std::vector<FcFace> fc_faces() {
    // FONTCONFIG_FILE is set for this one command, so fc-list sees the fixture's configuration and
    // this process's environment stays as it was. The charset holds the code points of A a ğ Ğ ş Ş
    // ı İ ç ö ü, and a face lacking one of them is not listed.
    const std::string out = run("FONTCONFIG_FILE='" + (root() / "fonts.conf").string() +
                                "' fc-list --format '%{file}|%{index}|%{family[0]}|%{style[0]}|"
                                "%{weight}|%{slant}|%{fontformat}\\n' "
                                "':charset=41 61 11f 11e 15f 15e 131 130 e7 f6 fc'");
    std::vector<FcFace> faces;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string part; std::getline(fields, part, '|');) {
        f.push_back(part);
      }
      // The format string has seven fields, so another count means a line that cannot be read by
      // position, such as a name containing the separator.
      if (f.size() != 7 || f[6] != "TrueType") {
        continue;
      }
      // The slash added to the folder keeps a sibling whose name merely starts the same from
      // matching. A path under root/b fails for a, then stops the loop at 1.
      std::size_t folder = 0;
      while (folder < 3 && !f[0].starts_with(folders()[folder].string() + "/")) {
        ++folder;
      }
      // On fontconfig's scale bold is 200 and semibold 180, so semibold counts as not bold. Roman
      // slant is 0; italic (100) and oblique (110) both count as italic.
      faces.push_back({folder,
                       {f[2], f[0], std::stoull(f[1]), std::stoi(f[4]) >= 200, std::stoi(f[5]) != 0,
                        f[2] == "Cambria Math"},
                       f[3]});
    }
    // fc-list promises no useful order, yet the expected list depends on which face comes first,
    // so the faces are put in folder, path and face order.
    std::sort(faces.begin(), faces.end(), [](const FcFace& x, const FcFace& y) {
      return std::tie(x.folder, x.entry.path, x.entry.index) <
             std::tie(y.folder, y.entry.path, y.entry.index);
    });
    return faces;
  }
};

// Compares in lower case, so UPPER.TTF passes, while skip.ttf.bak fails because only its last
// extension, .bak, counts.
bool registry_extension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return std::tolower(c); });
  return ext == ".ttf" || ext == ".ttc" || ext == ".otf";
}

TEST_F(FontFixture, ScanMatchesFontconfig) {
  const std::vector<FcFace> fc = fc_faces();
  ASSERT_GE(fc.size(), 10u) << "fc-list found too little";
  // The registry's own rules on top of fontconfig's reading: its file
  // extensions, its excluded families, one face per (family, bold, italic)
  // with plain style names preferred.
  std::vector<FontEntry> want;
  // For each (family, bold, italic): the position of its face in `want`, and whether that face has
  // a plain style name.
  std::map<std::tuple<std::string, bool, bool>, std::pair<std::size_t, bool>> taken;
  const std::set<std::string> plain = {"Regular", "Book",        "Bold",        "Italic",
                                       "Oblique", "Bold Italic", "Bold Oblique"};
  for (const FcFace& face : fc) {
    if (!registry_extension(face.entry.path) || norvak_app::is_excluded_family(face.entry.family)) {
      continue;
    }
    const auto key = std::make_tuple(face.entry.family, face.entry.bold, face.entry.italic);
    const bool is_plain = plain.contains(face.style);
    auto it = taken.find(key);
    if (it == taken.end()) {
      taken[key] = {want.size(), is_plain};
      want.push_back(face.entry);
    } else if (is_plain && !it->second.second) {
      // Replaced in place, so the entry keeps the position of the first face found. If an
      // ExtraLight stands at position 4, a later Book of the same key overwrites want[4], and a
      // Regular after that changes nothing.
      want[it->second.first] = face.entry;
      it->second.second = true;
    }
  }
  EXPECT_EQ(norvak_app::scan_font_folders(folders()), want);

  // The cases the fixture was made for, spelled out.
  const std::vector<FontEntry> got = norvak_app::scan_font_folders(folders());
  // Matches the end of the path, so a leading "/a/" or "/c/" also pins the folder.
  auto has = [&](std::string_view file, uint64_t index) {
    return std::any_of(got.begin(), got.end(), [&](const FontEntry& e) {
      return e.path.ends_with(file) && e.index == index;
    });
  };
  EXPECT_TRUE(has("/a/sub/UPPER.TTF", 0));
  EXPECT_FALSE(has("skip.fon", 0) || has("skip.ttf.bak", 0) || has("noextension", 0));
  EXPECT_FALSE(has("NoGBreve.ttf", 0));
  EXPECT_FALSE(has("msgothic.ttf", 0));
  EXPECT_TRUE(has("Koleksiyon.ttc", 0) && has("Koleksiyon.ttc", 1) && has("Koleksiyon.ttc", 2));
  EXPECT_TRUE(has("/b/DejaVuSans.ttf", 0));
  EXPECT_FALSE(has("DejaVuSans-ExtraLight.ttf", 0) || has("DejaVuSansCondensed.ttf", 0));
  EXPECT_FALSE(has("/c/Dup.ttf", 0)); // the first folder's face of that key wins
  // fontconfig does read what the registry passes over.
  auto fc_has = [&](std::string_view file) {
    return std::any_of(fc.begin(), fc.end(),
                       [&](const FcFace& f) { return f.entry.path.ends_with(file); });
  };
  // These faces are in fontconfig's list, so their absence above comes from the registry's rules
  // and not from unreadable files.
  EXPECT_TRUE(fc_has("skip.fon") && fc_has("msgothic.ttf") && fc_has("DejaVuSans-ExtraLight.ttf"));
  EXPECT_FALSE(fc_has("NoGBreve.ttf"));
}

TEST_F(FontFixture, FolderOrderDecidesBetweenCopies) {
  const std::vector<fs::path> reversed = {root() / "c", root() / "a", root() / "b"};
  const auto got = norvak_app::scan_font_folders(reversed);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], (FontEntry{"Liberation Serif", (root() / "c/Dup.ttf").string(), 0, false, false,
                               false}));
  // The copies in the later folders share the key and must not appear a second time.
  EXPECT_EQ(std::count_if(got.begin(), got.end(),
                          [](const FontEntry& e) {
                            return e.family == "Liberation Serif" && !e.bold && !e.italic;
                          }),
            1);
}

TEST_F(FontFixture, StandInsUnderWindowsNames) {
  ScopedEnv conf("FONTCONFIG_FILE", (root() / "fonts.conf").string());
  const std::vector<FontEntry> scanned = norvak_app::scan_font_folders(folders());
  const std::vector<FontEntry> all = norvak_app::scan_system_fonts();
  // Must stop the test here: the comparison and the iterator arithmetic below would run past the
  // end of a shorter list.
  ASSERT_GE(all.size(), scanned.size());
  EXPECT_TRUE(std::equal(scanned.begin(), scanned.end(), all.begin()));
  const std::vector<FontEntry> stand_ins(all.begin() + static_cast<long>(scanned.size()),
                                         all.end());
  const std::string a = (root() / "a").string(), b = (root() / "b").string();
  const std::vector<FontEntry> want = {
      {"Times New Roman", a + "/LiberationSerif-Regular.ttf", 0, false, false, false},
      {"Times New Roman", a + "/LiberationSerif-Bold.ttf", 0, true, false, false},
      {"Calibri", a + "/sub/UPPER.TTF", 0, false, false, false},
      {"Aptos", a + "/sub/UPPER.TTF", 0, false, false, false},
      {"Tahoma", b + "/DejaVuSans.ttf", 0, false, false, false},
      {"Verdana", b + "/DejaVuSans.ttf", 0, false, false, false},
      {"Trebuchet MS", b + "/DejaVuSans.ttf", 0, false, false, false},
      {"Segoe UI Symbol", b + "/DejaVuSans.ttf", 0, false, false, false},
      {"Arial Unicode MS", b + "/DejaVuSans.ttf", 0, false, false, false},
      {"Cambria Math", b + "/DejaVuMathTeXGyre.ttf", 0, false, false, true},
  };
  EXPECT_EQ(stand_ins, want);
}

TEST_F(FontFixture, InstalledWindowsFamilyWinsOverItsStandIn) {
  std::vector<FontEntry> entries = {
      {"Arial", "/fonts/arial.ttf", 0, false, false, false},
      {"Liberation Sans", "/fonts/LiberationSans-Regular.ttf", 0, false, false, false},
      {"Liberation Sans", "/fonts/LiberationSans-Bold.ttf", 0, true, false, false},
  };
  norvak_app::add_stand_in_entries(entries);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[3],
            (FontEntry{"Arial", "/fonts/LiberationSans-Bold.ttf", 0, true, false, false}));
}

TEST(FontRegistry, BuiltOnceForAllThreads) {
  std::vector<const std::vector<FontEntry>*> seen(4);
  std::vector<std::thread> threads;
  for (auto& slot : seen) {
    // Each thread writes only its own slot, and the vector is not resized meanwhile, so the
    // references stay valid. The slots are read after the joins.
    threads.emplace_back([&slot] { slot = &norvak_app::font_registry(); });
  }
  for (auto& t : threads) {
    t.join();
  }
  for (const auto* r : seen) {
    // Compares addresses, not contents: a registry built twice would fail even with equal entries.
    EXPECT_EQ(r, seen[0]);
  }
  // On this machine the stand-ins of the documents' main families exist.
  auto has_family = [&](std::string_view family) {
    return std::any_of(seen[0]->begin(), seen[0]->end(),
                       [&](const FontEntry& e) { return e.family == family; });
  };
  EXPECT_TRUE(has_family("Times New Roman"));
  EXPECT_TRUE(has_family("Segoe UI Symbol"));
  EXPECT_TRUE(has_family("Cambria Math"));
}

} // namespace
