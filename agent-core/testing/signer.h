// An Ed25519 key made at test time with OpenSSL (independent of the
// libsodium check under test), to sign manifests as the maker does.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"

namespace agent_core::testing {

class TestSigner {
public:
  TestSigner() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
    if (!key_) {
      throw std::runtime_error("ED25519 keygen");
    }
  }
  std::vector<uint8_t> public_key() const {
    std::vector<uint8_t> out(32);
    std::size_t len = out.size();
    EVP_PKEY_get_raw_public_key(key_.get(), out.data(), &len);
    return out;
  }
  std::string public_key_b64() const { return base::base64_encode(public_key()); }
  std::vector<uint8_t> sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::vector<uint8_t> sig(64);
    std::size_t len = sig.size();
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig.data(), &len,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
      throw std::runtime_error("ED25519 sign");
    }
    return sig;
  }
  std::string sign_b64(std::string_view message) const {
    return base::base64_encode(sign(message));
  }
  // OpenSSL's own verdict on a raw signature.
  bool openssl_verifies(std::string_view message, const std::vector<uint8_t>& sig) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), sig.data(), sig.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
  }

private:
  struct Free {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  };
  std::unique_ptr<EVP_PKEY, Free> key_;
};

} // namespace agent_core::testing
