// The PKCS#11 layer against SoftHSM2 tokens, directly and through the spy
// module for the answers a software token never gives: loading failures,
// C_Initialize's two attempts, search batches, unavailable attributes,
// signature lengths, and the card listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "udf-pkcs11/card.h"
#include "udf-pkcs11/pkcs11.h"
#include "udf-pkcs11/tests/spy.h"
#include "udf-pkcs11/tests/tokens.h"

namespace {

using udf_pkcs11::Module;
using udf_pkcs11::testing::card_slot;
using udf_pkcs11::testing::kSoftHsm;
using udf_pkcs11::testing::kSpy;
using udf_pkcs11::testing::SpyRun;
using udf_pkcs11::testing::test_tokens;
using udf_pkcs11::testing::Tweaks;

// Every test here needs the SoftHSM2 tokens. test_tokens() builds them on its first call and hands
// back the same object afterwards, so the first test pays for the setup. The fatal assertion in
// SetUp keeps a test body from running without tokens and prints what the setup script wrote.
class Pkcs11 : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(test_tokens().ok) << test_tokens().setup_output; }

  // The position of the token whose card lists `subject`.
  static uint64_t slot_of(const std::string& subject) { return card_slot(subject); }
};

TEST_F(Pkcs11, LoadFailuresNameThePathOrTheEntryPoint) {
  auto missing = Module::load("/yok/akisp11.dll");
  ASSERT_FALSE(missing);
  // rfind(text, 0) == 0 is a starts-with test. Only the module's own wording and the path are
  // pinned here; the rest comes from the system's loader, so just a fragment of it is looked for.
  EXPECT_EQ(missing.error().rfind("Middleware yüklenemedi (/yok/akisp11.dll): ", 0), 0u)
      << missing.error();
  EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();

  // The constructor sets the environment the spy depends on, so a SpyRun has to exist before the
  // spy library is loaded.
  SpyRun spy;
  auto no_sign = Module::load(udf_pkcs11::testing::kSpyWithoutSign);
  ASSERT_FALSE(no_sign);
  EXPECT_EQ(no_sign.error().rfind("C_Sign bulunamadı: ", 0), 0u) << no_sign.error();
  EXPECT_NE(no_sign.error().find("undefined symbol: C_Sign"), std::string::npos);
  EXPECT_FALSE(spy.called("C_Initialize")) << "unloaded before initialising";
}

TEST_F(Pkcs11, InitializeRetriesWithANullArgument) {
  // initialize_calls tells the paths apart. "reject-args" loads on the second attempt, "already"
  // counts as loaded after one call with no retry, and "fail" uses up both attempts and gives an
  // error.
  struct Case {
    const char* mode;
    bool loads;
    int initialize_calls;
  };
  for (const Case& c :
       {Case{"reject-args", true, 2}, Case{"already", true, 1}, Case{"fail", false, 2}}) {
    SpyRun spy(Tweaks{{"NR_SPY_INIT", c.mode}});
    {
      // The inner block ends the module's life before the log is read, while the SpyRun around it
      // still keeps NR_SPY_LOG set. Without the block, C_Finalize would not yet have been logged
      // when it is looked for below.
      auto m = Module::load(kSpy);
      EXPECT_EQ(m.has_value(), c.loads) << c.mode;
      if (!m) {
        EXPECT_EQ(m.error(), "C_Initialize (OS_LOCKING+NULL) başarısız: PKCS#11 hata 0x00000005");
      }
    }
    const auto lines = spy.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("C_Initialize", 0) == 0; }),
              c.initialize_calls)
        << c.mode << "\n"
        << spy.log();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("C_Initialize", 0), 0u);
    EXPECT_NE(lines.front().find(" args"), std::string::npos) << "OS locking arguments first";
    // A module that loaded is finalised when released; one that did not is not.
    EXPECT_EQ(spy.called("C_Finalize"), c.loads) << c.mode;
  }
}

TEST_F(Pkcs11, SlotsTokensAndSessionsOfSoftHsm) {
  // Positions first: a second Module of the same library shares its state,
  // and releasing it finalises the library for both.
  const uint64_t a = slot_of("Ayşe Yılmaz");
  auto m = Module::load(kSoftHsm);
  ASSERT_TRUE(m) << m.error();
  auto slots = m->slots_with_token();
  ASSERT_TRUE(slots) << slots.error();
  EXPECT_GE(slots->size(), 3u); // three tokens and SoftHSM's free slot
  // `a` is a position in the slot list, not a PKCS#11 slot id. slots->at(a) turns it into the id
  // that token_info and open_session take.
  auto info = m->token_info(slots->at(a));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->min_pin_len, 4u); // SoftHSM's limits
  EXPECT_EQ(info->max_pin_len, 255u);
  EXPECT_FALSE(info->pin_locked);
  // This value is passed as a slot id directly, to get the library's own refusal and see its code
  // formatted as eight hex digits.
  auto bad = m->token_info(0xDEADBEEF);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(),
            "C_GetTokenInfo başarısız: PKCS#11 hata 0x00000003"); // CKR_SLOT_ID_INVALID
  auto session = m->open_session(slots->at(a));
  ASSERT_TRUE(session);
  const std::string wrong = "000000";
  // The span covers the six PIN characters without the terminating null. "000000" differs from
  // tokA's PIN, 123456, so a refusal is the expected result.
  auto login = m->login(*session, std::span(reinterpret_cast<const uint8_t*>(wrong.data()), 6));
  ASSERT_FALSE(login);
  EXPECT_EQ(login.error(), "C_Login başarısız: PKCS#11 hata 0x000000A0"); // CKR_PIN_INCORRECT
  // open_session gives a plain handle, so the test closes it by hand through the function table.
  m->entry().C_CloseSession(*session);
}

TEST_F(Pkcs11, NoTokenPresent) {
  SpyRun spy(Tweaks{{"NR_SPY_NO_SLOTS", "1"}});
  // A reader without cards is reported as an error with a hint for the user, not as an empty list.
  auto cards = udf_pkcs11::list_cards(kSpy);
  ASSERT_FALSE(cards);
  EXPECT_EQ(cards.error(), "Token bulunan slot yok. Kart takılı mı?");
}

TEST_F(Pkcs11, SearchesFetchInBatchesOf32) {
  // A batch shorter than 32 ends the search, while a full one calls for another. So 32 objects
  // take a second call that returns 0, 33 take 32 + 1, and 70 take 32 + 32 + 6.
  struct Case {
    int objects;
    std::vector<std::string> batches;
  };
  const Case cases[] = {{1, {"count=1"}},
                        {32, {"count=32", "count=0"}},
                        {33, {"count=32", "count=1"}},
                        {70, {"count=32", "count=32", "count=6"}}};
  for (const Case& c : cases) {
    SpyRun spy(Tweaks{{"NR_SPY_FAKE_OBJECTS", std::to_string(c.objects)}});
    auto m = Module::load(kSpy);
    ASSERT_TRUE(m);
    auto slots = m->slots_with_token();
    auto session = m->open_session(slots->front());
    ASSERT_TRUE(session);
    auto found = m->find_objects(*session, {{CKA_CLASS, CKO_CERTIFICATE}});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), static_cast<std::size_t>(c.objects));
    std::vector<std::string> batches;
    for (const std::string& l : spy.lines()) {
      // The trailing space in the prefix keeps C_FindObjectsInit and C_FindObjectsFinal out of the
      // count. The text after the last space is the "count=N" that the table lists.
      if (l.rfind("C_FindObjects ", 0) == 0)
        batches.push_back(l.substr(l.rfind(' ') + 1));
    }
    EXPECT_EQ(batches, c.batches) << c.objects;
    // PKCS#11 allows one active search per session, so a search left unfinished would block the
    // next one on the same session.
    EXPECT_TRUE(spy.called("C_FindObjectsFinal"));
    m->entry().C_CloseSession(*session);
  }
}

TEST_F(Pkcs11, UnavailableIdAndShorterFinalSignature) {
  // The position is looked up before the spy's module is loaded, because the lookup loads and
  // releases the same SoftHSM library that the spy forwards to.
  const uint64_t a = slot_of("Ayşe Yılmaz");
  SpyRun spy(Tweaks{{"NR_SPY_ID_UNAVAILABLE", "1"}, {"NR_SPY_SIGN_EXTRA", "16"}});
  auto m = Module::load(kSpy);
  ASSERT_TRUE(m);
  auto slots = m->slots_with_token();
  auto session = m->open_session(slots->at(a));
  ASSERT_TRUE(session);
  const std::string pin = "123456";
  ASSERT_TRUE(m->login(*session, std::span(reinterpret_cast<const uint8_t*>(pin.data()), 6)));
  auto cert = udf_pkcs11::find_signing_cert(*m, *session);
  ASSERT_TRUE(cert) << cert.error();
  EXPECT_FALSE(cert->id) << "CKA_ID reported unavailable gives no id";
  EXPECT_NE(spy.log().find("id-probe"), std::string::npos);
  // The id is read in two steps, a length probe and then a read. A probe that reports the
  // attribute unavailable must stop there, since it gives no usable length.
  EXPECT_EQ(spy.log().find("id-read"), std::string::npos) << "no second call";
  // Without an id, the card's first private key signs.
  auto key = udf_pkcs11::find_private_key(*m, *session, std::nullopt);
  ASSERT_TRUE(key) << key.error();
  // 51 bytes is the size of a SHA-256 DigestInfo, 19 of prefix and 32 of digest. The content is
  // filler, as only the signature's length is checked.
  const std::vector<uint8_t> digest_info(51, 0x11);
  auto sig = udf_pkcs11::sign_rsa_pkcs(*m, *session, *key, digest_info);
  ASSERT_TRUE(sig) << sig.error();
  // An RSA-2048 signature has 256 bytes. The tweak makes the length query answer 256 + 16 = 272,
  // so the buffer starts too long and must be cut to what the signing call reports.
  EXPECT_EQ(sig->size(), 256u) << "the length of the final call, not the query's 272";
  EXPECT_NE(spy.log().find("C_Sign rv=0x00000000 query len=272"), std::string::npos) << spy.log();
  // Falling back to the first key is only for a missing id. An id that is present but matches no
  // key must fail, or a key that does not belong to the certificate would sign.
  auto none = udf_pkcs11::find_private_key(*m, *session, std::vector<uint8_t>{0x77});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "İmza sertifikasıyla eşleşen özel anahtar bulunamadı.");
  m->entry().C_Logout(*session);
  m->entry().C_CloseSession(*session);
}

TEST_F(Pkcs11, CardListingWithoutLogin) {
  SpyRun spy;
  auto cards = udf_pkcs11::list_cards(kSpy);
  ASSERT_TRUE(cards) << cards.error();
  // Keying by subject makes the comparison independent of the order in which the tokens get their
  // slots. The order of the listing is checked separately below.
  std::map<std::string, std::string> serial_by_subject;
  std::vector<uint64_t> slots;
  for (const auto& c : *cards) {
    serial_by_subject[c.subject] = c.serial;
    slots.push_back(c.slot);
    EXPECT_FALSE(c.der.empty());
  }
  // tokC holds a digitalSignature-only certificate too: the one with
  // nonRepudiation is listed, whatever order the token returns them in.
  const std::map<std::string, std::string> expected{
      {"Ayşe Yılmaz", "10:01"}, {"Mehmet Öz", "10:02"}, {"Can Demir", "20:02"}};
  EXPECT_EQ(serial_by_subject, expected);
  EXPECT_TRUE(std::is_sorted(slots.begin(), slots.end()));
  EXPECT_FALSE(spy.called("C_Login"));
  EXPECT_TRUE(spy.called("C_Finalize"));
  const auto lines = spy.lines();
  // Only successful opens count, recognised by rv=0x00000000 and the read-only mark, and their
  // number must equal that of the close calls.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.rfind("C_OpenSession rv=0x00000000 serial-ro", 0) == 0;
                          }),
            std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("C_CloseSession", 0) == 0; }))
      << "every session opened is closed\n"
      << spy.log();
}

} // namespace
