// File probes (the write probe against another process's locks, identities
// across renames and atomic saves, the moved-file lookup), the current file,
// the font lists for the engine, recent files and their thumbnails
// (pngcheck reads them).
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "agent-core/security.h"
#include "app/commands/engine_fonts.h"
#include "app/commands/file_probes.h"
#include "app/commands/recent.h"
#include "app/services/atomic_write.h"
#include "app/tests/command_fixtures.h"
#include "base/base64.h"
#include "base/testing/peer.h"
#include "layout/items.h"
#include "platform/file_times.h"
#include "platform/testing/lock_holder.h"
#include "platform/testing/temp_env.h"
#include "platform/testing/unprivileged.h"

namespace {

using namespace norvak_app;
using base::testing::read_file;
using base::testing::run_command;
using base::testing::write_file;
using platform::testing::ScopedEnv;

namespace fs = std::filesystem;

struct Probes : ::testing::Test {
  platform::testing::TempDir dir;
  std::string file(std::string_view name) { return (dir.path() / name).string(); }
};

TEST_F(Probes, WriteProbeAnswers) {
  write_file(file("a.udf"), std::string("x"));
  EXPECT_EQ(file_write_probe(file("a.udf")), "");
  EXPECT_EQ(file_write_probe(file("yok/a.udf")), "nodir");
  EXPECT_EQ(file_write_probe(file("b.udf")), "missing");
  // A bare file name skips the folder test.
  EXPECT_EQ(file_write_probe("nr-no-such-file-here.udf"), "missing");
  write_file(file("ro.udf"), std::string("x"));
  ::chmod(file("ro.udf").c_str(), 0444);
  EXPECT_EQ(file_write_probe(file("ro.udf")), "readonly");
  for (auto kind : {platform::testing::LockKind::flock, platform::testing::LockKind::lockf}) {
    platform::testing::LockHolder holder(file("a.udf"), kind);
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(file_write_probe(file("a.udf")), "locked") << static_cast<int>(kind);
  }
  EXPECT_EQ(file_write_probe(file("a.udf")), "");
  EXPECT_TRUE(file_exists(file("a.udf")));
  EXPECT_FALSE(file_exists(dir.path().string()));
  EXPECT_FALSE(file_exists(file("b.udf")));
}

// A save replaces the file by a rename in its folder: as an ordinary user,
// an existing file in a folder without write permission (also reached
// through a link) is "no_permission", even when the file itself is
// writable; a missing file there stays "missing".
TEST_F(Probes, WriteProbeOfAFolderWithoutWritePermission) {
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  fs::create_directory(file("salt"));
  fs::create_directory(file("acik"));
  write_file(file("salt/dava.udf"), std::string("x"));
  write_file(file("acik/dava.udf"), std::string("x"));
  fs::create_symlink("../salt/dava.udf", file("acik/bag.udf"));
  for (const char* f : {"salt/dava.udf", "acik/dava.udf"}) {
    ASSERT_EQ(::chmod(file(f).c_str(), 0666), 0);
  }
  ASSERT_EQ(::chmod(file("salt").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(file("acik").c_str(), 0777), 0);
  const auto answers = platform::testing::run_unprivileged([&] {
    std::string out;
    for (const char* f : {"salt/dava.udf", "acik/bag.udf", "salt/yok.udf", "acik/dava.udf"}) {
      out += f + std::string("=") + file_write_probe(file(f)) + ";";
    }
    return out;
  });
  ASSERT_TRUE(answers);
  EXPECT_EQ(*answers, "salt/dava.udf=no_permission;acik/bag.udf=no_permission;salt/yok.udf=missing;"
                      "acik/dava.udf=;");
}

TEST_F(Probes, IdentitiesFollowRenamesAndChangeWithEverySave) {
  write_file(file("dava.udf"), std::string("ilk"));
  const auto id = file_identity(file("dava.udf"));
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 42u) << *id;
  EXPECT_EQ(win_file_identity(file("dava.udf")), id);
  EXPECT_EQ(find_by_identity(file("dava.udf"), *id), file("dava.udf"));
  // Renamed in its folder, also to another case of the extension: found.
  fs::rename(file("dava.udf"), file("Dava Son.USF"));
  EXPECT_EQ(file_identity(file("Dava Son.USF")), id);
  EXPECT_EQ(find_by_identity(file("dava.udf"), *id), file("Dava Son.USF"));
  // Other extensions are not looked at; another folder is not searched.
  for (const char* name : {"x.udf.bak", "x.txt", "x.udfx", ".udf"}) {
    fs::rename(fs::directory_iterator(dir.path())->path(), file(name));
    EXPECT_EQ(find_by_identity(file("dava.udf"), *id), std::nullopt) << name;
  }
  fs::create_directory(file("alt"));
  fs::rename(file(".udf"), file("alt/dava.udf"));
  EXPECT_EQ(find_by_identity(file("dava.udf"), *id), std::nullopt);
  // An atomic save replaces the file: a new identity.
  fs::rename(file("alt/dava.udf"), file("dava.udf"));
  ASSERT_TRUE(write_atomic(file("dava.udf"), app_testing::simple_udf()));
  EXPECT_NE(file_identity(file("dava.udf")), id);
  EXPECT_EQ(find_by_identity(file("dava.udf"), ""), std::nullopt);
}

TEST_F(Probes, SizeAndTimeIdentitiesMustMatchExactlyOne) {
  write_file(file("a.udf"), std::string("aynı"));
  const auto id = size_mtime_identity(file("a.udf"));
  ASSERT_TRUE(id);
  EXPECT_TRUE(id->starts_with("sz:" + std::to_string(std::string("aynı").size()) + ":")) << *id;
  fs::rename(file("a.udf"), file("b.udf"));
  EXPECT_EQ(find_by_identity(file("a.udf"), *id), file("b.udf"));
  // A copy with the same size and time: which one it was cannot be told.
  fs::copy_file(file("b.udf"), file("c.udf"));
  const auto when = fs::last_write_time(file("b.udf"));
  fs::last_write_time(file("c.udf"), when);
  EXPECT_EQ(size_mtime_identity(file("c.udf")), id);
  EXPECT_EQ(find_by_identity(file("a.udf"), *id), std::nullopt);
}

TEST(CurrentFile, SetAndClose) {
  AppState state{snapshot::fontset::FontSet()};
  EXPECT_EQ(state.current_file.get(), std::nullopt);
  set_current_file(state, "");
  EXPECT_EQ(state.current_file.get(), std::optional<std::string>(""));
  close_document(state);
  EXPECT_EQ(state.current_file.get(), std::nullopt);
  EXPECT_TRUE(state.window_emptied.load());
  set_current_file(state, "/a.udf");
  EXPECT_FALSE(state.window_emptied.load());
}

TEST(EngineFonts, FiltersAndTheFamilyList) {
  const std::vector<FontEntry> registry = {
      {"arial narrow", "/f/1", 0, false, false, false},
      {"Times New Roman", "/f/2", 0, false, false, false},
      {"Times New Roman", "/f/3", 0, true, false, false},
      {"Arial", "/f/4", 0, false, true, false},
      {"Şerif", "/f/5", 0, false, false, false},
      {"Cambria Math", "/f/6", 0, false, false, true},
      {"Cambria", "/f/7", 0, false, false, false},
      // One file serving two families (and a face of a collection that is not).
      {"DejaVu Sans", "/f/8", 0, false, false, false},
      {"Segoe UI Symbol", "/f/8", 0, false, false, false},
      {"Arial Unicode MS", "/f/8", 0, false, false, false},
      {"Arial Unicode MS", "/f/8", 1, true, false, false},
  };
  EXPECT_EQ(font_meta_of(registry, kCoreFamilies),
            (std::vector<FontMeta>{{1, "Times New Roman", false, false, std::nullopt},
                                   {2, "Times New Roman", true, false, std::nullopt},
                                   {3, "Arial", false, true, std::nullopt},
                                   {5, "Cambria Math", false, false, std::nullopt},
                                   {6, "Cambria", false, false, std::nullopt},
                                   {8, "Segoe UI Symbol", false, false, 7},
                                   {9, "Arial Unicode MS", false, false, 7},
                                   {10, "Arial Unicode MS", true, false, std::nullopt}}));
  EXPECT_TRUE(font_meta_of(registry, kWarmFamilies).empty());
  const std::string_view lower[] = {"times new roman"};
  EXPECT_TRUE(font_meta_of(registry, lower).empty());
  EXPECT_EQ(
      font_family_list(registry),
      (std::vector<std::string>{"Arial", "Arial Unicode MS", "Cambria", "DejaVu Sans",
                                "Segoe UI Symbol", "Times New Roman", "arial narrow", "Şerif"}));
  EXPECT_EQ(ipc::write_json(ipc::OrderedJson(FontMeta{3, "Arial", false, true, std::nullopt})).value(),
            R"({"idx":3,"family":"Arial","bold":false,"italic":true})");
  EXPECT_EQ(ipc::write_json(ipc::OrderedJson(FontMeta{9, "Arial Unicode MS", false, false, 7}))
                .value(),
            R"({"idx":9,"family":"Arial Unicode MS","bold":false,"italic":false,"file":7})");
}

// A character the run's font lacks comes from these families in print and
// PDF; the page has them from the start, or it would draw nothing there.
TEST(EngineFonts, TheCoreSetHoldsEveryFallbackFamily) {
  for (const std::string_view family : layout::kFallbackFamilies) {
    EXPECT_NE(std::find(std::begin(kCoreFamilies), std::end(kCoreFamilies), family),
              std::end(kCoreFamilies))
        << family;
    EXPECT_EQ(std::find(std::begin(kWarmFamilies), std::end(kWarmFamilies), family),
              std::end(kWarmFamilies))
        << family << " is loaded twice";
  }
}

TEST(Recent, EntriesInTheOrderGiven) {
  platform::testing::TempDir dir;
  const std::string there = (dir.path() / "Karar.udf").string();
  write_file(there, std::string("12345"));
  ASSERT_TRUE(platform::set_last_write_unix(there, 1700000000));
  const std::vector<std::string> paths = {(dir.path() / "silindi.udf").string(), there, "/",
                                          "tek.udf"};
  const auto entries = recent_info(paths);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], (RecentEntry{paths[0], "silindi.udf", dir.path().string(), false, 0, 0}));
  EXPECT_EQ(entries[1],
            (RecentEntry{there, "Karar.udf", dir.path().string(), true, 1700000000, 5}));
  EXPECT_EQ(entries[2].name, "/");
  EXPECT_EQ(entries[2].folder, "");
  EXPECT_EQ(entries[3].folder, "");
  EXPECT_EQ(ipc::write_json(ipc::OrderedJson(entries[1])).value(),
            R"({"path":")" + there + R"(","name":"Karar.udf","folder":")" + dir.path().string() +
                R"(","exists":true,"modified":1700000000,"size":5})");
}

TEST(Recent, ThumbnailsAreDrawnOnceCachedAndExactlyAsWide) {
  platform::testing::TempDir dir;
  ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
  const std::string doc = (dir.path() / "Dilekçe.udf").string();
  write_file(doc, app_testing::simple_udf("Sayın Mahkeme Başkanlığına"));
  const fs::path thumbs = dir.path() / "data" / "com.norvak.editor" / "thumbs";
  const uint64_t version = platform::last_write_unix(doc).value();
  // Each width, 224 among them, is exactly the width drawn (clamped); on an
  // A4 page 88 / 595.28 × 595.28 rounds up to 89 in 32-bit floats, which a
  // scale taken as it comes would draw.
  for (const auto& [asked, drawn] : std::vector<std::pair<uint32_t, uint32_t>>{
           {10, 60}, {224, 224}, {1000, 400}, {88, 88}, {108, 108}, {61, 61}}) {
    const auto png64 = recent_thumb(doc, asked);
    ASSERT_TRUE(png64) << asked;
    const auto png = base::base64_decode_strict(*png64).value();
    const uint32_t width =
        uint32_t{png[16]} << 24 | uint32_t{png[17]} << 16 | uint32_t{png[18]} << 8 | png[19];
    EXPECT_EQ(width, drawn) << asked;
    const fs::path cached = thumbs / thumb_file_name(doc, version, drawn);
    ASSERT_TRUE(fs::exists(cached)) << cached;
    EXPECT_EQ(read_file(cached.string()), png);
    EXPECT_EQ(run_command("pngcheck -q '" + cached.string() + "' 2>&1").status, 0);
  }
  // The second request reads the cache file: what is there comes back.
  const fs::path cached = thumbs / thumb_file_name(doc, version, 224);
  write_file(cached.string(), std::string("önbellek"));
  EXPECT_EQ(recent_thumb(doc, 224), base::base64_encode(std::string("önbellek")));
  // Old thumbnails go when a new one is drawn; young ones stay.
  write_file((thumbs / "eski.png").string(), std::string("x"));
  ASSERT_TRUE(platform::set_last_write_unix(thumbs / "eski.png",
                                            static_cast<int64_t>(platform::now_unix()) - 2600000));
  ASSERT_TRUE(recent_thumb(doc, 100));
  EXPECT_FALSE(fs::exists(thumbs / "eski.png"));
  EXPECT_TRUE(fs::exists(cached));
  // A document over 12 MiB gets none, nor does one that is no UDF file.
  const std::string big = (dir.path() / "büyük.udf").string();
  write_file(big, std::string(kThumbMaxDocumentBytes + 1, 'x'));
  EXPECT_EQ(recent_thumb(big, 224), std::nullopt);
  write_file(big, std::string("udf değil"));
  EXPECT_EQ(recent_thumb(big, 224), std::nullopt);
  EXPECT_EQ(recent_thumb((dir.path() / "yok.udf").string(), 224), std::nullopt);
  EXPECT_EQ(thumb_file_name("/a.udf", 7, 224),
            agent_core::sha256_hex(std::string_view("/a.udf")) + "_7_224.png");
}

TEST(Recent, ChangedIndices) {
  const std::vector<uint64_t> a = {1, 2, 3}, b = {1, 5, 3};
  EXPECT_EQ(changed_indices(a, b, 0, 3), std::vector<uint64_t>{1});
  EXPECT_EQ(changed_indices(a, a, 0, 3), std::vector<uint64_t>{});
  EXPECT_EQ(changed_indices(a, b, 2, 3), std::vector<uint64_t>{});
}

} // namespace
