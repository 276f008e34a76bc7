// The file dialog and clipboard commands over a recording desktop: the
// dialogs' titles, filters and start folders, the remembered folders, the
// HTML clipboard payload's byte offsets, and the clipboard reads.
#include <gtest/gtest.h>

#include <fstream>

#include "app/commands/desktop_commands.h"
#include "app/services/picture.h"
#include "app/tests/command_fixtures.h"
#include "platform/testing/temp_env.h"
#include "snapshot/fontset.h"

namespace norvak_app {
namespace {
namespace fs = std::filesystem;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;

struct Recorder final : FileDialogs {
  std::vector<FileDialogRequest> seen;
  std::vector<std::string> titles;
  std::optional<std::string> answer;
  std::optional<std::string> choose(const FileDialogRequest& r) override {
    seen.push_back(r);
    titles.push_back(r.title);
    return answer;
  }
};

// Plain text replaces the whole text side: write_text drops the HTML, so a later HTML read finds
// nothing. write_rich sets both forms and ignores its third argument. Neither write touches the
// PNG, which tests set by hand.
struct MemClip final : Clipboard {
  std::optional<std::string> text, html;
  std::optional<std::vector<uint8_t>> png;
  std::optional<std::string> read_text() override { return text; }
  std::optional<std::string> read_html() override { return html; }
  std::optional<std::vector<uint8_t>> read_png() override { return png; }
  std::expected<void, std::string> write_text(std::string_view t) override {
    text = std::string(t);
    html.reset();
    return {};
  }
  std::expected<void, std::string> write_rich(std::string_view h, std::string_view p,
                                              std::string_view) override {
    html = std::string(h);
    text = std::string(p);
    return {};
  }
};

// Member order matters: dir comes first because both environment variables are built from its
// path, and both are set before the state is constructed. SetUp creates Documents because the
// commands fall back to it.
struct Dialogs : ::testing::Test {
  TempDir dir;
  ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
  ScopedEnv home{"HOME", (dir / "home").string()};
  AppState state{snapshot::fontset::FontSet{}};
  Recorder dialogs;
  void SetUp() override { fs::create_directories(dir / "home" / "Documents"); }
};

// No answer is set, so each of the five picks counts as cancelled and leaves no remembered folder.
// That is why the last loop can expect the same start folder for each request.
TEST_F(Dialogs, TitlesFiltersAndSuggestedNames) {
  pick_file(state, &dialogs, false);
  pick_file(state, &dialogs, true);
  pick_save_path(state, &dialogs, "Yeni Belge.udf");
  pick_pdf_path(state, &dialogs, std::nullopt);
  pick_image(state, &dialogs);
  ASSERT_EQ(dialogs.seen.size(), 5U);
  EXPECT_EQ(dialogs.titles, (std::vector<std::string>{
                                "Bir belge seçin (UDF veya Word .docx)",
                                "İçe aktarılacak Word belgesini seçin (.docx)", "Farklı kaydet",
                                "PDF olarak dışa aktar", "Bir görsel seçin"}));
  const auto& open = dialogs.seen[0];
  ASSERT_EQ(open.filters.size(), 3U);
  EXPECT_EQ(open.filters[0].name, "Belgeler");
  EXPECT_EQ(open.filters[0].extensions, (std::vector<std::string>{"udf", "usf", "docx"}));
  EXPECT_FALSE(open.save);
  EXPECT_EQ(dialogs.seen[1].filters.size(), 1U);
  EXPECT_TRUE(dialogs.seen[2].save);
  EXPECT_EQ(dialogs.seen[2].suggested_name, "Yeni Belge.udf");
  EXPECT_EQ(dialogs.seen[2].filters[1].name, "PDF");
  EXPECT_FALSE(dialogs.seen[3].suggested_name);
  EXPECT_EQ(dialogs.seen[4].filters[0].extensions.size(), 7U);
  // Nothing remembered, no current file: the Documents folder.
  for (const auto& r : dialogs.seen) {
    EXPECT_EQ(r.start_dir, (dir / "home" / "Documents").string());
  }
}

TEST_F(Dialogs, StartFolderFollowsCurrentFileThenRememberedFolder) {
  const fs::path dava = dir / "Dava";
  const fs::path arsiv = dir / "Arşiv";
  fs::create_directories(dava);
  fs::create_directories(arsiv);
  dialogs.answer = (dava / "x.udf").string();
  // The chosen file need not exist. Only its parent folder is stored, so x.udf is never created.
  EXPECT_EQ(pick_save_path(state, &dialogs, std::nullopt), dialogs.answer);
  std::ifstream in(last_dir_file());
  std::string stored((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(stored, dava.string());
  // A trailing line break in the file is trimmed.
  std::ofstream(last_dir_file()) << dava.string() << "\r\n";
  dialogs.answer.reset();
  EXPECT_FALSE(pick_file(state, &dialogs, false));
  EXPECT_EQ(dialogs.seen.back().start_dir, dava.string());
  // The current file's folder wins over the remembered one, which still names dava at this point.
  // Again only the folder exists, not a.udf.
  state.current_file.set((arsiv / "a.udf").string());
  pick_file(state, &dialogs, false);
  EXPECT_EQ(dialogs.seen.back().start_dir, arsiv.string());
  // A stale remembered folder is skipped.
  state.current_file.set(std::nullopt);
  // The file still names dava, but the folder is gone and no current file is set, so the last
  // fallback, Documents, is used.
  fs::remove_all(dava);
  pick_file(state, &dialogs, false);
  EXPECT_EQ(dialogs.seen.back().start_dir, (dir / "home" / "Documents").string());
}

TEST_F(Dialogs, PicturesKeepTheirOwnFolder) {
  const fs::path pics = dir / "Resimler";
  fs::create_directories(pics);
  const auto png = imgopt::encode_png(app_testing::screenshot_picture(120, 80));
  ASSERT_TRUE(png);
  std::ofstream(pics / "a.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  std::ofstream(pics / "not.png") << "no picture";
  dialogs.answer = (pics / "a.png").string();
  const auto image = pick_image(state, &dialogs);
  ASSERT_TRUE(image);
  EXPECT_GT(image->w_pt, 0);
  EXPECT_FALSE(image->data_base64.empty());
  // A picture pick must not write the folder file that the document dialogs share; its absence
  // here shows the two memories are separate.
  EXPECT_FALSE(fs::exists(last_dir_file()));
  dialogs.answer = (pics / "not.png").string();
  // A chosen file that does not decode as a picture gives no result, just as a cancelled dialog
  // does.
  EXPECT_FALSE(pick_image(state, &dialogs));
  dialogs.answer.reset();
  pick_image(state, &dialogs);
  EXPECT_EQ(dialogs.seen.back().start_dir, pics.string());
  // The document dialog does not inherit the picture folder: it still starts in Documents.
  pick_file(state, &dialogs, false);
  EXPECT_EQ(dialogs.seen.back().start_dir, (dir / "home" / "Documents").string());
}

// With a null desktop, picks look cancelled and reads come back empty, while a write returns an
// error the caller can show.
TEST(DesktopCommands, NoDesktopMeansCancelledAndUnsupported) {
  AppState state{snapshot::fontset::FontSet{}};
  EXPECT_FALSE(pick_file(state, nullptr, false));
  EXPECT_EQ(clip_read_text(nullptr), "");
  EXPECT_FALSE(clip_read_image(nullptr));
  EXPECT_EQ(clip_write_text(nullptr, "x").error(), kClipboardUnsupported);
}

TEST(HtmlPayload, OffsetsCountBytes) {
  const std::string empty = html_clipboard_payload("");
  // The header is 13 + 22 + 20 + 26 + 24 = 105 bytes, which is where the HTML starts. An empty
  // fragment starts and ends at 508, and the 36 bytes of closing markup after it bring the end to
  // 544.
  EXPECT_EQ(empty.substr(0, 105), "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000544\r\n"
                                  "StartFragment:0000000508\r\nEndFragment:0000000508\r\n");
  EXPECT_EQ(empty.size(), 544U);
  EXPECT_TRUE(empty.ends_with("<!--StartFragment--><!--EndFragment-->\r\n</body>\r\n</html>"));
  const std::string frag = "<p>Çağrı</p>"; // 12 characters, 15 bytes
  const std::string p = html_clipboard_payload(frag);
  // Ç, ğ and ı take two bytes each in UTF-8, so the end offsets move by 15 and not 12: 508 + 15 =
  // 523 and 544 + 15 = 559.
  EXPECT_NE(p.find("EndFragment:0000000523"), std::string::npos);
  EXPECT_NE(p.find("EndHTML:0000000559"), std::string::npos);
  EXPECT_EQ(p.substr(508, frag.size()), frag);
  EXPECT_TRUE(html_clipboard_document(p).starts_with("<html xmlns:o="));
  // The document is the payload without its 105 header bytes.
  EXPECT_EQ(html_clipboard_document(p).size(), p.size() - 105);
}

TEST(ClipboardCommands, ReadsCutAtZeroAndRepairUtf8) {
  MemClip clip;
  // The explicit length 14 keeps the zero byte and the tail in the string; built from the literal
  // alone it would end at the zero.
  clip.html = std::string("<p>a\xff</p>\0tail", 14);
  // The stray 0xFF byte becomes U+FFFD, three bytes in UTF-8, and the text from the zero on is
  // dropped.
  EXPECT_EQ(clip_read_html(&clip), "<p>a\xEF\xBF\xBD</p>");
  clip.html = "<p>b</p>";
  EXPECT_EQ(clip_read_html(&clip), "<p>b</p>");
  ASSERT_TRUE(clip_write_html(&clip, "<b>x</b>", "x", ""));
  EXPECT_TRUE(
      clip.html->ends_with("<!--StartFragment--><b>x</b><!--EndFragment-->\r\n</body>\r\n</html>"));
  EXPECT_EQ(clip_read_text(&clip), "x");
  ASSERT_TRUE(clip_write_text(&clip, "y"));
  // The plain text write replaced the HTML, so the read gives an empty string rather than the old
  // markup.
  EXPECT_EQ(clip_read_html(&clip), "");
  EXPECT_FALSE(clip_read_image(&clip));
  clip.png = std::vector<uint8_t>{1, 2, 3};
  // Three bytes that are no PNG give no image, the same answer as an empty clipboard.
  EXPECT_FALSE(clip_read_image(&clip));
  clip.png = imgopt::encode_png(app_testing::screenshot_picture(64, 32));
  const auto image = clip_read_image(&clip);
  ASSERT_TRUE(image);
  EXPECT_NEAR(image->w_pt / image->h_pt, 2.0, 0.01);
}

} // namespace
} // namespace norvak_app
