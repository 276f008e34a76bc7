// The Linux stand-ins: where the data and runtime folders fall for every
// shape of the XDG variables, file times around 1970, the machine identity
// file, the atomic replacement's outcomes on each failing step with either
// kind of temporary file, and files made new at an exact name.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/atomic_replace.h"
#include "platform/data_folder.h"
#include "platform/file_times.h"
#include "platform/machine_identity.h"
#include "platform/runtime_folder.h"
#include "platform/testing/temp_env.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::bytes_of;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::write_text;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(DataFolder, FollowsXdgRules) {
  TempDir tmp;
  const std::string t = tmp.path().string();
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string want;
  };
  const std::vector<Case> cases = {
      {t + "/xdg", t + "/home", t + "/xdg/com.norvak.editor"},
      {t + "/xdg/", t + "/home", t + "/xdg/com.norvak.editor"}, // no doubled separator
      {"", t + "/home", t + "/home/.local/share/com.norvak.editor"},
      {"relative/data", t + "/home", t + "/home/.local/share/com.norvak.editor"},
      {std::nullopt, t + "/home", t + "/home/.local/share/com.norvak.editor"},
      {std::nullopt, std::nullopt, "./com.norvak.editor"},
      {std::nullopt, "", "./com.norvak.editor"},
      {std::nullopt, "home-relative", "./com.norvak.editor"},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(platform::data_folder_path().string(), c.want)
        << c.xdg.value_or("(unset)") << " / " << c.home.value_or("(unset)");
  }
}

TEST(DataFolder, PrivateFolderCreatedWithParentsAndExistingModeKept) {
  TempDir tmp;
  const fs::path deep = tmp / "a/b/com.norvak.editor";
  platform::create_private_folder(deep);
  ASSERT_TRUE(fs::is_directory(deep));
  EXPECT_EQ(mode_of(deep), 0700u);
  ::chmod(deep.c_str(), 0750);
  platform::create_private_folder(deep);
  EXPECT_EQ(mode_of(deep), 0750u);
  // A file in the way: nothing is raised.
  write_text(tmp / "file", "x");
  platform::create_private_folder(tmp / "file");
  EXPECT_TRUE(fs::is_regular_file(tmp / "file"));
}

TEST(RuntimeFolder, RuntimeDirOrDataFolder) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", (tmp / "data").string());
  {
    ScopedEnv run("XDG_RUNTIME_DIR", (tmp / "run").string());
    const fs::path f = platform::runtime_folder();
    EXPECT_EQ(f, tmp / "run/com.norvak.editor");
    EXPECT_TRUE(fs::is_directory(f));
    EXPECT_EQ(mode_of(f), 0700u);
  }
  for (std::optional<std::string> value :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("run-relative")}) {
    ScopedEnv run("XDG_RUNTIME_DIR", value);
    EXPECT_EQ(platform::runtime_folder(), tmp / "data/com.norvak.editor");
  }
  EXPECT_TRUE(fs::is_directory(tmp / "data/com.norvak.editor"));
}

TEST(FileTimes, WholeSecondsAndNothingBefore1970) {
  TempDir tmp;
  const fs::path f = tmp / "f";
  write_text(f, "x");
  struct Case {
    int64_t set;
    std::optional<uint64_t> want;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0u}, {1700000000, 1700000000u}, {-1, std::nullopt}, {-86400 * 365, std::nullopt}}) {
    ASSERT_TRUE(platform::set_last_write_unix(f, c.set));
    EXPECT_EQ(platform::last_write_unix(f), c.want) << c.set;
  }
  EXPECT_EQ(platform::last_write_unix(tmp / "missing"), std::nullopt);
  EXPECT_FALSE(platform::set_last_write_unix(tmp / "missing", 5));
  const uint64_t now = platform::now_unix();
  EXPECT_GT(now, 1700000000u);
  EXPECT_LE(now, static_cast<uint64_t>(::time(nullptr)));
}

TEST(MachineIdentity, FileTextTrimmedOrNothing) {
  TempDir tmp;
  struct Case {
    std::string content;
    std::optional<std::string> want;
  };
  const std::string guid = "3d1219c7c4c5404aaa1f6d2a48adfda4";
  const std::vector<Case> cases = {
      {guid + "\n", guid},
      {"  " + guid + std::string("\0\0", 2), guid},
      {std::string("  ") + guid + "  \n" + std::string("\0", 1), guid},
      {"ABCDEF-Upper\n", "ABCDEF-Upper"},
      {"", std::nullopt},
      {" \t\n", std::nullopt},
      {std::string(" \0\0", 3), std::nullopt},
      {std::string(256, 'a'), std::string(256, 'a')},
      {std::string(257, 'a'), std::nullopt}, // longer than the registry read it stands for
      {"ab\xff"
       "cd",
       "ab\xEF\xBF\xBD"
       "cd"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path f = tmp / ("id" + std::to_string(i));
    write_text(f, cases[i].content);
    EXPECT_EQ(platform::machine_guid(f), cases[i].want) << i;
  }
  EXPECT_EQ(platform::machine_guid(tmp / "missing"), std::nullopt);
  EXPECT_EQ(platform::machine_guid(tmp.path()), std::nullopt); // a folder cannot be read
}

// Both kinds of temporary file: the nameless one, and the named one that
// file systems without nameless files fall back to.
class ReplaceFileKinds : public ::testing::TestWithParam<platform::TempFile> {
protected:
  std::expected<void, platform::ReplaceError>
  replace(const fs::path& target, std::string_view bytes, std::string_view prefix) {
    return platform::replace_file(target, bytes_of(bytes), prefix, ".norvak_tmp", {GetParam()});
  }
};

TEST_P(ReplaceFileKinds, OutcomesOfEveryStep) {
  TempDir tmp;
  const fs::path target = tmp / "doc.udf";

  // New target: created with the mode of a new file.
  ASSERT_TRUE(replace(target, "first", ".doc.udf."));
  EXPECT_EQ(read_text(target), "first");
  const mode_t umask_now = ::umask(022);
  ::umask(umask_now);
  EXPECT_EQ(mode_of(target), 0666u & ~umask_now);

  // Existing target: replaced whole, mode kept, no temporary left.
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(replace(target, "2", ".doc.udf."));
  EXPECT_EQ(read_text(target), "2");
  EXPECT_EQ(mode_of(target), 0640u);
  ASSERT_TRUE(replace(target, "", ".doc.udf."));
  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_EQ(platform::testing::folder_names(tmp.path()), std::vector<std::string>{"doc.udf"});

  // Missing folder: create_temp with the pattern beside the target.
  auto missing = replace(tmp / "nope/x.udf", "x", ".x.udf.");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().step, platform::ReplaceStep::create_temp);
  EXPECT_EQ(missing.error().os_error, ENOENT);
  EXPECT_EQ(missing.error().temp_path, (tmp / "nope/.x.udf.XXXXXX.norvak_tmp").string());

  // A folder where the file should be: the rename fails, nothing is left.
  fs::create_directory(tmp / "dir.udf");
  auto dir = replace(tmp / "dir.udf", "x", ".dir.udf.");
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().step, platform::ReplaceStep::replace);
  EXPECT_TRUE(fs::is_directory(tmp / "dir.udf"));
  EXPECT_EQ(platform::testing::folder_names(tmp.path()),
            (std::vector<std::string>{"dir.udf", "doc.udf"}));
  EXPECT_NE(platform::os_error_text(dir.error().os_error).find(" (os error "), std::string::npos);
}

// No write bit for anyone is the read-only attribute: refused for root too.
TEST_P(ReplaceFileKinds, ReadOnlyTargetRefused) {
  TempDir tmp;
  const fs::path target = tmp / "ro.udf";
  write_text(target, "old");
  ::chmod(target.c_str(), 0444);
  auto r = replace(target, "new", ".ro.udf.");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().step, platform::ReplaceStep::replace);
  EXPECT_EQ(r.error().os_error, EACCES);
  EXPECT_EQ(read_text(target), "old");
  EXPECT_EQ(platform::testing::folder_names(tmp.path()), std::vector<std::string>{"ro.udf"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplaceFileKinds,
                         ::testing::Values(platform::TempFile::nameless_first,
                                           platform::TempFile::named));

// A leftover at the exact name of a held file is removed only when it is a
// dead writer's (a regular file of ours that nobody holds); a link planted
// there is never followed nor removed, and a live holder keeps its file.
TEST(HeldFile, MadeNewAtItsNameOnly) {
  TempDir tmp;
  const fs::path name = tmp / "out.pdf.norvak_tmp";
  write_text(tmp / "victim", "kurban");

  fs::create_symlink(tmp / "victim", name);
  auto planted = platform::create_held_file(name, 0666);
  ASSERT_FALSE(planted);
  EXPECT_EQ(planted.error(), EEXIST);
  EXPECT_TRUE(fs::is_symlink(name));
  fs::remove(name);

  write_text(name, "ölü işin artığı");
  auto fd = platform::create_held_file(name, 0666);
  ASSERT_TRUE(fd) << fd.error();
  EXPECT_EQ(fs::file_size(name), 0u);

  // While it is held, it is nobody's leftover.
  EXPECT_FALSE(platform::remove_if_abandoned(name));
  auto second = platform::create_held_file(name, 0666);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), EEXIST);
  ::close(*fd);
  EXPECT_TRUE(platform::remove_if_abandoned(name));
  EXPECT_EQ(read_text(tmp / "victim"), "kurban");
  EXPECT_EQ(platform::testing::folder_names(tmp.path()), std::vector<std::string>{"victim"});
}

TEST(ReplaceFile, RelativeTargetLandsInCurrentFolder) {
  TempDir tmp;
  const fs::path old = fs::current_path();
  fs::current_path(tmp.path());
  ASSERT_TRUE(platform::replace_file("rel.udf", bytes_of("rel"), ".rel.udf.", ".norvak_tmp"));
  fs::current_path(old);
  EXPECT_EQ(read_text(tmp / "rel.udf"), "rel");
  EXPECT_EQ(platform::testing::folder_names(tmp.path()), (std::vector<std::string>{"rel.udf"}));
}

} // namespace
