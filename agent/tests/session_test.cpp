// The agent on a session bus of its own (the test runs under
// dbus-run-session) with a stand-in notification server that records what
// it is sent and clicks when told, and a stand-in xdg-open first on PATH
// that records its arguments: the toast as the server receives it, clicks
// that open the download page with the address as one argument (and
// nothing for other schemes), the once-a-day gate at its boundary with the
// real toast, and the test build of the program run as processes: --once,
// two resident agents (flock(1) sees the lock held), --uninstall and
// --test-toast.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "agent-core/update_state.h"
#include "agent/agent.h"
#include "agent/registration.h"
#include "agent/tests/agent_fixture.h"
#include "agent/toast.h"
#include "agent/toast_gate.h"
#include "platform/named_mutex.h"

#ifndef NR_AGENT_TEST_EXE
#error "NR_AGENT_TEST_EXE comes from agent/tests/CMakeLists.txt"
#endif

namespace {

namespace fs = std::filesystem;
using namespace norvak_agent;
using namespace norvak_agent::testing;
using agent_core::testing::ScopedSettings;
using nlohmann::json;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::write_text;

// The other members of the update keep their defaults; the toast tests set just these two.
agent_core::UpdateInfo update(std::string version, std::string url) {
  agent_core::UpdateInfo info;
  info.version = std::move(version);
  info.url = std::move(url);
  return info;
}

// The fixed second line of the toast body. Tests put the sentence with the version and a line
// break in front of it.
const std::string kBody3 =
    "İndirme sayfasını açmak için tıklayın. Norvak Duruva’yı açtığınızda da hatırlatılır.";

// The stand-ins and the servers, one set for the whole run.
class Session : public ::testing::Test {
protected:
  // The order matters: the folder comes first because the rest lives in it, and the environment is
  // set before any program starts, since a child process inherits it at its start.
  static void SetUpTestSuite() {
    shared_ = new TempDir;
    const fs::path bin = *shared_ / "bin";
    fs::create_directories(bin);
    fs::create_directories(*shared_ / "opened");
    // Ending each argument with NUL keeps blanks and line breaks inside it apart from the borders
    // between arguments. The file gets its .done name after it is complete, so a reader that looks
    // for that suffix does not see half a call.
    write_text(bin / "xdg-open", "#!/bin/sh\n"
                                 "# stand-in: one file per call, its arguments NUL-terminated\n"
                                 "f=$(mktemp \"$NR_XDG_OPEN_DIR/call.XXXXXX\")\n"
                                 "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$f\"\n"
                                 "mv \"$f\" \"$f.done\"\n");
    // The script is found through PATH, and for that it needs the execute permission.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The old PATH stays behind the new folder, so the script's own tools and the validators are
    // still found.
    path_ = new ScopedEnv("PATH", bin.string() + ":" + std::getenv("PATH"));
    opened_env_ = new ScopedEnv("NR_XDG_OPEN_DIR", (*shared_ / "opened").string());

    const fs::path ready = *shared_ / "ready";
    standin_ = new Child({"/usr/bin/python3", NR_SOURCE_DIR "/agent/tests/notification_standin.py",
                          record_file().string(), ready.string()});
    ASSERT_TRUE(wait_until([&] { return fs::exists(ready); }, 20s))
        << "the notification stand-in did not start";
    servers_ = new Servers;
  }
  static void TearDownTestSuite() {
    // Taken down in reverse order of creation, the folder last because the programs and the
    // environment refer to it.
    delete servers_;
    delete standin_;
    delete opened_env_;
    delete path_;
    delete shared_;
  }
  // The same servers in this process and in the programs it starts.
  void SetUp() override {
    // The scoped settings reach just this process. A started agent reads the same servers from the
    // file named in the environment variable, which is why both are set for each test.
    settings_.emplace(servers_->settings());
    const fs::path file = home_.root / "settings.json";
    servers_->write_settings_file(file);
    settings_file_.emplace("NR_AGENT_TEST_SETTINGS", file.string());
  }

  static fs::path record_file() { return *shared_ / "notifications.jsonl"; }
  // The record holds one JSON object per line in order of arrival and is not cleared between
  // tests. A test therefore takes the size first and uses it as the index of its own next
  // notification.
  static std::vector<json> notifications() {
    std::vector<json> out;
    std::ifstream in(record_file());
    for (std::string line; std::getline(in, line);) {
      out.push_back(json::parse(line));
    }
    return out;
  }
  // EXPECT is used because a googletest ASSERT cannot stand in a function that returns a value.
  // After a timeout the caller gets a null JSON value, and the comparisons that follow fail as
  // well.
  static json wait_for_notification(std::size_t index) {
    EXPECT_TRUE(wait_until([&] { return notifications().size() > index; }))
        << "notification " << index << " never arrived";
    const auto all = notifications();
    return all.size() > index ? all[index] : json();
  }
  // The argument lists xdg-open was called with, in no particular order.
  static std::vector<std::vector<std::string>> opened() {
    std::vector<std::vector<std::string>> calls;
    for (const auto& name : platform::testing::folder_names(*shared_ / "opened")) {
      // A name without the suffix belongs to a call that is still being written.
      if (!name.ends_with(".done")) {
        continue;
      }
      const std::string bytes = read_text(*shared_ / "opened" / name);
      std::vector<std::string> args;
      // The loop relies on the NUL after the last argument too. For "a", NUL, "b", NUL the size is
      // 4: the first end is 1, the next start 2, the next end 3, and start 4 ends the loop with
      // two arguments. An empty argument is kept as an empty string.
      for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\0', start);
        args.push_back(bytes.substr(start, end - start));
        start = end + 1;
      }
      calls.push_back(args);
    }
    return calls;
  }
  // The folder is shared by the whole suite, so a test that counts calls has to empty it first.
  static void clear_opened() {
    for (const auto& name : platform::testing::folder_names(*shared_ / "opened")) {
      fs::remove(*shared_ / "opened" / name);
    }
  }
  // What a click does: the server emits ActionInvoked for the notification.
  static void click(uint32_t id, const std::string& action) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(bus, nullptr) << error->message;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "com.norvak.Test.NotificationStandIn", "Invoke", g_variant_new("(us)", id, action.c_str()),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_NE(reply, nullptr) << error->message;
    g_variant_unref(reply);
    g_object_unref(bus);
  }
  // The program's path comes first, as argument zero, followed by the switches.
  static std::vector<std::string> agent_args(std::initializer_list<const char*> extra) {
    std::vector<std::string> args = {NR_AGENT_TEST_EXE};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  AgentHome home_;
  std::optional<ScopedSettings> settings_;
  std::optional<ScopedEnv> settings_file_;
  static TempDir* shared_;
  static ScopedEnv* path_;
  static ScopedEnv* opened_env_;
  static Child* standin_;
  static Servers* servers_;
};
TempDir* Session::shared_ = nullptr;
ScopedEnv* Session::path_ = nullptr;
ScopedEnv* Session::opened_env_ = nullptr;
Child* Session::standin_ = nullptr;
Servers* Session::servers_ = nullptr;

TEST_F(Session, ToastArrivesAndItsClicksOpenThePageAsOneArgument) {
  clear_opened();
  const std::size_t before = notifications().size();
  // Blanks and shell syntax in the address: a shell would split it or run it.
  const std::string url =
      "https://indir.example/a b;$(touch " + (home_.root / "pwned").string() + ")&x='y'|z";
  ASSERT_TRUE(show_update_toast(update("1.2.3", url)));
  const json n = wait_for_notification(before);
  EXPECT_EQ(n["app_name"], "Norvak Duruva");
  EXPECT_EQ(n["summary"], "Norvak Duruva güncellemesi");
  EXPECT_EQ(n["body"], "Yeni sürüm 1.2.3 yayımlandı.\n" + kBody3);
  // The list alternates between an action's key and its label. "default" is what a click on the
  // body sends and "open" is the button, and both carry the same label.
  EXPECT_EQ(n["actions"], json({"default", "İndirme sayfası", "open", "İndirme sayfası"}));
  EXPECT_EQ(n["hints"]["desktop-entry"], "Marwel.NorvakEditor");
  EXPECT_EQ(n["timeout"], 25000);
  EXPECT_EQ(n["app_icon"], "file://" + (home_.data_dir() / "toast_icon.png").string());
  EXPECT_TRUE(fs::exists(home_.data_dir() / "toast_icon.png"));

  const uint32_t id = n["id"];
  click(id, "open");
  // The click is handled in the background, so the test waits for the call instead of looking
  // once.
  ASSERT_TRUE(wait_until([] { return opened().size() == 1; }));
  EXPECT_EQ(opened()[0], std::vector<std::string>{url});
  click(id, "default"); // the body
  ASSERT_TRUE(wait_until([] { return opened().size() == 2; }));
  // opened() promises no order, which does no harm here because both calls must carry the same
  // address.
  EXPECT_EQ(opened()[1], std::vector<std::string>{url});
  // This file would exist if a shell had run the $(touch ...) part of the address.
  EXPECT_FALSE(fs::exists(home_.root / "pwned"));
}

TEST_F(Session, OnlyWebAddressesAreOpened) {
  clear_opened();
  const char* refused[] = {"HTTPS://indir.example/",
                           "Http://indir.example/",
                           "ftp://indir.example/",
                           "file:///etc/passwd",
                           "",
                           "http:/x",
                           "javascript:alert(1)",
                           "-https://x"};
  for (const char* url : refused) {
    const std::size_t index = notifications().size();
    // A refused address does not stop the toast itself; the check comes when it is clicked.
    ASSERT_TRUE(show_update_toast(update("2.0.0", url)));
    click(wait_for_notification(index)["id"], "open");
  }
  // Activations are served in order: once this one is opened, the refused
  // ones before it had their turn.
  const std::size_t index = notifications().size();
  // The bare prefix is enough to be opened, which makes this the shortest accepted address and the
  // marker for the end of the queue.
  ASSERT_TRUE(show_update_toast(update("2.0.0", "http://")));
  click(wait_for_notification(index)["id"], "default");
  ASSERT_TRUE(wait_until([] { return !opened().empty(); }));
  // A late call from one of the refused toasts gets time to show up before the whole list is
  // compared.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(opened(), std::vector<std::vector<std::string>>{{"http://"}});
}

TEST_F(Session, VersionIsEscapedForAServerThatReadsMarkup) {
  const std::size_t index = notifications().size();
  ASSERT_TRUE(show_update_toast(update("1<2&3", "https://x/")));
  // The toast travels in the escaped form of toast_body; the literal "<" and "&" of the version
  // would otherwise be read as markup.
  EXPECT_EQ(wait_for_notification(index)["body"], "Yeni sürüm 1&lt;2&amp;3 yayımlandı.\n" + kBody3);
}

TEST_F(Session, GateHoldsForOneDayLessOneSecond) {
  constexpr uint64_t kNow = 1'900'000'000;
  // The clock is fixed while the toast is the real one, so the boundary can be hit to the second
  // and the notification still crosses the bus.
  const CycleHooks hooks{.now = [] { return kNow; }, .show_toast = &show_update_toast};
  servers_->serve_version("9.0.0");

  fs::create_directories(home_.data_dir());
  const std::string fresh = "9.0.0\n" + std::to_string(kNow - 86399);
  write_text(home_.gate_file(), fresh);
  const std::size_t before = notifications().size();
  run_cycle_with(CycleKind::Periodic, hooks);
  EXPECT_EQ(notifications().size(), before) << "86399 seconds: no toast";
  // A closed gate is left as it was. If each cycle renewed the time, the day would never run out
  // for an agent that keeps running.
  EXPECT_EQ(read_text(home_.gate_file()), fresh);
  for (const std::string& line : home_.log()) {
    EXPECT_FALSE(line.starts_with("güncelleme bildirimi")) << line;
  }

  write_text(home_.gate_file(), "9.0.0\n" + std::to_string(kNow - 86400));
  run_cycle_with(CycleKind::Periodic, hooks);
  ASSERT_EQ(notifications().size(), before + 1) << "86400 seconds: toast";
  EXPECT_EQ(notifications().back()["body"], "Yeni sürüm 9.0.0 yayımlandı.\n" + kBody3);
  // Once the toast is shown, the gate moves to the current time and the next day counts from here.
  EXPECT_EQ(read_text(home_.gate_file()), "9.0.0\n1900000000");
  EXPECT_EQ(home_.log().back(), "güncelleme bildirimi (toast) gösteriliyor: 9.0.0")
      << "the autostart entry of the first cycle stands";
}

TEST_F(Session, OnceRunRecordsTheUpdateAndShowsNoToast) {
  servers_->serve_version("9.0.0");
  const std::size_t before = notifications().size();
  // The servers serve the whole suite, so the requests of this run are counted as a difference.
  const std::size_t commits = servers_->cloud().request_count();

  // The unknown argument "x" is ignored in the real program as well, not just in parse_switches.
  Child once(agent_args({"x", "--once"}));
  EXPECT_EQ(once.wait_exit(30s), 0);
  const auto log = home_.log();
  // The start line, the three lines of a Once cycle without toast or autostart, and the closing
  // line.
  ASSERT_EQ(log.size(), 5u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[0], "=== ajan başlatılıyor (v1.0.0-rc.36, exe=Some(\"" +
                        std::string(NR_AGENT_TEST_EXE) + "\"), once=true) ===");
  EXPECT_TRUE(log[1].starts_with("telemetri ozet (start) OK, seq=1")) << log[1];
  EXPECT_EQ(log[2], "kuyruktan 1 olay gonderildi");
  EXPECT_EQ(log[3], "guncelleme bulundu: 9.0.0");
  EXPECT_EQ(log[4], "--once: tek tur bitti, cikiliyor");
  EXPECT_EQ(servers_->cloud().request_count(), commits + 2);

  const auto state = agent_core::parse_update_info(read_text(home_.update_file()));
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->version, "9.0.0");
  // Parsing the file and writing it again must give the same bytes, so the reader and the writer
  // of the update file agree on its form.
  EXPECT_EQ(read_text(home_.update_file()), agent_core::update_file_text(*state));
  EXPECT_FALSE(fs::exists(home_.gate_file()));
  EXPECT_EQ(notifications().size(), before);
  EXPECT_FALSE(fs::exists(home_.autostart_entry()));
  EXPECT_FALSE(fs::exists(home_.notification_entry()));
  // No agent lock is left behind after the run, so a single run does not keep a resident agent
  // from starting.
  EXPECT_FALSE(platform::NamedMutex::exists(kMutexName));
}

TEST_F(Session, SecondResidentAgentLeavesTheFirstRunning) {
  servers_->serve_version("9.0.0");
  const std::size_t before = notifications().size();
  // flock -n does not wait: it takes the lock and runs "true" with status 0, or fails at once
  // while another process holds it. It creates a missing file, so the wait below tests for the
  // file's existence first.
  auto lock_is_free = [&] {
    return run_tool("flock", {"-n", home_.lock_file().string(), "true"}).exit_status == 0;
  };

  Child first(agent_args({}));
  ASSERT_TRUE(wait_until([&] { return fs::exists(home_.lock_file()) && !lock_is_free(); }))
      << "the resident agent never took its lock";
  // Its first cycle toasts the update and records the gate.
  const json n = wait_for_notification(before);
  EXPECT_EQ(n["body"], "Yeni sürüm 9.0.0 yayımlandı.\n" + kBody3);
  ASSERT_TRUE(wait_until([&] { return fs::exists(home_.gate_file()); }));
  EXPECT_TRUE(read_text(home_.gate_file()).starts_with("9.0.0\n"));
  // The autostart step comes after the toast and the gate, so this waits for the end of the first
  // cycle's work.
  ASSERT_TRUE(wait_until([&] { return fs::exists(home_.autostart_entry()); }));
  EXPECT_TRUE(platform::NamedMutex::exists(kMutexName));

  const std::size_t lines_before = home_.log().size();
  Child second(agent_args({}));
  EXPECT_EQ(second.wait_exit(10s), 0);
  const auto log = home_.log();
  // The second agent adds its start line and the line about the running one, then leaves with
  // status 0 before any cycle. The count holds as long as the first agent logs nothing in between.
  ASSERT_EQ(log.size(), lines_before + 2) << ::testing::PrintToString(log);
  EXPECT_TRUE(log[lines_before].starts_with("=== ajan başlatılıyor (")) << log[lines_before];
  EXPECT_EQ(log[lines_before + 1], "başka ajan örneği çalışıyor (mutex) → bu kopya çıkıyor");
  EXPECT_TRUE(first.running());
  EXPECT_FALSE(lock_is_free());

  // The entries as the desktop reads them.
  for (const fs::path& entry : {home_.autostart_entry(), home_.notification_entry()}) {
    const auto v = run_tool("desktop-file-validate", {entry.string()});
    EXPECT_EQ(v.exit_status, 0) << entry << v.output;
    EXPECT_EQ(v.output, "") << entry;
  }
  EXPECT_NE(read_text(home_.autostart_entry()).find("\nExec=\"" NR_AGENT_TEST_EXE "\"\n"),
            std::string::npos);

  ::kill(first.pid(), SIGTERM);
  // An exit is demanded but no particular status, since the signal ends the process.
  EXPECT_TRUE(first.wait_exit(10s).has_value());
  // The kernel drops the lock when the holder's file is closed, even if the process was killed, so
  // a dead agent does not block the next start.
  EXPECT_TRUE(lock_is_free()) << "the lock ends with its holder";

  // --uninstall wins over --test-toast: the program ends promptly with both entries removed, and
  // its last log line tells of the removal.
  Child uninstall(agent_args({"--uninstall", "--test-toast"}));
  EXPECT_EQ(uninstall.wait_exit(10s), 0);
  EXPECT_FALSE(fs::exists(home_.autostart_entry()));
  EXPECT_FALSE(fs::exists(home_.notification_entry()));
  const auto after = home_.log();
  EXPECT_EQ(after.back(), "autostart kaydı silindi (--uninstall)");
  // The line before the last one still belongs to the earlier agents, which shows that --uninstall
  // writes no start line of its own.
  EXPECT_FALSE(after[after.size() - 2].starts_with("=== ajan")) << "no start line";
}

TEST_F(Session, TestToastOpensTheDownloadPage) {
  clear_opened();
  const std::size_t before = notifications().size();
  // --test-toast wins over --once: the toast is shown and the program stays to serve clicks
  // instead of running a single cycle.
  Child toast(agent_args({"--test-toast", "--once"}));
  const json n = wait_for_notification(before);
  EXPECT_EQ(n["summary"], "Norvak Duruva güncellemesi");
  EXPECT_EQ(n["body"], "Yeni sürüm 9.9.9 yayımlandı.\n" + kBody3);
  click(n["id"], "open");
  ASSERT_TRUE(wait_until([] { return !opened().empty(); }));
  EXPECT_EQ(opened()[0], std::vector<std::string>{"https://" NR_DOWNLOAD_HOST "/norvak/indir"});
  EXPECT_TRUE(toast.running()) << "it waits 30 seconds for clicks";
  // The notification identity is registered because the toast needs it, but the test toast neither
  // installs autostart nor touches the gate, so a real update is still announced.
  EXPECT_TRUE(fs::exists(home_.notification_entry()));
  EXPECT_FALSE(fs::exists(home_.autostart_entry()));
  EXPECT_FALSE(fs::exists(home_.gate_file()));
  const auto log = home_.log();
  ASSERT_FALSE(log.empty());
  // The start line reports the --once switch as given, even though no Once cycle follows.
  EXPECT_TRUE(log[0].ends_with("once=true) ===")) << log[0];
}

} // namespace
