// The export command's body: nothing stashed, an unreadable stash, a write
// that fails and is retried with the same stash, and what reaches the
// program's file writer (the complete PDF, or nothing at all).
#include <gtest/gtest.h>

#include <filesystem>

#include "base/testing/peer.h"
#include "layout/document.h"
#include "snapshot/prepared.h"
#include "snapshot/tests/render_fixtures.h"
#include "udf-io/parse.h"
#include "udf-pdf/export.h"
#include "udf-pdf/export_command.h"
#include "udf-pdf/tests/pdf_test_util.h"

namespace {

using base::testing::read_file;
using base::testing::TempDir;
using base::testing::write_file;

// A file writer as the program's would be, keeping a record of its calls; it
// fails (as the program's writer does for a missing folder) when the
// target's folder does not exist.
struct RecordingWriter {
  std::vector<std::string> paths;
  udf_pdf::FileWriter writer() {
    return [this](std::string_view path,
                  std::span<const uint8_t> bytes) -> std::expected<void, std::string> {
      paths.emplace_back(path);
      if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path())) {
        return std::unexpected(std::string("geçici dosya oluşturulamadı (deneme): yok"));
      }
      write_file(std::string(path), std::vector<uint8_t>(bytes.begin(), bytes.end()));
      return {};
    };
  }
};

std::vector<uint8_t> small_document() {
  pdf_test::ContentXml c;
  c.add(c.paragraph(c.run("Dışa aktarılacak belge")));
  return pdf_test::bytes_of(c.xml());
}

TEST(ExportCommand, NothingStashedWritesNothing) {
  TempDir dir;
  RecordingWriter w;
  const auto r = udf_pdf::export_pdf_to(std::nullopt, dir.file("a.pdf"), false, w.writer());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "belge saklanmadı (önce stash_doc)");
  EXPECT_TRUE(w.paths.empty());
}

TEST(ExportCommand, AnUnreadableStashGivesTheParseErrorAndWritesNothing) {
  TempDir dir;
  RecordingWriter w;
  const auto junk = pdf_test::bytes_of("PK\x03\x04 bozuk");
  const auto r = udf_pdf::export_pdf_to(junk, dir.file("a.pdf"), false, w.writer());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("UDF parse: ", 0), 0u) << r.error();
  EXPECT_TRUE(w.paths.empty());
}

// The body only reads its input: after the writer fails (its text comes
// back unchanged), the same bytes export again once the target is writable.
TEST(ExportCommand, AFailedWriteCanBeRetriedWithTheSameStash) {
  TempDir dir;
  RecordingWriter w;
  const std::vector<uint8_t> stash = small_document();
  const std::vector<uint8_t> before = stash;
  const auto failed =
      udf_pdf::export_pdf_to(stash, dir.file("no-folder/out.pdf"), false, w.writer());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "geçici dosya oluşturulamadı (deneme): yok");
  EXPECT_EQ(stash, before);

  const auto retried = udf_pdf::export_pdf_to(stash, dir.file("out.pdf"), true, w.writer());
  ASSERT_TRUE(retried) << retried.error();
  EXPECT_EQ(w.paths,
            (std::vector<std::string>{dir.file("no-folder/out.pdf"), dir.file("out.pdf")}));
  const auto pdf = read_file(dir.file("out.pdf"));
  ASSERT_GT(pdf.size(), 100u);
  EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 8), "%PDF-1.7");
  EXPECT_TRUE(pdf_test::read_objects(pdf));
}

// With the application's font set the document is laid out with it, as a
// prepared document would be with its own: the same file as writing the
// layout made with that set.
TEST(ExportCommand, AGivenFontSetLaysTheDocumentOutWithIt) {
  TempDir dir;
  const auto stash = small_document();
  const auto& fonts = render_test::test_fonts();
  RecordingWriter w;
  ASSERT_TRUE(udf_pdf::export_pdf_to(stash, dir.file("a.pdf"), false, w.writer(), &fonts));
  auto doc = udf_io::parse_udf(stash);
  ASSERT_TRUE(doc);
  const auto laid_out = layout::layout_document_with(
      *doc, const_cast<snapshot::fontset::FontSet&>(fonts), snapshot::prepared_layout_options());
  const auto expected = udf_pdf::export_::write_pdf(laid_out, fonts, doc->text, false);
  ASSERT_TRUE(expected);
  EXPECT_EQ(read_file(dir.file("a.pdf")), *expected);
}

} // namespace
