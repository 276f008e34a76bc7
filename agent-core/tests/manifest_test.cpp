// The update manifest check over HTTPS against a loopback update server
// whose certificate a CA made at test time issued: a manifest signed at test
// time (OpenSSL's Ed25519) gives the record and, written, the exact
// update.json; every failure gives its text and its log line; a slow server
// and an endless body end within their limits.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "agent-core/testing/log_lines.h"
#include "agent-core/testing/loopback.h"
#include "agent-core/testing/signer.h"
#include "agent-core/update_check.h"
#include "agent-core/update_state.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using agent_core::UpdateInfo;
using agent_core::testing::log_messages;
using agent_core::testing::LoopbackServer;
using agent_core::testing::ScopedSettings;
using agent_core::testing::TestCa;
using agent_core::testing::TestSigner;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using Clock = std::chrono::steady_clock;

// Each test gets its own data folder, server and settings, while the CA and the signing key are
// shared by the suite. A test picks the answer with serve(), delay_ or endless_, then calls the
// agent code, which reaches the loopback server through the settings SetUp installs.
class ManifestTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // These must exist before the first fixture object: its member server_ is built from *ca_, and
    // SetUp reads the public key from signer_.
    ca_ = new TestCa;
    signer_ = new TestSigner;
  }
  static void TearDownTestSuite() {
    delete ca_;
    delete signer_;
  }
  void SetUp() override {
    server_.server().Get("/norvak/latest.json",
                         [this](const httplib::Request& req, httplib::Response& res) {
                           // The handler runs on a server thread and holds the lock through the
                           // sleep too, so a serve() call made during a delayed answer waits until
                           // that answer is done. delay_ and endless_ are not written under this
                           // lock; the tests set them before their request goes out.
                           std::lock_guard lock(mutex_);
                           cache_control_ = req.get_header_value("Cache-Control");
                           res.status = status_;
                           if (delay_ > 0ms) {
                             std::this_thread::sleep_for(delay_);
                           }
                           if (endless_) {
                             // The provider never reports the end of the body, so the answer goes
                             // on until a write fails because the client has closed the
                             // connection.
                             res.set_chunked_content_provider(
                                 "application/json", [](std::size_t, httplib::DataSink& sink) {
                                   // Each chunk is 1 + 16383 = 16384 bytes, so 64 chunks make
                                   // exactly 1048576 bytes and the next one passes that limit.
                                   static const std::string chunk = "[" + std::string(16383, ' ');
                                   return sink.write(chunk.data(), chunk.size());
                                 });
                           } else {
                             res.set_content(body_, "application/json");
                           }
                         });
    server_.start();
    // Starts from a copy of the current settings, so fields not set below keep their values.
    agent_core::Settings s = agent_core::settings();
    s.manifest_url = server_.origin() + "/norvak/latest.json";
    s.manifest_public_key = signer_->public_key_b64();
    s.ca_file = ca_->ca_pem().string();
    s.connect_timeout = 1000ms;
    s.manifest_timeout = 2000ms;
    // Held in an optional because the server's address is known only here, after construction.
    // Declared after server_, it is destroyed before it.
    settings_.emplace(s);
  }
  // The handler reads members declared after the server: stop it first.
  void TearDown() override { server_.stop(); }
  // The answer stays in force for later requests until the next call. OutcomesTable relies on
  // this, as it calls the agent twice for each case.
  void serve(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  // A manifest of these members, signed over version and sha256 unless a
  // signature text is given.
  static std::string manifest(const std::string& version, const std::string& sha256,
                              std::optional<std::string> sig = std::nullopt,
                              const std::string& notes = "Yenilikler: çökme giderildi") {
    nlohmann::json m = {
        {"version", version}, {"url", "https://indir.example/norvak"}, {"notes", notes}};
    // An empty digest leaves the member out of the JSON instead of writing an empty text.
    if (!sha256.empty()) {
      m["sha256"] = sha256;
    }
    // An empty signature text still counts as given and is written as it is; only nullopt asks for
    // a real signature. The url and the notes are not part of the signed message.
    m["sig"] = sig ? *sig : signer_->sign_b64(agent_core::manifest_message(version, sha256));
    return m.dump();
  }
  fs::path log_file() const { return tmp_ / "com.norvak.editor/agent.log"; }

  TempDir tmp_;
  // Must stay after tmp_, whose path it reads while the members are being initialised.
  ScopedEnv xdg_{"XDG_DATA_HOME", tmp_.path().string()};
  LoopbackServer server_{*ca_};
  std::optional<ScopedSettings> settings_;
  std::mutex mutex_;
  int status_ = 200;
  std::string body_;
  std::string cache_control_;
  std::chrono::milliseconds delay_{0};
  bool endless_ = false;
  static TestCa* ca_;
  static TestSigner* signer_;
};
TestCa* ManifestTest::ca_ = nullptr;
TestSigner* ManifestTest::signer_ = nullptr;

TEST_F(ManifestTest, SignedNewerManifestGivesTheRecordAndTheStateFile) {
  const std::string sha = "AB12CD34EF"; // upper case: signed in lower case, kept as given
  // The message is spelled out rather than built with manifest_message, so that the format is not
  // merely compared with itself.
  const std::string sig = signer_->sign_b64("norvak-latest:1.0.1:ab12cd34ef");
  serve(200, manifest("1.0.1", sha, sig, "Yenilikler: \"çökme\" giderildi\nİkinci satır"));
  auto outcome = agent_core::fetch_update_manifest();
  // Two layers: the outer value says whether the check worked, the inner optional whether there is
  // an update.
  ASSERT_TRUE(outcome) << outcome.error();
  ASSERT_TRUE(outcome->has_value());
  const UpdateInfo want{"1.0.1", "https://indir.example/norvak", sha,
                        "Yenilikler: \"çökme\" giderildi\nİkinci satır", sig};
  EXPECT_EQ(**outcome, want);
  EXPECT_EQ(cache_control_, "no-cache");
  EXPECT_FALSE(fs::exists(log_file())) << "a good manifest logs nothing";

  agent_core::write_update_json(**outcome);
  // Pins the exact bytes: member order, two-space indent, Turkish letters left unescaped, quotes
  // and the line break escaped, and no newline after the closing brace.
  EXPECT_EQ(read_text(tmp_ / "com.norvak.editor/update.json"),
            "{\n"
            "  \"version\": \"1.0.1\",\n"
            "  \"url\": \"https://indir.example/norvak\",\n"
            "  \"sha256\": \"AB12CD34EF\",\n"
            "  \"notes\": \"Yenilikler: \\\"çökme\\\" giderildi\\nİkinci satır\",\n"
            "  \"sig\": \"" +
                sig +
                "\"\n"
                "}");
  EXPECT_EQ(agent_core::check_for_update(), want);
}

TEST_F(ManifestTest, OutcomesTable) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    // When this is set, the outer result must fail with exactly this text, and update stays false
    // because check_for_update then gives nothing.
    std::optional<std::string> error; // nothing: no update
    bool update = false;
    std::vector<std::string> log = {};
  };
  const TestSigner other;
  // The rows also fix the order of the tests, with 1.0.0-rc.36 installed. A version that is not
  // newer ends the check before the signature is looked at, so "bozuk" raises no error. An empty
  // url does the same even for 9.0.0 without a signature, whereas a missing or null url is an
  // error. Refused signatures and HTTP errors leave a log line; missing members do not.
  const std::vector<Case> cases = {
      {"installed version", 200, manifest("1.0.0-rc.36", "", "bozuk"), std::nullopt},
      {"older version", 200, manifest("0.9.0", "", ""), std::nullopt},
      {"empty url", 200, R"({"version":"9.0.0","url":""})", std::nullopt},
      {"pre-release newer", 200, manifest("1.0.0-rc.37", "ff"), std::nullopt, true},
      {"release of the pre-release", 200, manifest("1.0.0", ""), std::nullopt, true},
      {"no sha256: signed text ends in the colon", 200, manifest("2.0.0", ""), std::nullopt, true},
      {"newer without sig",
       200,
       R"({"version":"1.0.1","url":"u"})",
       "manifest imzası geçersiz",
       false,
       {"güncelleme manifesti REDDEDİLDİ: imza geçersiz (sürüm 1.0.1)"}},
      {"newer with an empty sig",
       200,
       manifest("1.0.1", "", "  "),
       "manifest imzası geçersiz",
       false,
       {"güncelleme manifesti REDDEDİLDİ: imza geçersiz (sürüm 1.0.1)"}},
      {"sig over another version",
       200,
       manifest("1.0.2", "", signer_->sign_b64("norvak-latest:1.0.1:")),
       "manifest imzası geçersiz",
       false,
       {"güncelleme manifesti REDDEDİLDİ: imza geçersiz (sürüm 1.0.2)"}},
      {"sig over another digest",
       200,
       manifest("1.0.2", "aa", signer_->sign_b64("norvak-latest:1.0.2:bb")),
       "manifest imzası geçersiz",
       false,
       {"güncelleme manifesti REDDEDİLDİ: imza geçersiz (sürüm 1.0.2)"}},
      {"sig of another key",
       200,
       manifest("1.0.2", "", other.sign_b64("norvak-latest:1.0.2:")),
       "manifest imzası geçersiz",
       false,
       {"güncelleme manifesti REDDEDİLDİ: imza geçersiz (sürüm 1.0.2)"}},
      {"array", 200, R"(["version","url"])", "manifestte sürüm yok"},
      {"version a number", 200, R"({"version":2,"url":"u"})", "manifestte sürüm yok"},
      {"no url", 200, R"({"version":"2.0.0"})", "manifestte adres yok"},
      {"url null", 200, R"({"version":"2.0.0","url":null})", "manifestte adres yok"},
      {"404",
       404,
       "yok",
       "güncelleme manifesti erişilemedi: HTTP 404",
       false,
       {"güncelleme manifesti erişilemedi: HTTP 404"}},
      {"500",
       500,
       "",
       "güncelleme manifesti erişilemedi: HTTP 500",
       false,
       {"güncelleme manifesti erişilemedi: HTTP 500"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // Starts the case without a log, so that lines of the case before cannot be counted in this
    // one.
    fs::remove(log_file(), ec);
    serve(c.status, c.body);
    auto outcome = agent_core::fetch_update_manifest();
    if (c.error) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), *c.error);
    } else {
      ASSERT_TRUE(outcome) << outcome.error();
      EXPECT_EQ(outcome->has_value(), c.update);
    }
    // Read before check_for_update runs, so that the log holds only what the fetch wrote.
    EXPECT_EQ(log_messages(log_file()), c.log);
    EXPECT_EQ(agent_core::check_for_update().has_value(), c.update) << "the agent's entry";
  }
}

TEST_F(ManifestTest, UnreadableBodies) {
  struct Case {
    std::string body;
    // Only the start is compared, which leaves the detail after it free to change.
    std::string error_start;
  };
  // The last body names version twice: it is refused as a whole, and neither 2.0.0 nor 3.0.0 wins.
  const std::vector<Case> cases = {
      {"<html>bakım</html>", "manifest okunamadı: JSON sözdizimi hatası"},
      {"", "manifest okunamadı: "},
      {R"({"version":"2.0.0","url":"u","version":"3.0.0"})", "manifest okunamadı: yinelenen alan"},
  };
  for (const Case& c : cases) {
    serve(200, c.body);
    auto outcome = agent_core::fetch_update_manifest();
    ASSERT_FALSE(outcome) << c.body;
    EXPECT_TRUE(outcome.error().starts_with(c.error_start)) << outcome.error();
  }
  // Unlike HTTP errors and bad signatures, a body that cannot be parsed is reported only through
  // the returned text.
  EXPECT_FALSE(fs::exists(log_file()));
}

TEST_F(ManifestTest, EndlessBodyStopsAtTheCap) {
  endless_ = true;
  const auto start = Clock::now();
  auto outcome = agent_core::fetch_update_manifest();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "manifest okunamadı: yanıt gövdesi 1048576 bayt sınırını aşıyor");
  // SetUp allows 2000 ms for the manifest, so ending below 1500 ms shows that the size limit
  // stopped the transfer.
  EXPECT_LT(Clock::now() - start, 1500ms) << "the cap ends it before the time-out";
}

TEST_F(ManifestTest, SlowServerEndsWithinTheTimeOut) {
  agent_core::Settings s = agent_core::settings();
  s.manifest_timeout = 300ms;
  // Lies over the fixture's settings and is undone when the test body ends, before the fixture's
  // own are.
  ScopedSettings quick(s);
  // The answer comes at 1200 ms and the limit is 300 ms; a result below 1000 ms can therefore only
  // come from the limit.
  delay_ = 1200ms;
  serve(200, manifest("2.0.0", ""));
  const auto start = Clock::now();
  auto outcome = agent_core::fetch_update_manifest();
  const auto took = Clock::now() - start;
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().starts_with("sunucuya ulaşılamadı: ")) << outcome.error();
  // The lower bound shows that the client did wait; it sits 50 ms under the limit to leave room
  // for timer inaccuracy.
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 1000ms) << "ended by the time-out, not by the answer";
}

TEST_F(ManifestTest, NoServer) {
  agent_core::Settings s = agent_core::settings();
  server_.stop();
  auto outcome = agent_core::fetch_update_manifest();
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().starts_with("sunucuya ulaşılamadı: ")) << outcome.error();
  // With an empty sha256 the signed text ends in the colon. This record passes first, so the
  // refusal below can come only from the cleared key.
  const UpdateInfo signed_info{"2.0.0", "u", "", "", signer_->sign_b64("norvak-latest:2.0.0:")};
  EXPECT_TRUE(agent_core::verify_manifest_signature(signed_info));
  // A build without the maker's key accepts nothing.
  s.manifest_public_key.clear();
  ScopedSettings no_key(s);
  EXPECT_FALSE(agent_core::verify_manifest_signature(signed_info));
}

TEST(ManifestMessage, Table) {
  // The digest is lowered, the version is not: " V2 " keeps its capital and its blanks. Lowering
  // touches ASCII letters only, so "İ" comes through unchanged.
  EXPECT_EQ(agent_core::manifest_message("1.0.1", "ABcdEF"), "norvak-latest:1.0.1:abcdef");
  EXPECT_EQ(agent_core::manifest_message("1.0.1", ""), "norvak-latest:1.0.1:");
  EXPECT_EQ(agent_core::manifest_message(" V2 ", "İ"), "norvak-latest: V2 :İ");
}

} // namespace
