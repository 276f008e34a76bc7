// One hundred load, sign, release cycles against SoftHSM2 in a binary whose
// signing code is built with AddressSanitizer and UndefinedBehaviorSanitizer
// (also in the ordinary build): every cycle opens the module, a session and
// a login and must give them all back, and leave no leak behind.
#include <gtest/gtest.h>

#include "udf-pkcs11/sign_commands.h"
#include "udf-pkcs11/tests/tokens.h"

namespace {

using udf_pkcs11::testing::kSoftHsm;
using udf_pkcs11::testing::test_tokens;

TEST(SanitizedCycles, HundredLoadSignReleaseCycles) {
  ASSERT_TRUE(test_tokens().ok) << test_tokens().setup_output;
  auto cards = udf_pkcs11::list_cards(kSoftHsm);
  ASSERT_TRUE(cards) << cards.error();
  uint64_t slot = 0;
  for (const auto& c : *cards) {
    if (c.subject == "Ayşe Yılmaz")
      slot = c.slot;
  }
  const auto doc = udf_pkcs11::testing::fixture_udf();
  for (int i = 0; i < 100; ++i) {
    auto signed_doc = norvak_app::sign_with_pin_policy(kSoftHsm, "123456", slot, {}, doc);
    ASSERT_TRUE(signed_doc) << i << ": " << signed_doc.error();
    const auto report = udf_pkcs11::verify_udf_signature(*signed_doc);
    ASSERT_TRUE(report.valid) << i << ": " << report.error;
    // A wrong PIN every tenth cycle takes the failure path (no logout).
    if (i % 10 == 0) {
      auto refused = norvak_app::sign_with_pin_policy(kSoftHsm, "000000", slot, {}, doc);
      ASSERT_FALSE(refused);
    }
  }
}

} // namespace
