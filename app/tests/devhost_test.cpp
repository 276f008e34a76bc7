// The test host over real HTTP: the program norvak-devhost started as its
// own process with a data folder of its own, called by an HTTP client as
// the page calls it. Each result is read by an independent tool: unzip,
// identify, fc-list, pngcheck, qpdf; signing uses a SoftHSM2 token, and
// every log the host writes is searched for the PIN afterwards. Last, eight
// clients call commands of all three modes at once for ten seconds.
#include <gtest/gtest.h>

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "app/services/font_registry.h"
#include "app/services/imgopt.h"
#include "app/tests/command_fixtures.h"
#include "base/base64.h"
#include "base/testing/peer.h"
#include "udf-io/parse.h"
#include "udf-pkcs11/tests/tokens.h"

// Runs one host process for the whole suite and checks its answers over HTTP. SetUpTestSuite
// starts it on a free port and learns that port and the access key from a file the host writes.
// Most tests then send commands through the ipc helpers, which add the key and turn the answer
// into a Reply. The tests share the host's data folder, logs, counters and stashed document, so
// each uses file names and recovery keys of its own and stashes a document before it needs one.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using base::testing::read_file;
using base::testing::read_text;
using base::testing::run_command;
using base::testing::write_file;
using Json = nlohmann::json;

// A transport failure leaves the default values, so a status check fails with 0 instead of
// crashing. json() throws when the body is not JSON, so it suits command results and error texts
// but not replies that carry raw file bytes.
struct Reply {
  int status = 0; // 0: no answer at all
  std::string body;
  std::string type;
  Json json() const { return Json::parse(body); }
};

using app_testing::keyed;

// The static members hold the one running host. They are set before the first test and cleared up
// after the last, so a test that stopped the host would break those after it.
class Host : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(udf_pkcs11::testing::test_tokens().ok)
        << udf_pkcs11::testing::test_tokens().setup_output;
    dir_ = new base::testing::TempDir();
    const std::string data = dir_->file("data");
    const std::string port_file = dir_->file("port");
    const std::string program = std::string(NR_BINARY_DIR) + "/bin/norvak-devhost";
    std::vector<std::string> env_text;
    // Copies the environment without an inherited XDG_DATA_HOME. Two entries of one name would
    // leave it open which of them the host reads, and it could then work in the real user's data
    // folder.
    for (char** e = environ; *e != nullptr; ++e) {
      if (!std::string_view(*e).starts_with("XDG_DATA_HOME=")) {
        env_text.emplace_back(*e);
      }
    }
    env_text.push_back("XDG_DATA_HOME=" + data);
    // These pointers lead into the strings of env_text, which must stay alive and unchanged until
    // the spawn. The list ends with a null pointer, as posix_spawn requires; the argument list
    // below follows the same rules.
    std::vector<char*> env;
    for (auto& e : env_text) {
      env.push_back(e.data());
    }
    env.push_back(nullptr);
    // Port 0 lets the system pick a free port, so parallel runs do not collide, and the host
    // reports its choice in the port file. The call trace is needed by the PIN test, which looks
    // for it in the logs.
    std::vector<std::string> args_text = {program,       "--port",  "0",
                                          "--port-file", port_file, "--trace-calls"};
    std::vector<char*> args;
    for (auto& a : args_text) {
      args.push_back(a.data());
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams go to files because later tests search them for the key and the PINs.
    posix_spawn_file_actions_addopen(&actions, 1, dir_->file("stdout.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, dir_->file("stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn returns the error number itself, with 0 for success.
    ASSERT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The file appears whole (renamed into place): the port, then the key.
    for (int i = 0; i < 400 && port_ == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::istringstream text(read_text(port_file));
      int port = 0;
      if (text >> port >> key_) {
        port_ = port;
      }
    }
    ASSERT_NE(port_, 0) << read_text(dir_->file("stderr.txt"));
  }

  // The host must end by itself with status 0 after SIGTERM; being killed by the signal counts as
  // a failure. The folder is deleted only after the wait, when the host can no longer write there.
  static void TearDownTestSuite() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = -1;
      ::waitpid(pid_, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    delete dir_;
  }

  // A client that holds the host's key, as the page and the harness do.
  static std::unique_ptr<httplib::Client> client() {
    auto c = bare_client();
    c->set_default_headers({{"X-Norvak-Devhost-Key", key_}});
    return c;
  }
  // Sends no key, for the tests that expect a refusal or supply credentials of their own. The
  // timeouts are long because some commands render pages or convert pictures.
  static std::unique_ptr<httplib::Client> bare_client() {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
    c->set_read_timeout(60, 0);
    c->set_write_timeout(60, 0);
    return c;
  }
  // A request without an answer becomes the empty Reply with status 0.
  static Reply reply_of(const httplib::Result& r) {
    if (!r) {
      return {};
    }
    return {r->status, r->body, r->get_header_value("Content-Type")};
  }
  // Takes the caller's client, so that a thread can make many calls through one; the overload
  // below builds a new client for each call.
  static Reply ipc(httplib::Client& c, const std::string& command, const Json& payload) {
    return reply_of(c.Post("/ipc/" + command, payload.dump(), "application/json"));
  }
  static Reply ipc(const std::string& command, const Json& payload = Json::object()) {
    return ipc(*client(), command, payload);
  }
  // Sends bytes as they are, for commands that take a document as the request body instead of
  // JSON. Where a command also needs a path or a recovery key, keyed() packs it into the same
  // body.
  static Reply ipc_raw(const std::string& command, std::span<const uint8_t> body) {
    return reply_of(client()->Post(
        "/ipc/" + command, std::string(reinterpret_cast<const char*>(body.data()), body.size()),
        "application/octet-stream"));
  }
  // The host's own folder below the XDG_DATA_HOME it was started with.
  static std::string data() { return dir_->file("data") + "/com.norvak.editor"; }
  // The prefix keeps test files apart from the suite's own entries: file("data") is "f-data" and
  // cannot hit the host's data folder.
  std::string file(std::string_view name) { return dir_->file("f-" + std::string(name)); }

  static base::testing::TempDir* dir_;
  static pid_t pid_;
  static int port_;
  static std::string key_;
};

// These defaults also serve a failed start: the teardown signals only a pid above 0, and deleting
// a null folder does nothing.
base::testing::TempDir* Host::dir_ = nullptr;
pid_t Host::pid_ = -1;
int Host::port_ = 0;
std::string Host::key_;

// A document as an office writes one: generated Turkish paragraphs, a
// table, a picture and a style, saved by our writer.
std::vector<uint8_t> sample_udf() {
  pdf_test::ContentXml c;
  c.add(c.paragraph(c.run("T.C. İSTANBUL 3. AĞIR CEZA MAHKEMESİ", " bold=\"true\" size=\"14\""),
                    " Alignment=\"1\""));
  c.add(c.paragraph(c.run("Dosya No: 2024/117 Esas — Karar: 2024/98")));
  c.add("<table tableName=\"Sabit\" columnCount=\"2\" columnSpans=\"200,200\"><row rowName=\"r1\">"
        "<cell><paragraph>" +
        c.run("Sanık") + c.run("\n") + "</paragraph></cell><cell><paragraph>" +
        c.run("Ahmet Öztürk") + c.run("\n") + "</paragraph></cell></row></table>");
  // 120 by 60 pixels shown at 90 by 45 points is 96 pixels per inch. The save test relies on this
  // picture being counted but not converted.
  const auto picture = app_testing::png_of(app_testing::screenshot_picture(120, 60));
  c.add(c.paragraph(c.object("image", " imageData=\"" + base::base64_encode(picture) +
                                          "\" width=\"90\" height=\"45\"")));
  for (int i = 0; i < 12; ++i) {
    c.add(c.paragraph(c.run("Gereği düşünüldü: tarafların beyanları ve dosya kapsamı "
                            "değerlendirildiğinde, şüpheli hakkında hüküm kurulmuştur.")));
  }
  return app_testing::zip_of(
      {{"content.xml", c.xml()}, {"documentproperties.xml", "<properties/>"}});
}

TEST_F(Host, ReadsAndSavesADocument) {
  const auto udf = sample_udf();
  // Checks the sample itself first, so that a later failure points to the host and not to the
  // input.
  ASSERT_TRUE(udf_io::parse_udf(udf));
  write_file(file("Karar.udf"), udf);
  const Reply read = ipc("read_file_bytes", {{"path", file("Karar.udf")}});
  ASSERT_EQ(read.status, 200) << read.body;
  EXPECT_EQ(read.type, "application/octet-stream");
  EXPECT_EQ(std::vector<uint8_t>(read.body.begin(), read.body.end()), udf);

  const std::string target = file("Karar kopyası.udf");
  const auto bytes = std::vector<uint8_t>(read.body.begin(), read.body.end());
  const Reply saved = ipc_raw("save_udf_bytes", keyed(target, bytes));
  ASSERT_EQ(saved.status, 200) << saved.body;
  // Compared as text, so the order of the keys and the compact form are fixed too. The two sizes
  // are taken from the reply itself, since only their presence as numbers matters here.
  EXPECT_EQ(saved.body, R"({"total":1,"converted":0,"before":)" +
                            std::to_string(saved.json()["before"].get<uint64_t>()) +
                            R"(,"after":)" + std::to_string(saved.json()["after"].get<uint64_t>()) +
                            R"(,"skipped_signed":false})");
  // unzip tests the checksum of each entry, independently of the project's own zip code.
  EXPECT_EQ(run_command("unzip -tq '" + target + "' 2>&1").status, 0);
  const auto reopened = udf_io::parse_udf(read_file(target));
  ASSERT_TRUE(reopened);
  // The saved bytes may differ from the input, so the comparison is made on the parsed text and
  // the number of elements.
  EXPECT_EQ(reopened->text, udf_io::parse_udf(udf)->text);
  EXPECT_EQ(reopened->elements.size(), udf_io::parse_udf(udf)->elements.size());

  // An empty document is refused and the file stays.
  const auto on_disk = read_file(target);
  const Reply empty = ipc_raw("save_udf_bytes", keyed(target, {}));
  EXPECT_EQ(empty.status, 400);
  EXPECT_EQ(empty.json(), "kaydedilecek belge boş; dosyaya dokunulmadı");
  EXPECT_EQ(read_file(target), on_disk);
  // The JSON form of the raw-body command, and decoding errors, as texts.
  EXPECT_EQ(ipc("save_udf_bytes").json(), "kaydetme ham gövde bekler");
  EXPECT_EQ(ipc("read_file_bytes", {{"path", 7}}).json(),
            "invalid args `path` for command `read_file_bytes`: invalid type: integer `7`, "
            "expected a string");
  // Command names are matched with their exact case.
  const Reply unknown = ipc("Read_file_bytes");
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.json(), "Command Read_file_bytes not found");
}

TEST_F(Host, SavingShrinksALargePhoto) {
  const auto photo = app_testing::jpeg_of(app_testing::photo_picture(4000, 2250));
  const auto udf = app_testing::udf_of(
      app_testing::content_with_images({{photo, " width=\"200\" height=\"112.5\""}}));
  const std::string target = file("fotoğraflı.udf");
  const Reply saved = ipc_raw("save_udf_bytes", keyed(target, udf));
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json()["converted"], 1);
  const auto doc = udf_io::parse_udf(read_file(target));
  ASSERT_TRUE(doc);
  // The picture sits in the second element, as the first inline of its paragraph.
  const auto& image = *doc->elements[1].paragraph()->inlines[0].other();
  const auto jpeg = norvak_app::imgopt::decode_base64(image.attrs.at("imageData").view());
  write_file(file("küçük.jpg"), jpeg);
  // The picture is reduced to 300 pixels per inch of its shown size: 200 / 72 * 300 = 833 wide and
  // 112.5 / 72 * 300 = 468.75, rounded to 469, high.
  EXPECT_EQ(run_command("identify -format '%m %w %h' '" + file("küçük.jpg") + "'").output,
            "JPEG 833 469");
  // About 0.4 of the 9 million pixels remain, and the photo makes up nearly the whole file, so a
  // quarter of the size is a generous limit.
  EXPECT_LT(read_file(target).size(), udf.size() / 4);
}

TEST_F(Host, RecoveryCopiesWriteFindReadRenameClear) {
  const auto doc = app_testing::simple_udf("Kurtarılacak taslak");
  const std::string key = file("kaydedilmemiş.udf"); // no such file: the copy is newer
  ASSERT_EQ(ipc_raw("autosave", keyed(key, doc)).body, "null");
  const Reply find = ipc("recovery_find", {{"key", key}});
  EXPECT_TRUE(find.body.starts_with(R"({"path":)")) << find.body; // keys in declaration order
  const Json found = find.json();
  EXPECT_EQ(found["path"], key);
  EXPECT_EQ(found["key"], key);
  EXPECT_EQ(found["newer"], true);
  EXPECT_EQ(found["size"], doc.size());
  // The copy comes back as a JSON array of numbers, not as a raw body like that of
  // read_file_bytes.
  const Json copy = ipc("recovery_read", {{"key", key}}).json();
  EXPECT_EQ(copy.get<std::vector<uint8_t>>(), doc);
  // After the rename the copy must answer to the new key only, which the next two lookups check.
  ASSERT_EQ(ipc("recovery_rename", {{"old", key}, {"new", "draft:kurtarma-1"}}).body, "null");
  EXPECT_EQ(ipc("recovery_find", {{"key", key}}).body, "null");
  const Json orphans = ipc("recovery_orphans").json();
  ASSERT_TRUE(orphans.is_array());
  // Other tests use the same data folder, so the list is searched for this key instead of being
  // compared as a whole.
  bool listed = false;
  for (const Json& o : orphans) {
    listed = listed || o["key"] == "draft:kurtarma-1";
  }
  EXPECT_TRUE(listed) << orphans.dump();
  EXPECT_EQ(ipc("recovery_clear", {{"key", "draft:kurtarma-1"}}).body, "null");
  EXPECT_EQ(ipc("recovery_find", {{"key", "draft:kurtarma-1"}}).body, "null");
  const Reply gone = ipc("recovery_read", {{"key", "draft:kurtarma-1"}});
  EXPECT_EQ(gone.status, 400);
  // Only the start is compared, because the rest is the reason the read failed.
  EXPECT_TRUE(gone.json().get<std::string>().starts_with("kurtarma kopyası okunamadı: "));
}

TEST_F(Host, LocatesAFileMovedByMv) {
  const std::string old_path = file("taşınacak.udf");
  write_file(old_path, app_testing::simple_udf());
  const Json id = ipc("file_identity", {{"path", old_path}}).json();
  ASSERT_TRUE(id.is_string());
  const std::string new_path = file("Taşındı.UDF");
  // Both paths lie in one folder, so mv only renames and the file keeps its identity. The
  // upper-case extension also checks that the search does not depend on the case of ".udf".
  ASSERT_EQ(run_command("mv '" + old_path + "' '" + new_path + "'").status, 0);
  EXPECT_EQ(ipc("file_exists", {{"path", old_path}}).body, "false");
  EXPECT_EQ(ipc("locate_renamed", {{"path", old_path}, {"id", id}}).json(), new_path);
  EXPECT_EQ(ipc("file_identity", {{"path", new_path}}).json(), id);
  // An empty string means the file can be written; otherwise the probe names the obstacle.
  EXPECT_EQ(ipc("file_write_probe", {{"path", new_path}}).json(), "");
  EXPECT_EQ(ipc("file_write_probe", {{"path", old_path}}).json(), "missing");
}

// fc-list's families (TrueType faces with the Turkish test letters, what
// the registry takes) all reach the engine's list; what the list adds are
// the Windows names served by Linux faces.
TEST_F(Host, EngineFontListMatchesFcList) {
  // The charset values are code points in hexadecimal: A, a and the Turkish letters. Each output
  // line is family, format and path, split by bars.
  const std::string out = run_command("fc-list --format '%{family[0]}|%{fontformat}|%{file}\\n' "
                                      "':charset=41 61 11f 11e 15f 15e 131 130 e7 f6 fc'")
                              .output;
  std::set<std::string> fc;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // For "Arial|TrueType|/x/A.TTF" the bars give the family "Arial", the format "TrueType" and
    // the path "/x/A.TTF", which is lowered so that ".TTF" passes the extension test.
    const auto a = line.find('|');
    const auto b = line.find('|', a + 1);
    const std::string format = line.substr(a + 1, b - a - 1);
    std::string path = line.substr(b + 1);
    for (char& ch : path) {
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    const bool readable =
        path.ends_with(".ttf") || path.ends_with(".otf") || path.ends_with(".ttc");
    const std::string family = line.substr(0, a);
    // Applies the registry's own exclusion rule, so that a family left out on purpose is not
    // reported as missing. Cambria Math is not required of the list either.
    if (format == "TrueType" && readable && !norvak_app::is_excluded_family(family) &&
        family != "Cambria Math") {
      fc.insert(family);
    }
  }
  ASSERT_FALSE(fc.empty());
  const auto listed = ipc("wasm_font_list").json().get<std::vector<std::string>>();
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
  // Windows family names that other installed faces stand in for; fc-list does not know them under
  // these names.
  std::set<std::string> windows;
  for (const auto& s : norvak_app::font_stand_ins()) {
    windows.insert(s.windows_family);
  }
  // The two loops check both directions: no installed family is missing from the list, and no
  // listed family lacks a source.
  for (const std::string& family : fc) {
    EXPECT_TRUE(std::find(listed.begin(), listed.end(), family) != listed.end()) << family;
  }
  for (const std::string& family : listed) {
    EXPECT_TRUE(fc.contains(family) || windows.contains(family)) << family;
  }
  // The core faces, each served by the scheme route under its idx.
  const Json core = ipc("wasm_font_meta").json();
  // A set, because several faces, such as regular and bold, can share one family.
  std::set<std::string> families;
  for (const Json& face : core) {
    families.insert(face["family"].get<std::string>());
    const auto served = client()->Get("/font/" + std::to_string(face["idx"].get<uint64_t>()));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->get_header_value("Content-Type"), "font/ttf");
    EXPECT_GT(served->body.size(), 1000u);
  }
  EXPECT_EQ(families, (std::set<std::string>{"Times New Roman", "Arial", "Cambria Math", "Cambria",
                                             "Segoe UI Symbol", "Arial Unicode MS"}));
  EXPECT_EQ(ipc("wasm_fonts_for_family", {{"family", "times new roman"}}).body, "[]");
  EXPECT_EQ(client()->Get("/font/999999")->status, 404);
  EXPECT_EQ(client()->Get("/nothing")->status, 404);
}

TEST_F(Host, ARecentFileThumbnailIsAPng) {
  write_file(file("Son.udf"), sample_udf());
  const Reply thumb = ipc("recent_thumb", {{"path", file("Son.udf")}, {"width_px", 224}});
  ASSERT_EQ(thumb.status, 200) << thumb.body;
  // The reply is a JSON string holding the PNG in base64. value() throws on malformed base64,
  // which fails the test.
  const auto png = base::base64_decode_strict(thumb.json().get<std::string>()).value();
  write_file(file("thumb.png"), png);
  const auto check = run_command("pngcheck '" + file("thumb.png") + "' 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  // pngcheck prints the size as "(224x...". Only the width is fixed by the request; the height
  // follows from the page.
  EXPECT_NE(check.output.find("(224x"), std::string::npos) << check.output;
  // The answers come in the order of the paths asked for, and a missing file gets an entry too.
  const Json info = ipc("recent_info", {{"paths", {file("Son.udf"), file("yok.udf")}}}).json();
  EXPECT_EQ(info[0]["exists"], true);
  EXPECT_EQ(info[1]["exists"], false);
  EXPECT_EQ(ipc("recent_thumb", {{"path", file("yok.udf")}, {"width_px", 224}}).body, "null");
}

TEST_F(Host, ExportsThePdfOfTheStash) {
  const auto udf = sample_udf();
  // The answer is the number of bytes stored, so a document cut short on the way would show.
  EXPECT_EQ(ipc_raw("stash_doc", udf).body, std::to_string(udf.size()));
  const std::string pdf = file("Karar.pdf");
  ASSERT_EQ(ipc("export_pdf_to", {{"path", pdf}, {"compress_images", nullptr}}).body, "null");
  const auto check = run_command("qpdf --check '" + pdf + "' 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(run_command("pdftotext '" + pdf + "' -").output.find("Ahmet Öztürk"),
            std::string::npos);
  // The first export used up the stash, so a second one without a new stash_doc is refused.
  EXPECT_EQ(ipc("export_pdf_to", {{"path", pdf}}).json(), "belge saklanmadı (önce stash_doc)");
}

// Printing and the preview work on the stash, which they leave as it is.
TEST_F(Host, PrintsAndPreviewsTheStash) {
  const auto udf = sample_udf();
  ASSERT_EQ(ipc_raw("stash_doc", udf).status, 200);
  const std::string pdf = file("test-baski.pdf");
  ASSERT_EQ(ipc("print_test_to_pdf", {{"path", pdf}}).body, "null");
  EXPECT_NE(run_command("pdfinfo '" + pdf + "'").output.find("Pages:"), std::string::npos);

  const std::string out = file("baski.pdf");
  const Json settings = {{"printer", "PDF dosyasına yazdır"},
                         {"orientation", 1},
                         {"paper", 9},
                         {"duplex", 1},
                         {"grayscale", true},
                         {"copies", 2},
                         {"collate", true},
                         {"scale_pct", 0},
                         {"pages", {1, 1}},
                         {"out_path", out}};
  ASSERT_EQ(ipc("print_with_settings", settings).body, "null");
  // The spaces are part of pdfinfo's column layout, and the 4 is the page count for exactly these
  // settings.
  EXPECT_NE(run_command("pdfinfo '" + out + "'").output.find("Pages:           4"),
            std::string::npos);
  // A test can read back what the page sent.
  EXPECT_EQ(Json::parse(client()->Get("/devhost/args/print_with_settings")->body), settings);
  // A command that was never called has no recorded arguments, and the route answers null instead
  // of an error.
  EXPECT_EQ(client()->Get("/devhost/args/list_fonts_never_called")->body, "null");

  const Reply preview = ipc("render_page_preview", {{"page", 0}, {"px_per_pt", 0.5}});
  ASSERT_EQ(preview.status, 200) << preview.body;
  // The preview is a PNG sent as an array of byte values; 137 and 80 are the first two bytes of
  // the PNG signature. The size check above them keeps the indexing within the array.
  const Json png = Json::parse(preview.body);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[0], 137);
  EXPECT_EQ(png[1], 80); // 'P'

  const Json printers = Json::parse(ipc("list_printers").body);
  // The entry that prints to a PDF file comes last, after any real printers, so this holds on a
  // machine without one.
  EXPECT_EQ(printers["printers"].back()["name"], "PDF dosyasına yazdır");
  // This export succeeds only if the stash survived two prints and a preview. It then uses the
  // stash up, so it has to come last.
  EXPECT_EQ(ipc("export_pdf_to", {{"path", file("sonra.pdf")}}).body, "null");
}

TEST_F(Host, UpdateAndSystemCommandsAnswer) {
  EXPECT_EQ(ipc("pending_update").body, "null");
  EXPECT_EQ(ipc("dismiss_update").body, "null");
  const Json info = Json::parse(ipc("app_info").body);
  // Pinned to the host's version, so this line has to change with each new version number.
  EXPECT_EQ(info["version"], "1.0.0-rc.36");
  EXPECT_EQ(ipc("js_log", {{"msg", "sayfadan"}}).body, "null");
  // The refusal comes back as a JSON string; a file address must never reach the system's opener.
  EXPECT_EQ(Json::parse(ipc("open_external", {{"url", "file:///etc/passwd"}}).body),
            "yalnız http/https URL açılır");
  const std::string stamp = Json::parse(ipc("wasm_stamp").body);
  // The stamp has sixteen characters before a dash and at least one after it. A shorter stamp
  // gives a space, so the check fails instead of reading past the end.
  EXPECT_EQ(stamp.size() > 17 ? stamp[16] : ' ', '-') << stamp;
}

// A .docx is converted by the Word import the host links.
TEST_F(Host, ReadsAWordFileAsADocument) {
  const std::string docx = file("dilekce.docx");
  // python-docx writes the file, so the import is tested on input the project did not produce. The
  // path is passed as an argument, outside the script's own quoting.
  const auto made =
      run_command("/usr/bin/python3 -c \"import docx,sys; d=docx.Document(); "
                  "d.add_paragraph('Sayın Mahkeme Başkanlığına'); d.save(sys.argv[1])\" '" +
                  docx + "' 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  const Reply read = ipc("read_file_bytes", {{"path", docx}});
  ASSERT_EQ(read.status, 200) << read.body;
  const std::vector<uint8_t> bytes(read.body.begin(), read.body.end());
  // The same command that returns a .udf unchanged returns a converted one here: the bytes parse
  // as a UDF document.
  auto doc = udf_io::parse_udf(bytes);
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_NE(doc->text.find("Sayın Mahkeme Başkanlığına"), std::string::npos);
}

TEST_F(Host, HostEventsArriveAsServerSentEvents) {
  std::string received;
  std::atomic<bool> got{false};
  std::thread listener([&] {
    auto c = client();
    c->Get("/events", [&](const char* data, size_t n) {
      received.append(data, n);
      // An event ends with a blank line, and a chunk may stop in the middle of one. The search
      // therefore runs over all text received so far and accepts only a complete event.
      if (received.find("\n\n", received.find("event: nr-deneme")) != std::string::npos &&
          received.find("event: nr-deneme") != std::string::npos) {
        got = true;
        // Returning false ends the request; the stream has no end of its own, and join() would
        // wait for it.
        return false;
      }
      return true;
    });
  });
  // The stream is open once its first comment came; then the event goes.
  for (int i = 0; i < 100 && received.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto sent =
      client()->Post("/devhost/emit/nr-deneme", R"({"sayfa":[1,3]})", "application/json");
  ASSERT_TRUE(sent);
  listener.join();
  EXPECT_TRUE(got);
  EXPECT_NE(received.find("event: nr-deneme\ndata: {\"sayfa\":[1,3]}\n\n"), std::string::npos)
      << received;
}

// Another site's page cannot reach the commands.
TEST_F(Host, OnlyItsOwnOriginIsServed) {
  httplib::Headers foreign = {{"Origin", "http://kotu.example"}};
  // The client holds the right key, so only the Origin header can cause the refusal. A browser
  // sends a text/plain POST to another site without asking first, so the server itself has to
  // refuse it.
  const auto r =
      client()->Post("/ipc/write_file_bytes", foreign,
                     Json{{"path", file("saldırı.txt")}, {"bytes", {65}}}.dump(), "text/plain");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  // Checks that the command did not run, not just that the answer was a refusal.
  EXPECT_FALSE(fs::exists(file("saldırı.txt")));
  httplib::Headers own = {{"Origin", "http://127.0.0.1:" + std::to_string(port_)}};
  const auto ok = client()->Post("/ipc/write_file_bytes", own,
                                 Json{{"path", file("izinli.txt")}, {"bytes", {65}}}.dump(),
                                 "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(read_text(file("izinli.txt")), "A");
}

// Every route wants this run's key, as the header or as the cookie that the
// page's first URL sets; a local process without it gets nothing done.
TEST_F(Host, ServesOnlyWhoHoldsTheKey) {
  struct stat st {};
  ASSERT_EQ(::stat(dir_->file("port").c_str(), &st), 0);
  // The port file holds the key, so only its owner may read or write it. The mask includes the
  // special mode bits as well.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(key_.size(), 64u);

  std::string wrong = key_;
  // Differs from the key in the last character only, so a comparison that stops early would let it
  // through.
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  // Browsers share cookies between the ports of one host, so the port is part of the name and two
  // hosts do not overwrite each other's key.
  const std::string cookie = "norvak-devhost-" + std::to_string(port_);
  struct Case {
    std::string what;
    httplib::Headers headers;
    int want;
  };
  const std::vector<Case> cases = {
      {"no key", {}, 403},
      {"wrong key", {{"X-Norvak-Devhost-Key", wrong}}, 403},
      {"short key", {{"X-Norvak-Devhost-Key", key_.substr(0, 32)}}, 403},
      {"empty key", {{"X-Norvak-Devhost-Key", ""}}, 403},
      {"header", {{"X-Norvak-Devhost-Key", key_}}, 200},
      {"cookie", {{"Cookie", "a=1; " + cookie + "=" + key_ + "; b=2"}}, 200},
      {"wrong cookie", {{"Cookie", cookie + "=" + wrong}}, 403},
      {"another port's cookie", {{"Cookie", "norvak-devhost-1=" + key_}}, 403},
  };
  const std::string target = file("anahtarla.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed before each case, so the file's presence afterwards shows what this request did.
    fs::remove(target);
    const auto r =
        bare_client()->Post("/ipc/write_file_bytes", c.headers,
                            Json{{"path", target}, {"bytes", {66}}}.dump(), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.want) << r->body;
    EXPECT_EQ(fs::exists(target), c.want == 200);
    if (c.want == 403) {
      EXPECT_EQ(r->body, "yetkisiz: bu sunucunun anahtarı gerekli");
    }
    for (const char* path : {"/", "/wasm", "/events", "/devhost/stats", "/__devhost/client.js"}) {
      // With a valid key these routes would answer, so only the refused cases are tried on them.
      if (c.want != 403) {
        continue;
      }
      // Only the status is read: an event stream let through would never end.
      int status = 0;
      (void)bare_client()->Get(
          path, c.headers,
          [&](const httplib::Response& r) {
            status = r.status;
            return false;
          },
          [](const char*, size_t) { return false; });
      EXPECT_EQ(status, 403) << path;
    }
  }

  // The first URL a browser opens carries the key: the answer keeps it in
  // a cookie and sends the browser on to the same path without it.
  const auto first = bare_client()->Get("/?key=" + key_);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  EXPECT_EQ(first->get_header_value("Location"), "/");
  EXPECT_EQ(first->get_header_value("Set-Cookie"),
            cookie + "=" + key_ + "; Path=/; HttpOnly; SameSite=Strict");
  // A wrong key in the address must not set a cookie, or the browser would keep a useless one.
  const auto guessed = bare_client()->Get("/?key=" + wrong);
  ASSERT_TRUE(guessed);
  EXPECT_EQ(guessed->status, 403);
  EXPECT_FALSE(guessed->has_header("Set-Cookie"));
  // The key is in no log of the host.
  for (const std::string name : {"stdout.txt", "stderr.txt"}) {
    EXPECT_EQ(read_text(dir_->file(name)).find(key_), std::string::npos) << name;
  }
}

// Another local user reaches 127.0.0.1 too, but not the port file: from an
// unprivileged uid (setpriv), a command that works with the key is refused.
TEST_F(Host, AnotherLocalUserIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "setpriv needs root to take another uid";
  }
  const std::string secret = file("yalniz-sahibi.txt");
  write_file(secret, std::string_view("gizli"));
  const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/ipc/read_file_bytes";
  const std::string body = "'" + Json{{"path", secret}}.dump() + "'";
  // Prints only the HTTP status. The command ends with a space so that options and the address can
  // be appended, and the JSON body sits in single quotes for the shell.
  const std::string curl = "curl -s -o /dev/null -w '%{http_code}' -X POST "
                           "-H 'Content-Type: application/json' --data " +
                           body + " ";
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  // The same request with the key, as the host's own user: it works.
  const auto own = run_command(curl + "-H 'X-Norvak-Devhost-Key: " + key_ + "' " + url);
  EXPECT_EQ(own.output, "200");
  const auto whoami = run_command(nobody + "id -u");
  // Makes sure setpriv really switches the user; otherwise the cases below would prove nothing
  // about another uid.
  ASSERT_EQ(whoami.output, "65534\n");
  struct Case {
    std::string what;
    std::string command;
  };
  const std::vector<Case> cases = {
      {"no key", nobody + curl + url},
      {"a guessed key",
       nobody + curl + "-H 'X-Norvak-Devhost-Key: " + std::string(64, '0') + "' " + url},
      {"a guessed cookie", nobody + curl + "-b 'norvak-devhost-" + std::to_string(port_) + "=" +
                               std::string(64, 'a') + "' " + url},
      {"the page's first URL", nobody + "curl -s -o /dev/null -w '%{http_code}' " +
                                   "http://127.0.0.1:" + std::to_string(port_) + "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_command(c.command).output, "403") << c.what;
  }
  // Without this the other user could simply read the key from the file and send it.
  EXPECT_NE(run_command(nobody + "cat " + dir_->file("port") + " 2>/dev/null").status, 0);
}

// The PIN of sign_udf_file never reaches a log: not when the signature is
// made, not when the PIN is wrong, not when it comes with the wrong type.
TEST_F(Host, ThePinIsInNoLog) {
  const std::string doc = file("imzalanacak.udf");
  write_file(doc, udf_pkcs11::testing::fixture_udf());
  const Json listing =
      ipc("sign_list_cards", {{"dll", udf_pkcs11::testing::kSoftHsm}, {"seq", 4}}).json();
  // The number sent with the request comes back in the answer, so a caller can match the two.
  ASSERT_EQ(listing["seq"], 4) << listing.dump();
  // 99 stands for "not found". The card is looked up by its subject because the slot number is not
  // known beforehand.
  uint64_t slot = 99;
  for (const Json& card : listing["cards"]) {
    if (card["subject"] == "Ayşe Yılmaz") {
      slot = card["slot"];
    }
  }
  ASSERT_NE(slot, 99u);
  // Each of the three attempts uses a different PIN, so a find in the logs below tells which case
  // leaked.
  const Reply wrong = ipc("sign_udf_file", {{"path", doc},
                                            {"dll", udf_pkcs11::testing::kSoftHsm},
                                            {"pin", "8642097531"},
                                            {"slot", slot}});
  EXPECT_EQ(wrong.status, 400) << wrong.body;
  const Reply typed = ipc(
      "sign_udf_file",
      {{"path", doc}, {"dll", udf_pkcs11::testing::kSoftHsm}, {"pin", 7531864209}, {"slot", slot}});
  // Unlike the error for a wrong path type, which quotes the value 7, this one names only the
  // type, because the value is the PIN.
  EXPECT_EQ(typed.json(), "invalid args `pin` for command `sign_udf_file`: invalid type: "
                          "integer, expected a string");
  const Reply signed_ = ipc(
      "sign_udf_file",
      {{"path", doc}, {"dll", udf_pkcs11::testing::kSoftHsm}, {"pin", "123456"}, {"slot", slot}});
  ASSERT_EQ(signed_.status, 200) << signed_.body;
  EXPECT_EQ(signed_.json()["valid"], true);
  EXPECT_EQ(signed_.json()["signer"], "Ayşe Yılmaz");
  EXPECT_EQ(ipc("verify_signature", {{"path", doc}}).json()["valid"], true);
  // Takes the signature out of the document and lets openssl parse it as CMS. grep succeeds only
  // if at least one signerInfos line was printed, so the exit status is the result.
  const auto openssl = run_command("unzip -p '" + doc + "' sign.sgn > '" + file("s.der") +
                                   "' && openssl cms -cmsout -inform DER -in '" + file("s.der") +
                                   "' -print -noout | grep -c signerInfos");
  EXPECT_EQ(openssl.status, 0) << openssl.output;
  // Every file the host wrote: its standard output and error, and all of
  // its data folder.
  std::vector<std::string> logs = {dir_->file("stdout.txt"), dir_->file("stderr.txt")};
  for (const auto& e : fs::recursive_directory_iterator(data())) {
    if (e.is_regular_file()) {
      logs.push_back(e.path().string());
    }
  }
  // Guards against an empty success: if the host had logged nothing, the search for the PINs would
  // pass without testing anything.
  bool traced = false;
  for (const std::string& log : logs) {
    const std::string text = read_text(log);
    for (const char* pin : {"123456", "8642097531", "7531864209"}) {
      EXPECT_EQ(text.find(pin), std::string::npos) << pin << " in " << log;
    }
    traced =
        traced || text.find("ipc sign_udf_file (gizli bağımsız değişkenler)") != std::string::npos;
  }
  EXPECT_TRUE(traced); // the calls were traced, without their arguments
  // The host received this command three times but keeps no arguments for it, unlike for
  // print_with_settings.
  EXPECT_EQ(client()->Get("/devhost/args/sign_udf_file")->body, "null");
}

// The script runner: calls a line, answers a line.
TEST_F(Host, TheScriptRunnerAnswersLineByLine) {
  write_file(file("betik.udf"), app_testing::simple_udf());
  // A line is a command followed by JSON or by @ and a file sent as the raw body; a quoted path
  // after that file is the target to save to. Lines starting with # are skipped, and a command may
  // stand alone.
  write_file(file("betik.txt"), "# bir deneme\n"
                                "file_exists {\"path\":\"" +
                                    file("betik.udf") +
                                    "\"}\n"
                                    "read_file_bytes {\"path\":\"" +
                                    file("yok.udf") +
                                    "\"}\n"
                                    "stash_doc @" +
                                    file("betik.udf") +
                                    "\n"
                                    "save_udf_bytes @" +
                                    file("betik.udf") + " \"" + file("betik2.udf") +
                                    "\"\n"
                                    "doc_Undo {}\n"
                                    "close_document\n");
  // Starts a second host process with a data folder of its own, so it does not disturb the suite's
  // host. Its error output is dropped, leaving only the answers.
  const auto r = run_command("XDG_DATA_HOME='" + dir_->file("script-data") + "' '" +
                             std::string(NR_BINARY_DIR) + "/bin/norvak-devhost' --script '" +
                             file("betik.txt") + "' 2>/dev/null");
  EXPECT_EQ(r.status, 0);
  // Six calls give six lines, and the comment line gives none. A failing call is answered with its
  // error and the script goes on, still ending with status 0.
  EXPECT_EQ(
      r.output,
      "ok true\n"
      "error \"No such file or directory (os error 2)\"\n"
      "ok " +
          std::to_string(app_testing::simple_udf().size()) +
          "\n"
          "ok {\"total\":0,\"converted\":0,\"before\":0,\"after\":0,\"skipped_signed\":false}\n"
          "error \"Command doc_Undo not found\"\n"
          "ok null\n");
  // The document has no pictures, so saving has nothing to convert and writes the same bytes.
  EXPECT_EQ(read_file(file("betik2.udf")), app_testing::simple_udf());
}

// Eight clients, ten seconds, commands of all three modes: every call gets
// its one answer, the right one, and nothing waits for ever.
TEST_F(Host, EightClientsForTenSeconds) {
  const std::string doc = file("ortak.udf");
  write_file(doc, sample_udf());
  const Json id = ipc("file_identity", {{"path", doc}}).json();
  // The counters run over the host's whole life, so the load is measured as a difference.
  const Json before = Json::parse(client()->Get("/devhost/stats")->body);
  std::atomic<uint64_t> calls{0};
  std::atomic<uint64_t> wrong{0};
  std::array<std::atomic<uint64_t>, 8> per_client{};
  std::vector<std::string> faults;
  std::mutex faults_mutex;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&, t] {
      auto c = client();
      for (uint32_t i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
        std::string command;
        Json payload;
        std::string expected;
        // The offset t starts the clients at different commands: client 0 begins with case 0,
        // client 3 with case 3. Each seven calls in a row cover the whole mix.
        switch ((i + t) % 7) {
        case 0:
          command = "file_exists", payload = {{"path", doc}}, expected = "true";
          break;
        case 1:
          command = "file_identity", payload = {{"path", doc}}, expected = id.dump();
          break;
        case 2:
          command = "locate_renamed", payload = {{"path", doc}, {"id", id}};
          // The file has not moved, so the right answer is the path that was asked for.
          expected = Json(doc).dump();
          break;
        case 3:
          command = "recent_thumb";
          // Widths range from 60 to 400 and differ between clients: client 2 at i = 5 asks for 60
          // + 79 = 139.
          payload = {{"path", doc}, {"width_px", 60 + (t * 37 + i) % 341}};
          break;
        case 4:
          command = "file_write_probe", payload = {{"path", doc}}, expected = "\"\"";
          break;
        case 5:
          command = "recovery_find", payload = {{"key", "draft:yok-" + std::to_string(t)}};
          expected = "null";
          break;
        default:
          command = "wasm_font_meta", payload = Json::object();
          break;
        }
        const Reply r = ipc(*c, command, payload);
        ++calls;
        ++per_client[t];
        // An empty expected text means the body is not compared as a whole; for those two commands
        // only the start is checked. "iVBOR" is how the PNG signature begins in base64.
        const bool right = r.status == 200 && (expected.empty() || r.body == expected) &&
                           (command != "recent_thumb" || r.body.starts_with("\"iVBOR")) &&
                           (command != "wasm_font_meta" || r.body.starts_with("[{\"idx\":"));
        if (!right) {
          ++wrong;
          std::lock_guard lock(faults_mutex);
          // Keeps the first five faults, enough to explain a failure without flooding memory. The
          // vector needs the lock; the counters are atomic.
          if (faults.size() < 5) {
            faults.push_back(command + " → " + std::to_string(r.status) + " " +
                             r.body.substr(0, 200));
          }
        }
      }
    });
  }
  for (auto& c : clients) {
    c.join();
  }
  EXPECT_EQ(wrong.load(), 0u) << (faults.empty() ? "" : faults.front());
  // Every client kept being served (each went round the mix at least once).
  for (const auto& n : per_client) {
    // i grows by one per call, so seven calls are one full round of the mix.
    EXPECT_GE(n.load(), 7u);
  }
  RecordProperty("calls", std::to_string(calls.load()));
  const Json after = Json::parse(client()->Get("/devhost/stats")->body);
  // The host must have counted exactly the calls made here: none lost, none run twice. The request
  // for the counters is not itself counted as a call.
  EXPECT_EQ(after["calls"].get<uint64_t>() - before["calls"].get<uint64_t>(), calls.load());
  // Compared over the host's whole life, so a call left unanswered in an earlier test would show
  // here as well.
  EXPECT_EQ(after["answers"], after["calls"]);
  EXPECT_EQ(after["dropped"], 0);
}

} // namespace
