// The stand-ins of Windows' kernel objects and processes: lock files and the
// start-up gate (util-linux flock(1) as the peer that sees them held),
// named events across processes, child processes reaped by their own pid
// only, the single-instance hand-over, and the raise signal.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/lock_file.h"
#include "platform/named_event.h"
#include "platform/single_instance.h"
#include "platform/startup_gate.h"
#include "platform/testing/processes.h"
#include "platform/testing/temp_env.h"
#include "platform/window_raise.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::until;

const char* helper() {
  return NR_PROCESS_HELPER;
}

// Every test gets a runtime folder of its own.
class ProcessTest : public ::testing::Test {
protected:
  TempDir tmp;
  ScopedEnv runtime{"XDG_RUNTIME_DIR", tmp.path().string()};
};

// flock(1) -n on the file: 0 when the lock is free, 1 when it is held.
int flock_probe(const fs::path& file) {
  const std::string cmd = "flock -n -E 1 '" + file.string() + "' true";
  return WEXITSTATUS(std::system(cmd.c_str()));
}

platform::ChildProcess start_helper(std::vector<std::string> args) {
  platform::SpawnRequest r;
  r.program = helper();
  r.args = std::move(args);
  auto child = platform::ChildProcess::spawn(r);
  EXPECT_TRUE(child.has_value());
  return std::move(*child);
}

// Waits up to `limit` for the child to end; its exit code, or -1.
int exit_code_within(platform::ChildProcess& child, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!child.has_exited()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
  return WIFEXITED(child.status()) ? WEXITSTATUS(child.status()) : -1;
}

// The process state letter of /proc/<pid>/stat, or 0 when it is gone.
char process_state(pid_t pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

TEST_F(ProcessTest, KernelObjectNamesStayInTheRuntimeFolder) {
  struct Case {
    std::string name;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"com.norvak.editor-startup-0", "com.norvak.editor-startup-0.lock"},
      {"com.norvak.editor-startup-../../x", "com.norvak.editor-startup-..%2F..%2Fx.lock"},
      {".hidden", "%2Ehidden.lock"},
      {"a b\\c", "a%20b%5Cc.lock"},
      {"slot-ş", "slot-%C5%9F.lock"},
  };
  for (const Case& c : cases) {
    const fs::path p = platform::lock_file_path(c.name);
    EXPECT_EQ(p.filename().string(), c.file) << c.name;
    EXPECT_EQ(p.parent_path(), tmp.path() / "com.norvak.editor") << c.name;
  }
}

TEST_F(ProcessTest, LockHeldUntilReleasedAndFreedWhenTheHolderDies) {
  const fs::path file = platform::lock_file_path("test-lock");
  EXPECT_FALSE(platform::LockFile::held(file)); // no file yet
  {
    auto lock = platform::LockFile::try_lock(file);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(platform::LockFile::held(file));
    EXPECT_EQ(flock_probe(file), 1);
    auto second = platform::LockFile::try_lock(file);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), EWOULDBLOCK);
    auto timed = platform::LockFile::lock_within(file, 30ms);
    ASSERT_FALSE(timed);
    EXPECT_EQ(timed.error(), ETIMEDOUT);
  }
  EXPECT_FALSE(platform::LockFile::held(file));
  EXPECT_EQ(flock_probe(file), 0);

  // A holder killed while holding: the next waiter gets the lock at once.
  platform::ChildProcess holder = start_helper({"lock", file.string()});
  ASSERT_TRUE(until([&] { return platform::LockFile::held(file); }));
  const auto start = std::chrono::steady_clock::now();
  std::thread killer([&] {
    std::this_thread::sleep_for(100ms);
    holder.kill_and_wait();
  });
  auto lock = platform::LockFile::lock_within(file, 5s);
  killer.join();
  ASSERT_TRUE(lock);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);  // the holder's death frees it, not the 5 s limit
}

TEST_F(ProcessTest, StartupGateReleasedFromAnyThreadOnce) {
  const fs::path file = platform::lock_file_path("com.norvak.editor-startup-0");
  ASSERT_TRUE(platform::StartupGate::take(file, 1s));
  EXPECT_TRUE(platform::StartupGate::held());
  EXPECT_EQ(flock_probe(file), 1);
  // A child process inherits no gate: the lock is close-on-exec.
  platform::ChildProcess child = start_helper({"exit", "0"});
  EXPECT_EQ(exit_code_within(child, 5s), 0);
  EXPECT_EQ(flock_probe(file), 1);

  std::vector<int> released(4, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] { released[i] = platform::StartupGate::release() ? 1 : 0; });
  }
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_EQ(released[0] + released[1] + released[2] + released[3], 1);
  EXPECT_FALSE(platform::StartupGate::held());
  EXPECT_EQ(flock_probe(file), 0);
  EXPECT_FALSE(platform::StartupGate::release());

  // Another holder: the gate is not taken within the time-out.
  platform::ChildProcess holder = start_helper({"lock", file.string()});
  ASSERT_TRUE(until([&] { return platform::LockFile::held(file); }));
  EXPECT_FALSE(platform::StartupGate::take(file, 50ms));
  holder.kill_and_wait();
  EXPECT_TRUE(platform::StartupGate::take(file, 1s));
  EXPECT_TRUE(platform::StartupGate::release());
}

TEST_F(ProcessTest, NamedEventsAcrossProcesses) {
  using Wait = platform::NamedEvent::Wait;
  EXPECT_EQ(platform::NamedEvent::wait("ev-none", 10ms), Wait::not_found);
  EXPECT_FALSE(platform::NamedEvent::signal("ev-none"));

  {
    auto event = platform::NamedEvent::create("ev-a");
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->is_signalled());
    EXPECT_EQ(platform::NamedEvent::create("ev-a").error(), EEXIST);
    EXPECT_EQ(platform::NamedEvent::wait("ev-a", 30ms), Wait::timed_out);

    // A waiter in another process wakes when this one signals.
    platform::ChildProcess waiter = start_helper({"event-wait", "ev-a", "5000"});
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform::NamedEvent::signal("ev-a"));
    EXPECT_EQ(exit_code_within(waiter, 5s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);  // well under the waiter's own 5 s
    EXPECT_TRUE(event->is_signalled());
    // Manual reset: it stays signalled.
    EXPECT_EQ(platform::NamedEvent::wait("ev-a", 0ms), Wait::signalled);
  }
  // Gone with its creator, file and all.
  EXPECT_EQ(platform::NamedEvent::wait("ev-a", 10ms), Wait::not_found);
  EXPECT_FALSE(fs::exists(platform::NamedEvent::path_of("ev-a")));

  // A creator in another process; a child signals it; killed, it leaves a
  // stale file that nobody can open and a new creator replaces.
  platform::ChildProcess creator = start_helper({"event-create", "ev-b"});
  ASSERT_TRUE(until([] { return fs::exists(platform::NamedEvent::path_of("ev-b")); }));
  ASSERT_TRUE(until([] {
    return platform::NamedEvent::wait("ev-b", 0ms) != platform::NamedEvent::Wait::not_found;
  }));
  platform::ChildProcess signaller = start_helper({"event-signal", "ev-b"});
  EXPECT_EQ(exit_code_within(signaller, 5s), 0);
  EXPECT_EQ(platform::NamedEvent::wait("ev-b", 0ms), Wait::signalled);
  creator.kill_and_wait();
  EXPECT_TRUE(fs::exists(platform::NamedEvent::path_of("ev-b")));
  EXPECT_EQ(platform::NamedEvent::wait("ev-b", 1000ms), Wait::not_found);
  auto fresh = platform::NamedEvent::create("ev-b");
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->is_signalled());
}

TEST_F(ProcessTest, ChildEnvironmentFolderAndReaping) {
  const fs::path report = tmp / "report.txt";
  fs::create_directory(tmp / "work");
  platform::SpawnRequest r;
  r.program = helper();
  r.args = {"report", report.string()};
  r.working_folder = tmp / "work";
  r.environment = platform::Environment::empty();
  r.environment.set("KEEP", "a=b");
  r.environment.set("DROP", "x");
  r.environment.set("KEEP", "c");
  r.environment.unset("DROP");
  r.environment.set("EMPTY", "");
  auto child = platform::ChildProcess::spawn(r);
  ASSERT_TRUE(child);
  EXPECT_EQ(exit_code_within(*child, 5s), 0);
  EXPECT_EQ(read_text(report), "cwd=" + (tmp / "work").string() + "\nKEEP=c\nEMPTY=\n");

  r.program = tmp / "no-such-program";
  auto missing = platform::ChildProcess::spawn(r);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
}

TEST_F(ProcessTest, ChildrenReapedByTheirOwnPidOnly) {
  // A child of this process that no ChildProcess owns: its zombie must stay
  // until its owner reaps it (the webview reaps its own children).
  pid_t foreign = -1;
  char* argv[] = {const_cast<char*>(helper()), const_cast<char*>("exit"), const_cast<char*>("3"),
                  nullptr};
  ASSERT_EQ(::posix_spawn(&foreign, helper(), nullptr, nullptr, argv, environ), 0);

  platform::ChildProcess killed = start_helper({"lock", (tmp / "l").string()});
  const pid_t killed_pid = killed.pid();
  EXPECT_FALSE(killed.has_exited());
  killed.kill_and_wait();
  EXPECT_TRUE(killed.has_exited());
  EXPECT_TRUE(WIFSIGNALED(killed.status()));
  EXPECT_EQ(process_state(killed_pid), 0);

  pid_t released_pid = -1;
  {
    platform::ChildProcess released = start_helper({"exit", "0"});
    released_pid = released.pid();
    released.release();
  }
  EXPECT_TRUE(until([&] { return process_state(released_pid) == 0; })) << "left a zombie";
  {
    // Dropped unreaped: reaped all the same.
    platform::ChildProcess dropped = start_helper({"exit", "0"});
    released_pid = dropped.pid();
  }
  EXPECT_TRUE(until([&] { return process_state(released_pid) == 0; })) << "left a zombie";

  EXPECT_TRUE(until([&] { return process_state(foreign) == 'Z'; }));
  int status = 0;
  ASSERT_EQ(::waitpid(foreign, &status, 0), foreign);
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(HandOver, EncodingRoundTripAndMalformedBytes) {
  const platform::HandOver m{"/home/ş", {"/usr/bin/norvak-app", "/tmp/a b.udf", "", "-x"}};
  EXPECT_EQ(platform::decode_hand_over(platform::encode_hand_over(m)), m);
  EXPECT_FALSE(platform::decode_hand_over(""));
  EXPECT_FALSE(platform::decode_hand_over("NRHO1"));
  EXPECT_FALSE(platform::decode_hand_over(std::string("NRHO1\0/x", 8))); // no final NUL
  EXPECT_FALSE(platform::decode_hand_over(std::string("XRHO1\0/x\0", 9)));
}

TEST_F(ProcessTest, SecondLaunchHandsItsArgumentsToTheFirst) {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<platform::HandOver> received;
  const std::string name = "com.norvak.test-single";
  auto first = platform::SingleInstance::claim(name, {"/", {"first"}}, [&](platform::HandOver m) {
    std::lock_guard lock(mutex);
    received.push_back(std::move(m));
    cv.notify_all();
  });
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, platform::SingleInstance::Outcome::first);
  EXPECT_TRUE(platform::SingleInstance::listening());

  platform::SpawnRequest r;
  r.program = helper();
  r.args = {"hand-over", name, "/tmp/a.udf", "-flag"};
  r.working_folder = tmp.path();
  auto second = platform::ChildProcess::spawn(r);
  ASSERT_TRUE(second);
  EXPECT_EQ(exit_code_within(*second, 10s), 0); // handed over
  std::unique_lock lock(mutex);
  ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return !received.empty(); }));
  EXPECT_EQ(received[0].working_folder, tmp.path().string());
  EXPECT_EQ(received[0].args, (std::vector<std::string>{name, "/tmp/a.udf", "-flag"}));
}

TEST(RaiseSignal, ArrivesOnThePipe) {
  const int fd = platform::install_raise_receiver();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platform::drain_raise_requests(fd), 0);
  ASSERT_TRUE(platform::ask_to_raise(::getpid()));
  ASSERT_TRUE(until([&] {
    static int seen = 0;
    seen += platform::drain_raise_requests(fd);
    return seen > 0;
  }));
  EXPECT_FALSE(platform::ask_to_raise(0));
}

} // namespace
