// The real norvak-app window under a virtual X server, driven through
// WebKitWebDriver and watched through the X server itself: hidden until the
// page is ready, a screenshot that shows something, the page's show call
// refused, the least size kept; three files giving three window processes
// with the environment of their table and the start-up gate seen by
// flock(1); children killed during start-up retried and reported; and a
// second launch handing its files to the first process; a real document
// booting to its first page; the system clipboard seen by xclip.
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
#include <string>
#include <thread>
#include <vector>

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

class WindowTest : public ::testing::Test {
protected:
  TempDir tmp;
  ScopedEnv runtime{"XDG_RUNTIME_DIR", (tmp / "run").string()};
  ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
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
  auto ready = norvak_app::create_named_event("t-ready");
  auto reveal = norvak_app::create_named_event("t-reveal");
  ASSERT_TRUE(ready && reveal);
  platform::Environment env = environment();
  env.set("NORVAK_READY_SIGNAL", "t-ready");
  env.set("NORVAK_REVEAL_GATE", "t-reveal");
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
    d.addEventListener('mousedown', (e) => {
      if (e.button === 0) norvakHost.window.startDragging();
    });
    document.body.append(d);
    return true;
  )JS"));
  Display* dpy = x->get();
  XTestFakeMotionEvent(dpy, -1, 150, 100, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XFlush(dpy);
  std::this_thread::sleep_for(400ms); // the page's startDragging reaches the shell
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

// A real document given on the command line boots into the page: the status
// names its pages and the screenshot shows white paper with ink on it.
TEST_F(WindowTest, ADocumentBootsToItsFirstPage) {
  const fs::path docs = tmp / "real";
  fs::create_directories(docs);
  const std::string make = "'" + std::string(NR_BINARY_DIR) + "/bin/engine_page_dump' '" +
                           docs.string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  auto ready = norvak_app::create_named_event("t-doc-ready");
  ASSERT_TRUE(ready);
  platform::Environment env = environment();
  env.set("NORVAK_READY_SIGNAL", "t-doc-ready");
  WebDriver driver(env, docs);
  ASSERT_TRUE(driver.ready()) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.start_session(NR_NORVAK_APP, {"--automation", (docs / "sample.udf").string()}))
      << driver.last_error();
  ASSERT_TRUE(until([&] { return ready->is_signalled(); }, 30s)) << "app_ready never came";
  // The page is mounted and its first page painted.
  std::optional<json> state;
  ASSERT_TRUE(until(
      [&] {
        state = driver.run(R"JS(
          const W = globalThis.norvakPage?.W;
          return {active: W?.active === true,
                  page: document.querySelector('#st-page')?.textContent ?? ''};
        )JS");
        return state && (*state)["active"] == true && (*state)["page"] == "Sayfa 1 / 3";
      },
      30s))
      << (state ? state->dump() : driver.last_error());
  std::this_thread::sleep_for(500ms); // the loading overlay's fade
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
  const fs::path docs = tmp / "real";
  fs::create_directories(docs);
  const std::string make = "'" + std::string(NR_BINARY_DIR) + "/bin/engine_page_dump' '" +
                           docs.string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  WebDriver driver(environment(), docs);
  ASSERT_TRUE(driver.ready()) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.start_session(NR_NORVAK_APP, {"--automation", (docs / "sample.udf").string()}))
      << driver.last_error();
  ASSERT_TRUE(until(
      [&] {
        const auto a = driver.run("return globalThis.norvakPage?.W?.active === true;");
        return a && *a == true;
      },
      30s))
      << driver.last_error();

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

  // Each process waited for its gate and got it; every gate is free now.
  ASSERT_TRUE(until([&] { return count_of(log_text(), "app_ready: kapı bırakıldı") == 3; }));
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

  // Now it shows one: the next file opens in a window of its own.
  EXPECT_EQ(launch({"-x", "b.udf"}), 0);
  std::vector<pid_t> children;
  ASSERT_TRUE(until(
      [&] {
        children = app_children_of(first);
        return !children.empty();
      },
      30s));
  EXPECT_EQ(environ_of(children.front())["NORVAK_OPEN"], (tmp / "docs/b.udf").string());
  for (pid_t c : children) {
    ::kill(c, SIGKILL);
  }
}

} // namespace
