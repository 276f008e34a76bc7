// The signing commands with SoftHSM2 tokens: the PIN policy (through the spy
// module, which records whether C_Login was ever called), the wiping of
// every PIN copy, card listing with its detection numbers, and the whole
// road of a file: sign, co-sign, verify (openssl as the peer), remove
// (`unzip -l` as the peer).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "udf-pkcs11/cms.h"
#include "udf-pkcs11/modules.h"
#include "udf-pkcs11/secret.h"
#include "udf-pkcs11/sign_commands.h"
#include "udf-pkcs11/tests/helpers.h"
#include "udf-pkcs11/tests/spy.h"
#include "udf-pkcs11/tests/tokens.h"

namespace {

using namespace udf_pkcs11::testing;
using norvak_app::Signers;

// The shell's atomic writer, as far as these tests need it.
std::expected<void, std::string> write_file(const std::string& path,
                                            std::span<const uint8_t> bytes) {
  // The temporary file sits beside the target, so the rename stays within one directory and
  // replaces the old file in one step.
  const std::string tmp = path + ".tmp";
  if (!base::testing::write_file(tmp, std::vector<uint8_t>(bytes.begin(), bytes.end()))) {
    return std::unexpected(std::string("yazma başarısız"));
  }
  std::filesystem::rename(tmp, path);
  return {};
}

class Commands : public ::testing::Test {
protected:
  // A fatal failure in SetUp keeps the test body from running, so a broken token setup is reported
  // once with its output instead of as a string of card errors.
  void SetUp() override { ASSERT_TRUE(test_tokens().ok) << test_tokens().setup_output; }

  static uint64_t slot_of(const std::string& subject) { return card_slot(subject); }
  // Writes the unsigned fixture anew on each call, so a test does not start from a file that
  // another has signed. Names still have to differ where two files are needed at once.
  static std::string fresh_file(const std::string& name) {
    const std::string path = test_tokens().file(name);
    base::testing::write_file(path, fixture_udf());
    return path;
  }
};

// Runs a table of cases that must all fail, and checks for each one both the message and which
// PKCS#11 calls the spy saw.
TEST_F(Commands, PinPolicyRefusesBeforeLogin) {
  const uint64_t a = slot_of("Ayşe Yılmaz");
  const auto doc = fixture_udf();
  const std::string turkish = "ğü12"; // four letters, six bytes
  struct Case {
    const char* what;
    Tweaks tweaks;
    std::string pin;
    uint64_t slot;
    std::string error;
    bool login; // whether C_Login may be reached
  };
  // The module's own refusal, here 0xA0 (CKR_PIN_INCORRECT). Cases expecting it have passed the
  // whole policy and reached C_Login.
  const std::string wrong = "C_Login başarısız: PKCS#11 hata 0x000000A0";
  // The cases sit on both sides of each limit. Nine bytes against a maximum of 8 are refused,
  // while 300 bytes against a maximum of 0 go through to the login. The six-byte PIN fails a
  // minimum of 7 and passes a minimum of 6. The value 60000 combines the bits of 40000 and 20000,
  // so it shows that the locked message wins over the final-try one.
  const std::vector<Case> cases = {
      {"locked",
       {{"NR_SPY_FLAGS_OR", "40000"}},
       "123456",
       a,
       "PIN KİLİTLİ — login yapılmadı.",
       false},
      {"locked and final try",
       {{"NR_SPY_FLAGS_OR", "60000"}},
       "123456",
       a,
       "PIN KİLİTLİ — login yapılmadı.",
       false},
      {"final try, right PIN",
       {{"NR_SPY_FLAGS_OR", "20000"}},
       "123456",
       a,
       "SON DENEME HAKKI: yanlış PIN kartı KALICI kilitler — login yapılmadı. Önce kart aracıyla "
       "doğru PIN girip sayacı sıfırlayın.",
       false},
      {"one byte too short",
       {{"NR_SPY_MIN_PIN", "7"}},
       "123456",
       a,
       "PIN çok kısa — yanlış-uzunluk denemesi sayacı düşürmesin diye login yapılmadı.",
       false},
      {"too long",
       {{"NR_SPY_MAX_PIN", "8"}},
       "123456789",
       a,
       "PIN çok uzun — login yapılmadı.",
       false},
      {"no upper limit", {{"NR_SPY_MAX_PIN", "0"}}, std::string(300, '7'), a, wrong, true},
      {"UTF-8 bytes counted",
       {{"NR_SPY_MIN_PIN", "7"}},
       turkish,
       a,
       "PIN çok kısa — yanlış-uzunluk denemesi sayacı düşürmesin diye login yapılmadı.",
       false},
      {"UTF-8 bytes reach the minimum", {{"NR_SPY_MIN_PIN", "6"}}, turkish, a, wrong, true},
      {"slot gone", {}, "123456", 99, "Seçilen kart slotu yok (kart çıkarıldı mı?)", false},
      {"wrong PIN", {}, "999999", a, wrong, true},
  };
  for (const Case& c : cases) {
    // A new run for each case, so the calls checked below belong to this case alone.
    SpyRun spy(c.tweaks);
    auto r = norvak_app::sign_with_pin_policy(kSpy, c.pin, c.slot, {}, doc);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    EXPECT_EQ(spy.called("C_Login"), c.login) << c.what << "\n" << spy.log();
    // Even where C_Login is reached it fails, so logged_in stays false and no logout may follow.
    EXPECT_FALSE(spy.called("C_Logout")) << c.what << ": never logged in";
    // The session is opened after the last policy check, so it appears exactly in the cases that
    // reach the login.
    EXPECT_EQ(spy.called("C_OpenSession"), c.login) << c.what;
    EXPECT_EQ(spy.called("C_CloseSession"), c.login) << c.what << ": the session opened is closed";
    // The module object is local to sign_with_pin_policy, so every return after loading has to
    // release it, the early refusals included.
    EXPECT_TRUE(spy.called("C_Finalize")) << c.what << ": the module is released";
    // Neither the call log nor the error text may contain the PIN that was tried.
    EXPECT_EQ(spy.log().find(c.pin), std::string::npos) << c.what;
    EXPECT_EQ(r.error().find(c.pin), std::string::npos) << c.what;
  }

  // An empty PIN is refused before any module is loaded.
  SpyRun spy;
  // The PIN is the only thing wrong here: slot and document are good, so the refusal can come from
  // nothing else.
  auto empty = norvak_app::sign_with_pin_policy(kSpy, "", a, {}, doc);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "PIN boş — kart riske atılmaması için login yapılmadı.");
  // Not even an initialisation call is logged, which shows that the check precedes Module::load.
  EXPECT_TRUE(spy.lines().empty()) << spy.log();
}

// OpenSC's pkcs11-spy as an independent log: SoftHSM2's own minimum of four
// bytes stops a three-byte PIN before C_Login.
TEST_F(Commands, IndependentSpyShowsNoLoginForAShortPin) {
  const char* opensc_spy = "/usr/lib/x86_64-linux-gnu/pkcs11/pkcs11-spy.so";
  ASSERT_TRUE(std::filesystem::exists(opensc_spy));
  // Kept mapped to the end: OpenSC's spy never frees what it allocates for
  // its log, and a leak report can name the module only while it is there.
  ASSERT_NE(dlopen(opensc_spy, RTLD_NOW | RTLD_NODELETE), nullptr);
  const uint64_t a = slot_of("Ayşe Yılmaz");
  const std::string log = test_tokens().file("opensc-spy.log");
  // pkcs11-spy takes the module it wraps and its log file from the environment, so both are set
  // before it is loaded.
  setenv("PKCS11SPY", kSoftHsm, 1);
  setenv("PKCS11SPY_OUTPUT", log.c_str(), 1);
  // Three bytes, one below the minimum of four.
  auto r = norvak_app::sign_with_pin_policy(opensc_spy, "123", a, {}, fixture_udf());
  unsetenv("PKCS11SPY_OUTPUT");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "PIN çok kısa — yanlış-uzunluk denemesi sayacı düşürmesin diye login yapılmadı.");
  const std::string text = base::testing::read_text(log);
  // Shows that the spy was logging and that the token was asked for its limits; without this, an
  // empty log would satisfy the two checks below.
  EXPECT_NE(text.find("C_GetTokenInfo"), std::string::npos) << text;
  EXPECT_EQ(text.find("C_Login"), std::string::npos) << text;
  EXPECT_EQ(text.find("C_OpenSession"), std::string::npos);
}

// Checks one successful signing through the spy's log, then a repeated one that is refused after
// the login.
TEST_F(Commands, SigningLogsInWipesThePinCopyAndAlwaysLogsOut) {
  const uint64_t a = slot_of("Ayşe Yılmaz");
  SpyRun spy;
  auto r = norvak_app::sign_with_pin_policy(kSpy, "123456", a, {}, fixture_udf());
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(udf_pkcs11::verify_udf_signature(*r).valid);
  EXPECT_NE(spy.log().find("pin-copy rv=0x00000000 wiped"), std::string::npos) << spy.log();
  EXPECT_NE(spy.log().find("C_SignInit rv=0x00000000 rsa-pkcs"), std::string::npos);
  // 51 bytes are the 19-byte SHA-256 DigestInfo prefix plus the 32-byte hash; 256 bytes are a
  // signature by a 2048-bit RSA key.
  EXPECT_NE(spy.log().find("C_Sign rv=0x00000000 sign len=256 data=51"), std::string::npos)
      << "the card signs the 51-byte DigestInfo\n"
      << spy.log();
  // The order matters: logout needs the open session, and the session has to be closed before the
  // library is finalized.
  EXPECT_LT(spy.index_of("C_Login"), spy.index_of("C_Logout"));
  EXPECT_LT(spy.index_of("C_Logout"), spy.index_of("C_CloseSession"));
  EXPECT_LT(spy.index_of("C_CloseSession"), spy.index_of("C_Finalize"));
  EXPECT_EQ(spy.log().find("123456"), std::string::npos);

  // A signer already in the document is refused after the login; logout and
  // close still run and nothing is signed.
  SpyRun again;
  // Given by hand because sign_with_pin_policy does not read the signers from the document itself;
  // sign_udf_file does that for it. The serial is the part that is compared.
  const Signers existing{{"Ayşe Yılmaz", "10:01"}};
  auto twice = norvak_app::sign_with_pin_policy(kSpy, "123456", a, existing, *r);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(),
            "Ayşe Yılmaz belgeyi ZATEN imzalamış — aynı imzacı ikinci kez imzalayamaz.");
  EXPECT_TRUE(again.called("C_Logout"));
  EXPECT_TRUE(again.called("C_CloseSession"));
  // The refusal comes before sign_udf_bytes is called, so the signing callback does not run.
  EXPECT_FALSE(again.called("C_SignInit"));
}

// Plays the dispatcher's part and then looks into the PIN's memory after a successful and after a
// failed call.
TEST_F(Commands, TheDecodedPinAndTheRequestAreWiped) {
  const uint64_t a = slot_of("Ayşe Yılmaz");
  const std::string path = fresh_file("wipe.udf");
  // What the dispatcher does with a sign_udf_file request.
  std::string body = R"({"path":")" + path + R"(","dll":")" + kSoftHsm +
                     R"(","pin":"123456","slot":)" + std::to_string(a) + "}";
  nlohmann::json payload = nlohmann::json::parse(body);
  std::string pin = payload.at("pin").get<std::string>();
  // The PIN has to be copied out first, since this empties the strings in the payload.
  norvak_app::wipe_strings(payload);
  udf_pkcs11::secure_wipe(body);
  // Address and capacity are taken before the call, so that afterwards the whole buffer can be
  // checked and not just the now empty string.
  const char* pin_buffer = pin.data();
  const std::size_t room = pin.capacity();
  auto status = norvak_app::sign_udf_file(path, kSoftHsm, pin, a, write_file);
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->valid);
  EXPECT_TRUE(pin.empty());
  EXPECT_EQ(pin.data(), pin_buffer) << "the buffer is kept, so nothing is freed unwiped";
  // Goes up to the capacity, beyond the six characters of the PIN, because the wipe covers the
  // whole buffer.
  for (std::size_t i = 0; i < room; ++i) {
    ASSERT_EQ(pin_buffer[i], '\0') << i;
  }
  EXPECT_EQ(body.find_first_not_of('\0', 0), std::string::npos);
  // The JSON value keeps its structure and can still be dumped, but the PIN's text is gone.
  EXPECT_EQ(payload.dump().find("123456"), std::string::npos) << payload.dump();

  // A failing call wipes it as well, and no text carries it.
  std::string wrong = "987654";
  // The file already carries this card's signature, yet the expected error is the login's:
  // login_and_sign compares signers only after a login has succeeded.
  auto refused = norvak_app::sign_udf_file(path, kSoftHsm, wrong, a, write_file);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "C_Login başarısız: PKCS#11 hata 0x000000A0");
  EXPECT_TRUE(wrong.empty());
  // The string is empty by now, but its buffer is still there, so the six bytes that held the PIN
  // can be read back.
  EXPECT_EQ(std::string(wrong.data(), 6), std::string(6, '\0'));
  // Nothing the signing wrote holds the PIN: the signed file and every file
  // beside it that is not a token (the token store keeps only its own hash).
  for (const auto& f : std::filesystem::directory_iterator(test_tokens().dir.path())) {
    // The iterator does not descend into subdirectories, so only regular files directly in the
    // test directory are read.
    if (!f.is_regular_file())
      continue;
    const std::string text = base::testing::read_text(f.path().string());
    if (f.path().filename() == "make.sh")
      continue; // the setup script names the PINs
    EXPECT_EQ(text.find("987654"), std::string::npos) << f.path();
  }
}

TEST_F(Commands, CardListingMarksSignersAndCarriesItsDetection) {
  const std::string path = fresh_file("list.udf");
  // Without a path there are no signers to compare, so no card can be marked.
  auto none = norvak_app::sign_list_cards(kSoftHsm, std::nullopt, 7);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(none->seq, 7u);
  EXPECT_EQ(none->dll, kSoftHsm);
  EXPECT_EQ(none->cards.size(), 3u);
  for (const auto& c : none->cards)
    EXPECT_FALSE(c.already_signed);
  // The file does not exist, which must leave the listing successful and unmarked. The detection
  // number is left to its default of 0.
  auto missing = norvak_app::sign_list_cards(kSoftHsm, test_tokens().file("yok.udf"));
  ASSERT_TRUE(missing);
  for (const auto& c : missing->cards)
    EXPECT_FALSE(c.already_signed);

  std::string pin = "123456";
  // Rewrites the file with one signature, so the listing below has a signer to find.
  ASSERT_TRUE(norvak_app::sign_udf_file(path, kSoftHsm, pin, slot_of("Ayşe Yılmaz"), write_file));
  auto listed = norvak_app::sign_list_cards(kSoftHsm, path, 8);
  ASSERT_TRUE(listed);
  for (const auto& c : listed->cards) {
    // Checks both directions: the signer's card is marked and the other two are not.
    EXPECT_EQ(c.already_signed, c.subject == "Ayşe Yılmaz") << c.subject;
  }
  const auto j = norvak_app::to_json(*listed);
  // rfind with position 0 tests for a prefix, so this fixes the key order as well as the values.
  EXPECT_EQ(j.dump().rfind(R"({"seq":8,"dll":")", 0), 0u) << j.dump();
  EXPECT_EQ(j["cards"][0].begin().key(), "subject");

  auto bad = norvak_app::sign_list_cards("/yok/akisp11.dll", std::nullopt);
  ASSERT_FALSE(bad);
  // Only the start is compared, because the rest is the loader's own text.
  EXPECT_EQ(bad.error().rfind("Middleware yüklenemedi (/yok/akisp11.dll): ", 0), 0u);

  // Detections: only the newest answer, for the module it named, is shown.
  norvak_app::CardDetections detections;
  const uint64_t first = detections.begin("akisp11.dll");
  const uint64_t second = detections.begin(kSoftHsm);
  EXPECT_FALSE(detections.is_current(first));
  EXPECT_TRUE(detections.is_current(second));
  // The module name is right for that number, but a newer detection has begun since.
  EXPECT_FALSE(detections.accept({first, "akisp11.dll", {}})) << "older answer arriving later";
  // The number is the newest, so the module name alone causes the refusal.
  EXPECT_FALSE(detections.accept({second, "akisp11.dll", {}})) << "not the module named";
  EXPECT_TRUE(detections.accept({second, kSoftHsm, {}}));
}

// Follows one file through two signers and the removal, with each step working on what the
// previous one wrote to disk.
TEST_F(Commands, SignCoSignVerifyAndRemoveAFile) {
  const std::string path = fresh_file("road.udf");
  std::string pin_a = "123456";
  auto first = norvak_app::sign_udf_file(path, kSoftHsm, pin_a, slot_of("Ayşe Yılmaz"), write_file);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->signed_ && first->valid);
  EXPECT_EQ(first->signer, "Ayşe Yılmaz");
  EXPECT_EQ(first->serial, "10:01");
  // Kept from before the co-signing, because the next call overwrites the file.
  const auto once = base::testing::read_file(path);
  auto peer = openssl_verify(once, "road1");
  EXPECT_EQ(peer.status, 0) << peer.output;

  // Each card has its own PIN, and the first variable has been wiped by now anyway.
  std::string pin_b = "654321";
  auto second = norvak_app::sign_udf_file(path, kSoftHsm, pin_b, slot_of("Mehmet Öz"), write_file);
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(second->valid) << second->error;
  EXPECT_EQ(second->signers.size(), 2u);
  // Either order is right: CMS holds the signers in a SET OF, whose DER order follows the encoded
  // bytes and not the time of signing.
  EXPECT_TRUE(second->signer == "Ayşe Yılmaz, Mehmet Öz" ||
              second->signer == "Mehmet Öz, Ayşe Yılmaz")
      << second->signer;
  const auto twice = base::testing::read_file(path);
  EXPECT_EQ(openssl_verify(twice, "road2").status, 0);
  // The first signer's SignerInfo is carried over unchanged.
  const auto sgn1 = entry(once, "sign.sgn");
  const auto sgn2 = entry(twice, "sign.sgn");
  auto si1 = udf_pkcs11::decode_signed_data(udf_pkcs11::decode_content_info(sgn1)->content);
  ASSERT_TRUE(si1);
  const auto& bytes1 = si1->signer_infos[0].encoding;
  // Looks for the first signer's encoded bytes as one unbroken run in the new sign.sgn. Encoding
  // that entry again in another form could break the first signature.
  EXPECT_NE(std::search(sgn2.begin(), sgn2.end(), bytes1.begin(), bytes1.end()), sgn2.end());

  auto verified = norvak_app::verify_signature(path);
  ASSERT_TRUE(verified);
  EXPECT_TRUE(verified->valid);
  EXPECT_FALSE(verified->signed_at.empty());
  const auto j = norvak_app::to_json(*verified).dump();
  EXPECT_EQ(j.rfind(R"({"signed":true,"valid":true,"signer":")", 0), 0u) << j;
  // The key is present even with nothing to warn about; the text is then empty.
  EXPECT_NE(j.find(R"("cert_time_warning":"")"), std::string::npos);

  // Takes away both signatures at once, since they share the single sign.sgn entry.
  auto removed = norvak_app::remove_signature(path, write_file);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(removed->signed_ || removed->valid);
  // An unsigned document is a normal state, so signed is false and there is no error text.
  EXPECT_EQ(removed->error, "");
  auto listing = base::testing::run_command("unzip -l '" + path + "'");
  EXPECT_EQ(listing.status, 0);
  EXPECT_NE(listing.output.find("content.xml"), std::string::npos);
  EXPECT_EQ(listing.output.find("sign.sgn"), std::string::npos) << listing.output;
  // Reads the file back, whereas the status above was computed from the bytes in memory.
  auto after = norvak_app::verify_signature(path);
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->signed_);
  EXPECT_EQ(after->error, "");
}

// The default module is p11-kit's proxy: SoftHSM2 registers itself with
// p11-kit, so its tokens are listed and sign without naming its module.
TEST_F(Commands, TheDefaultModuleSignsThroughP11Kit) {
  const std::string module(udf_pkcs11::kDefaultModule);
  auto listing = norvak_app::sign_list_cards(module, std::nullopt, 3);
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->dll, module);
  std::vector<std::string> subjects;
  // Stays out of range if the card is not listed, so signing would then fail with the missing-slot
  // error instead of using some other card.
  uint64_t slot = 99;
  for (const auto& c : listing->cards) {
    subjects.push_back(c.subject);
    if (c.subject == "Mehmet Öz") {
      slot = c.slot;
    }
  }
  // Sorted because the test is about which cards appear, not about their order.
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"Ayşe Yılmaz", "Can Demir", "Mehmet Öz"}));

  const std::string path = fresh_file("proxy.udf");
  std::string pin = "654321";
  // Takes the slot from this module's own listing, since a position in one module's list need not
  // fit another's.
  auto signed_ = norvak_app::sign_udf_file(path, module, pin, slot, write_file);
  ASSERT_TRUE(signed_) << signed_.error();
  EXPECT_TRUE(signed_->valid) << signed_->error;
  EXPECT_EQ(signed_->signer, "Mehmet Öz");
  const auto peer = openssl_verify(base::testing::read_file(path), "proxy");
  EXPECT_EQ(peer.status, 0) << peer.output;
}

// Covers files that cannot be read and files that are not zips. The first kind gives an error; the
// second gives an error on removal but a status on verification.
TEST_F(Commands, FileErrors) {
  auto missing = norvak_app::verify_signature(test_tokens().file("yok.udf"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  std::string pin = "123456";
  // Opening a directory for reading succeeds and the read then fails with EISDIR, which is 21 on
  // Linux. This happens before the card is used, so slot 0 plays no part.
  auto dir = norvak_app::sign_udf_file(test_tokens().dir.path(), kSoftHsm, pin, 0, write_file);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), "Is a directory (os error 21)");
  // The PIN was not yet used when the call failed, and it is wiped all the same.
  EXPECT_TRUE(pin.empty());

  const std::string bare = test_tokens().file("bare.xml");
  base::testing::write_file(bare, std::string("<template/>"));
  auto not_zip = norvak_app::remove_signature(bare, write_file);
  ASSERT_FALSE(not_zip);
  // Compared as a prefix, because the zip reader's own message follows it.
  EXPECT_EQ(not_zip.error().rfind("UDF ZIP açılamadı: ", 0), 0u);
  // The failed removal returned before the writer was called, so the file is as it was.
  EXPECT_EQ(base::testing::read_text(bare), "<template/>");
  auto verdict = norvak_app::verify_signature(bare);
  // Verification puts the problem into the status, so the call itself succeeds.
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->error, "UDF ZIP açılamadı");
}

} // namespace
