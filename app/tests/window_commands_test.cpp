// The start-up commands and the window machinery without a screen: the
// command line and its files, the environment switches, the reveal and its
// placement on a recording window, the child's environment table, the
// window commands, and the spawner with a stand-in child program (its
// retries, its events and the zombies it must not leave).
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/startup_commands.h"
#include "app/commands/window_commands.h"
#include "app/commands/window_processes.h"
#include "app/ipc/command_table.h"
#include "app/ipc/dispatcher.h"
#include "app/ipc/runtime.h"
#include "app/services/app_state.h"
#include "app/services/command_line.h"
#include "app/services/named_events.h"
#include "app/services/startup_gate.h"
#include "app/services/threads.h"
#include "platform/lock_file.h"
#include "platform/startup_gate.h"
#include "platform/testing/processes.h"
#include "platform/testing/temp_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using norvak_app::AppState;
using norvak_app::ScreenRect;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::until;

using Args = std::vector<std::string>;

// A window that records the operations asked of it.
class RecordingWindow : public norvak_app::Window {
public:
  // Kept apart from ops, as name, space and JSON payload. The lock is needed because events can
  // come from FakeApp's own thread while a test is reading.
  void emit(std::string_view event, std::string_view payload) override {
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(event) + " " + std::string(payload));
  }
  void show() override { log("show"); }
  void focus() override { log("focus"); }
  void unminimize() override { log("unminimize"); }
  void maximize() override {
    log("maximize");
    // With maximize_works off, the window stays unmaximised after the call, as it does without a
    // window manager, and code that asks is_maximized sees that.
    maximized = maximize_works;
  }
  // Questions about the window are not logged, so the expected lists hold just the operations that
  // change it.
  std::optional<bool> is_maximized() override { return maximized; }
  std::optional<ScreenRect> outer_rect() override { return rect; }
  std::optional<ScreenRect> work_area() override { return work; }
  void move_resize(const ScreenRect& r) override {
    log("move_resize " + text(r));
    // Kept so that a later outer_rect or placement answers with the new place. set_restored_rect
    // and restore_placement merely log and leave rect alone.
    rect = r;
  }
  void set_restored_rect(const ScreenRect& r) override { log("restored " + text(r)); }
  std::optional<norvak_app::WindowPlacement> placement() override {
    return norvak_app::WindowPlacement{maximized, rect};
  }
  void restore_placement(const norvak_app::WindowPlacement& p) override {
    log("restore " + std::string(p.maximized ? "max " : "") + text(p.rect));
  }
  void set_fullscreen(bool on) override { log(on ? "fullscreen" : "unfullscreen"); }
  bool set_background(uint8_t r, uint8_t g, uint8_t b) override {
    log("bg " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b));
    return true;
  }

  // Written as "x,y widthxheight": {224, 25, 1152, 850} becomes "224,25 1152x850".
  static std::string text(const ScreenRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
  }
  void log(std::string op) {
    std::lock_guard lock(mutex);
    ops.push_back(std::move(op));
  }
  // Hands out the operations and empties the list, so a check sees what happened since the
  // previous one.
  std::vector<std::string> take_ops() {
    std::lock_guard lock(mutex);
    return std::exchange(ops, {});
  }

  std::mutex mutex;
  std::vector<std::string> ops;
  std::vector<std::string> events;
  ScreenRect work{0, 0, 1600, 900};
  ScreenRect rect{0, 0, 1100, 850};
  bool maximized = false;
  bool maximize_works = true;
};

// The shell as the machinery sees it: a main thread of its own.
class FakeApp : public norvak_app::AppHandle {
public:
  explicit FakeApp(RecordingWindow& window) : window_(window) {}
  // The task runs on the pool's thread and not on the caller's, so a test has to wait for its
  // effects.
  void run_on_main(std::function<void()> task) override { loop_.post(std::move(task)); }
  void emit_all(std::string_view event, std::string_view payload) override {
    window_.emit(event, payload);
  }
  norvak_app::Window* main_window() override { return &window_; }

private:
  // Held by reference: a test must declare its window before its FakeApp, so that the window is
  // destroyed last.
  RecordingWindow& window_;
  norvak_app::ThreadPool loop_{1, 1};
};

// Copies the events under the lock and leaves them in place, unlike take_ops.
std::vector<std::string> events_of(RecordingWindow& w) {
  std::lock_guard lock(w.mutex);
  return w.events;
}

// Every test runs with folders of its own and none of the switches set.
class Machinery : public ::testing::Test {
protected:
  // First of the members, because the two folder variables below are built from its path, and it
  // is destroyed after they have been restored.
  TempDir tmp;
  ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
  ScopedEnv runtime{"XDG_RUNTIME_DIR", (tmp / "run").string()};
  // Holds the unset switches for the length of a test; their earlier values return when the
  // fixture is destroyed.
  std::vector<std::unique_ptr<ScopedEnv>> cleared;
  AppState state{snapshot::fontset::FontSet()};

  void SetUp() override {
    fs::create_directories(tmp / "run");
    for (const char* v :
         {"NORVAK_OPEN", "NORVAK_NEW", "NORVAK_PAGE", "NORVAK_ZOOM", "NORVAK_TAB", "NORVAK_EDIT",
          "NORVAK_THEME", "NORVAK_NATIVE", "NORVAK_SLOTS", "NORVAK_SLOT", "NORVAK_READY_SIGNAL",
          "NORVAK_REVEAL_GATE", "NORVAK_GATE_RELEASE", "NORVAK_CHILD", "NORVAK_BLANK_CHILD",
          "NORVAK_SPAWN_GAP_MS", "WEBVIEW2_USER_DATA_FOLDER"}) {
      cleared.push_back(std::make_unique<ScopedEnv>(v, std::nullopt));
    }
    // The command line is kept for the whole process and some tests replace it, so each test of
    // this fixture starts with the bare program name.
    norvak_app::set_command_line({"/opt/norvak/norvak-app"});
  }
  std::string log_text() { return read_text(tmp / "data/com.norvak.editor/norvak.log"); }
};

TEST(CommandLine, RelativeFilesResolvedAgainstTheCallersFolder) {
  const Args in = {"norvak-app", "a.udf", "--automation", "../b.docx", "/abs/c.udf", "", "./d.udf"};
  // The program name, options with a dash, empty arguments and absolute paths stay as they are.
  // The others are joined to the folder and tidied: "../b.docx" from /home/k/belgeler becomes
  // /home/k/b.docx.
  EXPECT_EQ(norvak_app::resolve_arguments(in, "/home/k/belgeler"),
            (Args{"norvak-app", "/home/k/belgeler/a.udf", "--automation", "/home/k/b.docx",
                  "/abs/c.udf", "", "/home/k/belgeler/d.udf"}));
}

TEST(CommandLine, TheStartupFileAndTheFurtherFilesAgree) {
  struct Case {
    Args args;
    std::optional<std::string> startup;
    Args further;
  };
  // The startup file is the first argument after the program name without a leading dash, whatever
  // its extension, as notes.txt shows. Of the arguments after it, those ending in .udf or .docx
  // count as further files, upper case included. In the third row c.txt has the wrong extension
  // and -d.udf is an option, which leaves b.UDF and e.udf.
  const std::vector<Case> cases = {
      {{"p"}, std::nullopt, {}},
      {{"p", "a.docx", "b.udf"}, "a.docx", {"b.udf"}}, // both open
      {{"p", "a.udf", "b.UDF", "c.txt", "-d.udf", "e.udf"}, "a.udf", {"b.UDF", "e.udf"}},
      {{"p", "-x", "file.udf"}, "file.udf", {}}, // an option before the file
      {{"p", "--automation", "a.udf", "b.docx"}, "a.udf", {"b.docx"}},
      {{"p", "notes.txt", "a.udf"}, "notes.txt", {"a.udf"}},
      {{"p", "DOSYA.UDF", "x.udfx", "-x.udf"}, "DOSYA.UDF", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(norvak_app::startup_argument(c.args), c.startup) << c.args.size();
    EXPECT_EQ(norvak_app::udf_args(c.args), c.further) << c.args.size();
  }
  EXPECT_EQ(norvak_app::launch_documents(Args{"p", "a.udf", "-x", "b.docx", "c.txt"}),
            (Args{"a.udf", "b.docx"}));
}

// What escapes a thread body is traced and ends only that thread; the
// large-stack thread hands it back to its caller.
TEST_F(Machinery, ThreadBodiesTraceWhatEscapesThem) {
  ASSERT_TRUE(norvak_app::start_detached("deneme iş parçacığı",
                                         [] { throw std::runtime_error("bozuk girdi"); }));
  const std::string line = "PANİK: deneme iş parçacığı: std::runtime_error: bozuk girdi";
  // The thread is detached and cannot be joined, so the log is polled instead: at most 500 times
  // 10 ms, five seconds.
  for (int i = 0; i < 500 && log_text().find(line) == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(log_text().find("pid=" + std::to_string(::getpid()) + " " + line), std::string::npos)
      << log_text();

  // Here the caller waits for the body, so the exception arrives in the calling thread with its
  // type intact.
  EXPECT_THROW(norvak_app::run_on_stack(1u << 20, [] { throw std::logic_error("bağlam"); }),
               std::logic_error);
}

TEST_F(Machinery, StartupFileAndEmptiness) {
  using norvak_app::startup_empty;
  using norvak_app::startup_file;
  EXPECT_EQ(startup_file(state), std::nullopt);
  EXPECT_TRUE(startup_empty(state));
  {
    ScopedEnv open("NORVAK_OPEN", "   ");
    EXPECT_EQ(startup_file(state), std::nullopt);
    EXPECT_TRUE(startup_empty(state));
  }
  {
    ScopedEnv open("NORVAK_OPEN", "  a.udf");
    // Blanks decide whether a name counts as empty, but a name that is not blank comes back
    // untrimmed.
    EXPECT_EQ(startup_file(state), "  a.udf");
    EXPECT_FALSE(startup_empty(state));
    // A current file that is set wins over NORVAK_OPEN even when it is blank. Set to nullopt, it
    // lets the variable count again.
    state.current_file.set(std::string(""));
    EXPECT_EQ(startup_file(state), std::nullopt); // a blank current file opens nothing
    EXPECT_FALSE(startup_empty(state));
    state.current_file.set(std::nullopt);
    // Overrides NORVAK_OPEN, which is still set in this block: an emptied window stays empty
    // although it was started with a file.
    state.window_emptied.store(true); // close_document
    EXPECT_TRUE(startup_empty(state));
    state.window_emptied.store(false);
  }
  {
    ScopedEnv fresh("NORVAK_NEW", "1 ");
    // The value has to be exactly "1"; the trailing blank is enough to switch it off.
    EXPECT_FALSE(norvak_app::startup_new());
    EXPECT_TRUE(startup_empty(state));
  }
  {
    ScopedEnv fresh("NORVAK_NEW", "1");
    EXPECT_TRUE(norvak_app::startup_new());
    EXPECT_FALSE(startup_empty(state));
  }
  norvak_app::set_command_line({"p", "--automation", "/abs/a.udf"});
  // With NORVAK_OPEN unset the command line supplies the file, and the option in front of it is
  // skipped.
  EXPECT_EQ(startup_file(state), "/abs/a.udf");
  EXPECT_FALSE(startup_empty(state));
}

TEST_F(Machinery, NumbersTabsThemesAndTheOneShotEditScript) {
  struct Case {
    std::optional<std::string> value;
    int32_t want;
  };
  // Blanks around the number are trimmed and one sign is accepted. Whatever is not a whole int32_t
  // gives 0 and is not clamped: 2147483648 is one too large and becomes 0, while -2147483648 just
  // fits.
  for (const Case& c : std::vector<Case>{{" 12 ", 12},
                                         {"12a", 0},
                                         {"+", 0},
                                         {"", 0},
                                         {"99999999999", 0},
                                         {"-3", -3},
                                         {"+7", 7},
                                         {"-2147483648", INT32_MIN},
                                         {"2147483648", 0},
                                         {std::nullopt, 0}}) {
    ScopedEnv page("NORVAK_PAGE", c.value);
    ScopedEnv zoom("NORVAK_ZOOM", c.value);
    EXPECT_EQ(norvak_app::startup_page(), c.want) << c.value.value_or("(unset)");
    EXPECT_EQ(norvak_app::startup_zoom(), c.want);
  }
  ScopedEnv tab("NORVAK_TAB", "Ekle");
  ScopedEnv theme("NORVAK_THEME", "light");
  ScopedEnv edit("NORVAK_EDIT", "type:Merhaba");
  EXPECT_EQ(norvak_app::startup_tab(), "Ekle");
  EXPECT_EQ(norvak_app::startup_theme(), "light");
  const auto info = norvak_app::startup_info(state);
  EXPECT_EQ(info.theme, "light");
  EXPECT_TRUE(info.empty);
  EXPECT_TRUE(info.wasm);
  EXPECT_FALSE(info.debug);
  norvak_app::ipc::OrderedJson j = info;
  EXPECT_EQ(j.dump(), R"({"theme":"light","empty":true,"wasm":true,"tab":"Ekle","debug":false})");

  state.last_import_report.set("Word → A4");
  // The flag belongs to the process, so it is cleared here in case something before this test has
  // taken the edit script.
  norvak_app::edit_taken().store(false);
  norvak_app::ipc::OrderedJson first = norvak_app::post_open_info(state);
  EXPECT_EQ(first.dump(), R"({"import_report":"Word → A4","edit":"type:Merhaba"})");
  norvak_app::ipc::OrderedJson second = norvak_app::post_open_info(state);
  // The first call used up both the import report and the script, so a reloaded page does not run
  // the script again.
  EXPECT_EQ(second.dump(), R"({"import_report":null,"edit":""})");
  EXPECT_EQ(norvak_app::startup_edit(), "");
  {
    ScopedEnv native("NORVAK_NATIVE", "1");
    EXPECT_FALSE(norvak_app::startup_wasm());
  }
}

TEST_F(Machinery, SlotsForChildren) {
  struct Case {
    std::optional<std::string> slots;
    std::vector<std::optional<uint32_t>> want; // children 1..5
  };
  // Children take the slots in turn, (k - 1) % n + 1: with 3 slots child 5 gets 4 % 3 + 1 = 2. A
  // count of 0 or one that does not parse means no slot. Unlike the page and zoom numbers, " 2"
  // with its blank is refused, while "+2" is accepted.
  const std::vector<Case> cases = {
      {std::nullopt, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"0", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {" 2", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"x", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"+2", {1, 2, 1, 2, 1}},
      {"3", {1, 2, 3, 1, 2}},
  };
  for (const Case& c : cases) {
    ScopedEnv slots("NORVAK_SLOTS", c.slots);
    for (uint32_t k = 1; k <= 5; ++k) {
      EXPECT_EQ(norvak_app::slot_for_spawn(k), c.want[k - 1]) << c.slots.value_or("-") << " " << k;
    }
  }
}

TEST(Placement, CentredRestoredRectangle) {
  using norvak_app::centred_restored_rect;
  // The width is 72 per cent of the work area, 1600 * 0.72 = 1152. The same share of the height
  // would be 648, so the lower limit of 850 applies. Centring gives (1600 - 1152) / 2 = 224 and
  // (900 - 850) / 2 = 25.
  EXPECT_EQ(centred_restored_rect({0, 0, 1600, 900}), (ScreenRect{224, 25, 1152, 850}));
  // The lower limits do not fit into this work area, so the rectangle is cut down to the area
  // itself.
  EXPECT_EQ(centred_restored_rect({0, 0, 1024, 768}), (ScreenRect{0, 0, 1024, 768}));
  // Big enough for both shares: 2560 * 0.72 is cut to 1843 and 1400 * 0.72 is 1008. The corner of
  // the work area is added after centring: 100 + 358 = 458 and 40 + 196 = 236.
  EXPECT_EQ(centred_restored_rect({100, 40, 2560, 1400}), (ScreenRect{458, 236, 1843, 1008}));
}

TEST_F(Machinery, LayoutAndReadyPlaceTheHiddenWindowThenRevealIt) {
  RecordingWindow w;
  FakeApp app(w);
  // A flag of the whole process that other tests set to true, so it is put back before the reveal
  // is checked.
  norvak_app::window_revealed().store(false);
  // Takes the gate in this process the way a starting program holds it, so that its release can be
  // observed.
  ASSERT_TRUE(
      platform::StartupGate::take(platform::lock_file_path("com.norvak.editor-startup-0"), 1s));
  norvak_app::app_layout(&w);
  // Order matters: the window is fitted to the work area, then maximised, and the rectangle to
  // return to is set last.
  EXPECT_EQ(w.take_ops(), (std::vector<std::string>{"move_resize 0,0 1600x900", "maximize",
                                                    "restored 224,25 1152x850"}));
  EXPECT_TRUE(platform::StartupGate::held()); // released by app_ready
  norvak_app::app_ready(&w, &app);
  EXPECT_FALSE(platform::StartupGate::held());
  EXPECT_NE(log_text().find("app_layout: JS ilk IPC'ye ulaştı"), std::string::npos);
  EXPECT_NE(log_text().find("app_ready: kapı bırakıldı"), std::string::npos);
  // Maximised already: shown and focused, nothing placed again.
  EXPECT_EQ(w.take_ops(), (std::vector<std::string>{"show", "focus"}));
  EXPECT_TRUE(norvak_app::window_revealed().load());

  // Where maximising does nothing (no window manager), reveal places it.
  RecordingWindow bare;
  bare.maximize_works = false;
  bare.rect = {0, 0, 300, 200}; // narrower than 400: fitted first
  norvak_app::app_ready(&bare, &app);
  // The 300 wide window is fitted while still hidden. After "show" it is still not maximised, so
  // the full placement runs once more, and the focus comes at the very end.
  EXPECT_EQ(bare.take_ops(), (std::vector<std::string>{"move_resize 0,0 1600x900", "show",
                                                       "move_resize 0,0 1600x900", "maximize",
                                                       "restored 224,25 1152x850", "focus"}));
}

TEST_F(Machinery, GateReleasedAtLayoutWhenAsked) {
  RecordingWindow w;
  FakeApp app(w);
  ScopedEnv at_layout("NORVAK_GATE_RELEASE", "layout");
  ASSERT_TRUE(
      platform::StartupGate::take(platform::lock_file_path("com.norvak.editor-startup-0"), 1s));
  norvak_app::app_layout(&w);
  // With the value "layout" the gate opens one step earlier, so app_ready finds nothing to release
  // and must not log that it did.
  EXPECT_FALSE(platform::StartupGate::held());
  norvak_app::app_ready(&w, &app);
  EXPECT_EQ(log_text().find("app_ready: kapı bırakıldı"), std::string::npos);
}

TEST_F(Machinery, ChildReadySignalsAndWaitsForItsBatchsReveal) {
  RecordingWindow w;
  FakeApp app(w);
  auto ready = norvak_app::create_named_event("t-ready");
  auto reveal = norvak_app::create_named_event("t-reveal");
  ASSERT_TRUE(ready && reveal);
  ::setenv("NORVAK_READY_SIGNAL", "t-ready", 1);
  ::setenv("NORVAK_REVEAL_GATE", "t-reveal", 1);
  // Returns while the window is still hidden: it signals that it is ready and leaves the waiting
  // for the reveal event to another thread.
  norvak_app::app_ready(&w, &app);
  EXPECT_TRUE(ready->is_signalled());
  EXPECT_EQ(std::getenv("NORVAK_READY_SIGNAL"), nullptr); // used once
  EXPECT_EQ(std::getenv("NORVAK_REVEAL_GATE"), nullptr);
  // Gives a premature reveal the time to show up before the list is checked for being empty.
  std::this_thread::sleep_for(150ms);
  EXPECT_TRUE(w.take_ops().empty()); // still hidden
  reveal->set();
  ASSERT_TRUE(until([&] {
    std::lock_guard lock(w.mutex);
    return !w.ops.empty();
  }));
  // until returns at the first operation; the pause lets the rest arrive, so that a focus coming
  // last would be counted.
  std::this_thread::sleep_for(50ms);
  const auto revealed = w.take_ops();
  ASSERT_FALSE(revealed.empty());
  EXPECT_EQ(revealed.front(), "show");
  EXPECT_EQ(std::count(revealed.begin(), revealed.end(), "focus"), 0); // without focus
  // A second app_ready (a reload) reveals at once, with focus.
  norvak_app::app_ready(&w, &app);
  // Both variables were removed by the first call, so there is no event left to wait for, and the
  // operations are complete when app_ready returns.
  EXPECT_EQ(w.take_ops(), (std::vector<std::string>{"show", "focus"}));
}

TEST_F(Machinery, ChildEnvironmentTable) {
  platform::Environment base = platform::Environment::empty();
  for (const char* v :
       {"NORVAK_TAB=Ekle", "NORVAK_EDIT=x", "NORVAK_PAGE=3", "NORVAK_ZOOM=2",
        "NORVAK_BLANK_CHILD=1", "NORVAK_SLOT=9", "WEBVIEW2_USER_DATA_FOLDER=/x", "HOME=/home/k"}) {
    const std::string e(v);
    // Split at the first equals sign, so a value may hold further ones.
    base.set(e.substr(0, e.find('=')), e.substr(e.find('=') + 1));
  }
  const auto env = [](const platform::Environment& e) {
    // Collected into a set because the order of the entries does not matter, whereas an extra or
    // missing one fails the comparison.
    std::set<std::string> s(e.entries().begin(), e.entries().end());
    return s;
  };
  const auto with_slot =
      norvak_app::child_environment(base, "/d/b.udf", "rev-0", "rev-0-ready-1", 2);
  // Of the parent's values just HOME passes through. The one-time switches and the blank mark are
  // dropped, and the parent's slot 9 and its folder give way to slot 2 with a folder ending in -2.
  EXPECT_EQ(env(with_slot),
            (std::set<std::string>{"HOME=/home/k", "NORVAK_OPEN=/d/b.udf", "NORVAK_CHILD=1",
                                   "NORVAK_REVEAL_GATE=rev-0", "NORVAK_READY_SIGNAL=rev-0-ready-1",
                                   "WEBVIEW2_USER_DATA_FOLDER=" +
                                       (tmp / "data/com.norvak.editor/EBWebView-2").string(),
                                   "NORVAK_SLOT=2"}));
  const auto blank =
      norvak_app::child_environment(base, "  ", std::nullopt, std::nullopt, std::nullopt);
  // A path of blanks marks the child as blank but is still handed over unchanged. With no events
  // and no slot given, their variables are absent, and the parent's slot and folder are not
  // inherited.
  EXPECT_EQ(env(blank), (std::set<std::string>{"HOME=/home/k", "NORVAK_BLANK_CHILD=1",
                                               "NORVAK_OPEN=  ", "NORVAK_CHILD=1"}));
}

TEST(WindowCommands, BackgroundColourTexts) {
  using norvak_app::parse_window_bg;
  using norvak_app::Rgb;
  // Read as three pairs of hex digits: 0e is 14, 11 is 17, 12 is 18. Leading # signs are dropped,
  // however many there are, and upper case is accepted.
  EXPECT_EQ(parse_window_bg("#0e1112"), (Rgb{14, 17, 18}));
  EXPECT_EQ(parse_window_bg("0e1112"), (Rgb{14, 17, 18}));
  EXPECT_EQ(parse_window_bg("##0E1112"), (Rgb{14, 17, 18}));
  EXPECT_EQ(parse_window_bg("#fff"), std::nullopt);
  // A pair that is no number counts as 0 and does not refuse the colour; a text of the wrong
  // length, such as #fff, does.
  EXPECT_EQ(parse_window_bg("zz1112"), (Rgb{0, 17, 18}));
  EXPECT_EQ(parse_window_bg("+f1112"), (Rgb{15, 17, 18}));
}

TEST(WindowCommands, FullScreenKeepsTheFirstPlacement) {
  RecordingWindow w;
  w.maximized = true;
  w.rect = {10, 20, 1200, 800};
  EXPECT_TRUE(norvak_app::set_fullscreen_smooth(&w, true));
  // From here the window reports its full-screen size. The second call must not keep that in place
  // of the first placement, or leaving full screen would restore 0,0 1600x900.
  w.maximized = false;
  w.rect = {0, 0, 1600, 900};
  EXPECT_TRUE(norvak_app::set_fullscreen_smooth(&w, true));
  EXPECT_FALSE(norvak_app::set_fullscreen_smooth(&w, false));
  EXPECT_FALSE(norvak_app::set_fullscreen_smooth(&w, false)); // nothing kept now
  // The second "unfullscreen" has no restore after it, since the kept placement was used up by the
  // first.
  EXPECT_EQ(w.take_ops(), (std::vector<std::string>{"fullscreen", "fullscreen", "unfullscreen",
                                                    "restore max 10,20 1200x800", "unfullscreen"}));
  EXPECT_FALSE(norvak_app::set_fullscreen_smooth(nullptr, true));
}

TEST(WindowCommands, RowsOfTheTableAreBuilt) {
  for (std::string_view name :
       {"app_layout", "app_ready", "startup_file", "startup_empty", "startup_info", "startup_page",
        "startup_zoom", "startup_tab", "startup_new", "startup_edit", "startup_theme",
        "startup_wasm", "post_open_info", "norvak_instance_count", "open_new_window",
        "set_fullscreen_smooth", "set_window_bg"}) {
    const auto* spec = norvak_app::ipc::find_command(name);
    ASSERT_NE(spec, nullptr) << name;
    EXPECT_TRUE(spec->body) << name;
  }
  // Covers the whole table and not just the names listed above.
  EXPECT_TRUE(norvak_app::ipc::command_table_problems().empty());
}

// The spawner, with the stand-in in place of the program.
class Spawner : public Machinery {
protected:
  void SetUp() override {
    // Runs first because it clears the switches and sets the folders that the spawner's steps
    // build on.
    Machinery::SetUp();
    fs::create_directories(tmp / "standin");
    standin_dir = std::make_unique<ScopedEnv>("NR_STANDIN_DIR", (tmp / "standin").string());
    norvak_app::set_window_program(NR_WINDOW_STANDIN);
    // Set explicitly because the flag outlives a test and LayoutAndReady clears it.
    norvak_app::window_revealed().store(true);
  }
  // The program path is shared by the whole process, so the default is put back for the tests that
  // follow.
  void TearDown() override { norvak_app::set_window_program({}); }
  std::vector<std::string> reports(std::string_view suffix) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(tmp / "standin")) {
      if (e.path().extension() == suffix) {
        out.push_back(read_text(e.path()));
      }
    }
    return out;
  }
  std::unique_ptr<ScopedEnv> standin_dir;
};

TEST_F(Spawner, ABatchStartsRevealsAndRetriesACrashingChildTwice) {
  RecordingWindow w;
  FakeApp app(w);
  // Set in the parent so that the check below can show it is not passed on to the children.
  ScopedEnv tab("NORVAK_TAB", "Ekle");
  ScopedEnv slots("NORVAK_SLOTS", "2");
  norvak_app::open_new_window("/d/bir.udf", &app);
  norvak_app::open_new_window("/d/crash.udf", &app);
  norvak_app::open_new_window("", &app);
  // Three batches (the start and two retries of the crashing child).
  ASSERT_TRUE(until([&] { return !events_of(w).empty(); }, 20s));
  EXPECT_EQ(events_of(w), (std::vector<std::string>{R"(nr-spawn-failed "crash.udf açılamadı")"}));
  ASSERT_TRUE(until([&] { return reports(".revealed").size() == 2; }));

  auto envs = reports(".env");
  // Two and not three: the crashing child kills itself before it writes its environment.
  ASSERT_EQ(envs.size(), 2u);
  const std::string pid = std::to_string(::getpid());
  for (const std::string& e : envs) {
    EXPECT_NE(e.find("NORVAK_CHILD=1\n"), std::string::npos);
    EXPECT_NE(e.find("NORVAK_REVEAL_GATE=com.norvak.editor-reveal-" + pid + "-"),
              std::string::npos);
    EXPECT_EQ(e.find("NORVAK_TAB="), std::string::npos);
    // A child starts in the folder of its program, not in the folder the tests run in.
    EXPECT_NE(e.find("cwd=" + fs::path(NR_WINDOW_STANDIN).parent_path().string() + "\n"),
              std::string::npos);
  }
  const std::string log = log_text();
  EXPECT_NE(log.find("çocuk hazır olmadı: crash.udf — süreç çıktı"), std::string::npos);
  EXPECT_NE(log.find("yeniden deneniyor (1/2): crash.udf"), std::string::npos);
  EXPECT_NE(log.find("yeniden deneniyor (2/2): crash.udf"), std::string::npos);
  EXPECT_EQ(log.find("yeniden deneniyor (3/2)"), std::string::npos);
  // The revealed children end; the spawner's reapers leave no zombie.
  EXPECT_TRUE(until([] { return platform::testing::zombies_of(::getpid()).empty(); }))
      << platform::testing::zombies_of(::getpid()).size();
}

TEST_F(Spawner, ASecondLaunchOpensHereOrInNewWindows) {
  RecordingWindow w;
  FakeApp app(w);
  const std::vector<std::string> launch = {"/opt/norvak/norvak-app", "a.udf", "-x", "b.docx"};
  // This window shows no document: the first file opens here.
  norvak_app::on_second_instance(state, &app, launch, "/home/k");
  EXPECT_EQ(state.current_file.get(), "/home/k/a.udf");
  EXPECT_EQ(events_of(w), (std::vector<std::string>{R"(open-file "/home/k/a.udf")"}));
  EXPECT_EQ(w.take_ops(), (std::vector<std::string>{"unminimize", "show", "focus"}));
  // Now it shows one: every file goes to a new window.
  norvak_app::on_second_instance(state, &app, Args{"p", "/abs/c.udf"}, "/home/k");
  // One child comes from each launch: b.docx from the first and c.udf from the second.
  ASSERT_TRUE(until([&] { return reports(".revealed").size() == 2; }));
  std::vector<std::string> opened;
  for (const std::string& e : reports(".env")) {
    const auto at = e.find("NORVAK_OPEN=");
    // 12 is the length of "NORVAK_OPEN=", so the cut runs from behind the equals sign to the end
    // of that line.
    opened.push_back(e.substr(at + 12, e.find('\n', at) - at - 12));
  }
  // Sorted because the files are read in directory order, which says nothing about the order of
  // the launches.
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"/abs/c.udf", "/home/k/b.docx"}));
}

} // namespace
