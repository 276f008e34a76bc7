// What the signing and verification tests share: a software signer that
// plays the card's part with an openssl key file, zip archives built and
// read entry by entry, and `openssl cms -verify` as the independent check.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/testing/peer.h"
#include "base/zip.h"
#include "udf-pkcs11/signature.h"
#include "udf-pkcs11/tests/tokens.h"

namespace udf_pkcs11::testing {

using Entries = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

inline std::vector<uint8_t> to_bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

inline std::vector<uint8_t> make_zip(const Entries& entries) {
  base::ZipWriter zip;
  for (const auto& [name, data] : entries) {
    (void)zip.add(name, data);
  }
  return std::move(zip).finish().value();
}

inline Entries read_zip(const std::vector<uint8_t>& archive) {
  Entries out;
  auto zip = base::ZipReader::open(archive);
  if (!zip)
    return out;
  for (std::size_t i = 0; i < zip->size(); ++i) {
    out.emplace_back(zip->entry(i).name, zip->read(i).value_or(std::vector<uint8_t>{}));
  }
  return out;
}

inline std::vector<uint8_t> entry(const std::vector<uint8_t>& archive, const std::string& name) {
  for (auto& [n, d] : read_zip(archive)) {
    if (n == name)
      return d;
  }
  return {};
}

// Signs the DigestInfo as CKM_RSA_PKCS does: PKCS#1 v1.5 padding of the
// bytes as given, with the RSA key in `key_pem`.
inline SignCallback software_signer(const std::string& key_pem, int* calls = nullptr) {
  return [key_pem, calls](std::span<const uint8_t> data) -> std::expected<ByteVector, std::string> {
    if (calls)
      ++*calls;
    FILE* f = std::fopen(key_pem.c_str(), "r");
    if (!f)
      return std::unexpected(std::string("no key"));
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> k(key, EVP_PKEY_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr),
                                                                    EVP_PKEY_CTX_free);
    std::size_t len = 0;
    if (!key || EVP_PKEY_sign_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_sign(ctx.get(), nullptr, &len, data.data(), data.size()) != 1) {
      return std::unexpected(std::string("software signing failed"));
    }
    ByteVector sig(len);
    if (EVP_PKEY_sign(ctx.get(), sig.data(), &len, data.data(), data.size()) != 1) {
      return std::unexpected(std::string("software signing failed"));
    }
    sig.resize(len);
    return sig;
  };
}

// `openssl cms -verify` of the archive's sign.sgn over its content.xml,
// trusting the test CA: its exit status and what it printed.
inline base::testing::CommandOutput openssl_verify(const std::vector<uint8_t>& archive,
                                                   const std::string& tag) {
  const auto& t = test_tokens();
  const std::string sgn = t.file(tag + ".sgn");
  const std::string xml = t.file(tag + ".content.xml");
  base::testing::write_file(sgn, entry(archive, "sign.sgn"));
  base::testing::write_file(xml, entry(archive, "content.xml"));
  return base::testing::run_command("openssl cms -verify -binary -inform DER -in '" + sgn +
                                    "' -content '" + xml + "' -CAfile '" + t.file("ca.pem") +
                                    "' -purpose any -out /dev/null 2>&1");
}

} // namespace udf_pkcs11::testing
