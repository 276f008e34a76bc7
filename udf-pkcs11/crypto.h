// Hashes and signature checks of the signature code, through OpenSSL 3.
// Keys arrive as the raw octets of a certificate's subjectPublicKey, already
// taken apart by our own DER reader; OpenSSL only does the arithmetic.
#pragma once

#include <expected>
#include <string>

#include "udf-pkcs11/der.h"

namespace udf_pkcs11 {

enum class Hash { Sha256, Sha384, Sha512 };

der::Bytes digest(Hash hash, der::View data);
inline der::Bytes sha256(der::View data) {
  return digest(Hash::Sha256, data);
}

// What the RSA check needs of the signer certificate's subjectPublicKeyInfo.
struct PublicKeyInfo {
  der::View algorithm; // OBJECT IDENTIFIER content
  der::View key;       // subjectPublicKey bits (a PKCS#1 RSAPublicKey for RSA)
};

// RSASSA-PKCS1-v1_5 over `message` with `hash`; nothing on success, else the
// Turkish text of the verification report.
std::expected<void, std::string> verify_rsa(const PublicKeyInfo& spki, der::View signature,
                                            der::View message, Hash hash);

// ECDSA over `message` with an uncompressed P-256 (65 octets, SHA-256) or
// P-384 (97 octets, SHA-384) point.
std::expected<void, std::string> verify_ecdsa(der::View point, der::View signature,
                                              der::View message);

} // namespace udf_pkcs11
