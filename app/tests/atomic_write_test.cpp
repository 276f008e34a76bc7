// write_atomic: the temporary name, each failing step's text with the target
// left as it was and no temporary left, and two processes writing one target
// at once never publishing a mix of their bytes.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/services/atomic_write.h"
#include "platform/testing/temp_env.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::bytes_of;
using platform::testing::folder_names;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

TEST(WriteAtomic, TemporaryNamePattern) {
  struct Case {
    std::string target;
    std::string pattern;
  };
  const std::vector<Case> cases = {
      {"/home/k/Belgeler/dilekce.udf", "/home/k/Belgeler/.dilekce.udf.XXXXXX.norvak_tmp"},
      {"dilekce.udf", "./.dilekce.udf.XXXXXX.norvak_tmp"},
      {"a/b.pdf", "a/.b.pdf.XXXXXX.norvak_tmp"},
      {"/home/k/", "/home/k/.kayit.XXXXXX.norvak_tmp"},
      {"", "./.kayit.XXXXXX.norvak_tmp"},
      {"/x/bad\xff.udf", "/x/.bad\xEF\xBF\xBD.udf.XXXXXX.norvak_tmp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(norvak_app::temp_pattern_for(c.target), c.pattern) << c.target;
  }
}

TEST(WriteAtomic, OutcomeTable) {
  TempDir tmp;
  fs::create_directory(tmp / "folder.udf");
  write_text(tmp / "old.udf", std::string(10000, 'o'));
  struct Case {
    fs::path target;
    std::string bytes;
    std::string error_start; // "" for success
    std::string content_after;
  };
  const std::vector<Case> cases = {
      {tmp / "new.udf", "yeni", "", "yeni"},
      {tmp / "old.udf", "kısa", "", "kısa"}, // replaced whole, not overwritten in place
      {tmp / "empty.udf", "", "", ""},
      {tmp / "missing/x.udf", "x",
       "geçici dosya oluşturulamadı (" + (tmp / "missing/.x.udf.XXXXXX.norvak_tmp").string() +
           "): No such file or directory (os error 2)",
       ""},
      {tmp / "folder.udf", "x", "dosya değiştirilemedi: Is a directory (os error 21)", ""},
  };
  for (const Case& c : cases) {
    auto r = norvak_app::write_atomic(c.target.string(), bytes_of(c.bytes));
    if (c.error_start.empty()) {
      ASSERT_TRUE(r) << c.target << ": " << r.error();
      EXPECT_EQ(read_text(c.target), c.content_after);
    } else {
      ASSERT_FALSE(r) << c.target;
      EXPECT_EQ(r.error(), c.error_start);
    }
  }
  EXPECT_FALSE(fs::exists(tmp / "missing"));
  EXPECT_TRUE(fs::is_directory(tmp / "folder.udf"));
  EXPECT_EQ(folder_names(tmp.path()),
            (std::vector<std::string>{"empty.udf", "folder.udf", "new.udf", "old.udf"}));
}

TEST(WriteAtomic, ReadOnlyTargetKeepsItsContent) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root writes read-only files; OutcomeTable covers the refusal";
  }
  TempDir tmp;
  write_text(tmp / "ro.udf", "eski");
  fs::permissions(tmp / "ro.udf", fs::perms::owner_read);
  auto r = norvak_app::write_atomic((tmp / "ro.udf").string(), bytes_of("yeni"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("dosya değiştirilemedi: Permission denied")) << r.error();
  EXPECT_EQ(read_text(tmp / "ro.udf"), "eski");
  EXPECT_EQ(folder_names(tmp.path()), std::vector<std::string>{"ro.udf"});
}

// Two processes (and two threads in each) replace one target in a loop
// while this process reads it: every read is one writer's complete bytes.
TEST(WriteAtomic, ConcurrentWritersNeverPublishAMix) {
  TempDir tmp;
  const fs::path target = tmp / "shared.udf";
  const std::string a(300000, 'a'), b(200000, 'b');
  ASSERT_TRUE(norvak_app::write_atomic(target.string(), bytes_of(a)));
  std::vector<pid_t> writers;
  for (const std::string* content : {&a, &b}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto loop = [&] {
        for (int i = 0; i < 60; ++i) {
          if (!norvak_app::write_atomic(target.string(), bytes_of(*content))) {
            ::_exit(3);
          }
        }
      };
      std::thread other(loop);
      loop();
      other.join();
      ::_exit(0);
    }
    writers.push_back(pid);
  }
  std::size_t reads = 0;
  for (;;) {
    const std::string seen = read_text(target);
    ASSERT_TRUE(seen == a || seen == b) << "a mixed or partial file of " << seen.size() << " bytes";
    ++reads;
    bool running = false;
    for (pid_t& pid : writers) {
      int status = 0;
      if (pid != 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        pid = 0;
      }
      running = running || pid != 0;
    }
    if (!running) {
      break;
    }
  }
  EXPECT_GT(reads, 1u);
  EXPECT_EQ(folder_names(tmp.path()), std::vector<std::string>{"shared.udf"});
}

} // namespace
