// The real norvak-app window under a virtual X server, driven through
// WebKitWebDriver and watched through the X server itself: hidden until the
// page is ready, a screenshot that shows something, the page's show call
// refused, the least size kept; three files giving three window processes
// with the environment of their table and the start-up gate seen by
// flock(1); children killed during start-up retried and reported; and a
// second launch handing its files to the first process; a real document
// booting to its first page; the system clipboard seen by xclip; the
// ribbon's tabs in both themes at the full and the least width; a window
// that runs its automation script and saves; a script that sets the page
// and its page numbers, then the page setup dialog and header editing on
// screen; the native road editing and saving, fetching again only the
// page it changed; the print dialog in both themes; scripts that insert a
// picture, codes, a symbol and a formula, and that walk the formula
// editor. Every test waits for states, never for time: the program is the
// .udf handler in the test's own XDG homes, so no question of the page
// covers it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/integration_commands.h"
#include "app/commands/native_editing.h"
#include "app/services/named_events.h"
#include "app/shell/testing/webdriver.h"
#include "app/shell/testing/x_windows.h"
#include "base/base64.h"
#include "platform/child_process.h"
#include "platform/lock_file.h"
#include "platform/testing/processes.h"
#include "platform/testing/temp_env.h"

#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using norvak_app::testing::json;
using norvak_app::testing::WebDriver;
using norvak_app::testing::XDisplay;
using platform::testing::processes;
using platform::testing::ProcInfo;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::until;
using platform::testing::write_text;
using platform::testing::zombies_of;

// The norvak-app processes whose parent is `parent`.
std::vector<pid_t> app_children_of(pid_t parent) {
  std::vector<pid_t> out;
  for (const ProcInfo& p : processes()) {
    if (p.ppid == parent && p.exe_name == "norvak-app" && p.state != 'Z') {
      out.push_back(p.pid);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::map<std::string, std::string> environ_of(pid_t pid) {
  std::map<std::string, std::string> env;
  const std::string raw = read_text("/proc/" + std::to_string(pid) + "/environ");
  std::size_t at = 0;
  while (at < raw.size()) {
    const std::size_t end = raw.find('\0', at);
    const std::string entry = raw.substr(at, end - at);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) {
      env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    at = end == std::string::npos ? raw.size() : end + 1;
  }
  return env;
}

// flock(1) -n: 0 when the lock is free, 1 when it is held.
int flock_probe(const fs::path& file) {
  const std::string cmd = "flock -n -E 1 '" + file.string() + "' true 2>/dev/null";
  return WEXITSTATUS(std::system(cmd.c_str()));
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// A script that answers once the next frame is painted: a screenshot taken
// after it shows what the page just did.
constexpr const char* kSettle = R"JS(
  const done = arguments[arguments.length - 1];
  requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
)JS";

class WindowTest : public ::testing::Test {
protected:
  TempDir tmp;
  ScopedEnv runtime{"XDG_RUNTIME_DIR", (tmp / "run").string()};
  ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
  // Where xdg-mime keeps the user's choice of program for a file type.
  ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "config").string()};
  std::unique_ptr<XDisplay> x;

  void SetUp() override {
    if (std::getenv("NR_NO_X") != nullptr) {
      GTEST_SKIP() << "no X server: neither xvfb-run nor a DISPLAY is available";
    }
    x = std::make_unique<XDisplay>();
    if (!*x) {
      GTEST_SKIP() << "no X server: cannot open the display " << (std::getenv("DISPLAY") ?: "");
    }
    fs::create_directories(tmp / "run");
    fs::create_directories(tmp / "docs");
    for (const char* name : {"a.udf", "b.udf", "c.udf"}) {
      write_text(tmp / "docs" / name, "UDF stand-in bytes");
    }
    // The program already opens .udf files, so a document never brings the
    // question whether it should over the page; with a fresh data folder
    // there is no recovery copy to offer either. No box of the page opens
    // by itself, however slow the machine.
    const auto handler = norvak_app::make_default_udf_handler(NR_NORVAK_APP);
    ASSERT_TRUE(handler) << handler.error();
  }

  // A start that signals "t-ready<tag>" at app_ready and waits for
  // "t-reveal<tag>" before it shows its window.
  struct HeldStart {
    std::optional<platform::NamedEvent> ready, reveal;
    platform::Environment env;
  };
  HeldStart held_start(const std::string& tag) const {
    HeldStart h{norvak_app::create_named_event("t-ready" + tag),
                norvak_app::create_named_event("t-reveal" + tag), environment()};
    h.env.set("NORVAK_READY_SIGNAL", "t-ready" + tag);
    h.env.set("NORVAK_REVEAL_GATE", "t-reveal" + tag);
    return h;
  }

  // What every launched program sees: the test's folders, no agent.
  platform::Environment environment() const {
    platform::Environment env = platform::Environment::inherited();
    for (const auto& e : std::vector<std::string>(env.entries())) {
      if (e.starts_with("NORVAK_") || e.starts_with("WEBVIEW2_")) {
        env.unset(e.substr(0, e.find('=')));
      }
    }
    env.set("NORVAK_NOAGENT", "1");
    return env;
  }
  fs::path gate_file(int slot) const {
    return tmp / "run/com.norvak.editor" /
           ("com.norvak.editor-startup-" + std::to_string(slot) + ".lock");
  }
  std::string log_text() const { return read_text(tmp / "data/com.norvak.editor/norvak.log"); }
  // A folder of documents made by the project's writer (sample.udf has
  // three pages), or empty when it could not be made.
  fs::path real_documents() const {
    const fs::path docs = tmp / "real";
    fs::create_directories(docs);
    const std::string make = "'" + std::string(NR_BINARY_DIR) + "/bin/engine_page_dump' '" +
                             docs.string() + "' > /dev/null 2>&1";
    return std::system(make.c_str()) == 0 ? docs : fs::path();
  }

  // The engine document mounted and the loading indicator gone.
  static bool mounted(WebDriver& driver) {
    return until(
        [&] {
          const auto a = driver.run("return globalThis.norvakPage?.W?.active === true && "
                                    "!document.getElementById('nr-loading');");
          return a && *a == true;
        },
        30s);
  }
  // The window's screenshot kept as test-artifacts/<name>; empty when none came.
  static fs::path keep_screenshot(WebDriver& driver, const std::string& name) {
    const auto shot = driver.command("GET", "/screenshot");
    if (!shot || !shot->is_string()) {
      return {};
    }
    const auto png = base::base64_decode_strict(shot->get<std::string>());
    if (!png) {
      return {};
    }
    const fs::path artefact = fs::path(NR_BINARY_DIR) / "test-artifacts" / name;
    fs::create_directories(artefact.parent_path());
    std::ofstream(artefact, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()),
               static_cast<std::streamsize>(png->size()));
    return artefact;
  }

  pid_t app_under(pid_t driver) {
    pid_t pid = 0;
    until([&] {
      const auto c = app_children_of(driver);
      pid = c.empty() ? 0 : c.front();
      return pid != 0;
    });
    return pid;
  }
};

TEST_F(WindowTest, HiddenUntilReadyThenShownAtLeastAtItsLeastSize) {
  auto [ready, reveal, env] = held_start("");
  ASSERT_TRUE(ready && reveal);
  WebDriver driver(env, tmp / "docs");
  ASSERT_TRUE(driver.ready()) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.start_session(NR_NORVAK_APP, {"--automation"})) << driver.last_error();
  const pid_t app = app_under(driver.pid());
  ASSERT_NE(app, 0);

  // Until the page reports ready, and while the reveal event holds it, no
  // window of the program is mapped.
  bool mapped_early = false;
  ASSERT_TRUE(until([&] {
    mapped_early |= !x->viewable_windows_of({app}).empty();
    return ready->is_signalled();
  })) << "app_ready never came";
  const auto hold = std::chrono::steady_clock::now() + 300ms;
  while (std::chrono::steady_clock::now() < hold) {
    mapped_early |= !x->viewable_windows_of({app}).empty();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(mapped_early);
  reveal->set();
  ASSERT_TRUE(until([&] { return !x->viewable_windows_of({app}).empty(); }, 10s));
  const auto shown = x->viewable_windows_of({app});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_GE(shown[0].width, 600);
  EXPECT_GE(shown[0].height, 500);

  // The page: grants, commands, raw bodies, both schemes.
  const fs::path doc = tmp / "docs/a.udf";
  const auto page = driver.run_async(R"JS(
    const done = arguments[arguments.length - 1];
    (async () => {
      const out = {};
      const h = globalThis.norvakHost;
      // Each step's value, or the text it failed with.
      const step = async (name, f) => {
        try { out[name] = await f(); } catch (e) { out[name] = 'failed: ' + e; }
      };
      await step('show', () => h.window.show().then(() => 'shown', (e) => e));
      await step('hide', () => h.window.hide().then(() => 'hidden', (e) => e));
      out.kind = h.kind;
      out.label = h.window.label;
      await step('info', () => h.invoke('startup_info'));
      await step('unknown', () => h.invoke('no_such_command').catch((e) => e));
      await step('missingKey', () => h.invoke('read_file_bytes', {}).catch((e) => e));
      await step('count', () => h.invoke('norvak_instance_count'));
      await step('stash', () => h.invoke('stash_doc', new Uint8Array([9, 1, 2, 3, 4]).subarray(1)));
      await step('read', async () => {
        const bytes = await h.invoke('read_file_bytes', {path: )JS" +
                                     json(doc.string()).dump() + R"JS(});
        return bytes instanceof ArrayBuffer ? new TextDecoder().decode(bytes) : typeof bytes;
      });
      await step('maximized', () => h.window.isMaximized());
      await step('crossWasm', async () => {
        const r = await fetch('norvak://localhost/wasm');
        return [r.status, (await r.arrayBuffer()).byteLength];
      });
      await step('ownWasm', async () => (await fetch('/wasm')).status);
      await step('missing', async () => (await fetch('/font/99999999')).status);
      // The scheme's not-found answer carries no headers: another origin
      // cannot read it.
      await step('crossMissing', async () => (await fetch('norvak://localhost/nope')).status);
      if (Array.isArray(out.crossWasm) && out.crossWasm[1] > 0) {
        await step('compiled', async () =>
          (await WebAssembly.compileStreaming(fetch('norvak://localhost/wasm'))) instanceof
          WebAssembly.Module);
      }
      done(out);
    })().catch((e) => done({error: String(e)}));
  )JS");
  ASSERT_TRUE(page) << driver.last_error();
  const json& p = *page;
  EXPECT_FALSE(p.contains("error")) << p.dump();
  EXPECT_EQ(p["show"], "window.show izinli değil");
  EXPECT_EQ(p["hide"], "window.hide izinli değil");
  EXPECT_EQ(p["kind"], "webkit");
  EXPECT_EQ(p["label"], "main");
  EXPECT_EQ(p["info"]["empty"], true);
  EXPECT_EQ(p["unknown"], "Command no_such_command not found");
  EXPECT_EQ(p["missingKey"], "invalid args `path` for command `read_file_bytes`: command "
                             "read_file_bytes missing required key path");
  // This window at least: the other window tests may run beside it.
  EXPECT_GE(p["count"].get<int>(), 1) << p["count"];
  EXPECT_EQ(p["stash"], 4);
  EXPECT_EQ(p["read"], "UDF stand-in bytes");
  EXPECT_EQ(p["crossWasm"][0], 200);
  EXPECT_EQ(p["ownWasm"], 200);
  EXPECT_EQ(p["missing"], 404);
  EXPECT_EQ(p["crossMissing"], "failed: TypeError: Load failed");
  if (p["crossWasm"][1].get<int>() > 0) {
    EXPECT_EQ(p["compiled"], true);
  }

  // A screenshot of the window, kept, and not blank.
  const auto shot = driver.command("GET", "/screenshot");
  ASSERT_TRUE(shot && shot->is_string()) << driver.last_error();
  const auto png = base::base64_decode_strict(shot->get<std::string>());
  ASSERT_TRUE(png);
  const fs::path artefact = fs::path(NR_BINARY_DIR) / "test-artifacts/norvak-app-window.png";
  fs::create_directories(artefact.parent_path());
  std::ofstream(artefact, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  const fs::path colours = tmp / "colours.txt";
  const std::string pil =
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1])"
      ".convert('RGB'); px=list(im.getdata()); bg=(14,17,18); "
      "print(len(set(px)), sum(1 for q in px if q!=bg)*1000//len(px))\" '" +
      artefact.string() + "' > '" + colours.string() + "'";
  ASSERT_EQ(std::system(pil.c_str()), 0);
  int distinct = 0;
  int per_mille_not_bg = 0;
  std::sscanf(read_text(colours).c_str(), "%d %d", &distinct, &per_mille_not_bg);
  EXPECT_GT(distinct, 16) << "screenshot " << artefact;
  EXPECT_GT(per_mille_not_bg, 5) << "screenshot " << artefact;

  // The window takes a size asked for, but not one below its least size.
  ASSERT_TRUE(driver.command("POST", "/window/rect", {{"width", 800}, {"height", 700}}))
      << driver.last_error();
  ASSERT_TRUE(until(
      [&] {
        const auto w = x->viewable_windows_of({app});
        return w.size() == 1 && w[0].width == 800 && w[0].height == 700;
      },
      5s))
      << "the window was not resized";
  ASSERT_TRUE(driver.command("POST", "/window/rect", {{"width", 300}, {"height", 300}}))
      << driver.last_error();
  std::this_thread::sleep_for(300ms);
  const auto rect = driver.command("GET", "/window/rect");
  ASSERT_TRUE(rect) << driver.last_error();
  EXPECT_GE((*rect)["width"].get<int>(), 600) << rect->dump();
  EXPECT_GE((*rect)["height"].get<int>(), 500) << rect->dump();
  const auto after = x->viewable_windows_of({app});
  ASSERT_EQ(after.size(), 1u);
  EXPECT_GE(after[0].width, 600);
  EXPECT_GE(after[0].height, 500);

  // A press on a drag region moves the window with the pointer (real X
  // events through XTest; without a window manager GDK moves it itself).
  ASSERT_TRUE(driver.command("POST", "/window/rect",
                             {{"x", 100}, {"y", 80}, {"width", 800}, {"height", 700}}));
  ASSERT_TRUE(until(
      [&] {
        const auto w = x->viewable_windows_of({app});
        return w.size() == 1 && w[0].x == 100 && w[0].y == 80 && w[0].width == 800;
      },
      5s))
      << "the window was not placed";
  ASSERT_TRUE(driver.run(R"JS(
    const d = document.createElement('div');
    d.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:40px;z-index:99999';
    window.__dragging = false;
    d.addEventListener('mousedown', (e) => {
      if (e.button === 0) norvakHost.window.startDragging().then(() => (window.__dragging = true));
    });
    document.body.append(d);
    return true;
  )JS"));
  Display* dpy = x->get();
  XTestFakeMotionEvent(dpy, -1, 150, 100, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XFlush(dpy);
  // The shell answers start_dragging once the move has begun.
  ASSERT_TRUE(until(
      [&] {
        const auto d = driver.run("return window.__dragging;");
        return d && *d == true;
      },
      10s, 20ms))
      << "startDragging never answered";
  for (int i = 1; i <= 10; ++i) {
    XTestFakeMotionEvent(dpy, -1, 150 + 12 * i, 100 + 9 * i, CurrentTime);
    XFlush(dpy);
    std::this_thread::sleep_for(20ms);
  }
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XFlush(dpy);
  EXPECT_TRUE(until(
      [&] {
        const auto w = x->viewable_windows_of({app});
        return w.size() == 1 && w[0].x == 220 && w[0].y == 170;
      },
      5s))
      << "dragged to " << x->viewable_windows_of({app})[0].x << ","
      << x->viewable_windows_of({app})[0].y;

  // Ending the session closes the window and ends the process.
  driver.end_session();
  EXPECT_TRUE(until(
      [&] {
        const auto c = app_children_of(driver.pid());
        return std::find(c.begin(), c.end(), app) == c.end();
      },
      10s));
}

// A hidden page runs no animations: had the loading overlay begun its fade
// there, it would start only once the window is shown and cover the first
// page then. Held at its reveal, the page is still hidden and the overlay
// already transparent or gone; shown, the page is visible.
TEST_F(WindowTest, TheLoadingOverlayIsGoneBeforeTheWindowIsShown) {
  auto [ready, reveal, env] = held_start("-overlay");
  ASSERT_TRUE(ready && reveal);
  WebDriver driver(env, tmp / "docs");
  ASSERT_TRUE(driver.ready()) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.start_session(NR_NORVAK_APP, {"--automation"})) << driver.last_error();
  const pid_t app = app_under(driver.pid());
  ASSERT_NE(app, 0);
  ASSERT_TRUE(until([&] { return ready->is_signalled(); })) << "app_ready never came";
  constexpr const char* kOverlay = R"JS(
    const n = document.getElementById('nr-loading');
    return {visibility: document.visibilityState,
            overlay: n ? getComputedStyle(n).opacity : 'removed'};
  )JS";
  const auto held = driver.run(kOverlay);
  ASSERT_TRUE(held) << driver.last_error();
  EXPECT_TRUE(x->viewable_windows_of({app}).empty());
  EXPECT_EQ((*held)["visibility"], "hidden") << held->dump();
  EXPECT_TRUE((*held)["overlay"] == "0" || (*held)["overlay"] == "removed") << held->dump();

  reveal->set();
  ASSERT_TRUE(until([&] { return !x->viewable_windows_of({app}).empty(); }, 10s));
  std::optional<json> shown;
  EXPECT_TRUE(until(
      [&] {
        shown = driver.run(kOverlay);
        return shown && (*shown)["visibility"] == "visible";
      },
      10s))
      << (shown ? shown->dump() : driver.last_error());
  EXPECT_TRUE(shown && ((*shown)["overlay"] == "0" || (*shown)["overlay"] == "removed"))
      << (shown ? shown->dump() : driver.last_error());
}

// A real document given on the command line boots into the page: the status
// names its pages and the screenshot shows white paper with ink on it.
TEST_F(WindowTest, ADocumentBootsToItsFirstPage) {
  const fs::path docs = real_documents();
  ASSERT_FALSE(docs.empty());
  auto ready = norvak_app::create_named_event("t-doc-ready");
  ASSERT_TRUE(ready);
  platform::Environment env = environment();
  env.set("NORVAK_READY_SIGNAL", "t-doc-ready");
  WebDriver driver(env, docs);
  ASSERT_TRUE(driver.ready()) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.start_session(NR_NORVAK_APP, {"--automation", (docs / "sample.udf").string()}))
      << driver.last_error();
  ASSERT_TRUE(until([&] { return ready->is_signalled(); }, 30s)) << "app_ready never came";
  // The page is mounted, its first page painted and the loading overlay
  // gone after its fade.
  std::optional<json> state;
  ASSERT_TRUE(until(
      [&] {
        state = driver.run(R"JS(
          const W = globalThis.norvakPage?.W;
          return {active: W?.active === true,
                  page: document.querySelector('#st-page')?.textContent ?? '',
                  loading: document.getElementById('nr-loading') !== null};
        )JS");
        return state && (*state)["active"] == true && (*state)["page"] == "Sayfa 1 / 3" &&
               (*state)["loading"] == false;
      },
      30s))
      << (state ? state->dump() : driver.last_error());
  // The interface is set in the desktop's font, which the host names: no
  // lookup of system-ui or of the Windows font on the road to the first page.
  const auto fonts = driver.run(
      "return {ui: getComputedStyle(document.documentElement).getPropertyValue('--ui-font')"
      ".trim(), body: getComputedStyle(document.body).fontFamily};");
  ASSERT_TRUE(fonts) << driver.last_error();
  const std::string ui = (*fonts)["ui"].get<std::string>();
  const std::string body = (*fonts)["body"].get<std::string>();
  // A quoted family (as the web view writes it back), then the generic one.
  EXPECT_TRUE((ui.starts_with("'") || ui.starts_with("\"")) && ui.ends_with(", sans-serif") &&
              ui.size() > std::string_view("'', sans-serif").size())
      << ui;
  EXPECT_EQ(body.find("system-ui"), std::string::npos) << body;
  EXPECT_EQ(body.find("Segoe"), std::string::npos) << body;
  const auto shot = driver.command("GET", "/screenshot");
  ASSERT_TRUE(shot && shot->is_string()) << driver.last_error();
  const auto png = base::base64_decode_strict(shot->get<std::string>());
  ASSERT_TRUE(png);
  const fs::path artefact = fs::path(NR_BINARY_DIR) / "test-artifacts/norvak-app-document.png";
  fs::create_directories(artefact.parent_path());
  std::ofstream(artefact, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  // Paper: pixels of pure white; ink: dark pixels inside the paper's rows.
  const fs::path counts = tmp / "paper.txt";
  const std::string pil =
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1])"
      ".convert('RGB'); w,h=im.size; px=im.load(); "
      "white=sum(1 for y in range(h) for x in range(w) if px[x,y]==(255,255,255)); "
      "rows=[y for y in range(h) if sum(1 for x in range(w) if px[x,y]==(255,255,255))>w//4]; "
      "ink=sum(1 for y in rows for x in range(w) if sum(px[x,y])<200); "
      "print(white*1000//(w*h), ink)\" '" +
      artefact.string() + "' > '" + counts.string() + "'";
  ASSERT_EQ(std::system(pil.c_str()), 0);
  int white_per_mille = 0;
  int ink = 0;
  std::sscanf(read_text(counts).c_str(), "%d %d", &white_per_mille, &ink);
  EXPECT_GT(white_per_mille, 150) << "screenshot " << artefact;
  EXPECT_GT(ink, 200) << "screenshot " << artefact;
  // Nothing stood between the page and the screenshot.
  const auto boxes =
      driver.run("return [...document.querySelectorAll('.dlg-ov, .print-ov, .upd-ov')].map((e) => "
                 "e.textContent.slice(0, 60));");
  ASSERT_TRUE(boxes) << driver.last_error();
  EXPECT_EQ(*boxes, json::array()) << "screenshot " << artefact;
  driver.end_session();
}

// The welcome screen after a real open: the document just shown comes back
// as a card whose thumbnail the host drew, kept as a screenshot; Pillow
// finds paper and ink inside the card's thumbnail box.
TEST_F(WindowTest, TheWelcomeScreenShowsTheDocumentOpenedBefore) {
  const fs::path docs = real_documents();
  ASSERT_FALSE(docs.empty());
  const std::string sample = (docs / "sample.udf").string();
  WebDriver driver(environment(), docs);
  ASSERT_TRUE(driver.ready()) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.start_session(NR_NORVAK_APP, {"--automation", sample})) << driver.last_error();
  ASSERT_TRUE(mounted(driver)) << driver.last_error();
  // The ribbon's close button, as the user closes the document.
  ASSERT_TRUE(driver.run("document.getElementById('r-close').click(); return true;"))
      << driver.last_error();
  std::optional<json> card;
  ASSERT_TRUE(until(
      [&] {
        card = driver.run(R"JS(
          const empty = document.getElementById('empty');
          const img = document.querySelector('#wc-recent .wc-card .wc-thumb img');
          if (!empty || getComputedStyle(empty).display === 'none' || !img || !img.complete) return null;
          const r = img.parentElement.getBoundingClientRect();
          const c = img.closest('.wc-card');
          return {path: c.dataset.path, name: c.querySelector('.wc-name').textContent,
                  width: img.naturalWidth, modal: !!document.querySelector('.dlg-ov'),
                  box: [Math.round(r.left), Math.round(r.top), Math.round(r.right), Math.round(r.bottom)]};
        )JS");
        return card && card->is_object();
      },
      30s))
      << (card ? card->dump() : driver.last_error());
  EXPECT_EQ((*card)["path"], sample);
  EXPECT_EQ((*card)["name"], "sample.udf");
  EXPECT_EQ((*card)["width"], 224);
  EXPECT_FALSE((*card)["modal"].get<bool>());
  ASSERT_TRUE(driver.run_async(R"JS(
    const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
  )JS"));
  const fs::path artefact = keep_screenshot(driver, "norvak-app-welcome.png");
  ASSERT_FALSE(artefact.empty()) << driver.last_error();
  const auto& b = (*card)["box"];
  const fs::path counts = tmp / "thumb.txt";
  const std::string pil =
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1])"
      ".convert('RGB').crop(tuple(int(v) for v in sys.argv[2:6])); px=list(im.getdata()); "
      "print(sum(1 for p in px if min(p)>200)*100//len(px), sum(1 for p in px if sum(p)<300))\" '" +
      artefact.string() + "' " + std::to_string(b[0].get<int>()) + " " +
      std::to_string(b[1].get<int>()) + " " + std::to_string(b[2].get<int>()) + " " +
      std::to_string(b[3].get<int>()) + " > '" + counts.string() + "'";
  ASSERT_EQ(std::system(pil.c_str()), 0);
  int paper_pct = 0;
  int ink = 0;
  ASSERT_EQ(std::sscanf(read_text(counts).c_str(), "%d %d", &paper_pct, &ink), 2);
  // A page of small print: light paper around dark lines.
  EXPECT_GT(paper_pct, 40) << "screenshot " << artefact;
  EXPECT_GT(ink, 200) << "screenshot " << artefact;
  driver.end_session();
}

// The print dialog as WebKitGTK draws it, in both themes: every control
// and label inside the panel across, and its text readable on its face
// (the screenshot judged by Pillow, control_contrast.py). WebKitGTK drew
// its selects with a light face under the dark theme's light text. The
// screenshots are kept.
TEST_F(WindowTest, ThePrintDialogReadsInBothThemes) {
  const fs::path docs = real_documents();
  ASSERT_FALSE(docs.empty());
  platform::Environment env = environment();
  // No print server: the program's own PDF output is the one printer.
  env.set("CUPS_SERVER", (tmp / "run/no-cups.sock").string());
  WebDriver driver(env, docs);
  ASSERT_TRUE(driver.ready()) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.start_session(NR_NORVAK_APP, {"--automation", (docs / "sample.udf").string()}))
      << driver.last_error();
  ASSERT_TRUE(mounted(driver)) << driver.last_error();
  for (const std::string theme : {"dark", "light"}) {
    SCOPED_TRACE(theme);
    ASSERT_TRUE(driver.run("const t = " + json(theme).dump() + R"JS(;
      if ((document.body.dataset.theme === 'light' ? 'light' : 'dark') !== t) {
        document.getElementById('theme-toggle').click();
      }
      globalThis.norvakPage.W.printDoc();
      return true;
    )JS"));
    // The printer's papers are in, the first preview has come.
    ASSERT_TRUE(until(
        [&] {
          const auto r = driver.run("return document.querySelector('.pp-img')?.naturalWidth > 0 && "
                                    "document.querySelectorAll('.pr-pa option').length > 0;");
          return r && *r == true;
        },
        30s));
    // The longest paper name, and the custom scale with its number field.
    const auto controls = driver.run_async(R"JS(
      const done = arguments[arguments.length - 1];
      const pick = (sel, value) => {
        const s = document.querySelector(sel);
        s.value = value;
        s.dispatchEvent(new Event('change', { bubbles: true }));
      };
      const papers = [...document.querySelectorAll('.pr-pa option')];
      pick('.pr-pa', papers.sort((a, b) => b.text.length - a.text.length)[0].value);
      pick('.pr-sc', 'custom');
      // Measured once the changes have been drawn, for the screenshot
      // shows the last frame drawn.
      requestAnimationFrame(() => requestAnimationFrame(() => {
        const panel = document.querySelector('.print-panel').getBoundingClientRect();
        const out = [];
        const wanted = '.print-panel :is(select, input, button, legend, label, .pp-hint, ' +
                       '.pp-sum, .pv-lbl, .pp-title, .pp-grid > span:not([class]))';
        for (const e of document.querySelectorAll(wanted)) {
          const r = e.getBoundingClientRect();
          if (!r.width || !r.height || e.type === 'radio' || e.type === 'checkbox') continue;
          // The inner part: rounded corners show what lies behind, and a
          // select's caret is a mark beside its text.
          const caret = e.tagName === 'SELECT' ? 20 : 0;
          out.push({ name: (e.className || e.tagName).split(' ')[0] + ':' + e.tagName.toLowerCase(),
                     x: Math.ceil(r.left + 6), y: Math.ceil(r.top + 2),
                     w: Math.floor(r.width - 12 - caret), h: Math.floor(r.height - 4),
                     inside: r.left >= panel.left - 0.5 && r.right <= panel.right + 0.5,
                     disabled: e.disabled === true,
                     primary: e.classList.contains('primary') });
        }
        done({ controls: out, dpr: devicePixelRatio });
      }));
    )JS");
    ASSERT_TRUE(controls && (*controls)["controls"].size() >= 10) << driver.last_error();
    ASSERT_EQ((*controls)["dpr"], 1);
    const auto shot = driver.command("GET", "/screenshot");
    ASSERT_TRUE(shot && shot->is_string()) << driver.last_error();
    const auto png = base::base64_decode_strict(shot->get<std::string>());
    ASSERT_TRUE(png);
    const fs::path artefact =
        fs::path(NR_BINARY_DIR) / ("test-artifacts/norvak-app-print-" + theme + ".png");
    fs::create_directories(artefact.parent_path());
    std::ofstream(artefact, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()),
               static_cast<std::streamsize>(png->size()));
    const fs::path rects = tmp / "rects.json";
    write_text(rects, (*controls)["controls"].dump());
    const fs::path judged = tmp / "contrast.txt";
    const std::string judge = "/usr/bin/python3 '" + std::string(NR_SOURCE_DIR) +
                              "/app/shell/tests/control_contrast.py' '" + artefact.string() +
                              "' '" + rects.string() + "' > '" + judged.string() + "'";
    ASSERT_EQ(std::system(judge.c_str()), 0);
    std::istringstream lines(read_text(judged));
    for (const json& c : (*controls)["controls"]) {
      std::string name;
      double ratio = 0;
      lines >> name >> ratio;
      EXPECT_TRUE(c["inside"].get<bool>()) << c.dump() << " reaches past the panel, " << artefact;
      // WCAG's least for controls; disabled ones 2; the primary button's
      // white on the accent, which the style sheet fixes, 2.2 (2.4 on the
      // dark theme's teal).
      const double least = c["disabled"].get<bool>() ? 2.0 : (c["primary"].get<bool>() ? 2.2 : 3.0);
      EXPECT_GE(ratio, least) << c.dump() << " in " << artefact;
    }
    ASSERT_TRUE(driver.run("document.querySelector('.pr-cancel').click(); return true;"));
    ASSERT_TRUE(until([&] {
      const auto r = driver.run("return document.querySelector('.print-ov') === null;");
      return r && *r == true;
    }));
  }
  driver.end_session();
}

// The native road in the real window: NORVAK_NATIVE=1 shows the host's
// pages as images, the automation script of NORVAK_EDIT types, formats and
// saves through the page's runner, and the host's render log (stderr with
// NORVAK_RENDERLOG, one line per page the /page/ route rendered or patched)
// shows that after the edit only the edited page was fetched again; the
// page's own image addresses say the same. The saved file passes unzip and
// xmllint.
TEST_F(WindowTest, TheNativeRoadTypesFormatsAndSavesAndRefetchesOnlyTheEditedPage) {
  const fs::path docs = tmp / "native";
  fs::create_directories(docs);
  const fs::path source = docs / "uc.udf";
  {
    auto fonts = snapshot::fontset::FontSet::system();
    ASSERT_TRUE(fonts) << fonts.error().message;
    norvak_app::AppState state(std::move(*fonts));
    auto info = norvak_app::doc_new(state);
    ASSERT_TRUE(info);
    for (int p = 1; p <= 3; ++p) {
      ASSERT_TRUE(norvak_app::doc_insert(state, info->id,
                                         "Sayfa " + std::to_string(p) + ": dilekçenin metni."));
      if (p < 3) {
        ASSERT_TRUE(norvak_app::doc_insert_page_break(state, info->id));
      }
    }
    ASSERT_TRUE(norvak_app::doc_save(state, info->id, source.string()));
  }
  const fs::path saved = docs / "kayit.udf";
  const fs::path log = tmp / "app-stderr.txt";
  // The program behind a wrapper that keeps its standard error.
  const fs::path wrapper = tmp / "norvak-app-stderr.sh";
  write_text(wrapper, "#!/bin/sh\nexec '" + std::string(NR_NORVAK_APP) + "' \"$@\" 2>>'" +
                          log.string() + "'\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  platform::Environment env = environment();
  env.set("NORVAK_NATIVE", "1");
  env.set("NORVAK_RENDERLOG", "1");
  env.set("NORVAK_EDIT", "caret:8;type:Yeni ;selset:0,5;bold;save:" + saved.string());
  WebDriver driver(env, docs);
  ASSERT_TRUE(driver.ready()) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.start_session(wrapper.string(), {"--automation", source.string()}))
      << driver.last_error();
  ASSERT_TRUE(until([&] { return fs::exists(saved); }, 60s)) << read_text(log);

  // The page: three images, the first at a later version, the others never
  // reloaded.
  std::optional<json> state;
  ASSERT_TRUE(until(
      [&] {
        state = driver.run(R"JS(
          const n = globalThis.norvakPage?.native;
          const d = n?.docs[n.active];
          if (!d) return null;
          return {urls: d.imgs.map((i) => i.dataset.url ?? ''),
                  loaded: d.imgs.every((i) => i.complete && i.naturalWidth > 0),
                  editing: d.editing,
                  name: document.querySelector('#st-name')?.textContent ?? ''};
        )JS");
        return state && state->is_object() && (*state)["loaded"] == true &&
               (*state)["editing"] == false;
      },
      30s))
      << (state ? state->dump() : driver.last_error());
  const auto& urls = (*state)["urls"];
  ASSERT_EQ(urls.size(), 3u) << state->dump();
  EXPECT_FALSE(urls[0].get<std::string>().ends_with("/0")) << state->dump();
  EXPECT_TRUE(urls[1].get<std::string>().ends_with("/0")) << state->dump();
  EXPECT_TRUE(urls[2].get<std::string>().ends_with("/0")) << state->dump();
  // The script's save is not applied to the view: the dirty mark stays
  // until the next state.
  EXPECT_EQ((*state)["name"], "● uc.udf");
  // The host: pages 2 and 3 rendered once, never patched; the edited first
  // page rendered again.
  const std::string text = read_text(log);
  std::map<std::string, int> full;
  std::map<std::string, int> patched;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    for (const char* page : {"page=0 ", "page=1 ", "page=2 "}) {
      if (line.starts_with(std::string("NORVAK_RENDER ") + page)) {
        ++full[page];
      } else if (line.starts_with(std::string("NORVAK_PATCH ") + page)) {
        ++patched[page];
      }
    }
  }
  EXPECT_EQ(full["page=1 "], 1) << text;
  EXPECT_EQ(full["page=2 "], 1) << text;
  EXPECT_EQ(patched["page=1 "], 0) << text;
  EXPECT_EQ(patched["page=2 "], 0) << text;
  EXPECT_GE(full["page=0 "] + patched["page=0 "], 2) << text;

  // The saved file.
  const fs::path xml = tmp / "kayit.xml";
  ASSERT_EQ(std::system(("unzip -p '" + saved.string() + "' content.xml > '" + xml.string() + "'")
                            .c_str()),
            0);
  ASSERT_EQ(std::system(("xmllint --noout '" + xml.string() + "'").c_str()), 0);
  const auto xpath = [&](const std::string& query) {
    const fs::path out = tmp / "xpath.txt";
    std::system(("xmllint --xpath '" + query + "' '" + xml.string() + "' > '" + out.string() +
                 "' 2>/dev/null")
                    .c_str());
    return read_text(out);
  };
  EXPECT_TRUE(xpath("string(/template/content)").starts_with("Sayfa 1:Yeni dilekçenin metni."))
      << xpath("string(/template/content)");
  EXPECT_EQ(xpath("string(/template/elements/paragraph[1]/content[1]/@bold)"), "true\n");

  // The first page's image holds the text and is shown.
  const auto ink = driver.run(R"JS(
    const img = globalThis.norvakPage.native.docs[0].imgs[0];
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    let dark = 0;
    for (let i = 0; i < px.length; i += 4) if (px[i] + px[i + 1] + px[i + 2] < 300) dark++;
    return {dark, opacity: getComputedStyle(img).opacity};
  )JS");
  ASSERT_TRUE(ink && ink->is_object()) << driver.last_error();
  EXPECT_GT((*ink)["dark"].get<int>(), 200) << ink->dump();
  EXPECT_EQ((*ink)["opacity"], "1") << ink->dump();
  const auto shot = driver.command("GET", "/screenshot");
  ASSERT_TRUE(shot && shot->is_string()) << driver.last_error();
  const auto png = base::base64_decode_strict(shot->get<std::string>());
  ASSERT_TRUE(png);
  const fs::path artefact = fs::path(NR_BINARY_DIR) / "test-artifacts/norvak-app-native.png";
  fs::create_directories(artefact.parent_path());
  std::ofstream(artefact, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  driver.end_session();
}

// What the X server shows of page 1 is what render_tool draws of it, pixel
// for pixel, in the window as it starts by default (no renderer variable):
// a canvas scaled by the compositor, or composited by GL on the processor,
// loses whole pixel rows of the text.
TEST_F(WindowTest, PageOneOnTheScreenIsTheRenderersImage) {
  const fs::path docs = tmp / "real";
  fs::create_directories(docs);
  const std::string bin = std::string(NR_BINARY_DIR) + "/bin/";
  ASSERT_EQ(std::system(
                ("'" + bin + "engine_page_dump' '" + docs.string() + "' > /dev/null 2>&1").c_str()),
            0);
  // This program is the .udf handler, so that no question covers the page.
  const fs::path config = tmp / "config";
  fs::create_directories(config);
  fs::create_directories(tmp / "data/applications");
  write_text(tmp / "data/applications/com.norvak.editor.desktop",
             "[Desktop Entry]\nType=Application\nName=Norvak Duruva\nExec=" +
                 std::string(NR_NORVAK_APP) + " %f\nMimeType=application/x-udf;\n");
  ScopedEnv config_home("XDG_CONFIG_HOME", config.string());
  ASSERT_EQ(std::system("xdg-mime default com.norvak.editor.desktop application/x-udf"), 0);
  platform::Environment env = environment();
  env.unset("WEBKIT_DISABLE_DMABUF_RENDERER");
  WebDriver driver(env, docs);
  ASSERT_TRUE(driver.ready()) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.start_session(NR_NORVAK_APP, {"--automation", (docs / "sample.udf").string()}))
      << driver.last_error();
  const pid_t app = app_under(driver.pid());
  // Mounted, page 1 drawn, the loading overlay gone; the caret (which
  // blinks) hidden. The page's rectangle in device pixels, clipped to the
  // stage, and the scale it was drawn at.
  std::optional<json> page;
  ASSERT_TRUE(until(
      [&] {
        page = driver.run(R"JS(
          const v = globalThis.norvakPage?.view?.();
          const pg = v?.st.pages[0];
          if (!globalThis.norvakPage?.W.active || !pg?.ctx || pg.fresh ||
              document.getElementById('nr-loading')) return null;
          if (!document.getElementById('t-no-caret')) {
            const s = document.createElement('style');
            s.id = 't-no-caret';
            s.textContent = '.caret { visibility: hidden !important; }';
            document.head.append(s);
          }
          const c = pg.canvas.getBoundingClientRect();
          const st = document.getElementById('stage').getBoundingClientRect();
          const k = devicePixelRatio;
          return {px: v.st.px, dpr: k, bitmap: [pg.canvas.width, pg.canvas.height],
                  left: c.left * k, top: c.top * k,
                  visible: [Math.max(c.left, st.left) * k, Math.max(c.top, st.top) * k,
                            Math.min(c.right, st.right) * k, Math.min(c.bottom, st.bottom) * k]};
        )JS");
        return page && page->is_object();
      },
      30s, 50ms))
      << driver.last_error();
  const json& p = *page;
  // The renderer's image of page 1 at the page's scale, as raw RGB.
  const fs::path png = tmp / "native";
  const std::string px = json(p["px"]).dump();
  ASSERT_EQ(std::system(("'" + bin + "render_tool' '" + (docs / "sample.udf").string() + "' '" +
                         png.string() + "' " + px + " > /dev/null")
                            .c_str()),
            0);
  const fs::path rgb = tmp / "native.rgb";
  ASSERT_EQ(
      std::system(
          ("convert '" + png.string() + "-1.png' -depth 8 'rgb:" + rgb.string() + "'").c_str()),
      0);
  const std::string want = read_text(rgb);
  const int bw = p["bitmap"][0].get<int>();
  const int bh = p["bitmap"][1].get<int>();
  ASSERT_EQ(want.size(), static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh) * 3);
  const int vx0 = static_cast<int>(std::ceil(p["visible"][0].get<double>()));
  const int vy0 = static_cast<int>(std::ceil(p["visible"][1].get<double>()));
  const int vx1 = static_cast<int>(std::floor(p["visible"][2].get<double>()));
  const int vy1 = static_cast<int>(std::floor(p["visible"][3].get<double>()));
  ASSERT_GT(vx1 - vx0, 500);
  ASSERT_GT(vy1 - vy0, 200);
  // The window's pixels against the image, the page placed at its device
  // position (a half pixel of layout rounds either way: the best of the
  // placements around it counts). Until the screen shows the hidden caret.
  struct Match {
    long differ = -1;
    int worst = 0;
    long pixels = 0;
  };
  Match best;
  const bool matched = until(
      [&] {
        const auto shown = x->viewable_windows_of({app});
        if (shown.size() != 1) {
          return false;
        }
        const auto screen = x->pixels(shown[0]);
        if (!screen) {
          return false;
        }
        const int ww = shown[0].width;
        const int wh = shown[0].height;
        best = {};
        const int ox = static_cast<int>(std::lround(p["left"].get<double>()));
        const int oy = static_cast<int>(std::lround(p["top"].get<double>()));
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            Match m;
            for (int y = vy0 + 1; y < vy1 - 1 && y < wh; ++y) {
              for (int x0 = vx0 + 1; x0 < vx1 - 1 && x0 < ww; ++x0) {
                const int bx = x0 - ox - dx;
                const int by = y - oy - dy;
                if (bx < 0 || by < 0 || bx >= bw || by >= bh) {
                  continue;
                }
                const uint32_t c = (*screen)[static_cast<std::size_t>(y) * ww + x0];
                const char* w = want.data() + (static_cast<std::size_t>(by) * bw + bx) * 3;
                int d = 0;
                for (int k = 0; k < 3; ++k) {
                  const int got = static_cast<int>((c >> (16 - 8 * k)) & 0xff);
                  d = std::max(d, std::abs(got - static_cast<int>(static_cast<uint8_t>(w[k]))));
                }
                m.pixels++;
                if (d != 0) {
                  m.differ++;
                }
                m.worst = std::max(m.worst, d);
              }
            }
            m.differ++; // counted from -1
            if (best.differ < 0 || m.differ < best.differ) {
              best = m;
            }
          }
        }
        return best.pixels > 100000 && best.differ * 1000 <= best.pixels && best.worst <= 8;
      },
      15s, 200ms);
  std::printf("%ld of %ld pixels differ, by up to %d\n", best.differ, best.pixels, best.worst);
  EXPECT_TRUE(matched) << best.differ << " of " << best.pixels << " pixels differ, by up to "
                       << best.worst << " (scale " << px << ")";
  driver.end_session();
}

// The system clipboard of the real window, seen by xclip: a copy from the
// document offers HTML, RTF and UTF-8 text; a PNG that xclip owns pastes
// as a picture of its natural size (96 px to the inch).
TEST_F(WindowTest, TheDocumentsClipboardIsTheSystemsClipboard) {
  const fs::path docs = real_documents();
  ASSERT_FALSE(docs.empty());
  WebDriver driver(environment(), docs);
  ASSERT_TRUE(driver.ready()) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.start_session(NR_NORVAK_APP, {"--automation", (docs / "sample.udf").string()}))
      << driver.last_error();
  ASSERT_TRUE(mounted(driver)) << driver.last_error();

  const auto copied = driver.run_async(R"JS(
    const done = arguments[arguments.length - 1];
    const { W } = globalThis.norvakPage;
    W.ex.nr_set_selection(0, 40);
    W.copy().then(() => done(W._lastCopyText ?? ''), (e) => done('HATA ' + e));
  )JS");
  ASSERT_TRUE(copied && copied->is_string()) << driver.last_error();
  const std::string copied_text = copied->get<std::string>();
  ASSERT_FALSE(copied_text.empty());
  ASSERT_FALSE(copied_text.starts_with("HATA")) << copied_text;
  const fs::path out = tmp / "xclip.txt";
  const auto xclip = [&](const std::string& target) {
    const std::string cmd = "timeout 10 xclip -o -selection clipboard -t " + target + " > '" +
                            out.string() + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0 ? read_text(out) : std::string();
  };
  const std::string targets = xclip("TARGETS");
  for (const char* t : {"text/html", "text/rtf", "UTF8_STRING"}) {
    EXPECT_NE(targets.find(t), std::string::npos) << t << " missing from:\n" << targets;
  }
  EXPECT_EQ(xclip("UTF8_STRING"), copied_text);
  EXPECT_NE(xclip("text/html").find("<html"), std::string::npos);
  EXPECT_TRUE(xclip("text/rtf").starts_with("{\\rtf1"));

  // xclip keeps serving the picture from its background child.
  const fs::path png = tmp / "p.png";
  ASSERT_EQ(std::system(("convert -size 96x48 xc:#3060a0 '" + png.string() + "'").c_str()), 0);
  ASSERT_EQ(std::system(("xclip -selection clipboard -t image/png -i '" + png.string() +
                         "' > /dev/null 2>&1")
                            .c_str()),
            0);
  std::optional<json> box;
  ASSERT_TRUE(until(
      [&] {
        box = driver.run_async(R"JS(
          const done = arguments[arguments.length - 1];
          const { W } = globalThis.norvakPage;
          const ex = W.ex;
          ex.nr_set_caret(0);
          W.paste(true).then(() => {
            const msg = document.getElementById('st-msg')?.textContent ?? '';
            if (msg !== 'Panodaki görsel eklendi') return done({ msg });
            const v = BigInt(ex.nr_image_box(0));
            const t = new TextDecoder().decode(
              new Uint8Array(ex.memory.buffer, Number(v >> 32n), Number(v & 0xffffffffn)).slice());
            done({ msg, box: JSON.parse(t) });
          }, (e) => done({ msg: 'HATA ' + e }));
        )JS");
        return box && box->contains("box");
      },
      15s))
      << (box ? box->dump() : driver.last_error());
  EXPECT_NEAR((*box)["box"]["w"].get<double>(), 72.0, 0.6) << box->dump();
  EXPECT_NEAR((*box)["box"]["h"].get<double>(), 36.0, 0.6) << box->dump();
  driver.end_session();
}

// The ribbon's five tabs in both themes, in the real window at the full
// screen width and at the least window width, kept as screenshots: at both
// widths the window buttons and the zoom field are inside the window and
// reach a click, and the light theme paints the title bar in its own
// colour; a disabled control shows its tooltip under a real pointer. The
// default-program question is answered beforehand (this program is the
// .udf handler of the test's XDG homes), so no box covers the ribbon.
TEST_F(WindowTest, RibbonTabsInBothThemesAtFullAndLeastWidth) {
  ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "config").string()};
  ASSERT_TRUE(norvak_app::make_default_udf_handler(NR_NORVAK_APP));
  ASSERT_EQ(norvak_app::udf_default_handler().value_or(""), "yes");
  const fs::path docs = real_documents();
  ASSERT_FALSE(docs.empty());
  WebDriver driver(environment(), docs);
  ASSERT_TRUE(driver.ready()) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.start_session(NR_NORVAK_APP, {"--automation", (docs / "sample.udf").string()}))
      << driver.last_error();
  const pid_t app = app_under(driver.pid());
  ASSERT_NE(app, 0);
  ASSERT_TRUE(mounted(driver)) << driver.last_error();

  const fs::path shots = fs::path(NR_BINARY_DIR) / "test-artifacts";
  fs::create_directories(shots);
  // Each element's centre hits the element itself and lies inside the
  // window; the spacer's centre is a point of plain title bar.
  const std::string probe = R"JS(
    const reach = (id) => {
      const e = document.getElementById(id);
      const r = e.getBoundingClientRect();
      const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return r.width > 0 && r.left >= 0 && r.right <= innerWidth && (at === e || e.contains(at));
    };
    const sp = document.querySelector('.tb-spacer').getBoundingClientRect();
    const frame = document.querySelector('.ribbon-body.active .tool-frame');
    return {width: innerWidth, close: reach('win-close'), zoom: reach('st-zoom'),
            fits: frame.scrollWidth <= frame.clientWidth + 1,
            modal: !!document.querySelector('.dlg-ov'),
            spacer: [Math.round(sp.left + sp.width / 2), Math.round(sp.top + sp.height / 2)]};
  )JS";
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1600, 900}, {600, 500}}) {
    ASSERT_TRUE(driver.command("POST", "/window/rect", {{"width", w}, {"height", h}}))
        << driver.last_error();
    ASSERT_TRUE(until(
        [&] {
          const auto win = x->viewable_windows_of({app});
          const auto inner = driver.run("return innerWidth;");
          return win.size() == 1 && win[0].width == w && inner && *inner == w;
        },
        10s))
        << "the window did not take " << w << "x" << h;
    for (const std::string theme : {"dark", "light"}) {
      ASSERT_TRUE(driver.run("document.body.dataset.theme === '" + theme +
                             "' || document.getElementById('theme-toggle').click(); return true;"));
      for (const std::string tab : {"dosya", "giris", "ekle", "sayfa", "gorunum"}) {
        ASSERT_TRUE(
            driver.run("document.querySelector('.rtab[data-tab=\"" + tab + "\"]').click();"));
        ASSERT_TRUE(driver.run_async(kSettle)) << driver.last_error();
        const auto p = driver.run(probe);
        ASSERT_TRUE(p) << driver.last_error();
        const std::string at = std::to_string(w) + " " + theme + " " + tab;
        EXPECT_EQ((*p)["width"], w) << at;
        EXPECT_TRUE((*p)["close"].get<bool>()) << at << ": the close button is off the window";
        EXPECT_TRUE((*p)["zoom"].get<bool>()) << at << ": the zoom field is off the window";
        EXPECT_TRUE((*p)["fits"].get<bool>()) << at << ": the panel overflows";
        EXPECT_FALSE((*p)["modal"].get<bool>()) << at << ": a box covers the ribbon";
        const auto shot = driver.command("GET", "/screenshot");
        ASSERT_TRUE(shot && shot->is_string()) << driver.last_error();
        const auto png = base::base64_decode_strict(shot->get<std::string>());
        ASSERT_TRUE(png);
        const fs::path file =
            shots / ("ribbon-" + std::to_string(w) + "-" + theme + "-" + tab + ".png");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()),
                   static_cast<std::streamsize>(png->size()));
        // PIL: the picture's size, the title bar's colour at the spacer and
        // the number of colours in the ribbon band.
        const fs::path out = tmp / "shot.txt";
        const std::string pil =
            "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1])"
            ".convert('RGB'); x,y=int(sys.argv[2]),int(sys.argv[3]); r,g,b=im.getpixel((x,y)); "
            "band=im.crop((0,39,im.size[0],150)); "
            "print(im.size[0], '%02x%02x%02x' % (r,g,b), len(set(band.getdata())))\" '" +
            file.string() + "' " + std::to_string((*p)["spacer"][0].get<int>()) + " " +
            std::to_string((*p)["spacer"][1].get<int>()) + " > '" + out.string() + "'";
        ASSERT_EQ(std::system(pil.c_str()), 0);
        int width = 0;
        char bar[16] = {};
        int colours = 0;
        ASSERT_EQ(std::sscanf(read_text(out).c_str(), "%d %15s %d", &width, bar, &colours), 3);
        EXPECT_EQ(width, w) << file;
        EXPECT_EQ(std::string(bar), theme == "light" ? "d8e7e3" : "0f1214") << file;
        EXPECT_GT(colours, 40) << file << ": the ribbon looks empty";
      }
    }
  }

  // A ribbon button shows its tooltip under a real pointer.
  ASSERT_TRUE(driver.run("document.querySelector('.rtab[data-tab=\"dosya\"]').click();"));
  ASSERT_TRUE(driver.run_async(kSettle)) << driver.last_error();
  const auto button = driver.run(R"JS(
    const b = document.getElementById('app-settings');
    const r = b.getBoundingClientRect();
    return {x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)};
  )JS");
  ASSERT_TRUE(button) << driver.last_error();
  const auto win = x->viewable_windows_of({app});
  ASSERT_EQ(win.size(), 1u);
  Display* dpy = x->get();
  XTestFakeMotionEvent(dpy, -1, win[0].x + (*button)["x"].get<int>() - 20,
                       win[0].y + (*button)["y"].get<int>(), CurrentTime);
  XFlush(dpy);
  XTestFakeMotionEvent(dpy, -1, win[0].x + (*button)["x"].get<int>(),
                       win[0].y + (*button)["y"].get<int>(), CurrentTime);
  XFlush(dpy);
  std::optional<json> tip;
  EXPECT_TRUE(until(
      [&] {
        tip = driver.run("const t = document.getElementById('nr-tip');"
                         "return t.classList.contains('on') ? t.textContent : '';");
        return tip && *tip == "Ayarlar (uygulama tercihleri)";
      },
      10s))
      << (tip ? tip->dump() : driver.last_error());
  driver.end_session();
}

// A window started with NORVAK_EDIT on a new document runs the script by
// itself and saves, no driver in between: what it saved and traced is read
// back by unzip, xmllint and the trace file.
class ScriptedWindowTest : public WindowTest {
protected:
  fs::path trace = tmp / "trace.log";
  std::optional<platform::ChildProcess> app;

  void TearDown() override {
    if (app) {
      ::kill(-app->pid(), SIGKILL);
      app->wait();
    }
  }

  // The program on a new document with the script, ended with its group at
  // the test's end; false when it could not start.
  bool launch(const std::string& script, const fs::path& file = {}) {
    platform::Environment env = environment();
    if (file.empty()) {
      env.set("NORVAK_NEW", "1");
    }
    env.set("NORVAK_EDIT", script);
    env.set("NORVAK_TRACE_FILE", trace.string());
    platform::SpawnRequest r;
    r.program = NR_NORVAK_APP;
    if (!file.empty()) {
      r.args = {file.string()};
    }
    r.working_folder = tmp / "docs";
    r.environment = env;
    r.own_process_group = true;
    auto started = platform::ChildProcess::spawn(r);
    EXPECT_TRUE(started) << started.error();
    if (started) {
      app.emplace(std::move(*started));
    }
    return app.has_value();
  }
  // The page's trace lines without the process id.
  std::vector<std::string> trace_lines() const {
    std::vector<std::string> out;
    const std::string text = read_text(trace);
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t nl = text.find('\n', at);
      std::string line = text.substr(at, nl - at);
      if (const auto close = line.find("] "); line.starts_with("[") && close != std::string::npos) {
        line = line.substr(close + 2);
      }
      out.push_back(line);
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
  }
  bool traced(const std::string& prefix) const {
    const auto lines = trace_lines();
    return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.starts_with(prefix); });
  }
  // What a shell command printed.
  std::string output_of(const std::string& command) const {
    const fs::path out = tmp / "out.txt";
    EXPECT_EQ(std::system((command + " > '" + out.string() + "' 2>&1").c_str()), 0) << command;
    return read_text(out);
  }
  // xmllint's answer without the line feed it adds.
  std::string xpath(const fs::path& udf, const std::string& expr) const {
    std::string out = output_of("unzip -p '" + udf.string() + "' content.xml | xmllint --xpath '" +
                                expr + "' -");
    if (out.ends_with('\n')) {
      out.pop_back();
    }
    return out;
  }
  // Waits until the screen shows the paper (white columns over 400 px wide)
  // with text on its top 200 rows; the screen is kept as `name`.
  ::testing::AssertionResult paper_shows_text(const std::string& name) const;
};

// The screen as the X server shows it, kept as `name` among the test
// artefacts, and the whole numbers that `python` prints about it (a
// Python body over `im`, the screen as an RGB PIL image); empty when the
// screen could not be read or fewer than `expected` numbers came.
std::vector<int> screen_figures(const std::string& name, const std::string& python,
                                std::size_t expected, const fs::path& tmp) {
  const fs::path artefact = fs::path(NR_BINARY_DIR) / "test-artifacts" / name;
  fs::create_directories(artefact.parent_path());
  const fs::path counts = tmp / (name + ".txt");
  const std::string measure = "import -window root '" + artefact.string() +
                              "' && /usr/bin/python3 -c \"import sys; from PIL import Image; "
                              "im=Image.open(sys.argv[1]).convert('RGB'); " +
                              python + "\" '" + artefact.string() + "' > '" + counts.string() +
                              "'";
  if (std::system(measure.c_str()) != 0) {
    return {};
  }
  std::vector<int> out;
  std::istringstream in(read_text(counts));
  for (int n = 0; in >> n;) {
    out.push_back(n);
  }
  return out.size() >= expected ? out : std::vector<int>{};
}

::testing::AssertionResult ScriptedWindowTest::paper_shows_text(const std::string& name) const {
  const std::string paper =
      "w,h=im.size; px=im.load(); W=(255,255,255); "
      "cols=[x for x in range(w) if sum(1 for y in range(0,h,4) if px[x,y]==W)>h//16]; "
      "x0,x1=(min(cols),max(cols)) if cols else (0,-1); "
      "rows=[y for y in range(h) if x1>x0 and sum(1 for x in range(x0,x1+1,4) if px[x,y]==W)>(x1-x0)//16]; "
      "top=rows[0] if rows else 0; "
      "ink=sum(1 for y in rows if y<top+200 for x in range(x0,x1+1) if sum(px[x,y])<300); "
      "print(x1-x0, ink)";
  std::vector<int> got;
  if (until(
          [&] {
            got = screen_figures(name, paper, 2, tmp.path());
            return !got.empty() && got[0] > 400 && got[1] > 100;
          },
          30s, 200ms)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "paper " << (got.empty() ? 0 : got[0]) << " px wide, "
                                       << (got.empty() ? 0 : got[1]) << " ink pixels at its top";
}

// How many of the painted screen's pixels meet each of `predicates`,
// Python expressions over (r, g, b), the screen kept as `name`.
std::vector<int> screenshot_counts(const std::string& name,
                                   const std::vector<std::string>& predicates,
                                   const fs::path& tmp) {
  std::string tests;
  for (const auto& p : predicates) {
    tests += (tests.empty() ? "" : ",") + ("lambda r,g,b: " + p);
  }
  return screen_figures(name,
                        "px=list(im.getdata()); "
                        "print(*[sum(1 for q in px if t(*q)) for t in (" + tests + ",)])",
                        predicates.size(), tmp);
}

TEST_F(ScriptedWindowTest, TypesFormatsWithHomeOperationsAndSaves) {
  const fs::path out = tmp / "docs/betikle kaydedildi.udf";
  ASSERT_TRUE(launch("type:Sayın Mahkeme;selall;bold;fontsize:16;color:c00000;align:center;"
                     "move:docend;enter;align:left;type:Gereğinin yapılmasını arz ederim.;save:" +
                     out.string() + ";viewstate"));
  ASSERT_TRUE(until([&] { return traced("kaydetme: "); }, 60s)) << read_text(trace);
  ASSERT_TRUE(until([&] { return traced("pencere gösterildi"); }, 30s)) << read_text(trace);

  EXPECT_EQ(output_of("unzip -tq '" + out.string() + "'").find("No errors"), 0u);
  EXPECT_EQ(std::system(("unzip -p '" + out.string() + "' content.xml | xmllint --noout -").c_str()),
            0);
  EXPECT_EQ(xpath(out, "string(//content/text())"),
            "Sayın Mahkeme\nGereğinin yapılmasını arz ederim.\n");
  // The first paragraph's run: bold, 16 pt, red, centred; the second one
  // left as typed after it.
  EXPECT_EQ(xpath(out, "count(//paragraph[1][@Alignment=\"1\"]/content[@startOffset=\"0\" and "
                       "@bold=\"true\" and @size=\"16\" and @foreground=\"-4194304\"])"),
            "1");
  EXPECT_EQ(xpath(out, "count(//paragraph[2][@Alignment=\"1\"])"), "0");

  std::vector<std::string> ops;
  for (const auto& l : trace_lines()) {
    if (l.starts_with("script op")) {
      ops.push_back(l);
    }
  }
  ASSERT_EQ(ops.size(), 12u) << read_text(trace);
  EXPECT_EQ(ops.front(), "script op: type:Sayın Mahkeme");
  EXPECT_EQ(ops[10], "script op: save:" + out.string());
  // The script ran in the hidden window, which has laid nothing out: the
  // caret kept in view must not have scrolled the stage.
  ASSERT_TRUE(until([&] { return traced("gorunum: "); }, 10s)) << read_text(trace);
  EXPECT_TRUE(traced("gorunum: mod=actual sayfa=1/1 current=1 scroll=0")) << read_text(trace);

  // The window as the X server shows it once painted, kept: the paper's
  // top with the typed lines on it.
  EXPECT_TRUE(paper_shows_text("norvak-app-scripted.png"));
}

// A long running text: Enters near its start lay out the pages about them
// before the rest of the document, and the script types on between them and
// saves. The saved text is the opened one with what was typed where it was
// typed, and the window shows the first page with its text.
TEST_F(ScriptedWindowTest, EntersAndTypesNearTheStartOfALongTextAndSaves) {
  const fs::path docs = tmp / "docs";
  fs::create_directories(docs);
  const std::string make = "'" + std::string(NR_BINARY_DIR) + "/bin/engine_page_dump' '" +
                           docs.string() + "' f90 > /dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const fs::path source = docs / "flowing_90.udf";
  const fs::path out = docs / "uzun kaydedildi.udf";
  ASSERT_TRUE(launch("caret:300;enter;type:Yeni paragraf.;enter;enter;bs;type:İkinci;save:" +
                         out.string(),
                     source));
  ASSERT_TRUE(until([&] { return traced("kaydetme: "); }, 90s)) << read_text(trace);
  EXPECT_EQ(std::system(("unzip -p '" + out.string() + "' content.xml | xmllint --noout -").c_str()),
            0);
  const std::string was = xpath(source, "string(//content/text())");
  const std::string now = xpath(out, "string(//content/text())");
  std::size_t at = 0; // the byte of character 300 (the text is ASCII up to it or not)
  for (std::size_t chars = 0; at < was.size() && chars < 300; ++at) {
    chars += (static_cast<unsigned char>(was[at]) & 0xC0) != 0x80 ? 1 : 0;
  }
  while (at < was.size() && (static_cast<unsigned char>(was[at]) & 0xC0) == 0x80) {
    ++at;
  }
  ASSERT_GT(was.size(), 150000u) << "a text of about 90 pages";
  EXPECT_EQ(now, was.substr(0, at) + "\nYeni paragraf.\nİkinci" + was.substr(at));
  // The window as the X server shows it once painted: the paper with text.
  EXPECT_TRUE(paper_shows_text("norvak-app-long-text.png"));
}

// A script that opens a document in a new window runs in its own window
// only: the child starts without the script's switch, shows its document
// and opens no window of its own (it would, without end, if the script
// ran again there).
TEST_F(ScriptedWindowTest, AScriptThatOpensAWindowIsNotHandedToIt) {
  const fs::path docs = real_documents();
  ASSERT_FALSE(docs.empty());
  const std::string sample = (docs / "sample.udf").string();
  ASSERT_TRUE(launch("type:ilk;opennew:" + sample));
  pid_t child = 0;
  ASSERT_TRUE(until(
      [&] {
        const auto c = app_children_of(app->pid());
        child = c.size() == 1 ? c.front() : 0;
        return child != 0 && read_text(trace).find("[" + std::to_string(child) +
                                                   "] pencere gösterildi") != std::string::npos;
      },
      60s))
      << read_text(trace);
  const auto e = environ_of(child);
  EXPECT_EQ(e.count("NORVAK_EDIT"), 0u);
  EXPECT_EQ(e.count("NORVAK_OPEN") ? e.at("NORVAK_OPEN") : "", sample);
  ASSERT_TRUE(until([&] { return traced("pencere gösterildi"); }, 30s)) << read_text(trace);
  const std::string text = read_text(trace);
  EXPECT_EQ(count_of(text, "script op: opennew:"), 1u) << text;
  EXPECT_EQ(count_of(text, "[" + std::to_string(child) + "] script op"), 0u) << text;
  EXPECT_TRUE(app_children_of(child).empty());
  EXPECT_EQ(app_children_of(app->pid()).size(), 1u);
}

TEST_F(ScriptedWindowTest, AFailingOperationIsTracedAndTheScriptStillSaves) {
  const fs::path out = tmp / "docs/ikinci.udf";
  ASSERT_TRUE(launch("type:ikinci;pastehtmlfile:/yok/yok.html;type: belge;save:" + out.string()));
  ASSERT_TRUE(until([&] { return traced("kaydetme: "); }, 60s)) << read_text(trace);
  EXPECT_TRUE(traced("script op HATA: pastehtmlfile:/yok/yok.html -> ")) << read_text(trace);
  EXPECT_TRUE(traced("script op: type: belge")) << read_text(trace);
  EXPECT_EQ(xpath(out, "string(//content/text())"), "ikinci belge\n");
}

TEST_F(ScriptedWindowTest, FindsReplacesInsertsATableAndSavesWithTheFindBarOpen) {
  const fs::path out = tmp / "docs/bul degistir.udf";
  ASSERT_TRUE(launch("type:Sayın Mahkeme, dava dilekçesi;enter;type:dava harcı ve dava masrafı;"
                     "find:dava;findnext;replaceone:istem;replaceall:DAVA;move:docend;enter;"
                     "instable:2,3;type:hücre;save:" +
                     out.string() + ";find:DAVA"));
  ASSERT_TRUE(until([&] { return traced("kaydetme: "); }, 60s)) << read_text(trace);
  ASSERT_TRUE(until([&] { return traced("pencere gösterildi"); }, 30s)) << read_text(trace);

  EXPECT_EQ(output_of("unzip -tq '" + out.string() + "'").find("No errors"), 0u);
  EXPECT_EQ(
      std::system(("unzip -p '" + out.string() + "' content.xml | xmllint --noout -").c_str()), 0);
  EXPECT_TRUE(xpath(out, "string(//content/text())")
                  .starts_with("Sayın Mahkeme, istem dilekçesi\nDAVA harcı ve DAVA masrafı\n"))
      << xpath(out, "string(//content/text())");
  EXPECT_EQ(xpath(out, "count(//table/row)"), "2");
  EXPECT_EQ(xpath(out, "count(//table/row[1]/cell)"), "3");
  EXPECT_EQ(xpath(out, "count(//table/row[1]/cell[1]//content)"), "1");

  // The bar stays open on its last query: both matches are highlighted in
  // the search yellow over the white paper, (255, 237, 148) or near it.
  int yellow = 0;
  EXPECT_TRUE(until(
      [&] {
        const auto n = screenshot_counts("norvak-app-findbar.png",
                                         {"r>245 and 222<g<250 and 125<b<170"}, tmp.path());
        yellow = n.empty() ? -1 : n[0];
        return yellow > 200;
      },
      30s, 200ms))
      << yellow << " search-yellow pixels";
}

TEST_F(ScriptedWindowTest, ConfirmsTheParagraphDialogAndLeavesItOpen) {
  const fs::path out = tmp / "docs/paragraf.udf";
  ASSERT_TRUE(launch("type:Paragraf ayarları;paraok:9;save:" + out.string() + ";paradlg"));
  ASSERT_TRUE(until([&] { return traced("kaydetme: "); }, 60s)) << read_text(trace);
  ASSERT_TRUE(until([&] { return traced("pencere gösterildi"); }, 30s)) << read_text(trace);
  EXPECT_EQ(output_of("unzip -tq '" + out.string() + "'").find("No errors"), 0u);
  EXPECT_EQ(xpath(out, "string(//paragraph[1]/@SpaceBelow)"), "9");

  // The open dialog's overlay dims the whole window: no white paper is
  // left, only the paper under black at 45 % (140, 140, 140).
  std::vector<int> n;
  EXPECT_TRUE(until(
      [&] {
        n = screenshot_counts("norvak-app-paragraph.png",
                              {"abs(r-140)<4 and abs(g-140)<4 and abs(b-140)<4", "r==g==b==255"},
                              tmp.path());
        return !n.empty() && n[0] > 20000 && n[1] < 2000;
      },
      30s, 200ms))
      << (n.empty() ? -1 : n[0]) << " dimmed paper pixels, " << (n.empty() ? -1 : n[1])
      << " white ones";
}

// The real window on the three-page sample with a script that finds and
// replaces, inserts a table, sets the margins and the page number through its dialog and
// saves, read back by unzip, xmllint and (through udf2pdf) pdftotext; then
// the page setup dialog and header editing in that window, kept as
// screenshots.
TEST_F(WindowTest, AScriptSetsThePageAndThePageNumberThenTheDialogsShow) {
  const fs::path docs = real_documents();
  ASSERT_FALSE(docs.empty());
  const fs::path out = docs / "sayfa ayarlı.udf";
  const fs::path trace = tmp / "trace.log";
  platform::Environment env = environment();
  env.set("NORVAK_TRACE_FILE", trace.string());
  env.set("NORVAK_EDIT", "find:Davacı;replaceall:Davalı;caret:0;instable:2,2;type:Tablo;"
                         "setpage:2,2,2.5,2.5;pndlg;"
                         "qclick:.pn-tile:nth-child(4);qclick:.pn-al:nth-child(3);"
                         "qclick:.pn-ok;save:" +
                             out.string());
  WebDriver driver(env, docs);
  ASSERT_TRUE(driver.ready()) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.start_session(NR_NORVAK_APP, {"--automation", (docs / "sample.udf").string()}))
      << driver.last_error();
  ASSERT_TRUE(until([&] { return read_text(trace).find("kaydetme: ") != std::string::npos; }, 60s))
      << read_text(trace);

  const auto shell = [&](const std::string& command) {
    const fs::path o = tmp / "out.txt";
    EXPECT_EQ(std::system((command + " > '" + o.string() + "' 2>&1").c_str()), 0) << command;
    std::string text = read_text(o);
    if (text.ends_with('\n')) {
      text.pop_back();
    }
    return text;
  };
  const std::string file = "'" + out.string() + "'";
  const auto xpath = [&](const std::string& expr) {
    return shell("unzip -p " + file + " content.xml | xmllint --xpath '" + expr + "' -");
  };
  EXPECT_NE(shell("unzip -t " + file).find("No errors detected"), std::string::npos);
  EXPECT_EQ(shell("unzip -p " + file + " content.xml | xmllint --noout - && echo ok"), "ok");
  // Every "Davacı" replaced; the sample's own table and the one the script
  // inserted.
  EXPECT_EQ(xpath("contains(string(//content), \"Davacı\")"), "false");
  EXPECT_EQ(xpath("contains(string(//content), \"Davalı vekili\")"), "true");
  EXPECT_EQ(xpath("count(//table)"), "2");
  // 2 cm left and right, 2.5 cm top and bottom, in points.
  EXPECT_EQ(xpath("round(//pageFormat/@leftMargin * 100)"), "5669");
  EXPECT_EQ(xpath("round(//pageFormat/@topMargin * 100)"), "7087");
  EXPECT_EQ(xpath("string(//footer/@pageNumber-foreStr)"), "Sayfa ");
  const fs::path pdf = tmp / "sayfa.pdf";
  shell("'" + std::string(NR_BINARY_DIR) + "/bin/udf2pdf' " + file + " '" + pdf.string() + "'");
  const std::string text = shell("pdftotext -layout '" + pdf.string() + "' -");
  EXPECT_NE(text.find("Sayfa 1/3"), std::string::npos) << text;
  EXPECT_NE(text.find("Tablo"), std::string::npos) << text;

  const fs::path shots = fs::path(NR_BINARY_DIR) / "test-artifacts";
  fs::create_directories(shots);
  // Each screenshot once the state is there and painted; PIL reads the
  // colour at a point of it.
  const auto shoot = [&](const std::string& name, const std::string& state, const std::string& probe) {
    std::optional<json> ready;
    EXPECT_TRUE(until(
        [&] {
          ready = driver.run(state);
          return ready && ready->is_array();
        },
        15s))
        << name << ": " << (ready ? ready->dump() : driver.last_error());
    EXPECT_TRUE(driver.run_async(kSettle)) << driver.last_error();
    const auto shot = driver.command("GET", "/screenshot");
    EXPECT_TRUE(shot && shot->is_string()) << driver.last_error();
    if (!shot || !ready || !ready->is_array()) {
      return std::string();
    }
    const auto png = base::base64_decode_strict(shot->get<std::string>());
    const fs::path f = shots / name;
    std::ofstream(f, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    return shell("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                 "im=Image.open(sys.argv[1]).convert('RGB'); " + probe + "\" '" + f.string() +
                 "' " + std::to_string((*ready)[0].get<int>()) + " " +
                 std::to_string((*ready)[1].get<int>()));
  };
  const std::string pixel = "print('%02x%02x%02x' % im.getpixel((int(sys.argv[2]), int(sys.argv[3]))))";
  // The page setup dialog over the document: its accent frame.
  EXPECT_EQ(shoot("norvak-app-pagesetup.png", R"JS(
      const W = globalThis.norvakPage?.W;
      if (!document.querySelector('.pgsetup-ov')) W?.pageSetup();
      const p = document.querySelector('.pgsetup-panel');
      if (!p) return null;
      const r = p.getBoundingClientRect();
      return [Math.round(r.left + r.width / 2), Math.round(r.top)];
    )JS", pixel),
            "46b9ab");
  // Header editing: the banner in the accent colour above the pages.
  EXPECT_TRUE(driver.run("document.querySelector('.pgsetup-ov .ps-cancel')?.click(); return true;"));
  EXPECT_EQ(shoot("norvak-app-header-editing.png", R"JS(
      const W = globalThis.norvakPage?.W;
      if (document.querySelector('.pgsetup-ov')) return null;
      if (W.ex.nr_region() !== 1) W.enterRegion(1);
      const b = document.getElementById('hf-banner').getBoundingClientRect();
      return b.width > 0 ? [Math.round(b.left + 3), Math.round(b.top + b.height / 2)] : null;
    )JS", pixel),
            "46b9ab");
  driver.end_session();
}

// The Code 39 check character (modulo 43), which zbarimg reads as part of
// the text.
std::string with_code39_check(const std::string& text) {
  static const std::string kValues = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
  std::size_t sum = 0;
  for (const char c : text) {
    sum += kValues.find(c);
  }
  return text + kValues[sum % 43];
}

// A script inserts a picture, a QR Code, a barcode, a symbol and a formula
// and saves: the saved file holds them, zbarimg reads both codes from
// render_tool's page image of it and from the window itself, kept as a
// screenshot.
TEST_F(ScriptedWindowTest, InsertsAPictureCodesASymbolAndAFormulaAndSaves) {
  const fs::path out = tmp / "docs/nesneler.udf";
  const fs::path picture = tmp / "resim.png";
  ASSERT_EQ(std::system(("convert -size 240x160 gradient:'#1f5f9f-#f0c040' 'png:" + picture.string() + "'")
                            .c_str()),
            0);
  const std::string png = base::base64_encode(read_text(picture));
  const std::string url = "https://www.uyap.gov.tr/dosya?esas=2024/15";
  ASSERT_TRUE(launch("type:Dilekçe ekleri;enter;insimage:" + png + ";enter;qr:" + url +
                     "|142;enter;barcode:esas-2024/15;enter;symbol:§;type: 12 madde ;formula:\\frac{a}{b}+\\sqrt{c};"
                     "save:" + out.string()));
  ASSERT_TRUE(until([&] { return traced("kaydetme: "); }, 60s)) << read_text(trace);
  ASSERT_TRUE(until([&] { return traced("pencere gösterildi"); }, 30s)) << read_text(trace);
  EXPECT_FALSE(traced("script op HATA")) << read_text(trace);

  EXPECT_EQ(output_of("unzip -tq '" + out.string() + "'").find("No errors"), 0u);
  EXPECT_EQ(xpath(out, "string(//content/text())").find("Dilekçe ekleri\n"), 0u);
  EXPECT_EQ(xpath(out, "count(//image[not(@latexSource)])"), "2");
  EXPECT_EQ(xpath(out, "string(//image[@width=\"142.0\"]/@height)"), "142.0");
  EXPECT_EQ(xpath(out, "string(//barcode/@barcodeData)"), "ESAS-2024/15");
  EXPECT_EQ(xpath(out, "string(//image/@latexSource)"), "\\frac{a}{b}+\\sqrt{c}");
  EXPECT_NE(xpath(out, "string(//content/text())").find("§ 12 madde"), std::string::npos);

  // The saved file's page drawn by the native renderer: both codes read.
  const std::string page = (tmp / "sayfa").string();
  ASSERT_EQ(std::system(("'" + std::string(NR_BINARY_DIR) + "/bin/render_tool' '" + out.string() + "' '" +
                         page + "' 3 > /dev/null")
                            .c_str()),
            0);
  const std::string read = output_of("zbarimg -q '" + page + "-1.png'");
  EXPECT_NE(read.find("QR-Code:" + url + "\n"), std::string::npos) << read;
  EXPECT_NE(read.find("CODE-39:" + with_code39_check("ESAS-2024/15") + "\n"), std::string::npos) << read;

  // The window once painted, kept: zbarimg finds the QR Code on screen.
  const fs::path artefact = fs::path(NR_BINARY_DIR) / "test-artifacts/norvak-app-inserts.png";
  fs::create_directories(artefact.parent_path());
  const std::string grab = "import -window root '" + artefact.string() + "' && zbarimg -q '" +
                           artefact.string() + "' > '" + (tmp / "screen.txt").string() + "' 2>/dev/null";
  EXPECT_TRUE(until(
      [&] {
        return std::system(grab.c_str()) == 0 &&
               read_text(tmp / "screen.txt").find("QR-Code:" + url) != std::string::npos;
      },
      30s, 200ms))
      << "no QR Code on screen: " << artefact;
}

// fxsmoke walks the whole formula editor in the real window and reports no
// failure; the symbol dialog opened afterwards is kept as a screenshot.
TEST_F(ScriptedWindowTest, FxsmokeReportsNoFailureAndTheSymbolDialogShows) {
  ASSERT_TRUE(launch("type:Formül denetimi;enter;fxsmoke;fxcommit;click:ins-symbol;"
                     "qclick:.sym-tab[data-tab=\"Matematik\"];ovcount"));
  ASSERT_TRUE(until([&] { return traced("fxsmoke: "); }, 60s)) << read_text(trace);
  std::string report;
  for (const auto& l : trace_lines()) {
    if (l.starts_with("fxsmoke: ")) {
      report = l;
    }
  }
  EXPECT_NE(report.find(" öğe · latex "), std::string::npos) << report;
  EXPECT_TRUE(report.ends_with("HATA=0")) << read_text(trace);
  EXPECT_FALSE(traced("fxsmoke HATA")) << read_text(trace);
  // The script's last operation counts the open symbol windows: one, the
  // document's own (fxsmoke closed the formula's).
  ASSERT_TRUE(until([&] { return traced("sym-ov="); }, 30s)) << read_text(trace);
  EXPECT_TRUE(traced("sym-ov=1")) << read_text(trace);
  ASSERT_TRUE(until([&] { return traced("pencere gösterildi"); }, 30s)) << read_text(trace);

  // The dialog on screen: its accent-bordered panel of 660 × 560 px over
  // the dimmed page, many colours in its grid, and no formula box under it
  // (the window paints late while a script keeps the page busy, so grabs
  // are taken until the last state shows).
  const std::string panel =
      "w,h=im.size; px=im.load(); "
      "near=lambda p,c,d: all(abs(p[i]-c[i])<d for i in range(3)); "
      "acc=lambda p: near(p,(70,185,171),30); fx=lambda p: near(p,(14,90,90),16); "
      "rows=[y for y in range(h) if sum(1 for x in range(0,w,2) if acc(px[x,y]))>250]; "
      "cols=[x for x in range(w) if sum(1 for y in range(0,h,2) if acc(px[x,y]))>220]; "
      "box=[y for y in range(h) if sum(1 for x in range(0,w,2) if fx(px[x,y]))>90]; "
      "print(len(rows), len(cols), len(set(im.getdata())), len(box))";
  std::vector<int> got;
  EXPECT_TRUE(until(
      [&] {
        got = screen_figures("norvak-app-symbols.png", panel, 4, tmp.path());
        return !got.empty() && got[0] >= 2 && got[1] >= 2 && got[2] > 200 && got[3] == 0;
      },
      30s, 200ms))
      << (got.empty() ? "no screen read" : std::to_string(got[0]) + " border rows, " +
                                               std::to_string(got[1]) + " border columns, " +
                                               std::to_string(got[2]) + " colours, " +
                                               std::to_string(got[3]) + " rows of a formula box");
}

TEST_F(WindowTest, ThreeFilesGiveThreeWindowProcessesUnderTheirGates) {
  platform::Environment env = environment();
  env.set("NORVAK_SLOTS", "2");
  env.set("NORVAK_TAB", "Ekle");
  env.set("NORVAK_PAGE", "3");
  platform::SpawnRequest r;
  r.program = NR_NORVAK_APP;
  r.args = {"a.udf", "b.udf", "c.udf"}; // relative to the caller's folder
  r.working_folder = tmp / "docs";
  r.environment = env;
  r.own_process_group = true;
  auto parent = platform::ChildProcess::spawn(r);
  ASSERT_TRUE(parent) << parent.error();
  struct Cleanup {
    platform::ChildProcess& p;
    ~Cleanup() {
      ::kill(-p.pid(), SIGKILL);
      p.wait();
    }
  } cleanup{*parent};

  // The first window's gate is held while it starts.
  EXPECT_TRUE(until([&] { return flock_probe(gate_file(0)) == 1; }, 10s, 2ms))
      << "the start-up gate was never seen held";
  std::vector<pid_t> children;
  ASSERT_TRUE(until(
      [&] {
        children = app_children_of(parent->pid());
        std::set<pid_t> all(children.begin(), children.end());
        all.insert(parent->pid());
        return children.size() == 2 && x->viewable_windows_of(all).size() == 3;
      },
      30s))
      << children.size() << " children";

  const std::string pid = std::to_string(parent->pid());
  const std::string reveal = "com.norvak.editor-reveal-" + pid + "-0";
  std::set<std::string> opened;
  std::set<std::string> slots;
  for (pid_t c : children) {
    const auto e = environ_of(c);
    EXPECT_EQ(e.count("NORVAK_CHILD") ? e.at("NORVAK_CHILD") : "", "1");
    EXPECT_EQ(e.count("NORVAK_BLANK_CHILD"), 0u);
    EXPECT_EQ(e.count("NORVAK_TAB"), 0u);
    EXPECT_EQ(e.count("NORVAK_PAGE"), 0u);
    EXPECT_EQ(e.count("NORVAK_REVEAL_GATE") ? e.at("NORVAK_REVEAL_GATE") : "", reveal);
    const std::string ready = e.count("NORVAK_READY_SIGNAL") ? e.at("NORVAK_READY_SIGNAL") : "";
    EXPECT_TRUE(ready == reveal + "-ready-1" || ready == reveal + "-ready-2") << ready;
    const std::string slot = e.count("NORVAK_SLOT") ? e.at("NORVAK_SLOT") : "";
    slots.insert(slot);
    EXPECT_EQ(e.count("WEBVIEW2_USER_DATA_FOLDER") ? e.at("WEBVIEW2_USER_DATA_FOLDER") : "",
              (tmp / "data/com.norvak.editor" / ("EBWebView-" + slot)).string());
    opened.insert(e.count("NORVAK_OPEN") ? e.at("NORVAK_OPEN") : "");
  }
  EXPECT_EQ(opened,
            (std::set<std::string>{(tmp / "docs/b.udf").string(), (tmp / "docs/c.udf").string()}));
  EXPECT_EQ(slots, (std::set<std::string>{"1", "2"}));

  // Each process waited for its gate and got it; every gate is free now,
  // given back by app_ready or, for a window slower to start than the
  // gate's ceiling (a loaded machine), by the gate's own fallback.
  ASSERT_TRUE(until([&] {
    const std::string log = log_text();
    return count_of(log, "app_ready: kapı bırakıldı") + count_of(log, "kapı: emniyet tavanı doldu") ==
           3;
  }));
  const std::string log = log_text();
  for (pid_t p : {parent->pid(), children[0], children[1]}) {
    const std::string who = "pid=" + std::to_string(p) + " ";
    EXPECT_EQ(count_of(log, who + "kapı: bekleniyor"), 1u) << log;
    EXPECT_EQ(count_of(log, who + "kapı: alındı"), 1u) << log;
  }
  for (int slot : {0, 1, 2}) {
    EXPECT_EQ(flock_probe(gate_file(slot)), 0) << slot;
  }
  EXPECT_TRUE(zombies_of(parent->pid()).empty());
}

TEST_F(WindowTest, ChildrenKilledDuringStartUpAreRetriedTwiceThenReported) {
  WebDriver driver(environment(), tmp / "docs");
  ASSERT_TRUE(driver.ready());
  ASSERT_TRUE(driver.start_session(NR_NORVAK_APP, {"--automation", "a.udf", "b.udf", "c.udf"}))
      << driver.last_error();
  const pid_t app = app_under(driver.pid());
  ASSERT_NE(app, 0);
  ASSERT_TRUE(driver.run("window.__failed = []; norvakHost.listen('nr-spawn-failed', "
                         "(p) => window.__failed.push(p)); return true;"));

  std::atomic<bool> stop{false};
  std::set<pid_t> killed;
  std::thread killer([&] {
    while (!stop.load()) {
      for (pid_t c : app_children_of(app)) {
        if (killed.insert(c).second) {
          ::kill(c, SIGKILL);
        }
      }
      std::this_thread::sleep_for(3ms);
    }
  });
  json failed;
  const bool reported = until(
      [&] {
        auto f = driver.run("return window.__failed;");
        failed = f ? *f : json();
        return failed.is_array() && !failed.empty();
      },
      40s, 100ms);
  stop.store(true);
  killer.join();
  ASSERT_TRUE(reported) << log_text();
  EXPECT_EQ(failed, json::array({"b.udf, c.udf açılamadı"}));
  EXPECT_EQ(killed.size(), 6u); // each file: the start and two retries
  const std::string log = log_text();
  for (const char* name : {"b.udf", "c.udf"}) {
    EXPECT_EQ(count_of(log, std::string("çocuk hazır olmadı: ") + name + " — süreç çıktı"), 3u);
    EXPECT_EQ(count_of(log, std::string("yeniden deneniyor (1/2): ") + name), 1u);
    EXPECT_EQ(count_of(log, std::string("yeniden deneniyor (2/2): ") + name), 1u);
  }
  EXPECT_TRUE(zombies_of(app).empty());
}

TEST_F(WindowTest, ASecondLaunchHandsItsFilesToTheFirst) {
  WebDriver driver(environment(), tmp.path());
  ASSERT_TRUE(driver.ready());
  ASSERT_TRUE(driver.start_session(NR_NORVAK_APP, {"--automation"})) << driver.last_error();
  const pid_t first = app_under(driver.pid());
  ASSERT_NE(first, 0);
  // The page reloads to open a file in its window: what the listener saw is
  // kept in the session's storage, which outlives the reload.
  ASSERT_TRUE(driver.run("norvakHost.listen('open-file', (p) => sessionStorage.setItem("
                         "'nr_opened', JSON.stringify([...JSON.parse(sessionStorage.getItem("
                         "'nr_opened') || '[]'), p]))); return true;"));

  auto launch = [&](std::vector<std::string> args) {
    platform::SpawnRequest r;
    r.program = NR_NORVAK_APP;
    r.args = std::move(args);
    r.working_folder = tmp / "docs";
    r.environment = environment();
    auto p = platform::ChildProcess::spawn(r);
    EXPECT_TRUE(p);
    int code = -1;
    if (p && until([&] { return p->has_exited(); }, 70s, 20ms)) {
      code = WIFEXITED(p->status()) ? WEXITSTATUS(p->status()) : -1;
    }
    return code;
  };
  // The window shows no document: the file opens here, by its full path.
  EXPECT_EQ(launch({"a.udf"}), 0);
  json opened;
  ASSERT_TRUE(until(
      [&] {
        auto o = driver.run("return JSON.parse(sessionStorage.getItem('nr_opened') || '[]');");
        opened = o ? *o : json();
        return opened.is_array() && !opened.empty();
      },
      10s, 50ms));
  EXPECT_EQ(opened, json::array({(tmp / "docs/a.udf").string()}));
  // Asked again while the page reloads, until the reloaded page answers.
  json current;
  EXPECT_TRUE(until(
      [&] {
        auto c = driver.run_async(
            "const done = arguments[0]; norvakHost.invoke('startup_file').then(done, done);");
        current = c ? *c : json();
        return current.is_string();
      },
      10s, 50ms));
  EXPECT_EQ(current, (tmp / "docs/a.udf").string());

  // Now it shows one: the next file opens in a window of its own. A child
  // read before its exec still has the parent's environment: it counts once
  // it carries the child's mark.
  EXPECT_EQ(launch({"-x", "b.udf"}), 0);
  std::vector<pid_t> children;
  ASSERT_TRUE(until(
      [&] {
        children = app_children_of(first);
        return !children.empty() && environ_of(children.front())["NORVAK_CHILD"] == "1";
      },
      30s));
  EXPECT_EQ(environ_of(children.front())["NORVAK_OPEN"], (tmp / "docs/b.udf").string());
  for (pid_t c : children) {
    ::kill(c, SIGKILL);
  }
}

} // namespace
