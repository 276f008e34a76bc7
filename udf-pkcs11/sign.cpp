// Signing a UDF document: the digest of content.xml, the signed attributes,
// one call of the card's callback, and the new archive with sign.sgn last.
#include "udf-pkcs11/cms.h"
#include "udf-pkcs11/crypto.h"
#include "udf-pkcs11/signature.h"
#include "udf-pkcs11/zip_copy.h"

namespace udf_pkcs11 {
namespace {

// Takes a document and a certificate and returns a complete new archive, leaving the input bytes
// untouched. Input that is not a ZIP but starts like XML is first wrapped as content.xml, so both
// kinds follow one path afterwards. Content and certificate are checked before the callback runs,
// and each failure returns a text instead of a partial archive.
bool is_blank(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Only the first non-blank byte decides; empty or all-blank input gives false and is reported as a
// ZIP error.
bool looks_like_bare_xml(std::span<const uint8_t> input) {
  for (uint8_t c : input) {
    if (!is_blank(c)) {
      return c == '<';
    }
  }
  return false;
}

std::expected<ByteVector, std::string> wrap_bare_content(std::span<const uint8_t> xml) {
  base::ZipWriter zip;
  if (auto ok = zip.add("content.xml", xml, internal::kEntryOptions); !ok) {
    return std::unexpected(ok.error().message);
  }
  auto bytes = std::move(zip).finish();
  if (!bytes) {
    return std::unexpected(bytes.error().message);
  }
  return std::move(*bytes);
}

} // namespace

std::expected<ByteVector, std::string> sign_udf_bytes(std::span<const uint8_t> document,
                                                      std::span<const uint8_t> cert_der,
                                                      const SignCallback& sign,
                                                      SignOptions options) {
  ByteVector wrapped; // owns the archive when the input was a bare content.xml
  std::span<const uint8_t> archive = document;
  if (!base::ZipReader::open(document)) {
    if (!looks_like_bare_xml(document)) {
      return std::unexpected("ZIP: " + base::ZipReader::open(document).error().message);
    }
    auto w = wrap_bare_content(document);
    if (!w) {
      return std::unexpected(w.error());
    }
    wrapped = std::move(*w);
    // `archive` is only a view, so `wrapped` must stay unchanged until the function returns.
    archive = wrapped;
  }
  auto zip = base::ZipReader::open(archive);
  if (!zip) {
    return std::unexpected("ZIP: " + zip.error().message);
  }
  auto content_index = zip->find("content.xml");
  // An entry that is listed but cannot be opened gets the same message as a missing one.
  if (!content_index || !zip->open_entry(*content_index)) {
    return std::unexpected(std::string("content.xml yok"));
  }
  auto content = zip->read(*content_index);
  if (!content) {
    return std::unexpected(content.error().message);
  }
  const std::optional<ByteVector> existing = read_zip_entry(*zip, internal::kSignatureEntry);

  auto cert = decode_certificate(cert_der);
  if (!cert) {
    return std::unexpected("sertifika parse: " + cert.error());
  }
  auto attrs = build_signed_attrs(sha256(*content), *cert, options.unix_time);
  if (!attrs) {
    return std::unexpected(attrs.error());
  }
  // CMS signs the attributes under the SET tag, not under the context tag they carry inside
  // SignerInfo; hashing the other form would give a signature that does not verify.
  const der::Bytes signed_set = attrs->encode(der::kSet);
  auto digest_info = digest_info_sha256(signed_set);
  if (!digest_info) {
    return std::unexpected(digest_info.error());
  }
  auto signature = sign(*digest_info);
  if (!signature) {
    return std::unexpected(signature.error());
  }
  auto signer_info = build_signer_info(*cert, *attrs, *signature);
  if (!signer_info) {
    return std::unexpected(signer_info.error());
  }
  // Whether an earlier signature entry was read decides between joining its signers and starting a
  // new block.
  auto block =
      existing ? add_signer(*existing, *cert, *signer_info) : new_signed_data(*cert, *signer_info);
  if (!block) {
    return std::unexpected(block.error());
  }

  base::ZipWriter out;
  // Copies from the same `zip` the digest was taken from, so the signed content and the written
  // content have one source.
  if (auto ok = internal::copy_without_signature(*zip, out, {}); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = out.add(internal::kSignatureEntry, *block, internal::kEntryOptions); !ok) {
    return std::unexpected(ok.error().message);
  }
  auto bytes = std::move(out).finish();
  if (!bytes) {
    return std::unexpected(bytes.error().message);
  }
  return std::move(*bytes);
}

} // namespace udf_pkcs11
