// write_atomic: the temporary name, each failing step's text with the target
// left as it was and no temporary left, the targets that must be refused
// (read-only, locked) or followed (links), the mode and owner kept, the
// removal of dead writers' leftovers, and two processes writing one target
// at once never publishing a mix of their bytes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app/services/atomic_write.h"
#include "platform/testing/lock_holder.h"
#include "platform/testing/temp_env.h"
#include "platform/testing/unprivileged.h"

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

// The mode bits are the read-only attribute, for root too: the system the
// program was made for refuses to replace such a file.
TEST(WriteAtomic, ReadOnlyTargetKeepsItsContent) {
  TempDir tmp;
  write_text(tmp / "ro.udf", "eski");
  fs::permissions(tmp / "ro.udf",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto r = norvak_app::write_atomic((tmp / "ro.udf").string(), bytes_of("yeni"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "dosya değiştirilemedi: Permission denied (os error 13)");
  EXPECT_EQ(read_text(tmp / "ro.udf"), "eski");
  EXPECT_EQ(folder_names(tmp.path()), std::vector<std::string>{"ro.udf"});
}

// A file under another process's lock (a record lock, or an exclusive
// flock) is refused as the system the program was made for refuses it (a
// sharing violation), and written once the lock is gone.
TEST(WriteAtomic, LockedTargetIsRefusedUntilReleased) {
  TempDir tmp;
  const fs::path target = tmp / "kilitli.udf";
  write_text(target, "eski");
  for (auto kind : {platform::testing::LockKind::lockf, platform::testing::LockKind::flock}) {
    platform::testing::LockHolder holder(target.string(), kind);
    ASSERT_TRUE(holder.locked());
    auto r = norvak_app::write_atomic(target.string(), bytes_of("yeni"));
    ASSERT_FALSE(r) << static_cast<int>(kind);
    EXPECT_EQ(r.error(), "dosya değiştirilemedi: Resource temporarily unavailable (os error 11)");
    EXPECT_EQ(read_text(target), "eski");
    EXPECT_EQ(folder_names(tmp.path()), std::vector<std::string>{"kilitli.udf"});
  }
  ASSERT_TRUE(norvak_app::write_atomic(target.string(), bytes_of("son")));
  EXPECT_EQ(read_text(target), "son");
}

// A target reached through symbolic links: the file at the end of the links
// gets the new bytes, every link stays a link, and the temporary file lies
// beside the real file only while it is written.
TEST(WriteAtomic, WritesThroughSymbolicLinks) {
  TempDir tmp;
  fs::create_directories(tmp / "gercek");
  fs::create_directories(tmp / "baglar");
  write_text(tmp / "gercek/dava.udf", "eski");
  fs::create_symlink(tmp / "gercek/dava.udf", tmp / "baglar/mutlak.udf");
  fs::create_symlink("../gercek/dava.udf", tmp / "baglar/goreli.udf");
  fs::create_symlink("goreli.udf", tmp / "baglar/zincir.udf");      // a link to a link
  fs::create_symlink("../gercek/yeni.udf", tmp / "baglar/bos.udf"); // nothing there yet
  fs::create_symlink("dongu2.udf", tmp / "baglar/dongu1.udf");
  fs::create_symlink("dongu1.udf", tmp / "baglar/dongu2.udf");
  struct Case {
    std::string link;
    fs::path real;
    std::string error; // "" for success
  };
  const std::vector<Case> cases = {
      {"mutlak.udf", tmp / "gercek/dava.udf", ""},
      {"goreli.udf", tmp / "gercek/dava.udf", ""},
      {"zincir.udf", tmp / "gercek/dava.udf", ""},
      {"bos.udf", tmp / "gercek/yeni.udf", ""},
      {"dongu1.udf", {}, "dosya değiştirilemedi: Too many levels of symbolic links (os error 40)"},
  };
  for (const Case& c : cases) {
    const fs::path link = tmp / "baglar" / c.link;
    const std::string bytes = "yeni " + c.link;
    auto r = norvak_app::write_atomic(link.string(), bytes_of(bytes));
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.link;
      EXPECT_EQ(r.error(), c.error);
      continue;
    }
    ASSERT_TRUE(r) << c.link << ": " << r.error();
    EXPECT_EQ(read_text(c.real), bytes) << c.link;
    EXPECT_EQ(read_text(link), bytes) << c.link;
  }
  for (const char* name : {"mutlak.udf", "goreli.udf", "zincir.udf", "bos.udf", "dongu1.udf"}) {
    EXPECT_TRUE(fs::is_symlink(tmp / "baglar" / name)) << name;
  }
  EXPECT_EQ(fs::read_symlink(tmp / "baglar/goreli.udf"), "../gercek/dava.udf");
  EXPECT_EQ(folder_names(tmp / "gercek"), (std::vector<std::string>{"dava.udf", "yeni.udf"}));
  EXPECT_EQ(folder_names(tmp / "baglar"),
            (std::vector<std::string>{"bos.udf", "dongu1.udf", "dongu2.udf", "goreli.udf",
                                      "mutlak.udf", "zincir.udf"}));
}

// The replaced file keeps the old one's mode and, where this process may
// set it (root), its owner; a new file gets the mode of a new file.
TEST(WriteAtomic, KeepsModeAndOwner) {
  TempDir tmp;
  const fs::path target = tmp / "paylasilan.udf";
  write_text(target, "eski");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), platform::testing::kNobody, platform::testing::kNobody), 0);
  }
  ASSERT_TRUE(norvak_app::write_atomic(target.string(), bytes_of("yeni")));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, root ? platform::testing::kNobody : ::geteuid());
  EXPECT_EQ(st.st_gid, root ? platform::testing::kNobody : ::getegid());
  EXPECT_EQ(read_text(target), "yeni");
}

// What a writer killed before its rename left beside a target goes with the
// next write to that target; nothing else does: not a live writer's file,
// not names of another shape or another target, not a link, a folder or
// another user's file.
TEST(WriteAtomic, NextWriteRemovesOnlyDeadWritersLeftovers) {
  TempDir tmp;
  const fs::path target = tmp / "dava.udf";
  write_text(target, "eski");
  const std::vector<std::string> stays = {
      ".dava.udf.Ab3dE9.norvak_tmp.bak", ".dava.udf.Ab3dE.norvak_tmp",
      ".dava.udf.Ab-dE7.norvak_tmp",     ".dava.udf.Ab3dE77.norvak_tmp",
      ".diger.udf.Ab3dE5.norvak_tmp",    "dava.udf.Ab3dE4.norvak_tmp",
  };
  for (const std::string& name : stays) {
    write_text(tmp / name, "kullanıcının");
  }
  write_text(tmp / ".dava.udf.Q1w2E3.norvak_tmp", "ölü yazıcının");
  write_text(tmp / ".dava.udf.Z9x8C7.norvak_tmp", "ölü yazıcının");
  write_text(tmp / ".dava.udf.Live01.norvak_tmp", "canlı yazıcının");
  fs::create_directory(tmp / ".dava.udf.Dir001.norvak_tmp");
  write_text(tmp / "hedef", "bağın hedefi");
  fs::create_symlink("hedef", tmp / ".dava.udf.Link01.norvak_tmp");
  std::vector<std::string> expected = stays;
  expected.insert(expected.end(), {".dava.udf.Dir001.norvak_tmp", ".dava.udf.Link01.norvak_tmp",
                                   ".dava.udf.Live01.norvak_tmp", "dava.udf", "hedef"});
  if (::geteuid() == 0) {
    write_text(tmp / ".dava.udf.Other1.norvak_tmp", "başkasının");
    ASSERT_EQ(::chown((tmp / ".dava.udf.Other1.norvak_tmp").c_str(), platform::testing::kNobody,
                      platform::testing::kNobody),
              0);
    expected.push_back(".dava.udf.Other1.norvak_tmp");
  }
  std::sort(expected.begin(), expected.end());
  const int live = ::open((tmp / ".dava.udf.Live01.norvak_tmp").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_SH), 0); // how a writer marks its file alive

  ASSERT_TRUE(norvak_app::write_atomic(target.string(), bytes_of("yeni")));
  ::close(live);
  EXPECT_EQ(folder_names(tmp.path()), expected);
  EXPECT_EQ(read_text(target), "yeni");
  EXPECT_EQ(read_text(tmp / "hedef"), "bağın hedefi");
}

// A folder this user may not write: nothing is made, the file stays.
TEST(WriteAtomic, FolderWithoutWritePermission) {
  TempDir tmp;
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  fs::create_directory(tmp / "salt");
  write_text(tmp / "salt/dava.udf", "eski");
  ASSERT_EQ(::chmod((tmp / "salt/dava.udf").c_str(), 0666), 0);
  ASSERT_EQ(::chmod((tmp / "salt").c_str(), 0555), 0);
  const std::string target = (tmp / "salt/dava.udf").string();
  const auto error = platform::testing::run_unprivileged([&] {
    auto r = norvak_app::write_atomic(target, bytes_of("yeni"));
    return r ? std::string("yazıldı") : r.error();
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "geçici dosya oluşturulamadı (" +
                        (tmp / "salt/.dava.udf.XXXXXX.norvak_tmp").string() +
                        "): Permission denied (os error 13)");
  EXPECT_EQ(read_text(target), "eski");
  EXPECT_EQ(folder_names(tmp / "salt"), std::vector<std::string>{"dava.udf"});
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
