// Signature removal, the listing of existing signers (no verification) and
// the name and serial of a card's certificate.
#include "udf-pkcs11/cms.h"
#include "udf-pkcs11/signature.h"
#include "udf-pkcs11/zip_copy.h"

namespace udf_pkcs11 {

// Copies the archive into a new one in memory, so the input bytes stay unchanged and an error
// leaves no partial result.
std::expected<ByteVector, std::string> strip_signature(std::span<const uint8_t> document) {
  auto zip = base::ZipReader::open(document);
  if (!zip) {
    return std::unexpected("UDF ZIP açılamadı: " + zip.error().message);
  }
  base::ZipWriter out;
  const internal::CopyErrorPrefixes prefixes{
      "zip girdi okunamadı: ", "zip girdi yazılamadı: ", "zip içerik kopyalanamadı: "};
  if (auto ok = internal::copy_without_signature(*zip, out, prefixes); !ok) {
    return std::unexpected(ok.error());
  }
  auto bytes = std::move(out).finish();
  if (!bytes) {
    return std::unexpected("zip kapatılamadı: " + bytes.error().message);
  }
  return std::move(*bytes);
}

// Any step that cannot be decoded ends with the empty list, so callers cannot tell an unsigned
// file from a damaged one.
std::vector<std::pair<std::string, std::string>>
existing_signers(std::span<const uint8_t> document) {
  std::vector<std::pair<std::string, std::string>> out;
  auto zip = base::ZipReader::open(document);
  if (!zip) {
    return out;
  }
  auto sgn = read_zip_entry(*zip, internal::kSignatureEntry);
  if (!sgn) {
    return out;
  }
  auto ci = decode_content_info(*sgn);
  // The content is decoded as SignedData only after its type says so.
  if (!ci || !der::same_bytes(ci->content_type, oid::kSignedData)) {
    return out;
  }
  auto sd = decode_signed_data(ci->content);
  // Without embedded certificates there is no subject to take a name from.
  if (!sd || !sd->certificates) {
    return out;
  }
  for (const SignerInfo& si : sd->signer_infos) {
    // A signer named by key identifier carries no serial to compare with a card's.
    if (si.by_key_id) {
      continue;
    }
    const Certificate* chosen = signer_certificate(*sd, si);
    // A signer whose certificate is not found is left out, and the others are still listed.
    if (chosen != nullptr) {
      out.emplace_back(common_name(chosen->subject), serial_text(si.sid_serial));
    }
  }
  return out;
}

std::pair<std::string, std::string> cert_subject_serial(std::span<const uint8_t> cert_der) {
  auto cert = decode_certificate(cert_der);
  if (!cert) {
    return {"?", ""};
  }
  // Uses the same serial_text as existing_signers, which lets the two results be compared as plain
  // strings.
  return {common_name(cert->subject), serial_text(cert->serial)};
}

} // namespace udf_pkcs11
