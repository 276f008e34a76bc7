// The panic hook in child processes: an uncaught exception on a thread and a
// fatal error of engine code each leave a "PANİK: " record in agent.log.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "agent-core/panic.h"
#include "base/fatal.h"
#include "platform/testing/temp_env.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;

// Runs `body` in a child with the agent's hook installed; the exit status.
int run_child(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(2); // keep the run time's report out of the test output
    agent_core::install_panic_hook();
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(PanicHook, UncaughtExceptionOnAThread) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  const int status =
      run_child([] { std::thread([] { throw std::runtime_error("kayıt bozuk"); }).join(); });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
  const std::string log = read_text(tmp / "com.norvak.editor/agent.log");
  EXPECT_NE(log.find("] PANİK: std::runtime_error: kayıt bozuk\n"), std::string::npos) << log;
}

TEST(PanicHook, FatalErrorsUnwindToTheBoundaryAndAreLoggedEachTime) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  const int status = run_child([] {
    for (int i = 0; i < 2; ++i) {
      std::thread([i] {
        try {
          base::fatal("bozuk durum " + std::to_string(i));
        } catch (const agent_core::Panic&) {
          // the thread boundary of the host
        }
      }).join();
    }
    std::terminate(); // no exception: described as such
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
  const std::string log = read_text(tmp / "com.norvak.editor/agent.log");
  EXPECT_NE(log.find("] PANİK: bozuk durum 0 ("), std::string::npos) << log;
  EXPECT_NE(log.find("panic_test.cpp:"), std::string::npos) << log;
  EXPECT_NE(log.find("] PANİK: bozuk durum 1 ("), std::string::npos) << log;
  EXPECT_NE(log.find("] PANİK: std::terminate istisnasız çağrıldı\n"), std::string::npos) << log;
}

TEST(PanicHook, DescribesWhatWasThrown) {
  EXPECT_EQ(agent_core::describe_exception(nullptr), "std::terminate istisnasız çağrıldı");
  EXPECT_EQ(agent_core::describe_exception(std::make_exception_ptr(std::logic_error("x"))),
            "std::logic_error: x");
  EXPECT_EQ(agent_core::describe_exception(std::make_exception_ptr(42)), "bilinmeyen istisna");
}

} // namespace
