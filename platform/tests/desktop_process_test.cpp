// The stand-ins the agent and the window commands build on: named mutexes
// as flock(2) locks (checked with flock(1)), programs started without a
// shell and without our descriptors, the process table, desktop entry
// values as GLib reads and launches them, and the autostart entry's place.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/autostart.h"
#include "platform/desktop_entry.h"
#include "platform/named_mutex.h"
#include "platform/open_url.h"
#include "platform/process.h"
#include "platform/testing/temp_env.h"

// POSIX leaves this declaration to the program; posix_spawnp below needs it to pass our
// environment on.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::NamedMutex;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::write_text;

// Runs "flock -n <lock> true": status 1 when another holder has the lock, 0 when flock got it and
// ran "true". A probe that could not run gives the status of a default RunResult.
int flock_probe(const fs::path& lock) {
  const std::string args[] = {"-n", lock.string(), "true"};
  return platform::run_and_read("flock", args, 10s).value_or(platform::RunResult{}).exit_status;
}

// Waits about 5 s at most (500 rounds of 10 ms). The last look at the file decides, so one that
// appears during the final sleep still counts.
bool wait_for(const fs::path& file) {
  for (int i = 0; i < 500 && !fs::exists(file); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  return fs::exists(file);
}

class RuntimeFolder : public ::testing::Test {
protected:
  // Must stand before runtime_, which is initialised from its path. Destruction runs the other
  // way, so the variable is restored before the folder is removed.
  TempDir tmp_;
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", tmp_.path().string()};
};

TEST_F(RuntimeFolder, MutexNamesStayInsideTheFolder) {
  const fs::path folder = tmp_ / "com.norvak.editor";
  struct Case {
    std::string name;
    std::string file;
  };
  // A slash becomes %2F, so no name can climb out of the folder. Dots inside a name stay, but a
  // leading one is escaped: ".." gives "%2E." and then ".lock". Other characters are escaped by
  // UTF-8 byte, hence two escapes for "ç".
  const Case cases[] = {
      {"com.norvak.editor-agent", "com.norvak.editor-agent.lock"},
      {"com.norvak.editor-startup-0", "com.norvak.editor-startup-0.lock"},
      {"com.norvak.editor-startup-../../x", "com.norvak.editor-startup-..%2F..%2Fx.lock"},
      {"..", "%2E..lock"},
      {"a b\\ç", "a%20b%5C%C3%A7.lock"},
      {"", ".lock"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::named_mutex_path(c.name), folder / c.file) << c.name;
  }
}

TEST_F(RuntimeFolder, MutexIsHeldUntilReleasedAndSeenByFlock) {
  const std::string name = "com.norvak.editor-agent";
  const fs::path lock = platform::named_mutex_path(name);
  EXPECT_FALSE(NamedMutex::exists(name));
  EXPECT_FALSE(fs::exists(lock)) << "exists() creates nothing";
  {
    auto held = NamedMutex::create_owned(name);
    ASSERT_TRUE(held);
    EXPECT_TRUE(NamedMutex::exists(name));
    EXPECT_EQ(flock_probe(lock), 1) << "flock -n sees it held";
    // The holding process itself is refused too: ownership goes with the object, not with the
    // process.
    auto second = NamedMutex::create_owned(name);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().failure, NamedMutex::Failure::already_exists);
    // The lock must follow the move. At the end of the block `moved` is destroyed first, then the
    // emptied `held`, and the mutex has to be free after both.
    NamedMutex moved = std::move(*held);
    EXPECT_TRUE(NamedMutex::exists(name));
  }
  EXPECT_FALSE(NamedMutex::exists(name));
  EXPECT_EQ(flock_probe(lock), 0);
  // The temporary gives the mutex back at the end of this statement.
  EXPECT_TRUE(NamedMutex::create_owned(name));
}

TEST_F(RuntimeFolder, MutexWaitAndHandOver) {
  const std::string name = "com.norvak.editor-startup-0";
  auto first = NamedMutex::create_owned(name);
  ASSERT_TRUE(first);
  // The steady clock is not moved by changes of the system time, so the lower bound below holds.
  const auto t0 = std::chrono::steady_clock::now();
  auto timed_out = NamedMutex::acquire(name, 100ms);
  EXPECT_FALSE(timed_out);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 100ms);

  std::thread releaser([&] {
    std::this_thread::sleep_for(50ms);
    // Assigning an error destroys the NamedMutex inside `first`, which releases it while the main
    // thread is already waiting in acquire. The main thread leaves `first` alone until the join.
    first = std::unexpected(NamedMutex::Error{});
  });
  auto second = NamedMutex::acquire(name, 5s);
  releaser.join();
  EXPECT_TRUE(second);
}

TEST_F(RuntimeFolder, MutexDiesWithItsProcessAndIsNotInherited) {
  const std::string name = "com.norvak.editor-agent";
  const fs::path lock = platform::named_mutex_path(name);
  // A child that takes the mutex and ends without releasing it.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // _exit runs no destructors, so `held` never releases the mutex itself; the kernel drops the
    // lock when the process ends.
    auto held = NamedMutex::create_owned(name);
    ::_exit(held ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Status 0 proves the child did own the mutex; without that, finding it free afterwards would
  // show nothing.
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(NamedMutex::exists(name));

  // A program started by the holder, even without closing descriptors,
  // does not carry the lock: it ends with us.
  auto held = NamedMutex::create_owned(name);
  ASSERT_TRUE(held);
  const fs::path out = tmp_ / "fds";
  // The long listing shows what each descriptor points to, so an inherited lock would appear by
  // its path.
  const std::string script = "ls -l /proc/self/fd/ > " + out.string();
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                  const_cast<char*>(script.c_str()), nullptr};
  pid_t child = 0;
  // Without file actions the child inherits every descriptor not marked close-on-exec, so that
  // mark alone can keep the lock out of the listing.
  ASSERT_EQ(::posix_spawnp(&child, "sh", nullptr, nullptr, argv, environ), 0);
  ::waitpid(child, &status, 0);
  EXPECT_EQ(read_text(out).find(lock.string()), std::string::npos) << read_text(out);
}

TEST(Process, RunAndReadGivesStatusOutputAndLimits) {
  // printf applies its format again for each further argument, so three arguments give three
  // fields. "$(id)" and the quotes come back unchanged because no shell reads them.
  const std::string echo[] = {"%s|", "a b", "$(id)", "'q'"};
  auto r = platform::run_and_read("printf", echo, 10s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->exit_status, 0);
  EXPECT_EQ(r->output, "a b|$(id)|'q'|");

  // A program that ran and failed is still a result: its status is in the value, not in the error.
  const std::string fail[] = {"-c", "echo out; exit 3"};
  r = platform::run_and_read("sh", fail, 10s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->exit_status, 3);
  EXPECT_EQ(r->output, "out\n");

  // The fourth argument caps the output: of 100000 bytes written, 1000 are kept, and the call
  // still succeeds.
  const std::string big[] = {"-c", "head -c 100000 /dev/zero"};
  r = platform::run_and_read("sh", big, 10s, 1000);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->output.size(), 1000u);

  // cat ends at once only if its input is at its end; an input left open would hold it until the
  // time limit.
  const std::string stdin_args[] = {"-c", "cat; echo end"};
  r = platform::run_and_read("sh", stdin_args, 10s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->output, "end\n") << "standard input is empty";

  const auto t0 = std::chrono::steady_clock::now();
  const std::string slow[] = {"5"};
  auto timed = platform::run_and_read("sleep", slow, 200ms);
  ASSERT_FALSE(timed);
  EXPECT_EQ(timed.error(), ETIMEDOUT);
  // Below the 5 s of the sleep, so the call came back at its limit and did not wait for the
  // program to finish.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);

  // A program that is not found is an error of the call, not an exit status as a shell would give.
  auto missing = platform::run_and_read("no-such-program-norvak", {}, 1s);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);
}

TEST(Process, DetachedProgramGetsItsArgumentsAndNoDescriptorOfOurs) {
  TempDir tmp;
  const int fd = ::open(tmp.path().c_str(), O_RDONLY); // inheritable on purpose
  // dup2 never copies the close-on-exec mark, so 100 is inheritable as well, and its high number
  // is easy to tell in the listing.
  ASSERT_GE(::dup2(fd, 100), 0);
  const fs::path out = tmp / "out";
  // After the script, sh takes the next argument as $0 (the output path) and the rest as "$@". The
  // text is built in a .tmp file and renamed, so wait_for never sees it half written.
  const std::string args[] = {
      "-c",
      "ls /proc/self/fd > \"$0.tmp\"; printf '%s\\n' \"$@\" \"$(pwd)\" >> \"$0.tmp\"; mv "
      "\"$0.tmp\" \"$0\"",
      out.string(), "two words", "$(x)"};
  auto pid = platform::spawn_detached("sh", args, tmp.path()); // in the folder given
  ASSERT_TRUE(pid);
  ASSERT_TRUE(wait_for(out));
  // 0 to 2 are the standard streams and 3 is the folder ls opens to read the list; a leaked
  // descriptor would add a line. The arguments follow, then the working folder.
  EXPECT_EQ(read_text(out), "0\n1\n2\n3\ntwo words\n$(x)\n" + tmp.path().string() + "\n");
  ::close(100);
  ::close(fd);
  // Reaped: no zombie stays behind.
  for (int i = 0; i < 200 && ::kill(*pid, 0) == 0; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  // Signal 0 still succeeds on a zombie, so a failure here means the process has been reaped, not
  // merely ended.
  EXPECT_NE(::kill(*pid, 0), 0);
}

TEST(Process, OwnExecutableAndProcessTable) {
  const auto self = platform::executable_path();
  ASSERT_TRUE(self);
  // This is the file name of the test program itself; renaming the build target breaks the check.
  EXPECT_EQ(self->filename(), "platform_desktop_tests");
  EXPECT_EQ(platform::process_executable(::getpid()), self);
  const auto ids = platform::process_ids();
  EXPECT_NE(std::find(ids.begin(), ids.end(), ::getpid()), ids.end());
  // Far above the highest process id Linux hands out (4194304), so no process can have it.
  EXPECT_EQ(platform::process_executable(0x7ffffff0), std::nullopt);
}

TEST(WebAddress, OnlyLowerCaseHttpAndHttps) {
  // The prefix alone decides: nothing need follow it, and a blank further on does no harm.
  for (const char* yes : {"https://", "http://", "https://x.example/a b", "http://1.2.3.4:80"}) {
    EXPECT_TRUE(platform::is_web_address(yes)) << yes;
  }
  for (const char* no : {"HTTPS://x", "Http://x", "https:/x", "https:", "ftp://x", "file:///", "",
                         " https://x", "javascript:x", "httpss://x"}) {
    EXPECT_FALSE(platform::is_web_address(no)) << no;
  }
}

TEST(DesktopEntry, ValuesAreEscaped) {
  EXPECT_EQ(platform::desktop_string("Norvak Duruva"), "Norvak Duruva");
  // Only the leading blank becomes \s; the one inside the name above stays as it is. Backslash,
  // newline, tab and carriage return each turn into a two-character escape.
  EXPECT_EQ(platform::desktop_string(" a\\b\nc\td\r"), "\\sa\\\\b\\nc\\td\\r");
  struct Case {
    std::string path;
    bool always;
    std::optional<std::string> want;
  };
  // With `always` false, quotes appear just where a character needs them, such as a blank or a
  // semicolon. A percent sign is doubled without quotes. An empty path, a newline or invalid UTF-8
  // gives no value at all.
  const Case cases[] = {
      {"/usr/lib/norvak/norvak-app", false, "/usr/lib/norvak/norvak-app"},
      {"/usr/lib/norvak/norvak-app", true, "\"/usr/lib/norvak/norvak-app\""},
      {"/opt/çalışma/norvak-app", false, "/opt/çalışma/norvak-app"},
      {"/opt/a b/x", false, "\"/opt/a b/x\""},
      {"/opt/50%/x", false, "/opt/50%%/x"},
      // Quoting first, then the string escapes: \" becomes \\", a backslash four.
      {"/o\"p$t`\\x", false, "\"/o\\\\\"p\\\\$t\\\\`\\\\\\\\x\""},
      {"/opt/a;b", false, "\"/opt/a;b\""},
      {"/opt/new\nline", false, std::nullopt},
      {"/opt/bad\xff", false, std::nullopt},
      {"", true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::desktop_exec_program(c.path, c.always), c.want) << c.path;
  }
}

// GLib launches what an entry's Exec names: the program must receive its
// own path back, however odd the folders. (Not a "%" in them: GLib looks
// for the program before it turns "%%" back into "%", and refuses the
// entry.)
TEST(DesktopEntry, GlibLaunchesTheProgramItNames) {
  TempDir tmp;
  const fs::path out = tmp / "launched";
  for (const std::string folder :
       {"plain", "with blank", "quote\" dollar$x back`tick", "back\\slash", "~home; a&b|c",
        "tek'tırnak (parantez) #diyez *?"}) {
    const fs::path program = tmp / folder / "norvak-app";
    fs::create_directories(program.parent_path());
    // Started through its #! line, the script finds in $0 the path it was launched by and writes
    // that out, again by way of a rename.
    write_text(program, "#!/bin/sh\nprintf '%s' \"$0\" > \"" + out.string() + ".tmp\"\nmv \"" +
                            out.string() + ".tmp\" \"" + out.string() + "\"\n");
    // Without the execute bit the launch would be refused.
    fs::permissions(program, fs::perms::owner_all);
    for (const bool always : {false, true}) {
      const fs::path entry = tmp / "norvak-test.desktop";
      write_text(entry, platform::Autostart::entry_text(
                            "Deneme", *platform::desktop_exec_program(program, always)));
      const std::string validate[] = {entry.string()};
      const auto v = platform::run_and_read("desktop-file-validate", validate, 20s);
      ASSERT_TRUE(v);
      EXPECT_EQ(v->exit_status, 0) << folder << ": " << v->output;
      // The previous round's file would satisfy wait_for at once and hide a launch that did
      // nothing.
      fs::remove(out);
      // The exit status says that GLib read the entry and started the program, not that the
      // program has finished; the wait below covers that.
      const std::string launch[] = {"-c",
                                    "import sys\nfrom gi.repository import Gio\n"
                                    "info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
                                    "sys.exit(0 if info and info.launch([], None) else 1)\n",
                                    entry.string()};
      const auto l = platform::run_and_read("/usr/bin/python3", launch, 20s);
      ASSERT_TRUE(l);
      EXPECT_EQ(l->exit_status, 0) << folder;
      ASSERT_TRUE(wait_for(out)) << folder;
      EXPECT_EQ(read_text(out), program.string()) << folder << " always=" << always;
    }
  }
}

TEST(Autostart, EntryFollowsTheXdgConfigHome) {
  TempDir tmp;
  // Built once, before any variable is set: the path has to be worked out at each call for the
  // blocks below to see their own folders.
  const platform::Autostart entry("norvak-agent");
  {
    ScopedEnv config("XDG_CONFIG_HOME", (tmp / "cfg").string());
    EXPECT_EQ(entry.entry_path(), tmp / "cfg/autostart/norvak-agent.desktop");
    EXPECT_EQ(entry.current_text(), std::nullopt);
    // Neither cfg nor autostart exists yet, so write has to create the folders as well.
    ASSERT_TRUE(entry.write("[Desktop Entry]\n"));
    EXPECT_EQ(entry.current_text(), "[Desktop Entry]\n");
    EXPECT_TRUE(entry.remove());
    EXPECT_FALSE(fs::exists(tmp / "cfg/autostart/norvak-agent.desktop"));
    EXPECT_TRUE(entry.remove()) << "nothing to remove is no failure";
  }
  {
    // A relative value counts as unset under the XDG rules, so the path falls back to .config in
    // the home folder.
    ScopedEnv config("XDG_CONFIG_HOME", "relative");
    ScopedEnv home("HOME", (tmp / "home").string());
    EXPECT_EQ(entry.entry_path(), tmp / "home/.config/autostart/norvak-agent.desktop");
  }
  {
    // With neither variable there is no place for the entry: the path is empty and write reports
    // failure.
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(entry.entry_path(), std::nullopt);
    EXPECT_FALSE(entry.write("x"));
  }
}

} // namespace
