// Data folder and machine identifier, the digests checked against coreutils'
// sha256sum.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "agent-core/security.h"
#include "platform/testing/temp_env.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::write_text;

// sha256sum of the text, through a file.
std::string coreutils_sha256(const TempDir& tmp, std::string_view text) {
  const fs::path f = tmp / "digest-input";
  // The same file is overwritten at each call, so one TempDir serves a whole table.
  write_text(f, text);
  const std::string command = "sha256sum '" + f.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[128] = {};
  // The tool prints 64 hex digits and then the file name; reading 64 bytes keeps just the digest.
  // If the pipe cannot be opened the result is empty and the comparison fails.
  const std::size_t n = pipe ? std::fread(buffer, 1, 64, pipe) : 0;
  if (pipe) {
    ::pclose(pipe);
  }
  return std::string(buffer, n);
}

TEST(DataDir, CreatedUnderXdgDataHome) {
  TempDir tmp;
  // Neither "deep" nor "data" exists yet, so the parent folders have to be made as well.
  ScopedEnv xdg("XDG_DATA_HOME", (tmp / "deep/data").string());
  const fs::path dir = agent_core::data_dir();
  EXPECT_EQ(dir, tmp / "deep/data/com.norvak.editor");
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(agent_core::data_dir(), dir); // an existing folder is fine
}

TEST(DataDir, PathReturnedWhenFolderCannotBeMade) {
  TempDir tmp;
  write_text(tmp / "blocker", "a file where the folder should be");
  // A regular file stands where a parent folder is needed, so creation must fail; the path is
  // still returned and nothing is thrown.
  ScopedEnv xdg("XDG_DATA_HOME", (tmp / "blocker").string());
  EXPECT_EQ(agent_core::data_dir(), tmp / "blocker/com.norvak.editor");
}

TEST(MachineId, IdentitySourcesInOrder) {
  TempDir tmp;
  struct Case {
    std::optional<std::string> file; // content of the identity file, or no file
    std::optional<std::string> computer;
    std::string identity;
  };
  const std::string guid = "3d1219c7c4c5404aaa1f6d2a48adfda4";
  // The file comes first, trimmed of white space and NULs, then COMPUTERNAME exactly as it stands,
  // then "unknown". A blank or overlong file counts as absent, and so does a name with a byte that
  // is not valid UTF-8.
  const std::vector<Case> cases = {
      {guid + "\n", "HOST", guid},
      {"  " + guid + " " + std::string("\0\0", 2), "HOST", guid},
      {"3D1219C7C4C5\n", std::nullopt, "3D1219C7C4C5"}, // case kept
      {"", "HOST", "HOST"},
      {" \t \n", "HOST", "HOST"},
      {std::string(300, 'a'), "HOST", "HOST"}, // too long to be read
      {std::nullopt, "HOST", "HOST"},
      {std::nullopt, "", ""}, // present but empty: hashed as it is
      {std::nullopt, " spaced ", " spaced "},
      {std::nullopt, std::nullopt, "unknown"},
      {std::nullopt, "bad\xff", "unknown"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // A fresh name for each case: where c.file is empty, the path names a file that was never
    // written.
    const fs::path file = tmp / ("machine-id-" + std::to_string(i));
    if (c.file) {
      write_text(file, *c.file);
    }
    ScopedEnv computer("COMPUTERNAME", c.computer);
    const std::string id = agent_core::machine_id_from(file);
    EXPECT_EQ(id, coreutils_sha256(tmp, c.identity)) << i;
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
}

TEST(MachineId, RealMachineIdFileAndStable) {
  TempDir tmp;
  ScopedEnv computer("COMPUTERNAME", "fallback");
  const std::string id = agent_core::machine_id();
  EXPECT_EQ(id, agent_core::machine_id());
  // The digest is compared only where the system has a non-empty file; elsewhere the test shows
  // just that two calls agree.
  if (fs::exists("/etc/machine-id")) {
    std::string text = platform::testing::read_text("/etc/machine-id");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
      text.pop_back();
    }
    if (!text.empty()) {
      EXPECT_EQ(id, coreutils_sha256(tmp, text));
    }
  }
}

} // namespace
