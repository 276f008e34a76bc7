// The export command's body: nothing stashed, an unreadable stash, a write
// that fails and is retried with the same stash, and the atomic write's
// promise that the target is either the old file or the complete new one.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/testing/peer.h"
#include "layout/document.h"
#include "snapshot/prepared.h"
#include "snapshot/tests/render_fixtures.h"
#include "udf-io/parse.h"
#include "udf-pdf/atomic_file.h"
#include "udf-pdf/export.h"
#include "udf-pdf/export_command.h"
#include "udf-pdf/tests/pdf_test_util.h"

namespace {

using base::testing::read_file;
using base::testing::TempDir;
using base::testing::write_file;

std::vector<uint8_t> small_document() {
  pdf_test::ContentXml c;
  c.add(c.paragraph(c.run("Dışa aktarılacak belge")));
  return pdf_test::bytes_of(c.xml());
}

TEST(ExportCommand, NothingStashed) {
  TempDir dir;
  const auto r = udf_pdf::export_pdf_to(std::nullopt, dir.file("a.pdf"), false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "belge saklanmadı (önce stash_doc)");
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.pdf")));
}

TEST(ExportCommand, AnUnreadableStashGivesTheParseErrorAndWritesNothing) {
  TempDir dir;
  const auto junk = pdf_test::bytes_of("PK\x03\x04 bozuk");
  const auto r = udf_pdf::export_pdf_to(junk, dir.file("a.pdf"), false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("UDF parse: ", 0), 0u) << r.error();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The fault of the old command: it emptied the stash before writing, so a
// failed write could not be retried. The body only reads its input; the
// same bytes export again once the target is writable.
TEST(ExportCommand, AFailedWriteCanBeRetriedWithTheSameStash) {
  TempDir dir;
  const std::vector<uint8_t> stash = small_document();
  const std::vector<uint8_t> before = stash;
  write_file(dir.file("not-a-folder"), std::string("x"));
  const auto failed = udf_pdf::export_pdf_to(stash, dir.file("not-a-folder/out.pdf"), false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().rfind("geçici dosya oluşturulamadı (", 0), 0u) << failed.error();
  EXPECT_NE(failed.error().find("(os error 20)"), std::string::npos) << failed.error();
  EXPECT_EQ(stash, before);

  const auto retried = udf_pdf::export_pdf_to(stash, dir.file("out.pdf"), true);
  ASSERT_TRUE(retried) << retried.error();
  const auto pdf = read_file(dir.file("out.pdf"));
  ASSERT_GT(pdf.size(), 100u);
  EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 8), "%PDF-1.7");
  EXPECT_TRUE(pdf_test::read_objects(pdf));
  EXPECT_FALSE(std::filesystem::exists(udf_pdf::temp_path_for(dir.file("out.pdf"))));
}

TEST(ExportCommand, AFailedReplaceLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  // A folder where the file should go: the rename fails.
  std::filesystem::create_directory(dir.file("taken.pdf"));
  write_file(dir.file("taken.pdf/keep"), std::string("eski"));
  const auto r = udf_pdf::export_pdf_to(small_document(), dir.file("taken.pdf"), false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("dosya değiştirilemedi: ", 0), 0u) << r.error();
  EXPECT_EQ(base::testing::read_text(dir.file("taken.pdf/keep")), "eski");
  EXPECT_FALSE(std::filesystem::exists(udf_pdf::temp_path_for(dir.file("taken.pdf"))));
}

// With the application's font set the document is laid out with it, as a
// prepared document would be with its own: the same file as writing the
// layout made with that set.
TEST(ExportCommand, AGivenFontSetLaysTheDocumentOutWithIt) {
  TempDir dir;
  const auto stash = small_document();
  const auto& fonts = render_test::test_fonts();
  ASSERT_TRUE(udf_pdf::export_pdf_to(stash, dir.file("a.pdf"), false, &fonts));
  auto doc = udf_io::parse_udf(stash);
  ASSERT_TRUE(doc);
  const auto laid_out = layout::layout_document_with(
      *doc, const_cast<snapshot::fontset::FontSet&>(fonts), snapshot::prepared_layout_options());
  const auto expected = udf_pdf::export_::write_pdf(laid_out, fonts, doc->text, false);
  ASSERT_TRUE(expected);
  EXPECT_EQ(read_file(dir.file("a.pdf")), *expected);
}

TEST(AtomicFile, ReplacesWholeFilesAndNamesTheTemporaryBesideTheTarget) {
  EXPECT_EQ(udf_pdf::temp_path_for("/a/b/c.pdf"), "/a/b/.c.pdf.norvak_tmp");
  EXPECT_EQ(udf_pdf::temp_path_for("c.pdf"), ".c.pdf.norvak_tmp");
  EXPECT_EQ(udf_pdf::temp_path_for("/a/b/"), "/a/b/.kayit.norvak_tmp");
  TempDir dir;
  const std::string target = dir.file("t.pdf");
  write_file(target, std::string("eski içerik, daha uzun"));
  const std::vector<uint8_t> fresh = pdf_test::bytes_of("yeni");
  ASSERT_TRUE(udf_pdf::write_atomic(target, fresh));
  EXPECT_EQ(read_file(target), fresh);
  ASSERT_TRUE(udf_pdf::write_atomic(target, {}));
  EXPECT_TRUE(read_file(target).empty());
}

} // namespace
