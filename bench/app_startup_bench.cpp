// Start-up time of norvak-app with a one-page document, on the X server of
// DISPLAY (run it under xvfb-run -a): from the exec to the page's app_ready
// (the program signals a ready event given in NORVAK_READY_SIGNAL) and to
// the first painted page (the X server's own pixels of the window first
// hold a stretch of white paper). Each run is a new process with the same
// data folder, as a user's second and later starts are. Median of the runs.
//   app_startup_bench NORVAK_APP DOCUMENT.udf [RUNS]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/testing/x_windows.h"
#include "platform/child_process.h"
#include "platform/named_event.h"
#include "platform/testing/temp_env.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A painted page: at least 2 % of the window is paper white.
bool page_painted(const norvak_app::testing::XDisplay& x, pid_t pid) {
  for (const auto& w : x.viewable_windows_of({pid})) {
    const auto px = x.pixels(w);
    if (!px || px->empty()) {
      continue;
    }
    const auto white = std::count(px->begin(), px->end(), 0xffffffu);
    if (white * 50 >= static_cast<long>(px->size())) {
      return true;
    }
  }
  return false;
}

struct Run {
  double ready_ms = -1;
  double painted_ms = -1;
};

Run run_once(const fs::path& app, const fs::path& doc, int n, const fs::path& home,
             const norvak_app::testing::XDisplay& x) {
  Run out;
  const std::string event = "bench-ready-" + std::to_string(::getpid()) + "-" + std::to_string(n);
  auto ready = platform::NamedEvent::create(event);
  if (!ready) {
    return out;
  }
  platform::SpawnRequest r;
  r.program = app;
  r.args = {doc.string()};
  r.working_folder = doc.parent_path();
  r.environment = platform::Environment::inherited();
  r.environment.set("XDG_RUNTIME_DIR", (home / "run").string());
  r.environment.set("XDG_DATA_HOME", (home / "data").string());
  r.environment.set("NORVAK_NOAGENT", "1");
  r.environment.set("NORVAK_READY_SIGNAL", event);
  // Without a GPU, WebKit's DMA-BUF renderer leaves the X window's own
  // pixels (what this tool reads) unpainted; the shared-memory path paints.
  r.environment.set("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  const auto t0 = Clock::now();
  auto child = platform::ChildProcess::spawn(r);
  if (!child) {
    std::fprintf(stderr, "norvak-app did not start: %s\n", child.error().c_str());
    return out;
  }
  const auto deadline = t0 + 60s;
  while (Clock::now() < deadline && !child->has_exited()) {
    if (out.ready_ms < 0 && ready->is_signalled()) {
      out.ready_ms = ms_since(t0);
    }
    if (out.ready_ms >= 0 && page_painted(x, child->pid())) {
      out.painted_ms = ms_since(t0);
      break;
    }
    std::this_thread::sleep_for(out.ready_ms < 0 ? 1ms : 5ms);
  }
  ::kill(child->pid(), SIGTERM);
  for (int i = 0; i < 200 && !child->has_exited(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  if (!child->has_exited()) {
    child->kill_and_wait();
  }
  return out;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: app_startup_bench NORVAK_APP DOCUMENT.udf [RUNS]\n");
    return 2;
  }
  const fs::path app = fs::absolute(argv[1]);
  const fs::path doc = fs::absolute(argv[2]);
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
  norvak_app::testing::XDisplay x;
  if (!x) {
    std::fprintf(stderr, "no X display: run under xvfb-run -a\n");
    return 2;
  }
  platform::testing::TempDir home;
  fs::create_directories(home / "run");
  // The runtime folder of the ready events is the children's.
  platform::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", (home / "run").string());
  std::vector<double> ready;
  std::vector<double> painted;
  for (int i = 0; i < runs; ++i) {
    const Run r = run_once(app, doc, i, home.path(), x);
    std::printf("run %2d  app_ready %7.1f ms  first page painted %7.1f ms\n", i + 1, r.ready_ms,
                r.painted_ms);
    if (r.ready_ms >= 0) {
      ready.push_back(r.ready_ms);
    }
    if (r.painted_ms >= 0) {
      painted.push_back(r.painted_ms);
    }
  }
  std::printf("median of %zu/%zu runs: exec -> app_ready %.1f ms; exec -> first page painted "
              "%.1f ms (%zu runs painted)\n",
              ready.size(), static_cast<std::size_t>(runs), median(ready), median(painted),
              painted.size());
  return ready.empty() ? 1 : 0;
}
