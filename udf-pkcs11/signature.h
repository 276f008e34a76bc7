// Signing, verifying, listing the signers of and removing the signature of
// a UDF file, all on bytes in memory: the zip entry sign.sgn holds a
// detached CMS SignedData over the exact bytes of content.xml. Nothing here
// writes a file or touches a card; the card signs inside the callback.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/zip.h"

namespace udf_pkcs11 {

using ByteVector = std::vector<uint8_t>;

// Takes the 51-byte DER DigestInfo and gives the card's RSA signature over
// it, or an error text that ends the signing unchanged. Called at most once.
using SignCallback =
    std::function<std::expected<ByteVector, std::string>(std::span<const uint8_t> digest_info)>;

struct SignOptions {
  // Seconds since 1970-01-01 UTC written as signingTime; the system clock
  // when absent.
  std::optional<int64_t> unix_time;
};

// The same document with one more signer: every entry but sign.sgn in its
// order, recompressed and stamped 1980-01-01, then sign.sgn last. A bare
// content.xml (first non-blank byte "<") is put into a zip first.
std::expected<ByteVector, std::string> sign_udf_bytes(std::span<const uint8_t> document,
                                                      std::span<const uint8_t> cert_der,
                                                      const SignCallback& sign,
                                                      SignOptions options = {});

// One signer of a verified signature; texts as the front end shows them.
struct SignerReport {
  std::string name;      // common name of the signer certificate's subject
  std::string issuer;    // common name of its issuer
  std::string serial;    // serial text of the signer identifier; "?" for a key id
  std::string signed_at; // signingTime as 2024-03-05T09:07:00Z; empty when absent
  std::string cert_not_before;
  std::string cert_not_after;
  std::string cert_time_warning; // empty, or the signing time lies outside the validity
};

// What verification says of a file. It never fails: problems are `error`.
struct SignatureReport {
  bool signed_ = false; // JSON "signed": a sign.sgn entry was read
  bool valid = false;   // at least one SignerInfo, and every one verified
  std::string signer;   // when valid: the distinct names joined by ", "
  std::string serial;   // when valid: the first signer's
  std::string signed_at;
  std::vector<SignerReport> signers;
  std::string error; // the first problem met; empty when none
};

SignatureReport verify_udf_signature(std::span<const uint8_t> document);

// The whole content of the entry named exactly `name`, or nothing when it is
// missing or cannot be read for any reason.
std::optional<ByteVector> read_zip_entry(const base::ZipReader& zip, std::string_view name);

// The document rebuilt without its sign.sgn entry (the rest recompressed,
// stamped 1980-01-01).
std::expected<ByteVector, std::string> strip_signature(std::span<const uint8_t> document);

// (subject common name, serial text) of each SignerInfo that names its
// certificate by issuer and serial number; nothing is verified. Empty for an
// unsigned or unreadable file.
std::vector<std::pair<std::string, std::string>>
existing_signers(std::span<const uint8_t> document);

// (subject common name, serial text) of a certificate; ("?", "") when the
// bytes are not one.
std::pair<std::string, std::string> cert_subject_serial(std::span<const uint8_t> cert_der);

} // namespace udf_pkcs11
