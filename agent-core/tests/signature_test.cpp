// The Ed25519 check against signatures made by OpenSSL: text forms that must
// and must not pass, wrong lengths, a non-canonical S, small-order points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent-core/signature.h"
#include "agent-core/testing/signer.h"
#include "base/base64.h"

namespace {

using agent_core::testing::TestSigner;

// Passes the message as raw bytes; key and signature stay Base64 text, because decoding them is
// part of what is tested.
bool verify(std::string_view key, std::string_view message, std::string_view sig) {
  return agent_core::verify_ed25519(
      key,
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(message.data()), message.size()),
      sig);
}

std::string b64(const std::vector<uint8_t>& bytes) {
  return base::base64_encode(bytes);
}

// The group order ℓ, little-endian.
constexpr uint8_t kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

TEST(Ed25519, TextForms) {
  const TestSigner signer;
  const std::string key = signer.public_key_b64();
  const std::string message = "norvak-latest:1.0.1:abc";
  const std::string sig = signer.sign_b64(message);
  // 32 key bytes encode to 44 characters with one "=", and 64 signature bytes to 88 with two. The
  // cuts in the table below depend on these lengths.
  ASSERT_EQ(key.size(), 44u);
  ASSERT_EQ(sig.size(), 88u);
  ASSERT_TRUE(sig.ends_with("=="));

  struct Case {
    std::string key, sig;
    bool want;
    const char* why;
  };
  // White space around a text is dropped, even U+3000, but the text itself must be complete
  // Base64: 86 characters lack both "=", 43 lack the key's one, and a line break at position 40 is
  // refused rather than skipped.
  const std::vector<Case> cases = {
      {key, sig, true, "bare texts"},
      {"  " + key + " ", "\t" + sig + "\n", true, "white space around"},
      {key + "\r\n", sig + "\u3000", true, "Unicode white space at the end"},
      {key, sig.substr(0, 86), false, "padding missing"},
      {key, sig + "=", false, "one = too many"},
      {key, sig.substr(0, 40) + "\n" + sig.substr(40), false, "line break inside"},
      {key.substr(0, 43), sig, false, "key padding missing"},
      {"", sig, false, "empty key"},
      {key, "", false, "empty signature"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verify(c.key, message, c.sig), c.want) << c.why;
  }
  EXPECT_FALSE(verify(key, message + "x", sig)) << "message changed";
  EXPECT_FALSE(verify(TestSigner().public_key_b64(), message, sig)) << "another key";
}

TEST(Ed25519, UrlSafeAlphabetRefused) {
  const TestSigner signer;
  // Find a signature whose standard form holds "+" or "/".
  for (int i = 0; i < 100; ++i) {
    const std::string message = "m" + std::to_string(i);
    std::string sig = signer.sign_b64(message);
    // About 7 signatures in 100 hold neither character and would be the same in both alphabets,
    // proving nothing. Such a message is passed over and the next one tried.
    if (sig.find_first_of("+/") == std::string::npos) {
      continue;
    }
    // The standard form has to pass first, so that the refusal after the swap is due to the
    // alphabet alone.
    ASSERT_TRUE(verify(signer.public_key_b64(), message, sig));
    for (char& c : sig) {
      c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    EXPECT_FALSE(verify(signer.public_key_b64(), message, sig));
    return;
  }
  FAIL() << "no signature with + or /";
}

TEST(Ed25519, LengthsAndEmptyMessage) {
  const TestSigner signer;
  const std::vector<uint8_t> sig = signer.sign("");
  const std::vector<uint8_t> key = signer.public_key();
  EXPECT_TRUE(verify(b64(key), "", b64(sig))) << "an empty message verifies like any other";
  // Takes a copy, then cuts it or fills it up with zero bytes; sig and key stay intact for the
  // next line.
  auto resized = [](std::vector<uint8_t> v, std::size_t n) {
    v.resize(n, 0);
    return v;
  };
  // The shortened and lengthened values are encoded afresh and are valid Base64, so only the
  // decoded length can be the reason for refusal.
  EXPECT_FALSE(verify(b64(key), "", b64(resized(sig, 63))));
  EXPECT_FALSE(verify(b64(key), "", b64(resized(sig, 65))));
  EXPECT_FALSE(verify(b64(resized(key, 31)), "", b64(sig)));
  EXPECT_FALSE(verify(b64(resized(key, 33)), "", b64(sig)));
}

TEST(Ed25519, NonCanonicalSAndSmallOrderPoints) {
  const TestSigner signer;
  const std::string message = "norvak-latest:2.0.0:";
  std::vector<uint8_t> sig = signer.sign(message);
  const std::string key = signer.public_key_b64();
  ASSERT_TRUE(verify(key, message, b64(sig)));

  // S + ℓ is the same scalar modulo ℓ: RFC 8032 refuses it. (S < ℓ < 2^253,
  // so the sum fits the 32 bytes.)
  std::vector<uint8_t> malleable = sig;
  unsigned carry = 0;
  // S fills bytes 32 to 63 of the signature, lowest byte first, like kOrder, so the addition runs
  // upwards and carries into the next byte. If the first byte of S were 0x20, 0x20 + 0xed = 0x10d
  // would store 0x0d and carry 1.
  for (int i = 0; i < 32; ++i) {
    const unsigned sum = malleable[32 + i] + kOrder[i] + carry;
    malleable[32 + i] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
  }
  EXPECT_FALSE(verify(key, message, b64(malleable)));

  // The identity point (order 1) as the key, and as R.
  std::vector<uint8_t> identity(32, 0);
  // A point is encoded as its y coordinate, little-endian, with the sign of x in the top bit. The
  // identity is (0, 1), hence a 1 followed by zeros.
  identity[0] = 1;
  EXPECT_FALSE(verify(b64(identity), message, b64(sig)));
  std::vector<uint8_t> small_r = sig;
  // Replaces only the first 32 bytes, which hold R; S keeps its signed value.
  std::copy(identity.begin(), identity.end(), small_r.begin());
  EXPECT_FALSE(verify(key, message, b64(small_r)));
  // A point of order 8 as the key (its S = 0 signature would pass a lax check).
  const std::vector<uint8_t> order8 = {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f,
                                       0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
                                       0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6,
                                       0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a};
  // With S = 0 the equation S·B = R + k·A needs R + k·A to be the identity. As R = A, that is (1 +
  // k)·A, which vanishes whenever 1 + k is a multiple of 8, and for every k once both sides are
  // multiplied by the cofactor 8. No private key is needed, so the point itself must be refused.
  std::vector<uint8_t> lax(64, 0);
  std::copy(order8.begin(), order8.end(), lax.begin()); // R = A, S = 0
  EXPECT_FALSE(verify(b64(order8), message, b64(lax)));
}

} // namespace
