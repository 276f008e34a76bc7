// The shell's parts that need no screen: the application context, the
// embedded page (against the folder it was built from), dropped files, the
// agent watchdog with a stand-in agent, and the real program's --convert
// (python-docx makes the Word file; unzip checks the UDF file).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/services/helper_threads.h"
#include "app/shell/app_context.h"
#include "app/shell/assets.h"
#include "app/shell/drop_paths.h"
#include "app/shell/ui_font.h"
#include "platform/child_process.h"
#include "platform/lock_file.h"
#include "platform/testing/temp_env.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::write_text;

// The outcome of one command: `code` keeps -1 when the shell did not exit normally, for instance
// when a signal ended it, so it cannot be taken for a real exit code, which lies between 0 and
// 255.
struct Outcome {
  int code = -1;
  std::string err;
};

// Runs a shell command line with stderr captured.
Outcome run_shell(const std::string& command, const fs::path& err_file) {
  // std::system gives back a wait status, not the exit code: an exit with 2 arrives as 512 and
  // WEXITSTATUS turns it into 2 again. The redirection empties the file first, so one error file
  // can serve several runs; its text is copied into the outcome before the next run.
  const int status = std::system((command + " 2>'" + err_file.string() + "'").c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(err_file)};
}

// What `body` writes to stderr.
std::string stderr_of(const std::function<void()>& body, const fs::path& file) {
  // Text still buffered belongs to the old stderr and must leave before descriptor 2 changes its
  // target.
  std::fflush(stderr);
  // The duplicate keeps the original stderr open while descriptor 2 points at the file; it is put
  // back from there at the end.
  const int saved = ::dup(2);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, 2);
  ::close(fd);
  body();
  // Flushed while descriptor 2 is still the file; later, the text would go to the restored stderr
  // and be missing from the result.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  return read_text(file);
}

TEST(Context, WindowMainAndItsGrants) {
  const auto c = norvak_app::shell::build_context(norvak_app::shell::embedded_assets());
  EXPECT_EQ(c.product_name, "Norvak Duruva");
  EXPECT_EQ(c.version.major, 1u);
  EXPECT_EQ(c.version.pre_release, "rc.36");
  EXPECT_EQ(c.identifier, "com.norvak.editor");
  EXPECT_EQ(c.window.label, "main");
  EXPECT_EQ(c.window.title, "Norvak Duruva — UDF Görüntüleyici");
  EXPECT_EQ(c.window.width, 1100);
  EXPECT_EQ(c.window.height, 850);
  EXPECT_EQ(c.window.min_width, 600);
  EXPECT_EQ(c.window.min_height, 500);
  // The window begins hidden and the page has no grant for `show`, so the page cannot bring it up
  // before the host does.
  EXPECT_FALSE(c.window.visible);
  EXPECT_FALSE(c.window.decorations);
  // As red, green and blue this is (14, 17, 18), the colour the window test counts as empty
  // background in its screenshot; the two must change together.
  EXPECT_EQ(c.window.background_rgb, 0x0e1112u);
  for (const char* refused : {"show", "hide", "set_focus", "set_size", "set_position"}) {
    EXPECT_FALSE(c.granted(refused)) << refused;
  }
  for (const char* granted :
       {"minimize", "maximize", "unmaximize", "toggle_maximize", "set_fullscreen", "start_dragging",
        "close", "destroy", "is_maximized", "is_fullscreen"}) {
    EXPECT_TRUE(c.granted(granted)) << granted;
  }
  EXPECT_NE(c.client_script.find("globalThis, 'norvakHost'"), std::string::npos);
}

TEST(Context, SemanticVersions) {
  using norvak_app::shell::parse_semantic_version;
  EXPECT_TRUE(parse_semantic_version("1.0.0-rc.36"));
  EXPECT_TRUE(parse_semantic_version("10.2.33"));
  // Among the refused: a missing or extra number, a leading zero, an empty pre-release, an empty
  // part between two dots, and an underscore, which semantic versions do not allow.
  for (const char* bad : {"", "1.0", "1.0.0.0", "v1.0.0", "1.0.0-", "01.0.0", "1.0.x", "1..0",
                          "1.0.0-rc..1", "1.0.0-rc_1"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

TEST(Assets, EveryFileOfThePageFolderDecompressesToItsBytes) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(NR_SHELL_ASSET_DIR)) {
    if (e.is_regular_file()) {
      // Names get a leading slash because the table is looked up by the page's request path, such
      // as /main.js.
      names.push_back("/" + fs::relative(e.path(), NR_SHELL_ASSET_DIR).string());
    }
  }
  const auto table = norvak_app::shell::embedded_assets();
  // Equal counts together with the lookup of every name below show both directions: no file of the
  // folder is missing from the table, and the table has no entry left over.
  ASSERT_EQ(table.size(), names.size());
  for (const std::string& name : names) {
    const auto asset = norvak_app::shell::find_asset(name);
    ASSERT_TRUE(asset) << name;
    // Data that does not compress may grow a little: a file of 100 bytes may take up to 115 in the
    // table.
    EXPECT_LT(asset->compressed.size(), asset->size + 16) << name;
    const auto bytes = norvak_app::shell::decompress(*asset);
    ASSERT_TRUE(bytes) << name;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()),
              read_text(fs::path(NR_SHELL_ASSET_DIR) / name.substr(1)))
        << name;
  }
  // The bare root is no file of the folder, so the loop above does not cover it: it must lead to
  // the index page.
  EXPECT_EQ(norvak_app::shell::find_asset("/")->path, "/index.html");
  EXPECT_EQ(norvak_app::shell::find_asset("/index.html")->content_type, "text/html; charset=utf-8");
  EXPECT_EQ(norvak_app::shell::find_asset("/main.js")->content_type,
            "text/javascript; charset=utf-8");
  EXPECT_FALSE(norvak_app::shell::find_asset("/nope.js"));
  // A damaged stream is refused, not served short.
  auto broken = *norvak_app::shell::find_asset("/index.html");
  // Only the copy's view is halved; the embedded table keeps its whole stream.
  broken.compressed = broken.compressed.first(broken.compressed.size() / 2);
  EXPECT_FALSE(norvak_app::shell::decompress(broken));
}

TEST(UiFont, TheDesktopsFamiliesAheadOfSansSerif) {
  struct Case {
    const char* gtk;
    const char* want;
  };
  // The size and style words go, the families stay in order, each in quotes: "DejaVu Sans Bold 10"
  // loses 10 and Bold. A setting without a family, empty or just a size, gives no rule at all.
  const Case cases[] = {
      {"Cantarell 11", ":root { --ui-font: 'Cantarell', sans-serif; }"},
      {"DejaVu Sans Bold 10", ":root { --ui-font: 'DejaVu Sans', sans-serif; }"},
      {"Noto Sans,Cantarell 11", ":root { --ui-font: 'Noto Sans', 'Cantarell', sans-serif; }"},
      {"Sans 10", ":root { --ui-font: 'Sans', sans-serif; }"},
      {"Çağrı Sans 9", ":root { --ui-font: 'Çağrı Sans', sans-serif; }"},
      // A setting cannot close the rule or the quotes.
      {"Evil'}body{display:none 10", ":root { --ui-font: 'Evilbodydisplaynone', sans-serif; }"},
      {"", ""},
      {"12", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(norvak_app::ui_font_style(c.gtk), c.want) << c.gtk;
  }
}

TEST(DroppedFiles, OnlyLocalFilesWithTheirEscapesDecoded) {
  // Two of the five come through, in their order: %C3%A7 is the two UTF-8 bytes of ç and %20 a
  // space. A web address, a file on another host and plain text are skipped without spoiling the
  // rest.
  const std::vector<std::string> uris = {"file:///tmp/dilek%C3%A7e%20son.udf",
                                         "file:///home/k/a%3Cb%3E.docx", "https://example.org/x",
                                         "file://otherhost/share/y.udf", "not a uri"};
  EXPECT_EQ(norvak_app::shell::paths_from_uris(uris),
            (std::vector<std::string>{"/tmp/dilekçe son.udf", "/home/k/a<b>.docx"}));
  const std::vector<std::string> paths = {"/tmp/a \"b\".udf"};
  EXPECT_EQ(norvak_app::shell::drag_drop_payload("drop", paths),
            R"({"type":"drop","paths":["/tmp/a \"b\".udf"]})");
  EXPECT_EQ(norvak_app::shell::drag_drop_payload("leave", {}), R"({"type":"leave","paths":[]})");
}

// The runtime folder is the test's own, so the lock taken here never meets that of an agent really
// running on the machine. The steps build on each other: no agent file, lock held, lock free, a
// file that cannot be run.
TEST(AgentWatchdog, StartsTheAgentOnlyWhenItsLockIsFree) {
  TempDir tmp;
  ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.path().string());
  const fs::path folder = tmp / "program";
  fs::create_directories(folder);
  const fs::path err = tmp / "err.txt";

  EXPECT_EQ(stderr_of([&] { norvak_app::agent_watchdog(folder); }, err),
            "[iz] ajan gözcüsü: norvak-agent bulunamadı (" + (folder / "norvak-agent").string() +
                ")\n");

  // The stand-in writes its folder and argument count.
  const fs::path marker = tmp / "marker.txt";
  write_text(folder / "norvak-agent",
             "#!/bin/sh\necho \"$(pwd) $#\" > '" + marker.string() + "'\n");
  ::chmod((folder / "norvak-agent").c_str(), 0755);
  {
    // The test plays the running agent by holding its lock; the end of this block releases it,
    // which the next call relies on.
    auto lock = platform::LockFile::try_lock(platform::lock_file_path("com.norvak.editor-agent"));
    ASSERT_TRUE(lock);
    EXPECT_EQ(stderr_of([&] { norvak_app::agent_watchdog(folder); }, err),
              "[iz] ajan gözcüsü: ajan çalışıyor\n");
    EXPECT_FALSE(fs::exists(marker));
  }
  EXPECT_EQ(stderr_of([&] { norvak_app::agent_watchdog(folder); }, err),
            "[iz] ajan gözcüsü: ajan yeniden başlatıldı\n");
  // The agent runs on its own after the watchdog returns, so its marker is awaited for up to 200 ×
  // 10 ms, about 2 s. The content is polled because the shell creates the file before echo fills
  // it.
  for (int i = 0; i < 200 && read_text(marker).empty(); ++i) {
    ::usleep(10000);
  }
  // Started in its own folder, with no arguments.
  EXPECT_EQ(read_text(marker), folder.string() + " 0\n");

  write_text(folder / "norvak-agent", "not a program");
  ::chmod((folder / "norvak-agent").c_str(), 0644);
  // Without the execute bit the file is found but cannot be started. Only the beginning is
  // compared; the reason after it is left open.
  EXPECT_TRUE(stderr_of([&] { norvak_app::agent_watchdog(folder); }, err)
                  .starts_with("[iz] ajan gözcüsü: başlatılamadı: "));
}

TEST(Convert, ExitCodesAndTheUdfFile) {
  TempDir tmp;
  const fs::path docx = tmp / "dilekçe.docx";
  const std::string make =
      "/usr/bin/python3 -c \"import docx,sys; d=docx.Document(); "
      "d.add_paragraph('Sayın Mahkeme Başkanlığına'); d.save(sys.argv[1])\" '" +
      docx.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::string app = std::string("'") + NR_NORVAK_APP + "' --convert ";
  const fs::path err = tmp / "err.txt";
  const fs::path out = tmp / "çıktı.udf";

  // The surplus third argument is ignored and does not turn the call into a usage error.
  Outcome good = run_shell(app + "'" + docx.string() + "' '" + out.string() + "' fazla", err);
  EXPECT_EQ(good.code, 0) << good.err;
  EXPECT_NE(good.err.find("\n[convert] " + docx.string() + " -> " + out.string() + " ("),
            std::string::npos)
      << good.err;
  EXPECT_EQ(std::system(("unzip -tq '" + out.string() + "' >/dev/null").c_str()), 0);
  const fs::path content = tmp / "content.xml";
  ASSERT_EQ(
      std::system(
          ("unzip -p '" + out.string() + "' content.xml > '" + content.string() + "'").c_str()),
      0);
  EXPECT_NE(read_text(content).find("Sayın Mahkeme Başkanlığına"), std::string::npos);

  // A missing input ends with 1 and leaves no output file behind.
  Outcome unreadable = run_shell(
      app + "'" + (tmp / "yok.docx").string() + "' '" + (tmp / "x.udf").string() + "'", err);
  EXPECT_EQ(unreadable.code, 1);
  EXPECT_TRUE(unreadable.err.starts_with("[convert] okunamadi: ")) << unreadable.err;
  EXPECT_FALSE(fs::exists(tmp / "x.udf"));

  // A folder where the output file should be: the write fails, also as root.
  fs::create_directory(tmp / "klasor.udf");
  Outcome unwritable =
      run_shell(app + "'" + docx.string() + "' '" + (tmp / "klasor.udf").string() + "'", err);
  EXPECT_EQ(unwritable.code, 1);
  EXPECT_NE(unwritable.err.find("\n[convert] yazilamadi: dosya değiştirilemedi: "),
            std::string::npos)
      << unwritable.err;

  // One path is too few: 2 marks a wrong call, apart from the 1 of a failed conversion, and the
  // usage line is all that stderr holds.
  Outcome usage = run_shell(app + "'" + docx.string() + "'", err);
  EXPECT_EQ(usage.code, 2);
  EXPECT_EQ(usage.err, "kullanim: norvak-app --convert <girdi.docx> <cikti.udf>\n");
}

} // namespace
