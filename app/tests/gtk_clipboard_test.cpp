// The GTK clipboard body on a virtual X display (xvfb-run), with xclip as
// the other program: what a copy offers and what a paste takes.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "app/services/picture.h"
#include "app/shell/gtk_desktop.h"
#include "app/tests/command_fixtures.h"
#include "platform/testing/temp_env.h"

namespace norvak_app {
namespace {

// Runs a shell command on another thread while this one serves the
// clipboard through the GTK main loop; the command's standard output.
std::string run_serving(const std::string& command) {
  auto out = std::async(std::launch::async, [command] {
    std::string text;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
      return text;
    }
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
      text.append(buf, n);
    }
    ::pclose(p);
    return text;
  });
  while (out.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
    while (gtk_events_pending()) {
      gtk_main_iteration_do(FALSE);
    }
  }
  return out.get();
}

// xclip takes the selection from its background child: wait until it is
// there (at most ten seconds: a loaded machine can be slow to start it).
template <typename F> auto eventually(F read) {
  auto got = read();
  for (int i = 0; i < 1000 && !got; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (gtk_events_pending()) {
      gtk_main_iteration_do(FALSE);
    }
    got = read();
  }
  return got;
}

struct GtkClip : ::testing::Test {
  static void SetUpTestSuite() { ready = gtk_init_check(nullptr, nullptr) == TRUE; }
  void SetUp() override {
    if (!ready) {
      GTEST_SKIP() << "no X display (run under xvfb-run)";
    }
  }
  static inline bool ready = false;
  GtkClipboardAccess clip;
};

TEST_F(GtkClip, CopyOffersHtmlRtfAndUtf8Text) {
  ASSERT_TRUE(clip.write_rich("<html><body><b>Dava</b></body></html>", "Dava ç", "{\\rtf1 Dava}"));
  const std::string targets = run_serving("xclip -o -selection clipboard -t TARGETS");
  for (const char* t : {"text/html", "text/rtf", "UTF8_STRING", "text/plain;charset=utf-8"}) {
    EXPECT_NE(targets.find(t), std::string::npos) << t << " in:\n" << targets;
  }
  EXPECT_EQ(run_serving("xclip -o -selection clipboard -t text/html"),
            "<html><body><b>Dava</b></body></html>");
  EXPECT_EQ(run_serving("xclip -o -selection clipboard -t UTF8_STRING"), "Dava ç");
  EXPECT_EQ(run_serving("xclip -o -selection clipboard -t text/rtf"), "{\\rtf1 Dava}");
  // Our own reads see it too.
  EXPECT_EQ(clip.read_html(), "<html><body><b>Dava</b></body></html>");
  EXPECT_EQ(clip.read_text(), "Dava ç");
  // Without RTF none is offered.
  ASSERT_TRUE(clip.write_rich("<p>x</p>", "x", ""));
  EXPECT_EQ(run_serving("xclip -o -selection clipboard -t TARGETS").find("text/rtf"),
            std::string::npos);
}

TEST_F(GtkClip, PasteTakesWhatAnotherProgramPut) {
  platform::testing::TempDir dir;
  const auto png = imgopt::encode_png(app_testing::screenshot_picture(90, 30));
  ASSERT_TRUE(png);
  const auto file = dir / "p.png";
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png->data(), 1, png->size(), f);
    std::fclose(f);
  }
  // xclip stays in the background and serves the selection until replaced;
  // its output goes elsewhere, so the pipe ends when the command returns.
  run_serving("xclip -selection clipboard -t image/png -i " + file.string() + " >/dev/null 2>&1");
  const auto got = eventually([&] { return clip.read_png(); });
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, *png);
  EXPECT_FALSE(clip.read_html());
  run_serving("printf 'Mahkeme ş' | xclip -selection clipboard -i >/dev/null 2>&1");
  EXPECT_EQ(
      eventually([&] { return clip.read_text() == "Mahkeme ş" ? clip.read_text() : std::nullopt; }),
      "Mahkeme ş");
  EXPECT_FALSE(clip.read_png());
}

} // namespace
} // namespace norvak_app
