// The system integration commands on this machine: the .udf default
// handler asked of the real xdg-mime under temporary XDG homes, made with
// the real tools and checked with GIO (gio mime, gio info) and
// desktop-file-validate; open_external's scheme rule with a stand-in
// xdg-open; js_log's two outputs; app_info; and the instance count of two
// stand-in norvak-app processes against pgrep.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "agent-core/log.h"
#include "app/commands/integration_commands.h"
#include "platform/process.h"
#include "platform/testing/temp_env.h"

// Calls the integration commands in this process and judges them by what real child programs and
// files then show. The commands take their surroundings from the environment, so a test first sets
// variables through ScopedEnv and then makes the call; tools started afterwards see the same
// folders. Small shell scripts take the place of programs that must exist or be launched, and
// run() collects the answers of the real tools. Where another process answers through a file, the
// test polls for that file with a time limit. The instance count needs real processes, which
// Standin starts and ends, handing them this environment.
extern char** environ;

#ifndef NR_INSTANCE_STANDIN
#error "NR_INSTANCE_STANDIN comes from app/tests/CMakeLists.txt"
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::write_text;

// A program that cannot be run becomes an ordinary result with status -100 and a message as its
// output. Comparisons with 0 or with an expected text then fail and print the reason, and callers
// need no second error path.
platform::RunResult run(const std::string& program, std::vector<std::string> args) {
  auto r = platform::run_and_read(program, args, 30s);
  return r ? *r : platform::RunResult{-100, "cannot run " + program};
}

// Missing parent folders are created first, and the permissions come last because the file must
// exist by then. owner_all includes the execute bit, without which the script could not be
// started.
void make_program(const fs::path& path, std::string_view script) {
  fs::create_directories(path.parent_path());
  write_text(path, script);
  fs::permissions(path, fs::perms::owner_all);
}

// HOME and the XDG homes and search paths in a temporary folder, no desktop
// named (xdg-mime and GIO then read only the files of the XDG rules).
class XdgHome : public ::testing::Test {
protected:
  // Must name the same folder as the XDG_DATA_HOME value below, since tests look here for what the
  // commands and tools wrote.
  fs::path data() const { return tmp_ / "data"; }
  fs::path config() const { return tmp_ / "config"; }
  // Another program that opens .udf files, installed for the user.
  void install_other_program() {
    // The entry's Exec line names a script that really exists and can be run. Installing it only
    // declares that it handles the type; a test makes it the default in a separate step.
    const fs::path other = tmp_ / "bin/other-viewer";
    make_program(other, "#!/bin/sh\nexit 0\n");
    fs::create_directories(data() / "applications");
    write_text(data() / "applications/other.desktop",
               "[Desktop Entry]\nType=Application\nName=Other\nExec=" + other.string() +
                   " %f\nMimeType=application/x-udf;\n");
  }

  // Declared before the variables because their initialisers use its path. Members are destroyed
  // in reverse order, so the folder also outlives them.
  TempDir tmp_;
  ScopedEnv home_{"HOME", tmp_.path().string()};
  ScopedEnv data_home_{"XDG_DATA_HOME", (tmp_ / "data").string()};
  ScopedEnv config_home_{"XDG_CONFIG_HOME", (tmp_ / "config").string()};
  // Nothing creates this folder or sys-config, so handlers installed on the machine cannot
  // influence the answers.
  ScopedEnv data_dirs_{"XDG_DATA_DIRS", (tmp_ / "sys-data").string()};
  ScopedEnv config_dirs_{"XDG_CONFIG_DIRS", (tmp_ / "sys-config").string()};
  // xdg-mime recognises the desktop by these four variables and would otherwise take a desktop's
  // own route.
  ScopedEnv desktop_{"XDG_CURRENT_DESKTOP", std::nullopt};
  ScopedEnv session_{"DESKTOP_SESSION", std::nullopt};
  ScopedEnv kde_{"KDE_FULL_SESSION", std::nullopt};
  ScopedEnv gnome_{"GNOME_DESKTOP_SESSION_ID", std::nullopt};
};

TEST(DefaultHandlerAnswer, ComparesTheEntryIdWithoutCase) {
  struct Case {
    const char* output;
    const char* want;
  };
  // Blank lines and surrounding blanks are skipped, then the whole id is compared: the upper-case
  // entry between spaces is "yes", while the same id followed by ".bak" is "no". Output of nothing
  // but white space counts as "none", not as another program.
  const Case cases[] = {
      {"com.norvak.editor.desktop\n", "yes"},
      {"  COM.Norvak.Editor.DESKTOP \n\n", "yes"},
      {"\n\ncom.norvak.editor.desktop", "yes"},
      {"org.gnome.FileRoller.desktop\n", "no"},
      {"com.norvak.editor.desktop.bak\n", "no"},
      {"", "none"},
      {" \n\t\n", "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(norvak_app::default_handler_answer(c.output), c.want) << c.output;
  }
}

// The steps build on one another in one home: nothing chosen, another program chosen, this one
// chosen, then the other again.
TEST_F(XdgHome, DefaultHandlerNoneNoThenYes) {
  EXPECT_EQ(*norvak_app::udf_default_handler(), "none");

  // Another program chosen by the user.
  install_other_program();
  ASSERT_EQ(run("xdg-mime", {"default", "other.desktop", "application/x-udf"}).exit_status, 0);
  EXPECT_EQ(*norvak_app::udf_default_handler(), "no");

  // This program made the default.
  const fs::path program = tmp_ / "opt/norvak/norvak-app";
  make_program(program, "#!/bin/sh\nexit 0\n");
  const auto made = norvak_app::make_default_udf_handler(program);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*norvak_app::udf_default_handler(), "yes");

  const fs::path entry = data() / "applications/com.norvak.editor.desktop";
  EXPECT_EQ(read_text(entry), norvak_app::app_desktop_entry_text(program.string()));
  const auto valid = run("desktop-file-validate", {entry.string()});
  EXPECT_EQ(valid.exit_status, 0) << valid.output;
  // The validator can print warnings and still exit with 0, so its silence is checked as well.
  EXPECT_EQ(valid.output, "");

  // GIO, reading the same files, agrees on the default and, with the
  // system's types beside ours, on the type of a .udf file: by its name,
  // although its bytes are a zip's.
  const auto gio = run("gio", {"mime", "application/x-udf"});
  EXPECT_EQ(gio.exit_status, 0) << gio.output;
  EXPECT_NE(gio.output.find("com.norvak.editor.desktop"), std::string::npos) << gio.output;
  // Holds until the end of the test. GIO needs the system's type database here to recognise the
  // plain zip below; the last xdg-mime step runs with it too, and the user's own choice still
  // decides.
  ScopedEnv system_types("XDG_DATA_DIRS", "/usr/share");
  const fs::path doc = tmp_ / "Dilekçe örneği.udf";
  // 64 bytes that begin with a zip's local header signature. The length is given explicitly, and
  // the zero bytes come from a counted string, because a C string would end at the first of them.
  write_text(doc, std::string("PK\x03\x04", 4) + std::string(60, '\0'));
  const auto type = run("gio", {"info", "-a", "standard::content-type", doc.string()});
  EXPECT_NE(type.output.find("standard::content-type: application/x-udf"), std::string::npos)
      << type.output;
  // The counterpart: the same bytes under a .zip name must stay a zip, so the new type may claim
  // files by name but not by content.
  const fs::path plain_zip = tmp_ / "arşiv.zip";
  write_text(plain_zip, std::string("PK\x03\x04", 4) + std::string(60, '\0'));
  const auto zip = run("gio", {"info", "-a", "standard::content-type", plain_zip.string()});
  EXPECT_NE(zip.output.find("standard::content-type: application/zip"), std::string::npos)
      << zip.output;

  // The choice of another program again: "no".
  ASSERT_EQ(run("xdg-mime", {"default", "other.desktop", "application/x-udf"}).exit_status, 0);
  EXPECT_EQ(*norvak_app::udf_default_handler(), "no");
}

TEST_F(XdgHome, ProgramPathsThatNeedQuoting) {
  const fs::path program = tmp_ / "Program Dosyaları/Norvak $Duruva/norvak-app";
  make_program(program, "#!/bin/sh\nexit 0\n");
  ASSERT_TRUE(norvak_app::make_default_udf_handler(program));
  const fs::path entry = data() / "applications/com.norvak.editor.desktop";
  const std::string text = read_text(entry);
  // Two layers of escaping meet here. Quoting an Exec argument turns $ into \$, and the string
  // rules of desktop files then double the backslash, so the file holds two backslashes before the
  // $. The %F stays outside the quotes, where field codes are allowed.
  EXPECT_NE(text.find("\nExec=\"" +
                      (tmp_ / "Program Dosyaları/Norvak \\\\$Duruva/norvak-app").string() +
                      "\" %F\n"),
            std::string::npos)
      << text;
  const auto valid = run("desktop-file-validate", {entry.string()});
  EXPECT_EQ(valid.exit_status, 0) << valid.output;
  // GIO reads the program back unchanged.
  const auto gio = run("gio", {"mime", "application/x-udf"});
  EXPECT_NE(gio.output.find("com.norvak.editor.desktop"), std::string::npos) << gio.output;
}

// A desktop's own list of defaults outranks mimeapps.list: writing ours
// then changes nothing, and that is an error, not a success.
TEST_F(XdgHome, ADesktopListThatStillNamesAnotherProgramIsAnError) {
  ScopedEnv desktop("XDG_CURRENT_DESKTOP", "X-Deneme");
  install_other_program();
  fs::create_directories(config());
  // The file's prefix is the desktop's name in lower case: X-Deneme reads x-deneme-mimeapps.list.
  write_text(config() / "x-deneme-mimeapps.list",
             "[Default Applications]\napplication/x-udf=other.desktop\n");
  const fs::path program = tmp_ / "opt/norvak/norvak-app";
  make_program(program, "#!/bin/sh\nexit 0\n");
  const auto made = norvak_app::make_default_udf_handler(program);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "varsayılan uygulama ayarlanamadı: masaüstü .udf dosyaları için hâlâ "
                          "başka bir uygulamayı gösteriyor");
  EXPECT_EQ(*norvak_app::udf_default_handler(), "no");
}

TEST_F(XdgHome, NoDataHomeIsAnError) {
  // The XDG rules ignore a relative path here, and the fallback below HOME is gone as well, so
  // there is no folder to write the entry to.
  ScopedEnv data_home("XDG_DATA_HOME", "relative/data");
  ScopedEnv home("HOME", std::nullopt);
  const auto made = norvak_app::make_default_udf_handler("/usr/bin/norvak-app");
  ASSERT_FALSE(made);
  EXPECT_TRUE(made.error().starts_with("varsayılan uygulama ayarlanamadı: ")) << made.error();
}

TEST(OpenExternal, OnlyWebAddressesReachXdgOpen) {
  TempDir tmp;
  // Ends every argument with a zero byte, so the file shows both their exact bytes and their
  // number. The final mv makes the finished file appear in one step, so the polling test cannot
  // read half of it.
  make_program(tmp / "bin/xdg-open",
               "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$NR_OPENED.tmp\"\nmv \"$NR_OPENED.tmp\" "
               "\"$NR_OPENED\"\n");
  ScopedEnv path("PATH", (tmp / "bin").string() + ":" + std::getenv("PATH"));
  ScopedEnv out("NR_OPENED", (tmp / "opened").string());

  // The prefix must match exactly: capitals, a leading space or a single slash are enough to be
  // refused.
  for (const char* refused : {"HTTPS://x.example/", "mailto:a@b.example", "file:///etc/passwd",
                              "ftp://x.example/", "", "http:/x", " https://x.example/"}) {
    const auto r = norvak_app::open_external(refused);
    ASSERT_FALSE(r) << refused;
    EXPECT_EQ(r.error(), "yalnız http/https URL açılır");
  }
  // Leaves a wrongly started program time to write its file before its absence is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(fs::exists(tmp / "opened"));

  for (const std::string url : {"https://", "http://uyap.example/a b?c=$(id)&d='e'"}) {
    // Without this the second round would find the first round's file and stop waiting at once.
    fs::remove(tmp / "opened");
    ASSERT_TRUE(norvak_app::open_external(url));
    for (int i = 0; i < 500 && !fs::exists(tmp / "opened"); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(read_text(tmp / "opened"), url + std::string(1, '\0'));
  }

  // The folder does not exist, so the program is not found: error 2 is ENOENT.
  ScopedEnv no_tools("PATH", (tmp / "empty").string());
  const auto missing = norvak_app::open_external("https://x.example/");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
}

TEST(JsLog, WritesWhereTheSwitchesSay) {
  TempDir tmp;
  const fs::path file = tmp / "trace.txt";
  // Registered outside the blocks below and taken back after the first one. Both outputs must show
  // *** in its place.
  agent_core::add_log_secret("1234-pin");
  {
    ScopedEnv trace("NORVAK_TRACE", "1");
    ScopedEnv trace_file("NORVAK_TRACE_FILE", file.string());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(norvak_app::js_log("açıldı pin=1234-pin"));
    ASSERT_TRUE(norvak_app::js_log("ikinci"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[js] açıldı pin=***\n[js] ikinci\n");
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(read_text(file), "[" + pid + "] açıldı pin=***\n[" + pid + "] ikinci\n");
  }
  agent_core::remove_log_secret("1234-pin");
  {
    // "true" does not switch the trace on as "1" does, and a file name of blanks counts as none.
    ScopedEnv trace("NORVAK_TRACE", "true");
    ScopedEnv trace_file("NORVAK_TRACE_FILE", "  \t");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(norvak_app::js_log("yok"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  {
    ScopedEnv trace_file("NORVAK_TRACE_FILE", tmp.path().string()); // a folder: ignored
    EXPECT_TRUE(norvak_app::js_log("yok"));
  }
}

TEST_F(XdgHome, AppInfoRecord) {
  const auto info = norvak_app::app_info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->version, "1.0.0-rc.36");
  EXPECT_EQ(info->build, "x86_64 · release");
  EXPECT_EQ(info->exe_dir, platform::executable_path()->parent_path().string());
  EXPECT_EQ(info->data_dir, (data() / "com.norvak.editor").string());
  EXPECT_FALSE(fs::exists(data() / "com.norvak.editor")) << "not created";
  EXPECT_EQ(info->udf_handler, "none");
  // The web engine's version as the package system knows it, or nothing.
  const auto pkg = run("dpkg-query", {"-W", "-f=${Status} ${Version}", "libwebkit2gtk-4.1-0"});
  // The status is part of the query because dpkg can still know a package that is no longer
  // installed. If dpkg-query cannot be run, its error text lands in the other branch.
  if (pkg.output.starts_with("install ok installed ")) {
    const std::string version = pkg.output.substr(std::string("install ok installed ").size());
    // Checked separately because every string starts with an empty one, so the next line alone
    // would accept a missing version.
    EXPECT_FALSE(info->webview2.empty());
    EXPECT_TRUE(version.starts_with(info->webview2)) << version << " / " << info->webview2;
  } else {
    EXPECT_EQ(info->webview2, "");
  }
  // ordered_json keeps the keys as they stand in the text; the plain json type would sort them and
  // hide a wrong order.
  const auto j = nlohmann::ordered_json::parse(norvak_app::app_info_text(*info));
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) {
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "build", "webview2", "exe_dir", "data_dir",
                                            "udf_handler"}));
  EXPECT_EQ(j["build"], "x86_64 · release");
}

// Owns one child process from construction to destruction. The child waits for signals forever
// once it has answered, so the destructor has to end it, and waitpid then collects it so that no
// zombie is left.
class Standin {
public:
  Standin(const fs::path& program, const fs::path& trigger, const fs::path& out) : out_(out) {
    const std::string p = program.string(), t = trigger.string(), o = out.string();
    char* argv[] = {const_cast<char*>(p.c_str()), const_cast<char*>(t.c_str()),
                    const_cast<char*>(o.c_str()), nullptr};
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0) {
      // Keeps the destructor from signalling after a failed start; its test for a positive pid
      // matters because kill with -1 addresses every process it may reach.
      pid_ = -1;
    }
  }
  ~Standin() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Waits up to 10 seconds (1000 times 10 ms). The child renames its finished file into place, so
  // what exists is complete; it writes once, so later calls return the same text.
  std::string answer() const {
    for (int i = 0; i < 1000 && !fs::exists(out_); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    return read_text(out_);
  }

private:
  fs::path out_;
  pid_t pid_ = -1;
};

TEST(InstanceCount, CountsTheProcessesOfThisExecutable) {
  EXPECT_EQ(*norvak_app::norvak_instance_count(), 1u) << "this process, whatever its name";

  TempDir tmp;
  const fs::path program = NR_INSTANCE_STANDIN;
  const fs::path copy = tmp / "elsewhere/norvak-app";
  fs::create_directories(copy.parent_path());
  fs::copy_file(program, copy);
  fs::permissions(copy, fs::perms::owner_all);
  const fs::path trigger = tmp / "go";
  auto pgrep_count = [] {
    // Counts by exact name, but among this process's own children, so an editor running on the
    // machine does not disturb the number.
    const auto r = run("pgrep", {"-x", "-c", "-P", std::to_string(::getpid()), "norvak-app"});
    return r.output;
  };

  Standin a(program, trigger, tmp / "a");
  Standin b(program, trigger, tmp / "b");
  // Both must be running before the trigger is written; a child that counted earlier could answer
  // 1.
  for (int i = 0; i < 500 && pgrep_count() != "2\n"; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(pgrep_count(), "2\n");
  write_text(trigger, "");
  EXPECT_EQ(a.answer(), "2");
  EXPECT_EQ(b.answer(), "2");
  // Asked about another executable, the count leaves this test process out.
  EXPECT_EQ(norvak_app::count_instances_of(program), 2u);

  // The same program started from another folder is not counted with them.
  Standin other(copy, trigger, tmp / "c");
  // The trigger already exists, so it answers without waiting. It has the same name and bytes as
  // the two others and still counts 1, because the path of the executable decides; pgrep, going by
  // name, sees 3.
  EXPECT_EQ(other.answer(), "1");
  EXPECT_EQ(pgrep_count(), "3\n");
  EXPECT_EQ(norvak_app::count_instances_of(program), 2u);
  EXPECT_EQ(other.answer(), "1");
}

} // namespace
