// The document file commands: the raw IPC body, reading (the .doc refusal,
// the Word import report), plain writes, saving and autosaving (an empty or
// unreadable document never replaces the file), the stash and the PDF
// export over it (qpdf checks the file; a failed write keeps the stash).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/commands/doc_files.h"
#include "app/services/recovery.h"
#include "app/services/atomic_write.h"
#include "app/tests/command_fixtures.h"
#include "base/testing/peer.h"
#include "platform/testing/temp_env.h"
#include "udf-io/parse.h"
#include "udf-pkcs11/sign_commands.h"

namespace {

using namespace norvak_app;
using base::testing::read_file;
using base::testing::run_command;
using base::testing::write_file;
using platform::testing::folder_names;
using platform::testing::ScopedEnv;

namespace fs = std::filesystem;

using app_testing::keyed;

// Builds the raw-body form of a payload. The tests pass ipc::Json::object() for the other form,
// which the save, autosave and stash commands refuse.
ipc::Payload raw(std::vector<uint8_t> body) {
  return ipc::Payload{std::move(body)};
}

// Flattens both outcomes into one string so that a table row can state either: "error " and the
// message, or the key, a bar and the payload's length. The payload is compared by size only, not
// by content.
std::string split_result(std::vector<uint8_t> body) {
  auto r = split_keyed_body(body);
  if (!r) {
    return "error " + r.error();
  }
  return r->key + "|" + std::to_string(r->payload.size());
}

// A keyed body is a four-byte little-endian key length, the key, then the payload. {2, 0, 0, 0,
// 'a', 'b'} has length 2, so the key takes both remaining bytes and the payload is empty: "ab|0".
// A zero length is legal and leaves the key empty.
TEST(KeyedBody, SplitsAndItsErrors) {
  // The length 0xFFFFFFFF guards the bounds check: 4 + length in 32 bits would wrap to 3 and seem
  // to fit a five-byte body. In the UTF-8 rows the index is where the valid part of the key ends.
  // E2 82 'x' breaks after two good bytes, hence "2 bytes from index 0", while F0 9F 98 simply
  // runs out and is "incomplete". C0 80 is an overlong form, refused at its first byte.
  const std::pair<std::vector<uint8_t>, std::string> cases[] = {
      {{}, "error IPC gövdesi çok kısa"},
      {{1, 0, 0}, "error IPC gövdesi çok kısa"},
      {{10, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'},
       "error IPC gövdesi bozuk (anahtar uzunluğu taşıyor)"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 'a'}, "error IPC gövdesi bozuk (anahtar uzunluğu taşıyor)"},
      {{2, 0, 0, 0, 'a', 'b'}, "ab|0"},
      {{0, 0, 0, 0, 'P', 'K'}, "|2"},
      {keyed("/ev/Dava dilekçesi.udf", std::vector<uint8_t>(5)), "/ev/Dava dilekçesi.udf|5"},
      {{1, 0, 0, 0, 0xFF},
       "error anahtar UTF-8 değil: invalid utf-8 sequence of 1 bytes from index 0"},
      {{3, 0, 0, 0, 'a', 0xC3, 'b'},
       "error anahtar UTF-8 değil: invalid utf-8 sequence of 1 bytes from index 1"},
      {{4, 0, 0, 0, 'a', 0xF0, 0x9F, 0x98},
       "error anahtar UTF-8 değil: incomplete utf-8 byte sequence from index 1"},
      {{3, 0, 0, 0, 0xE2, 0x82, 'x'},
       "error anahtar UTF-8 değil: invalid utf-8 sequence of 2 bytes from index 0"},
      {{2, 0, 0, 0, 0xC0, 0x80},
       "error anahtar UTF-8 değil: invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& [body, expected] : cases) {
    EXPECT_EQ(split_result(body), expected);
  }
}

// Each test gets a new folder and a new AppState, so no stash or import report carries over. The
// member order matters: data reads dir.path() while it is constructed, so dir must be declared
// before it.
struct Files : ::testing::Test {
  platform::testing::TempDir dir;
  // Moves the user data folder under the temporary one, so whatever is stored below XDG_DATA_HOME
  // stays out of the real home folder.
  ScopedEnv data{"XDG_DATA_HOME", (dir.path() / "data").string()};
  AppState state{snapshot::fontset::FontSet()};
  std::string file(std::string_view name) { return (dir.path() / name).string(); }
  // The importer is set without an AppState, so it would outlive the test that installed it. The
  // .docx refusal in the reading test relies on none being set.
  void TearDown() override { set_word_importer({}); }
};

TEST_F(Files, ReadingByNameAndTheDocRefusal) {
  const auto udf = app_testing::simple_udf();
  // These names return the stored bytes unchanged. That includes .docm, which does not go through
  // the Word importer.
  for (const char* name : {"a.udf", "b.usf", "c.docm", "d.txt"}) {
    write_file(file(name), udf);
    EXPECT_EQ(read_file_bytes(state, file(name)).value(), udf) << name;
  }
  // The upper-case extension shows that the match ignores case.
  write_file(file("eski.DOC"), std::string("doc"));
  EXPECT_EQ(read_file_bytes(state, file("eski.DOC")).error(),
            "Eski .doc biçimi henüz desteklenmiyor. Word'de açıp .docx olarak kaydedin.");
  // A missing file is read first: the system's text, no prefix.
  EXPECT_EQ(read_file_bytes(state, file("yok.doc")).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(read_file_bytes(state, dir.path().string()).error(), "Is a directory (os error 21)");
  // Without Word import linked in, a .docx answers its error text.
  write_file(file("yeni.DOCX"), std::string("PK"));
  EXPECT_EQ(read_file_bytes(state, file("yeni.DOCX")).error(),
            "Word dosyası okunamadı: Word içe aktarma bu sürümde yok");
  EXPECT_FALSE(state.last_import_report.get());
}

TEST_F(Files, AWordImportGivesUdfBytesAndItsReportOnce) {
  WordImportStats seen;
  set_word_importer(
      [&seen](std::span<const uint8_t> docx) -> std::expected<WordImport, std::string> {
        if (docx.size() < 3) {
          return std::unexpected(std::string("ZIP değil"));
        }
        WordImport out{udf_model::Document::blank(), {12, 1, 2, 0, 0, 0, true}};
        out.document.page.orientation = docx[2] == 'L' ? 0 : 1;
        return out;
      });
  write_file(file("dilekce.docx"), std::string("PKP"));
  const auto udf = read_file_bytes(state, file("dilekce.docx"));
  ASSERT_TRUE(udf);
  // The caller receives a UDF archive built from the imported document, not the .docx bytes.
  EXPECT_TRUE(udf_io::parse_udf(*udf));
  EXPECT_EQ(state.last_import_report.take(),
            "Word → A4 (595×842 pt) · 12 par · 1 tablo · 2 görsel");
  // take() empties the report, so it can be shown once; get(), used further down, leaves it in
  // place.
  EXPECT_EQ(state.last_import_report.take(), std::nullopt);
  write_file(file("yatay.docx"), std::string("PKL"));
  ASSERT_TRUE(read_file_bytes(state, file("yatay.docx")));
  EXPECT_EQ(state.last_import_report.take(),
            "Word → A4 (842×595 pt) · 12 par · 1 tablo · 2 görsel");
  // A failed import leaves the report as it was.
  state.last_import_report.set("önceki");
  write_file(file("bozuk.docx"), std::string("P"));
  EXPECT_EQ(read_file_bytes(state, file("bozuk.docx")).error(),
            "Word dosyası okunamadı: ZIP değil");
  EXPECT_EQ(state.last_import_report.get(), "önceki");
}

// The second argument picks the paper and the third the orientation, where 0 swaps the sides:
// Legal comes out as 1008×612. An unknown paper code such as 77 falls back to A4 instead of
// failing.
TEST(ImportReport, SizesAndTheOptionalParts) {
  const WordImportStats plain{3, 0, 1, 0, 0, 0, false};
  EXPECT_EQ(import_report_text(plain, 4, 1), "Word → A4 (516×728 pt) · 3 par · 0 tablo · 1 görsel");
  EXPECT_EQ(import_report_text(plain, 2, 1), "Word → A5 (420×595 pt) · 3 par · 0 tablo · 1 görsel");
  EXPECT_EQ(import_report_text(plain, 5, 0),
            "Word → Legal (1008×612 pt) · 3 par · 0 tablo · 1 görsel");
  EXPECT_EQ(import_report_text(plain, 77, 1),
            "Word → A4 (595×842 pt) · 3 par · 0 tablo · 1 görsel");
  // Each nonzero count among the later fields adds its own part to the text: 2 converted vectors,
  // 1 image not carried over, 4 emoji. With zeros, as in the rows above, those parts vanish.
  const WordImportStats all{3, 0, 1, 2, 1, 4, true};
  EXPECT_EQ(import_report_text(all, 3, 1),
            "Word → Letter (612×792 pt) · 3 par · 0 tablo · 1 görsel · 2 vektör görsel PNG'ye "
            "çevrildi · ⚠ 1 görsel AKTARILAMADI · 4 emoji aktarılmadı (UYAP gösteremez)");
  // This line has a fixed shape: it prints the vector counts and the footer flag, and leaves out
  // the emoji count.
  EXPECT_EQ(
      import_stats_line(all),
      "[docx] 3 paragraf · 0 tablo · 1 görsel (EMF→PNG 2) · atlanan vektör 1 · altbilgi true");
}

TEST_F(Files, WritingPlainFilesRefusesWordTargets) {
  const std::vector<uint8_t> bytes = {1, 2, 3};
  // The refusal goes by extension in any letter case, and comes before anything is created at the
  // target. The error is a fixed code, not a sentence.
  for (const char* name : {"x.DOC", "x.docx", "x.Docx"}) {
    EXPECT_EQ(write_file_bytes(file(name), bytes).error(), "WORD_HEDEF") << name;
    EXPECT_FALSE(fs::exists(file(name))) << name;
  }
  ASSERT_TRUE(write_file_bytes(file("x.txt"), bytes));
  EXPECT_EQ(read_file(file("x.txt")), bytes);
}

// The fault mended: a save or autosave that brings no readable document
// must not replace what is on disk.
TEST_F(Files, SavingRefusesEmptyOrUnreadableDocumentsAndLeavesTheFile) {
  const std::string target = file("Dava.udf");
  const auto good = app_testing::simple_udf("İlk hali");
  write_file(target, good);
  EXPECT_EQ(save_udf_bytes(ipc::Payload{ipc::Json::object()}).error(), "kaydetme ham gövde bekler");
  EXPECT_EQ(save_udf_bytes(raw(keyed("", good))).error(), "kaydetme yolu boş");
  EXPECT_EQ(save_udf_bytes(raw(keyed(target, {}))).error(),
            "kaydedilecek belge boş; dosyaya dokunulmadı");
  // A well-formed ZIP without a document inside. Checking only for an archive would let it
  // through, so the save has to parse the bytes before it writes.
  const auto junk = app_testing::zip_of({{"başka.txt", "udf değil"}});
  const auto refused = save_udf_bytes(raw(keyed(target, junk)));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("kaydedilecek belge okunamadı (Container(\""))
      << refused.error();
  EXPECT_TRUE(refused.error().ends_with("\")); dosyaya dokunulmadı")) << refused.error();
  // Compared after all the refusals above, so none of them may have touched the target.
  EXPECT_EQ(read_file(target), good);

  const auto next = app_testing::simple_udf("Son hali");
  const auto report = save_udf_bytes(raw(keyed(target, next)));
  ASSERT_TRUE(report) << report.error();
  // A default report together with identical bytes on disk means this document went through the
  // save unaltered.
  EXPECT_EQ(*report, imgopt::OptimizeReport{});
  EXPECT_EQ(read_file(target), next);
  EXPECT_EQ(run_command("unzip -tq '" + target + "' 2>&1").status, 0);
  EXPECT_EQ(udf_io::parse_udf(read_file(target))->text, "Son hali\n");
  // A failing write is the writer's text; the file stays.
  const auto failed = save_udf_bytes(raw(keyed(file("yok/Dava.udf"), next)));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("geçici dosya oluşturulamadı (")) << failed.error();
}

// A document opened through a symbolic link is saved, and its signature
// removed, in the file the link points to; the link stays a link (unzip as
// the peer of what was written).
TEST_F(Files, SavingAndRemovingTheSignatureThroughALink) {
  fs::create_directories(file("arsiv"));
  const std::string real = file("arsiv/Dava.udf");
  const std::string link = file("Dava.udf");
  write_file(real, app_testing::simple_udf("İlk hali"));
  // The link's target is relative, so it must be resolved against the link's own folder, not the
  // working directory.
  fs::create_symlink("arsiv/Dava.udf", link);

  const auto next = app_testing::simple_udf("Son hali");
  ASSERT_TRUE(save_udf_bytes(raw(keyed(link, next))));
  // Renaming a finished temporary file over the link's path would turn the link into a regular
  // file and leave the real document old. The link must be resolved before the replacement.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(real), next);

  pdf_test::ContentXml c;
  c.add(c.paragraph(c.run("İmzalı")));
  // The signature is a separate sign.sgn entry beside content.xml; removing it means rewriting the
  // archive without that entry.
  write_file(real, app_testing::zip_of({{"content.xml", c.xml()}, {"sign.sgn", "imza"}}));
  const auto removed = remove_signature(link, write_atomic);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_TRUE(fs::is_symlink(link));
  const auto listing = run_command("unzip -Z1 '" + real + "'");
  EXPECT_EQ(listing.output, "content.xml\n");
  // Neither folder may keep a leftover temporary file. Here only dot names are looked for, while
  // the document's folder must hold exactly one file.
  for (const std::string& name : folder_names(dir.path())) {
    EXPECT_FALSE(name.starts_with(".")) << name;
  }
  EXPECT_EQ(folder_names(file("arsiv")), std::vector<std::string>{"Dava.udf"});
}

TEST_F(Files, AutosaveRefusesEmptyOrUnreadableDocumentsAndKeepsTheCopy) {
  const auto good = app_testing::simple_udf("Taslak");
  // The key need not be a path: recovery_read finds the copy under the same string, here
  // "draft:7".
  ASSERT_TRUE(autosave(raw(keyed("draft:7", good))));
  EXPECT_EQ(recovery_read("draft:7").value(), std::string(good.begin(), good.end()));
  EXPECT_EQ(autosave(raw(keyed("draft:7", {}))).error(),
            "otomatik kayıt belgesi boş; kurtarma kopyasına dokunulmadı");
  // The bytes begin like a ZIP entry but stop at once, so a look at the leading signature would
  // not be enough to refuse them.
  const std::vector<uint8_t> junk = {'P', 'K', 3, 4, 0};
  EXPECT_TRUE(autosave(raw(keyed("draft:7", junk)))
                  .error()
                  .starts_with("otomatik kayıt belgesi okunamadı (Container(\""));
  EXPECT_EQ(recovery_read("draft:7").value(), std::string(good.begin(), good.end()));
  EXPECT_EQ(autosave(ipc::Payload{ipc::Json::object()}).error(),
            "otomatik kaydetme ham gövde bekler");
  // An empty key is not refused.
  EXPECT_TRUE(autosave(raw(keyed("", good))));
}

TEST_F(Files, StashAndTheExportOverIt) {
  EXPECT_EQ(stash_doc(state, ipc::Payload{ipc::Json::object()}).error(),
            "stash_doc ham gövde bekler");
  // stash_doc returns the number of bytes it holds. An empty body is accepted with 0, yet counts
  // as nothing stashed when it is read back.
  EXPECT_EQ(stash_doc(state, raw({})).value(), 0u);
  EXPECT_EQ(stashed_doc(state).error(), "belge saklanmadı (önce stash_doc)");

  // A stash that holds no document: the parse error, the stash kept.
  ASSERT_EQ(stash_doc(state, raw({'P', 'K'})).value(), 2u);
  const auto bad = export_pdf_command(state, file("a.pdf"), false);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("UDF parse: ")) << bad.error();
  EXPECT_TRUE(stashed_doc(state));

  // A failed write keeps the stash (the fault mended: it was emptied
  // before the write), and an existing file at the target is untouched.
  const auto doc = app_testing::simple_udf("PDF'e aktarılacak dilekçe");
  ASSERT_EQ(stash_doc(state, raw(doc)).value(), doc.size());
  // A folder at the target makes the last step, replacing the file, fail after the PDF has been
  // produced.
  fs::create_directory(file("dolu.pdf"));
  const auto failed = export_pdf_command(state, file("dolu.pdf"), false);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("dosya değiştirilemedi: ")) << failed.error();
  EXPECT_EQ(stashed_doc(state).value().bytes, doc);

  ASSERT_TRUE(export_pdf_command(state, file("a.pdf"), true));
  EXPECT_EQ(run_command("qpdf --check '" + file("a.pdf") + "' >/dev/null 2>&1").status, 0);
  // Text extraction shows that the page carries real, searchable text, including the dotless ı.
  // Only part of the sentence is searched for, so a line break later in it does no harm.
  EXPECT_NE(run_command("pdftotext '" + file("a.pdf") + "' -").output.find("PDF'e aktarılacak"),
            std::string::npos);
  // After a written export the stash is empty: a second export fails.
  EXPECT_EQ(export_pdf_command(state, file("b.pdf"), false).error(),
            "belge saklanmadı (önce stash_doc)");
  // The export stops at the missing stash before it creates any output.
  EXPECT_FALSE(fs::exists(file("b.pdf")));
}

} // namespace
