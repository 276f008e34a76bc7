// Trace lines: both copies, the file in a data folder made on first use,
// secrets masked, plain stderr lines kept out of the file, and the panic
// hook's "PANİK: " line from a dying child.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "agent-core/log.h"
#include "app/services/trace.h"
#include "platform/testing/temp_env.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;

TEST(Trace, StderrAndFileForms) {
  // The stderr form brings its own prefix and line end. The file form has neither a line end nor a
  // time stamp; the next test finds both in the file, where the log adds them.
  EXPECT_EQ(norvak_app::trace_stderr_line("kapı: alındı"), "[iz] kapı: alındı\n");
  EXPECT_EQ(norvak_app::trace_file_text("kapı: alındı"),
            "pid=" + std::to_string(::getpid()) + " kapı: alındı");
}

TEST(Trace, WritesBothCopiesAndCreatesTheDataFolder) {
  TempDir tmp;
  // Neither new nor new/data exists yet, so the first trace has to create the whole chain of
  // folders.
  ScopedEnv xdg("XDG_DATA_HOME", (tmp / "new/data").string());
  ::testing::internal::CaptureStderr();
  norvak_app::trace("kapı: bekleniyor");
  norvak_app::trace("iki\nsatır");
  norvak_app::stderr_line("[iz] pencere yok edildi → uygulama kapatılıyor");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[iz] kapı: bekleniyor\n[iz] iki\nsatır\n"
                 "[iz] pencere yok edildi → uygulama kapatılıyor\n");
  const std::string log = read_text(tmp / "new/data/com.norvak.editor/norvak.log");
  const std::string pid = "pid=" + std::to_string(::getpid());
  const std::string stamp = "[####-##-## ##:##:##] ";
  // The shape covers the whole file, so the stderr_line text above would break the match if it had
  // reached the log. The line break inside the second message is kept and gets no stamp of its
  // own.
  EXPECT_TRUE(platform::testing::matches_shape(log, stamp + pid + " kapı: bekleniyor\n" + stamp +
                                                        pid + " iki\nsatır\n"))
      << log;
}

TEST(Trace, NoHomeMeansTheCurrentFolder) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  const fs::path old = fs::current_path();
  // The current folder belongs to the whole process. It is put back before the check and before
  // tmp is removed, and nothing between the two calls can leave the test early.
  fs::current_path(tmp.path());
  ::testing::internal::CaptureStderr();
  norvak_app::trace("program klasöründe");
  ::testing::internal::GetCapturedStderr();
  fs::current_path(old);
  EXPECT_NE(read_text(tmp / "com.norvak.editor/norvak.log").find("program klasöründe"),
            std::string::npos);
}

TEST(Trace, SecretsAreMaskedInBothCopies) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  agent_core::add_log_secret("4321");
  ::testing::internal::CaptureStderr();
  norvak_app::trace("imza: PIN 4321 reddedildi");
  norvak_app::stderr_line("PIN=4321");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Secrets are registered for the whole process, so this one is taken out again before the
  // checks; otherwise later tests would find 4321 masked too.
  agent_core::remove_log_secret("4321");
  const std::string log = read_text(tmp / "com.norvak.editor/norvak.log");
  EXPECT_EQ(err.find("4321"), std::string::npos) << err;
  EXPECT_EQ(log.find("4321"), std::string::npos) << log;
  // Shows that the line did reach the file with just the secret replaced. An empty log would pass
  // the two searches above.
  EXPECT_NE(log.find("PIN *** reddedildi"), std::string::npos);
}

TEST(Trace, PanicOfAThreadIsTracedBeforeTheProcessEnds) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], 2);
    // Installed after the fork, so the hook exists in the child and the test process keeps its own
    // handler.
    norvak_app::install_panic_hook();
    // An exception that leaves a thread body ends in std::terminate. Should that not happen, the
    // child exits with 0 and the WIFSIGNALED check fails.
    std::thread([] { throw std::out_of_range("sayfa 12 yok"); }).join();
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string err;
  char buffer[512];
  // read returns 0 once no write end is open, which is why the parent closed its own first.
  // Reading before waitpid keeps the child from blocking on a full pipe.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(err.starts_with("[iz] PANİK: std::out_of_range: sayfa 12 yok\n")) << err;
  EXPECT_NE(err.find("terminate called"), std::string::npos) << err; // the kept handler
  EXPECT_NE(read_text(tmp / "com.norvak.editor/norvak.log")
                .find("pid=" + std::to_string(pid) + " PANİK: std::out_of_range: sayfa 12 yok"),
            std::string::npos);
}

TEST(Trace, RenderLogSwitchIsPresence) {
  {
    ScopedEnv off("NORVAK_RENDERLOG", std::nullopt);
    EXPECT_FALSE(norvak_app::render_log_enabled());
  }
  for (const char* value : {"", "0", "1"}) {
    // The value does not matter, not even "0" or an empty one; being set is enough.
    ScopedEnv on("NORVAK_RENDERLOG", value);
    EXPECT_TRUE(norvak_app::render_log_enabled()) << value;
  }
}

} // namespace
