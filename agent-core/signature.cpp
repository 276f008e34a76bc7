// Ed25519 verification through libsodium, whose verify_detached refuses a
// non-canonical S and small-order R and A points as the check requires.
#include "agent-core/signature.h"

#include <sodium.h>

#include "base/base64.h"
#include "base/unicode.h"

namespace agent_core {

bool verify_ed25519(std::string_view public_key_b64, std::span<const uint8_t> message,
                    std::string_view signature_b64) {
  if (sodium_init() < 0) {
    return false;
  }
  auto key = base::base64_decode_strict(base::unicode::trim(public_key_b64));
  auto sig = base::base64_decode_strict(base::unicode::trim(signature_b64));
  if (!key || !sig || key->size() != crypto_sign_PUBLICKEYBYTES ||
      sig->size() != crypto_sign_BYTES) {
    return false;
  }
  return crypto_sign_verify_detached(sig->data(), message.data(), message.size(), key->data()) == 0;
}

} // namespace agent_core
