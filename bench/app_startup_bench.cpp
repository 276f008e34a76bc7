// Start-up and memory of norvak-app's real window beside LibreOffice Writer's
// window on the same text (saved as .docx for LibreOffice), both on a
// virtual X server of the bench's own (Xvfb, 1600 x 900), with the renderer
// each program chooses by itself. For each document length:
//   - exec -> first page painted: the X server's own pixels of the program's
//     window first show paper with text on it;
//   - our start's road: the times since exec of the trace lines (start-up
//     gate taken, setup done, the page's first IPC, document mounted,
//     app_ready reached the host) and app_ready's round trip; the page's
//     own stations, in ms since the page's start (its trace lines come to
//     the host late, batched): its HTML parsed, its script begun and wired,
//     the boot begun, engine module ready, core fonts built,
//     document shown, window shown; and the engine's parse and layout of
//     the document's first screen, then the layout of the rest after the
//     first paint, the parts that grow with its length;
//   - memory of all the program's processes (the sum of their PSS from
//     /proc/<pid>/smaps_rollup): settled after the first paint, the peak up
//     to then, then the peak while paging down to the document's end and
//     what stays after; each program's share of the settled and the paged
//     figure (by process name: the host, WebKit's web and network
//     processes, soffice.bin); and the engine module's memory (its trace
//     lines) when the first page is shown and after the rest of the layout.
// Before the lengths, a bare webview (webkit_floor: our toolkit and
// webview showing a page of static text) is measured the same way: the
// floor under every memory figure of ours.
// Every program starts once unmeasured (its profile, our module cache) and
// then the runs alternate between the two. Medians of the runs.
//   app_startup_bench NORVAK_APP [RUNS] [PAGES ...]   (3 runs; 1 82 205 1008)
//   app_startup_bench NORVAK_APP --libreoffice-scroll PAGES [FOLDER]
//     (LibreOffice alone, paged through a document of PAGES pages: its
//     memory, the peer of the page's memory benchmark in Chromium; FOLDER
//     keeps the document, belge-PAGES.udf and .docx)
// NR_BENCH_OURS_ENV=NAME=VALUE sets one more variable for norvak-app (to
// compare its renderers: WEBKIT_DISABLE_DMABUF_RENDERER=1 and the like).
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/testing/x_windows.h"
#include "base/testing/peer.h"
#include "bench/court_text.h"
#include "platform/testing/processes.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using norvak_app::testing::XDisplay;
using norvak_app::testing::XWindowInfo;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> v) {
  if (v.empty()) {
    return -1;
  }
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ---- Processes ----

// A program started in a process group of its own, its standard error read
// line by line with the time each line came.
class Program {
public:
  Program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          bool read_stderr) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      const std::string name = entry.substr(0, entry.find('='));
      if (!env.count(name) && name != "WEBKIT_DISABLE_DMABUF_RENDERER") {
        entries.push_back(entry);
      }
    }
    for (const auto& [k, v] : env) {
      entries.push_back(k + "=" + v);
    }
    std::vector<char*> envp;
    for (auto& e : entries) {
      envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    for (auto& a : args) {
      cargs.push_back(a.data());
    }
    cargs.push_back(nullptr);
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (read_stderr && ::pipe2(fds, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    started_ = Clock::now();
    if (posix_spawnp(&pid_, cargs[0], &actions, &attr, cargs.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (fds[1] >= 0) {
      ::close(fds[1]);
    }
    if (fds[0] >= 0) {
      reader_ = std::thread([this, fd = fds[0]] { read_lines(fd); });
    }
  }
  ~Program() {
    stop();
    if (reader_.joinable()) {
      reader_.join();
    }
  }
  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }

  // The first line that contains `what`, and when it came.
  std::optional<Clock::time_point> line_time(const std::string& what) const {
    std::lock_guard lock(mutex_);
    for (const auto& [t, line] : lines_) {
      if (line.find(what) != std::string::npos) {
        return t;
      }
    }
    return std::nullopt;
  }
  std::string line(const std::string& what) const {
    std::lock_guard lock(mutex_);
    for (const auto& [t, line] : lines_) {
      if (line.find(what) != std::string::npos) {
        return line;
      }
    }
    return {};
  }

  void stop() {
    if (pid_ <= 0) {
      return;
    }
    ::kill(-pid_, SIGTERM);
    for (int i = 0; i < 300; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

private:
  void read_lines(int fd) {
    std::string pending;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) {
        break;
      }
      const auto now = Clock::now();
      pending.append(buf, static_cast<std::size_t>(n));
      for (std::size_t at; (at = pending.find('\n')) != std::string::npos;) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(now, pending.substr(0, at));
        pending.erase(0, at + 1);
      }
    }
    ::close(fd);
  }

  pid_t pid_ = -1;
  Clock::time_point started_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<std::pair<Clock::time_point, std::string>> lines_;
};

// `root` and every process below it.
std::set<pid_t> tree_of(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& p : platform::testing::processes()) {
    if (p.state != 'Z') {
      children[p.ppid].push_back(p.pid);
    }
  }
  std::set<pid_t> out;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    if (out.insert(p).second) {
      for (pid_t c : children[p]) {
        todo.push_back(c);
      }
    }
  }
  return out;
}

// The PSS of the processes in MB, in all and by the program each runs (its
// file name: the host, WebKit's web and network processes, LibreOffice's).
struct Pss {
  double total = 0;
  std::map<std::string, double> by_program;
};

Pss pss_of(const std::set<pid_t>& pids) {
  Pss out;
  for (pid_t p : pids) {
    const std::string dir = "/proc/" + std::to_string(p);
    const std::string text = platform::testing::read_text(dir + "/smaps_rollup");
    const auto at = text.find("\nPss:");
    if (at == std::string::npos) {
      continue;
    }
    const double mb = std::atof(text.c_str() + at + 5) / 1024.0;
    std::string name = platform::testing::read_text(dir + "/comm");
    while (!name.empty() && name.back() == '\n') {
      name.pop_back();
    }
    out.total += mb;
    out.by_program[name.empty() ? "?" : name] += mb;
  }
  return out;
}

// Samples the memory of a program's process tree every 50 ms.
class MemoryWatch {
public:
  explicit MemoryWatch(pid_t root)
      : thread_([this, root] {
          while (!stop_.load()) {
            Pss now = pss_of(tree_of(root));
            {
              std::lock_guard lock(mutex_);
              last_ = std::move(now);
              peak_ = std::max(peak_, last_.total);
            }
            std::this_thread::sleep_for(50ms);
          }
        }) {}
  ~MemoryWatch() {
    stop_.store(true);
    thread_.join();
  }
  double last() {
    std::lock_guard lock(mutex_);
    return last_.total;
  }
  std::map<std::string, double> last_split() {
    std::lock_guard lock(mutex_);
    return last_.by_program;
  }
  // The peak since the last call.
  double take_peak() {
    std::lock_guard lock(mutex_);
    return std::exchange(peak_, last_.total);
  }

private:
  std::mutex mutex_;
  Pss last_;
  double peak_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// ---- The screen ----

// Paper with text: rows of which at least an eighth is pure white, and
// between the first and the last white pixel of such rows at least 300
// dark pixels (the text's ink; the dark chrome beside the paper is outside).
bool shows_text(const std::vector<uint32_t>& px, int width, int height) {
  long ink = 0;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    int first = -1;
    int last = -1;
    int white = 0;
    for (int x = 0; x < width; ++x) {
      if (row[x] == 0xffffffu) {
        ++white;
        last = x;
        if (first < 0) {
          first = x;
        }
      }
    }
    if (white * 8 < width) {
      continue;
    }
    for (int x = first; x < last; ++x) {
      const uint32_t c = row[x];
      if (((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff) < 240) {
        ++ink;
      }
    }
  }
  return ink >= 300;
}

std::optional<XWindowInfo> painted_window(const XDisplay& x, pid_t root) {
  for (const auto& w : x.viewable_windows_of(tree_of(root))) {
    const auto px = x.pixels(w);
    if (px && !px->empty() && shows_text(*px, w.width, w.height)) {
      return w;
    }
  }
  return std::nullopt;
}

void page_down(const XDisplay& x, const XWindowInfo& w, int presses) {
  Display* d = x.get();
  XTestFakeMotionEvent(d, -1, w.x + w.width / 2, w.y + w.height / 2, CurrentTime);
  const KeyCode key = XKeysymToKeycode(d, XK_Page_Down);
  for (int i = 0; i < presses; ++i) {
    XTestFakeKeyEvent(d, key, True, CurrentTime);
    XTestFakeKeyEvent(d, key, False, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(15ms);
  }
}

// ---- One start ----

struct Start {
  double painted_ms = -1;
  double settled_mb = -1;
  double peak_mb = -1;
  double scroll_peak_mb = -1;
  double scrolled_mb = -1;
  std::map<std::string, double> road; // trace line -> ms since exec
  std::map<std::string, double> page; // the page's station -> ms since the page's start
  double engine_open_ms = -1;
  double engine_parse_ms = -1; // of which the file's parse
  double engine_rest_ms = -1; // the rest of the layout, after the first paint
  double engine_rest_mb = -1; // the engine module's memory after it
  double app_ready_trip_ms = -1;
  double engine_mb = -1;
  std::map<std::string, double> settled_split; // program -> MB
  std::map<std::string, double> scrolled_split;
};

struct Setup {
  fs::path app;
  fs::path dir; // the bench's own folder
  bool scroll = true;
  fs::path floor; // webkit_floor, beside this bench
};

enum class Who { ours, libreoffice, floor };

// The trace lines of our start, as the road's stations.
const std::pair<const char*, const char*> kRoad[] = {
    {"gate", "[iz] kapı: alındı"},
    {"setup", "[iz] setup: çıkıldı"},
    {"first IPC", "[iz] app_layout: JS ilk IPC'ye ulaştı"},
    {"doc ready", "[js] belge hazır:"},
    {"app_ready", "[iz] app_ready: kapı bırakıldı"},
};

// The page's stations: its trace line and the text before the time.
struct PageStation {
  const char* name;
  const char* line;
  const char* key;
};
const PageStation kPageRoad[] = {
    {"html", "[js] autoOpen başladı:", " html "},
    {"script", "[js] betik başladı:", "başladı: "},
    {"wired", "[js] betik başladı:", "bağlandı "},
    {"autoOpen", "[js] autoOpen başladı:", "başladı: "},
    {"wasm", "[js] wasm hazır", "): "},
    {"fonts", "[js] fontlar kuruldu:", "kuruldu: "},
    {"doc", "[js] belge hazır:", "hazır: "},
    {"shown", "[js] pencere gösterildi:", "gösterildi: "},
};

double number_after(const std::string& line, const std::string& key) {
  const auto at = line.find(key);
  return at == std::string::npos ? -1 : std::atof(line.c_str() + at + key.size());
}

Start start_once(const Setup& s, const XDisplay& x, Who who, const fs::path& doc, int pages) {
  Start out;
  const bool ours = who == Who::ours;
  std::map<std::string, std::string> env{{"DISPLAY", std::getenv("DISPLAY")}};
  std::vector<std::string> argv;
  if (ours) {
    env["XDG_DATA_HOME"] = (s.dir / "data").string();
    env["XDG_CONFIG_HOME"] = (s.dir / "config").string();
    env["XDG_RUNTIME_DIR"] = (s.dir / "run").string();
    env["NORVAK_NOAGENT"] = "1";
    env["NORVAK_TRACE"] = "1";
    if (const char* extra = std::getenv("NR_BENCH_OURS_ENV")) {
      const std::string e(extra);
      env[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
    }
    argv = {s.app.string(), doc.string()};
  } else if (who == Who::floor) {
    argv = {s.floor.string()};
  } else {
    argv = {"soffice", "--norestore", "--nologo",
            "-env:UserInstallation=file://" + (s.dir / "lo-profile").string(), doc.string()};
  }
  Program p(argv, env, ours);
  if (p.pid() <= 0) {
    std::fprintf(stderr, "%s did not start\n", argv[0].c_str());
    return out;
  }
  MemoryWatch memory(p.pid());
  std::optional<XWindowInfo> shown;
  const auto deadline = p.started() + 90s;
  while (Clock::now() < deadline) {
    if ((shown = painted_window(x, p.pid()))) {
      out.painted_ms = ms_between(p.started(), Clock::now());
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  if (!shown) {
    std::fprintf(stderr, "%s: no page painted\n", argv[0].c_str());
    return out;
  }
  // Settled: what the program holds a few seconds after the first paint.
  std::this_thread::sleep_for(4s);
  out.settled_mb = memory.last();
  out.settled_split = memory.last_split();
  out.peak_mb = memory.take_peak();
  if (ours) {
    for (const auto& [name, what] : kRoad) {
      if (const auto t = p.line_time(what)) {
        out.road[name] = ms_between(p.started(), *t);
      }
    }
    for (const auto& station : kPageRoad) {
      const double t = number_after(p.line(station.line), station.key);
      if (t >= 0) {
        out.page[station.name] = t;
      }
    }
    out.engine_open_ms = number_after(p.line("[js] belge: parse+layout"), "parse+layout ");
    out.engine_parse_ms = number_after(p.line("[js] belge: parse+layout"), "; parse ");
    out.engine_rest_ms = number_after(p.line("[js] belge: kalan düzen"), "kalan düzen ");
    out.app_ready_trip_ms = number_after(p.line("[js] pencere gösterildi:"), "(app_ready ");
    out.engine_mb = number_after(p.line("[js] motor belleği:"), "motor belleği: ");
    out.engine_rest_mb = number_after(p.line("[js] belge: kalan düzen"), "motor belleği ");
  }
  if (s.scroll) {
    // A screen is shorter than a page: about one and a half presses a page.
    page_down(x, *shown, pages * 3 / 2 + 2);
    std::this_thread::sleep_for(2s);
    out.scroll_peak_mb = memory.take_peak();
    out.scrolled_mb = memory.last();
    out.scrolled_split = memory.last_split();
  }
  p.stop();
  // LibreOffice's lock file beside the document.
  std::error_code ec;
  if (!doc.empty()) {
    fs::remove(doc.parent_path() / (".~lock." + doc.filename().string() + "#"), ec);
  }
  return out;
}

// ---- The display ----

class VirtualDisplay {
public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) {
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        ::dup2(quiet, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x900x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    char buf[32] = {};
    const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    if (n > 0) {
      display_ = ":" + std::string(buf, static_cast<std::size_t>(n));
      while (!display_.empty() && (display_.back() == '\n' || display_.back() == ' ')) {
        display_.pop_back();
      }
      ::setenv("DISPLAY", display_.c_str(), 1);
    }
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return !display_.empty(); }

private:
  pid_t pid_ = -1;
  std::string display_;
};

// The .udf default handler is this program, so that the page asks nothing
// that would take the keys of the paging.
void make_default_handler(const fs::path& dir, const fs::path& app) {
  fs::create_directories(dir / "data/applications");
  fs::create_directories(dir / "config");
  base::testing::write_file((dir / "data/applications/com.norvak.editor.desktop").string(),
                            "[Desktop Entry]\nType=Application\nName=Norvak Duruva\nExec=" +
                                app.string() + " %f\nMimeType=application/x-udf;\n");
  base::testing::run_command("XDG_DATA_HOME='" + (dir / "data").string() + "' XDG_CONFIG_HOME='" +
                             (dir / "config").string() +
                             "' xdg-mime default com.norvak.editor.desktop application/x-udf");
}

void print_row(const char* who, const std::string& pages, const std::vector<Start>& runs) {
  auto med = [&](auto get) {
    std::vector<double> v;
    for (const auto& r : runs) {
      if (get(r) >= 0) {
        v.push_back(get(r));
      }
    }
    return median(v);
  };
  std::printf("%6s  %-12s %9.0f %9.0f %9.0f %10.0f %10.0f", pages.c_str(), who,
              med([](const Start& r) { return r.painted_ms; }),
              med([](const Start& r) { return r.settled_mb; }),
              med([](const Start& r) { return r.peak_mb; }),
              med([](const Start& r) { return r.scroll_peak_mb; }),
              med([](const Start& r) { return r.scrolled_mb; }));
  if (!runs.empty() && !runs[0].road.empty()) {
    std::printf("   road:");
    for (const auto& [name, what] : kRoad) {
      std::printf(" %s %.0f", name, med([&](const Start& r) {
                    const auto it = r.road.find(name);
                    return it == r.road.end() ? -1.0 : it->second;
                  }));
    }
    std::printf("; app_ready trip %.0f ms; engine %.0f MB",
                med([](const Start& r) { return r.app_ready_trip_ms; }),
                med([](const Start& r) { return r.engine_mb; }));
    std::printf("; page:");
    for (const auto& station : kPageRoad) {
      std::printf(" %s %.0f", station.name, med([&](const Start& r) {
                    const auto it = r.page.find(station.name);
                    return it == r.page.end() ? -1.0 : it->second;
                  }));
    }
    std::printf("; engine open %.0f ms (parse %.0f), rest %.0f ms (engine then %.0f MB)",
                med([](const Start& r) { return r.engine_open_ms; }),
                med([](const Start& r) { return r.engine_parse_ms; }),
                med([](const Start& r) { return r.engine_rest_ms; }),
                med([](const Start& r) { return r.engine_rest_mb; }));
  }
  // Where the memory is: each program's median, settled and after paging.
  for (const auto& [label, split] : {std::pair{"settled", &Start::settled_split},
                                     std::pair{"scrolled", &Start::scrolled_split}}) {
    std::set<std::string> names;
    for (const auto& r : runs) {
      for (const auto& [name, mb] : r.*split) {
        names.insert(name);
      }
    }
    if (names.empty()) {
      continue;
    }
    std::printf("\n        %s by process:", label);
    for (const auto& name : names) {
      std::printf(" %s %.0f", name.c_str(), med([&](const Start& r) {
                    const auto it = (r.*split).find(name);
                    return it == (r.*split).end() ? 0.0 : it->second;
                  }));
    }
  }
  std::printf("\n");
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: app_startup_bench NORVAK_APP [RUNS] [PAGES ...]\n"
                         "       app_startup_bench NORVAK_APP --libreoffice-scroll PAGES\n");
    return 2;
  }
  Setup s;
  s.app = fs::absolute(argv[1]);
  s.floor = fs::absolute(argv[0]).parent_path() / "webkit_floor";
  bool lo_only = false;
  int runs = 3;
  std::vector<int> lengths;
  fs::path keep;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--libreoffice-scroll") == 0) {
      lo_only = true;
      runs = 1;
    } else if (lo_only && !lengths.empty()) {
      keep = argv[i];
    } else if (i == 2 && !lo_only) {
      runs = std::max(1, std::atoi(argv[i]));
    } else {
      lengths.push_back(std::atoi(argv[i]));
    }
  }
  if (lengths.empty()) {
    lengths = {1, 82, 205, 1008};
  }
  base::testing::TempDir tmp;
  s.dir = tmp.path();
  fs::create_directories(s.dir / "run");
  ::chmod((s.dir / "run").c_str(), 0700);
  make_default_handler(s.dir, s.app);
  VirtualDisplay display;
  XDisplay x;
  if (!display.ok() || !x) {
    std::fprintf(stderr, "no virtual X server (Xvfb)\n");
    return 2;
  }
  if (!lo_only) {
    std::printf("exec -> first page painted (ms); memory of all the program's processes (PSS, "
                "MB): settled, peak to then, peak while paging to the end, after it; median of "
                "%d runs\n",
                runs);
    std::printf(" pages  program      painted   settled      peak scroll-peak   scrolled\n");
    // The webview alone, showing a page of static text: what every length
    // of ours pays before the program adds anything.
    std::vector<Start> floor;
    start_once({s.app, s.dir, false, s.floor}, x, Who::floor, {}, 1);
    for (int r = 0; r < runs; ++r) {
      floor.push_back(start_once({s.app, s.dir, false, s.floor}, x, Who::floor, {}, 1));
    }
    print_row("bare webview", "-", floor);
  }
  for (const int pages : lengths) {
    const bench::CourtText text = bench::court_text_of_pages(static_cast<std::size_t>(pages));
    const fs::path udf = s.dir / ("belge-" + std::to_string(pages) + ".udf");
    const fs::path docx = s.dir / ("belge-" + std::to_string(pages) + ".docx");
    base::testing::write_file(udf.string(), text.udf);
    base::testing::write_file(docx.string(), bench::docx_of(text.paragraphs));
    if (lo_only) {
      if (!keep.empty()) {
        fs::create_directories(keep);
        fs::copy_file(udf, keep / udf.filename(), fs::copy_options::overwrite_existing);
        fs::copy_file(docx, keep / docx.filename(), fs::copy_options::overwrite_existing);
      }
      const Start warm = start_once(s, x, Who::libreoffice, docx, pages);
      const Start r = start_once(s, x, Who::libreoffice, docx, pages);
      std::printf("LibreOffice, %d pages paged to the end: settled %.0f MB, peak %.0f MB, "
                  "after %.0f MB (warm-up start painted in %.0f ms)\n",
                  pages, r.settled_mb, std::max(r.peak_mb, r.scroll_peak_mb), r.scrolled_mb,
                  warm.painted_ms);
      continue;
    }
    // Unmeasured first starts: LibreOffice's profile, our module cache.
    start_once({s.app, s.dir, false, s.floor}, x, Who::ours, udf, pages);
    start_once({s.app, s.dir, false, s.floor}, x, Who::libreoffice, docx, pages);
    std::vector<Start> ours;
    std::vector<Start> theirs;
    for (int r = 0; r < runs; ++r) {
      ours.push_back(start_once(s, x, Who::ours, udf, pages));
      theirs.push_back(start_once(s, x, Who::libreoffice, docx, pages));
    }
    print_row("norvak-app", std::to_string(pages), ours);
    print_row("LibreOffice", std::to_string(pages), theirs);
  }
  return 0;
}
