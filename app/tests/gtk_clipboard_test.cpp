// The GTK clipboard body on a virtual X display (xvfb-run), with xclip as
// the other program: what a copy offers and what a paste takes.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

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

// Writes bytes to a file of the test's.
bool put_file(const std::filesystem::path& path, const void* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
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
  ASSERT_TRUE(put_file(file, png->data(), png->size()));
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

// A paste right after another program copied, before this process has
// handled the news of the new owner (GTK still holds the list of targets of
// the copy made here before): it takes that program's bytes all the same.
TEST_F(GtkClip, PasteRightAfterAnotherProgramCopied) {
  platform::testing::TempDir dir;
  const auto png = imgopt::encode_png(app_testing::screenshot_picture(90, 30));
  ASSERT_TRUE(png);
  const std::string html = "<html><body><b>Dava</b> dilekçesi</body></html>";
  struct Case {
    const char* target;
    std::string bytes;
    std::function<std::optional<std::string>(GtkClipboardAccess&)> read;
  };
  const Case cases[] = {
      {"image/png", std::string(png->begin(), png->end()),
       [](GtkClipboardAccess& c) -> std::optional<std::string> {
         auto got = c.read_png();
         return got ? std::optional<std::string>(std::string(got->begin(), got->end()))
                    : std::nullopt;
       }},
      {"text/html", html, [](GtkClipboardAccess& c) { return c.read_html(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ASSERT_TRUE(clip.write_text("kendi metnimiz"));
    GdkWindow* const ours = gdk_selection_owner_get(GDK_SELECTION_CLIPBOARD);
    ASSERT_NE(ours, nullptr);
    // Reads that make GTK fetch and keep this copy's targets.
    ASSERT_FALSE(clip.read_html());
    ASSERT_FALSE(clip.read_png());
    const auto file = dir / "kopya";
    ASSERT_TRUE(put_file(file, c.bytes.data(), c.bytes.size()));
    // xclip asks nothing of this process, so no event needs handling here.
    const std::string command = std::string("xclip -selection clipboard -t ") + c.target + " -i " +
                                file.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Its background child takes the selection: wait until the X server
    // names another owner (a round trip that handles no GTK event; GDK may
    // know the owner's window from an earlier xclip, so not none but not
    // ours); at most ten seconds for a loaded machine.
    for (int i = 0; gdk_selection_owner_get(GDK_SELECTION_CLIPBOARD) == ours; ++i) {
      ASSERT_LT(i, 1000) << "xclip did not take the clipboard";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(c.read(clip), c.bytes);
  }
}

// An owner that offers its picture in another format than PNG (here a BMP
// that Pillow wrote): the paste gets a PNG of the same pixels.
TEST_F(GtkClip, PasteConvertsAPictureOfferedWithoutPng) {
  platform::testing::TempDir dir;
  const imgopt::Picture picture = app_testing::screenshot_picture(90, 30);
  const auto png = imgopt::encode_png(picture);
  ASSERT_TRUE(png);
  const auto png_file = dir / "p.png";
  const auto bmp_file = dir / "p.bmp";
  ASSERT_TRUE(put_file(png_file, png->data(), png->size()));
  const std::string convert = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                              "Image.open(sys.argv[1]).save(sys.argv[2])\" " +
                              png_file.string() + " " + bmp_file.string();
  ASSERT_EQ(std::system(convert.c_str()), 0);
  run_serving("xclip -selection clipboard -t image/bmp -i " + bmp_file.string() +
              " >/dev/null 2>&1");
  const auto got = eventually([&] { return clip.read_png(); });
  ASSERT_TRUE(got);
  EXPECT_EQ(std::vector<uint8_t>(got->begin(), got->begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  const auto decoded = imgopt::read_picture(*got);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, picture.width);
  EXPECT_EQ(decoded->height, picture.height);
  EXPECT_EQ(imgopt::to_rgb(*decoded), imgopt::to_rgb(picture));
}

} // namespace
} // namespace norvak_app
