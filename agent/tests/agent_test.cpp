// The agent without a session bus: its switches, start line, toast gate and
// toast text; the autostart entry and notification identity as the desktop
// reads them (desktop-file-validate, GLib's parser), with the icon checked
// by pngcheck; and whole cycles against the loopback update server and
// cloud database with the toast replaced, so that every branch of the
// cycle (update or not, toast shown or failing, a fault, --once) shows in
// its files and log lines.
#include <gtest/gtest.h>

#include <stdexcept>

#include "agent-core/update_state.h"
#include "agent/agent.h"
#include "agent/registration.h"
#include "agent/tests/agent_fixture.h"
#include "agent/toast.h"
#include "agent/toast_gate.h"

namespace {

namespace fs = std::filesystem;
using namespace norvak_agent;
using namespace norvak_agent::testing;
using agent_core::testing::ScopedSettings;
using platform::testing::read_text;
using platform::testing::write_text;

// Each case builds its expected flags with designated initializers, so a switch left out is
// expected to be false. An argument has to equal the switch exactly: other letter case, a single
// dash, an added "=1", a blank at either end or a missing last letter leaves the flag unset.
// Unknown arguments are passed over without spoiling the ones after them, and the switches may
// stand in any position.
TEST(Switches, OnlyWholeArgumentsCount) {
  struct Case {
    std::vector<std::string> args;
    Switches want;
  };
  const Case cases[] = {
      {{"norvak-agent"}, {}},
      {{"norvak-agent", "--once"}, {.once = true}},
      {{"norvak-agent", "x", "y", "--once"}, {.once = true}},
      {{"--once"}, {.once = true}}, // the program name is tested too
      {{"a", "--ONCE", "-once", "--once=1", "--once ", " --once", "--onc"}, {}},
      {{"a", "--uninstall", "--test-toast"}, {.uninstall = true, .test_toast = true}},
      {{"a", "--test-toast", "--once"}, {.once = true, .test_toast = true}},
      {{"a", "--Test-Toast", "--uninstall2"}, {}},
  };
  for (const Case& c : cases) {
    // The three flags are compared one by one, and the last argument is printed on failure as a
    // label for the case.
    const Switches s = parse_switches(c.args);
    EXPECT_EQ(s.once, c.want.once) << c.args.back();
    EXPECT_EQ(s.uninstall, c.want.uninstall) << c.args.back();
    EXPECT_EQ(s.test_toast, c.want.test_toast) << c.args.back();
  }
}

// A missing executable path prints as None, a present one as Some("...") with the path escaped by
// debug_path. The whole line is compared, version included, so raising the version means changing
// these strings as well.
TEST(StartLine, ShowsVersionPathInDebugFormAndOnceFlag) {
  EXPECT_EQ(start_line(fs::path("/opt/norvak/norvak-agent"), false),
            "=== ajan başlatılıyor (v1.0.0-rc.36, exe=Some(\"/opt/norvak/norvak-agent\"), "
            "once=false) ===");
  EXPECT_EQ(start_line(std::nullopt, true),
            "=== ajan başlatılıyor (v1.0.0-rc.36, exe=None, once=true) ===");
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"/opt/Norvak Duruva/ajan", "Some(\"/opt/Norvak Duruva/ajan\")"},
      {"/a\\b\"c", "Some(\"/a\\\\b\\\"c\")"},
      {"/yeni\nsatır\t\x1b", "Some(\"/yeni\\nsatır\\t\\u{1b}\")"},
      {"/bad\xff\xc3", "Some(\"/bad\\xff\\xc3\")"},
      {"/çalışma/ğ", "Some(\"/çalışma/ğ\")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debug_path(fs::path(c.path)), c.want);
  }
}

TEST(ToastGate, DecidesByVersionAndAge) {
  // A fixed clock handed in as an argument makes the ages exact to the second, with no dependence
  // on when the test runs.
  constexpr uint64_t kNow = 1'700'000'000;
  struct Case {
    std::optional<std::string> text;
    const char* version;
    bool opens;
  };
  // The two sides of the limit: a stamp 86400 seconds old opens the gate again, one 86399 seconds
  // old still holds it shut.
  const std::string old_enough = std::to_string(kNow - 86400);
  const std::string fresh = std::to_string(kNow - 86399);
  // The text is a version line followed by a line with the time in seconds. Blanks and \r around
  // either value are ignored, and a leading plus or leading zeros still parse. Whatever cannot be
  // read as an unsigned 64-bit number opens the gate, so a damaged file costs one extra toast
  // instead of silencing them. 18446744073709551616 is 2^64 and does not fit, so it opens; one
  // less fits, lies in the future, counts as age 0 and holds the gate shut.
  const Case cases[] = {
      {std::nullopt, "1.2.3", true},
      {"1.2.3\n" + fresh, "1.2.3", false},
      {"1.2.3\n" + old_enough, "1.2.3", true},
      {"1.2.3\n" + fresh, "1.2.4", true}, // a new version at once
      {"1.2.3\r\n  " + fresh + " \r\n", "1.2.3", false},
      {" 1.2.3\t\n" + fresh, "1.2.3", false},
      {"1.2.3\n" + std::to_string(kNow + 5000), "1.2.3", false}, // future: age 0
      {"1.2.3\n+" + fresh, "1.2.3", false},
      {"1.2.3\n000" + fresh, "1.2.3", false},
      {"1.2.3", "1.2.3", true},
      {"1.2.3\n", "1.2.3", true},
      {"1.2.3\n\n" + fresh, "1.2.3", true},
      {"1.2.3\n-" + fresh, "1.2.3", true},
      {"1.2.3\n+", "1.2.3", true},
      {"1.2.3\n" + fresh + "x", "1.2.3", true},
      {"1.2.3\n18446744073709551616", "1.2.3", true},
      {"1.2.3\n18446744073709551615", "1.2.3", false}, // far future, within 64 bits
      {"", "", true},
      {"1.2.3\n0", "1.2.3", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toast_gate_opens(c.text, c.version, kNow), c.opens)
        << (c.text ? *c.text : "(no file)") << " / " << c.version;
  }
  // The written form has no line break at its end, and it is the same two-line form that
  // toast_gate_opens reads.
  EXPECT_EQ(toast_gate_text("1.2.4", kNow), "1.2.4\n1700000000");
}

TEST(ToastBody, FixedLinesWithTheVersion) {
  EXPECT_EQ(toast_body("1.2.3", false),
            "Yeni sürüm 1.2.3 yayımlandı.\nİndirme sayfasını açmak için tıklayın. Norvak "
            "Duruva’yı açtığınızda da hatırlatılır.");
  // With true the version is escaped for markup. The lengths count bytes, not letters: each ü
  // takes two, so "Yeni sürüm " is 13 bytes, the escaped version 24 and " ya" 3, which makes 40.
  EXPECT_EQ(toast_body("1<2&\"3\"", true).substr(0, 40), "Yeni sürüm 1&lt;2&amp;&quot;3&quot; ya");
  // With false the version goes in as it is: 13 bytes of prefix and 3 of version give 16.
  EXPECT_EQ(toast_body("1<2", false).substr(0, 16), "Yeni sürüm 1<2");
}

// googletest builds a new fixture object for each test, so home_ is fresh each time and no entry,
// icon or log line carries over from one test to the next.
class Registration : public ::testing::Test {
protected:
  static platform::RunResult validate(const fs::path& entry) {
    return run_tool("desktop-file-validate", {entry.string()});
  }
  AgentHome home_;
};

TEST_F(Registration, AutostartEntryIsWrittenOnceAndRepaired) {
  ensure_autostart();
  const fs::path entry = home_.autostart_entry();
  ASSERT_TRUE(fs::exists(entry));
  // The entry has to name the running program, which here is the test binary itself. The path
  // stands in double quotes in Exec so that a folder name with blanks remains one argument.
  const std::string exe = platform::executable_path()->string();
  EXPECT_EQ(read_text(entry), "[Desktop Entry]\nType=Application\nName=Norvak Agent\nExec=\"" +
                                  exe +
                                  "\"\nTerminal=false\nNoDisplay=true\n"
                                  "X-GNOME-Autostart-enabled=true\n");
  const auto v = validate(entry);
  EXPECT_EQ(v.exit_status, 0) << v.output;
  // Empty output is demanded besides exit status 0, because desktop-file-validate can print
  // warnings and hints about a file it still accepts.
  EXPECT_EQ(v.output, "");
  EXPECT_EQ(home_.log(), std::vector<std::string>{"autostart yazildi: \"" + exe + "\""});

  ensure_autostart(); // already right: no write, no line
  EXPECT_EQ(home_.log().size(), 1u);

  // One variant has lost the quotes and the trailing keys, the other switches autostart off. Both
  // differ from the wanted text, so both are overwritten; a user's edit of this file does not
  // survive the next call.
  for (const std::string& changed :
       {std::string("[Desktop Entry]\nType=Application\nName=Norvak Agent\nExec=") + exe + "\n",
        std::string("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n")}) {
    write_text(entry, changed);
    ensure_autostart();
    EXPECT_NE(read_text(entry), changed);
  }
  fs::remove(entry);
  ensure_autostart();
  EXPECT_TRUE(fs::exists(entry));
  // One line from the first write, two from the repairs and one after the removal make four; the
  // call that found the entry right added none.
  EXPECT_EQ(home_.log().size(), 4u);
}

TEST_F(Registration, AutostartWriteFailureIsLogged) {
  fs::create_directories(home_.root / "config");
  // A regular file under the folder's name makes creating the folder fail, even for a user whom
  // file permissions would not stop.
  write_text(home_.root / "config/autostart", "a file where the folder belongs");
  ensure_autostart();
  const auto log = home_.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("autostart YAZILAMADI: klasör oluşturulamadı (")) << log[0];
  // The system's error number has to be part of the line, not just the failed step.
  EXPECT_NE(log[0].find("(os error "), std::string::npos) << log[0];
}

TEST_F(Registration, NotificationIdentityWithIconAndUninstall) {
  register_app_user_model_id();
  const fs::path entry = home_.notification_entry();
  const fs::path icon = home_.data_dir() / "toast_icon.png";
  ASSERT_TRUE(fs::exists(entry));
  const std::string text = read_text(entry);
  // The line breaks on both sides of the searched text make it match a whole line, so a longer key
  // or value that merely contains it would not pass.
  EXPECT_NE(text.find("\nName=Norvak Duruva\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=" + icon.string() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nNoDisplay=true\n"), std::string::npos) << text;
  const auto v = validate(entry);
  EXPECT_EQ(v.exit_status, 0) << v.output;
  EXPECT_EQ(v.output, "");
  // Registering the identity successfully leaves no log line, unlike writing the autostart entry.
  EXPECT_TRUE(home_.log().empty());

  // The icon: the built-in image, a 512 × 512 RGB PNG that pngcheck accepts.
  const auto png = run_tool("pngcheck", {icon.string()});
  EXPECT_EQ(png.exit_status, 0) << png.output;
  EXPECT_NE(png.output.find("(512x512, 24-bit RGB, non-interlaced"), std::string::npos)
      << png.output;
  const std::string builtin(reinterpret_cast<const char*>(toast_icon_png().data()),
                            toast_icon_png().size());
  EXPECT_EQ(read_text(icon), builtin);
  // Altered or truncated: restored by the next call; left alone when it matches.
  for (const std::string& damaged : {builtin.substr(0, 100), std::string("GIF89a")}) {
    write_text(icon, damaged);
    ASSERT_EQ(ensure_toast_icon(), icon);
    EXPECT_EQ(read_text(icon), builtin);
  }
  // An equal timestamp shows that a matching icon is not written again. The pause makes sure that
  // a rewrite would get a visibly later time.
  const auto before = fs::last_write_time(icon);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ensure_toast_icon(), icon);
  EXPECT_EQ(fs::last_write_time(icon), before);

  ensure_autostart();
  ASSERT_TRUE(fs::exists(home_.autostart_entry()));
  // Both desktop entries go, the autostart one and the notification identity, while the icon in
  // the data folder remains.
  unregister();
  EXPECT_FALSE(fs::exists(home_.autostart_entry()));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(fs::exists(icon)) << "files in the data folder stay";
  unregister(); // nothing left to remove: no failure
}

TEST_F(Registration, NoIconWhenTheDataFolderCannotBeWritten) {
  fs::create_directories(home_.root / "data");
  write_text(home_.data_dir(), "a file where the data folder belongs");
  EXPECT_EQ(ensure_toast_icon(), std::nullopt);
  // The identity is still registered when there is no icon: the Icon line is left out and the name
  // is kept, so a failed icon does not cost the entry.
  register_app_user_model_id();
  const std::string text = read_text(home_.notification_entry());
  EXPECT_EQ(text.find("Icon="), std::string::npos) << text;
  EXPECT_NE(text.find("Name=Norvak Duruva"), std::string::npos) << text;
}

// Whole cycles, the toast replaced by a recorder.
class Cycle : public ::testing::Test {
protected:
  // The servers are started once and shared by the tests of this suite, so the served version
  // outlasts a test. That is why each test sets its own version before it runs a cycle.
  static void SetUpTestSuite() { servers_ = new Servers; }
  static void TearDownTestSuite() { delete servers_; }
  void SetUp() override { settings_.emplace(servers_->settings()); }

  // The recorder stores the update in toasts_ and returns the chosen result, which stands for the
  // toast being shown or failing. It captures this, so the hooks must not be used after the
  // fixture is gone.
  CycleHooks hooks(bool toast_result = true) {
    return CycleHooks{.now = [] { return kNow; },
                      .show_toast =
                          [this, toast_result](const agent_core::UpdateInfo& info) {
                            toasts_.push_back(info);
                            return toast_result;
                          }};
  }
  static constexpr uint64_t kNow = 1'800'000'000;

  AgentHome home_;
  // Held in an optional because the settings come from the servers and are put in place in SetUp.
  // Being declared after home_, it is destroyed before it.
  std::optional<ScopedSettings> settings_;
  std::vector<agent_core::UpdateInfo> toasts_;
  static Servers* servers_;
};
Servers* Cycle::servers_ = nullptr;

TEST_F(Cycle, FirstCycleWithAnUpdateToastsOnceADay) {
  servers_->serve_version("9.0.0");
  run_cycle_with(CycleKind::First, hooks());
  ASSERT_EQ(toasts_.size(), 1u);
  EXPECT_EQ(toasts_[0].version, "9.0.0");
  EXPECT_EQ(toasts_[0].url, Servers::kUpdateUrl);
  // The gate records the toasted version with the time from the hook's clock, not the real one.
  EXPECT_EQ(read_text(home_.gate_file()), "9.0.0\n1800000000");
  EXPECT_EQ(read_text(home_.update_file()), agent_core::update_file_text(toasts_[0]));
  const auto log = home_.log();
  // The order of the lines is the order of the cycle: telemetry, queue, update check, toast,
  // autostart. A step that moves has to move here too.
  ASSERT_EQ(log.size(), 5u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[0], "telemetri ozet (start) OK, seq=1");
  EXPECT_EQ(log[1], "kuyruktan 1 olay gonderildi");
  EXPECT_EQ(log[2], "guncelleme bulundu: 9.0.0");
  EXPECT_EQ(log[3], "güncelleme bildirimi (toast) gösteriliyor: 9.0.0");
  EXPECT_TRUE(log[4].starts_with("autostart yazildi: ")) << log[4];

  // The next cycle within the day: no toast, no toast line.
  run_cycle_with(CycleKind::Periodic, hooks());
  EXPECT_EQ(toasts_.size(), 1u);
  const auto again = home_.log();
  // Three more lines, 5 + 3 = 8: the gate suppresses the toast line, and the autostart entry is
  // already right and so writes none.
  ASSERT_EQ(again.size(), 8u) << ::testing::PrintToString(again);
  EXPECT_EQ(again[5], "telemetri ozet (heartbeat) OK, seq=2");
  EXPECT_EQ(again[7], "guncelleme bulundu: 9.0.0");
}

// The gate is written after the toast reports success. Had it been written before, one failure
// would silence the update for a day.
TEST_F(Cycle, FailedToastWritesNoGate) {
  servers_->serve_version("9.0.0");
  run_cycle_with(CycleKind::Periodic, hooks(false));
  run_cycle_with(CycleKind::Periodic, hooks(false));
  EXPECT_EQ(toasts_.size(), 2u) << "tried again next cycle";
  EXPECT_FALSE(fs::exists(home_.gate_file()));
}

TEST_F(Cycle, OnceRecordsTheUpdateWithoutToastOrAutostart) {
  servers_->serve_version("9.0.0");
  fs::create_directories(home_.data_dir());
  // This gate names another version and a very old time, so it would let a toast through. That
  // none appears is therefore due to the Once cycle and not to the gate.
  write_text(home_.gate_file(), "8.0.0\n1");
  run_cycle_with(CycleKind::Once, hooks());
  EXPECT_TRUE(toasts_.empty());
  EXPECT_EQ(read_text(home_.gate_file()), "8.0.0\n1") << "the gate is left alone";
  EXPECT_TRUE(fs::exists(home_.update_file()));
  EXPECT_FALSE(fs::exists(home_.autostart_entry()));
  const auto log = home_.log();
  ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[2], "guncelleme bulundu: 9.0.0");
}

TEST_F(Cycle, NoUpdateStillKeepsTheAutostartEntry) {
  // The agent's own version, as its start line shows it, is no update.
  servers_->serve_version("1.0.0-rc.36");
  run_cycle_with(CycleKind::Periodic, hooks());
  EXPECT_TRUE(toasts_.empty());
  EXPECT_FALSE(fs::exists(home_.update_file()));
  EXPECT_TRUE(fs::exists(home_.autostart_entry()));
}

TEST_F(Cycle, AFaultEndsOnlyThatCycle) {
  servers_->serve_version("9.0.0");
  CycleHooks h = hooks();
  // Just the toast is replaced, and it throws in the middle of the cycle, after the update check
  // and before the autostart step.
  h.show_toast = [](const agent_core::UpdateInfo&) -> bool {
    throw std::runtime_error("bildirim patladı");
  };
  run_cycle_with(CycleKind::Periodic, h);
  const auto log = home_.log();
  ASSERT_GE(log.size(), 2u);
  // The exception's type and message are logged first, then the line saying that the loop goes on.
  // run_cycle_with returns normally; otherwise the exception would end this test.
  EXPECT_EQ(log[log.size() - 2], "PANİK: std::runtime_error: bildirim patladı");
  EXPECT_EQ(log.back(), "tur PANIK ile bitti — dongu devam ediyor");
  EXPECT_FALSE(fs::exists(home_.autostart_entry())) << "the rest of the cycle is skipped";
  EXPECT_FALSE(fs::exists(home_.gate_file()));

  run_cycle_with(CycleKind::Periodic, hooks()); // the next cycle runs normally
  // The failed cycle left no gate behind, so the same version is toasted now.
  EXPECT_EQ(toasts_.size(), 1u);
  EXPECT_TRUE(fs::exists(home_.autostart_entry()));
}

} // namespace
