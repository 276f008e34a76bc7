// Verification of sign.sgn against content.xml: the digest each signer
// stated, then each signature with the key of the signer's embedded
// certificate. The first failure decides the report; the certificate chain
// and revocation are not checked (only the embedded certificate travels).
#include <algorithm>

#include "udf-pkcs11/cms.h"
#include "udf-pkcs11/crypto.h"
#include "udf-pkcs11/signature.h"
#include "udf-pkcs11/zip_copy.h"

namespace udf_pkcs11 {
namespace {

// Decides whether the sign.sgn in a document really signs its content.xml. The archive is opened,
// both entries are read, the CMS message is decoded and the content is hashed once; each
// SignerInfo is then checked against those digests and its embedded certificate. Any failure
// returns at once with its error text, and signer details reach the report only after every signer
// has passed. A document without sign.sgn comes back unsigned with no error.
struct Digests {
  der::Bytes sha256, sha384, sha512;
};

// Attributes with another OID, without values or with an unreadable time are passed over, so the
// result is the first signing time that decodes. Having none is not an error.
std::optional<std::string> signing_time_text(const std::vector<Attribute>& attrs) {
  for (const Attribute& a : attrs) {
    if (!der::same_bytes(a.oid, oid::kSigningTime) || a.values.empty()) {
      continue;
    }
    if (auto t = der::time(a.values.front(), "signingTime")) {
      return der::time_text(*t);
    }
  }
  return std::nullopt;
}

// Checks one SignerInfo; the error text, or its report.
std::expected<SignerReport, std::string> verify_signer(const SignedData& sd, const SignerInfo& si,
                                                       const Digests& digests) {
  // Everything below reads the signed attributes: the stated digest, the signing time and the very
  // message that was signed.
  if (!si.signed_attrs) {
    return std::unexpected(std::string("signedAttrs yok"));
  }
  const std::string digest_oid = der::oid_text(si.digest_algorithm.oid);
  // Points into the caller's digests, so nothing is hashed again per signer.
  const der::Bytes* expected = nullptr;
  if (digest_oid == "2.16.840.1.101.3.4.2.1") {
    expected = &digests.sha256;
  } else if (digest_oid == "2.16.840.1.101.3.4.2.2") {
    expected = &digests.sha384;
  } else if (digest_oid == "2.16.840.1.101.3.4.2.3") {
    expected = &digests.sha512;
  } else {
    return std::unexpected("desteklenmeyen özet algoritması: " + digest_oid);
  }
  auto md = std::find_if(si.signed_attrs->begin(), si.signed_attrs->end(), [](const Attribute& a) {
    return der::same_bytes(a.oid, oid::kMessageDigest);
  });
  // The end check has to come first, since md must not be dereferenced when no attribute matched.
  if (md == si.signed_attrs->end() || md->values.empty() ||
      md->values.front().tag != der::kOctetString) {
    return std::unexpected(std::string("messageDigest yok"));
  }
  // Compared before the signature, so an edited document is reported as changed content. The
  // stated digest itself is vouched for by the signature check further down, which covers these
  // attributes.
  if (!der::same_bytes(md->values.front().content, *expected)) {
    return std::unexpected(std::string("içerik imzalandığından beri DEĞİŞMİŞ (digest uyuşmuyor)"));
  }
  const Certificate* cert = signer_certificate(sd, si);
  if (cert == nullptr) {
    return std::unexpected(std::string("imzacı sertifikası bulunamadı"));
  }
  // The message a CMS signature covers: the signed attributes as a plain
  // SET OF (0x31), not in their [0] IMPLICIT form.
  const der::Bytes message = encode_attributes(der::kSet, *si.signed_attrs);
  // The key is used as whole bytes, which is only right when the BIT STRING leaves no bits unused.
  if (cert->key_unused_bits != 0) {
    return std::unexpected(std::string("açık anahtar BIT STRING hizalı değil"));
  }
  const std::string sig_oid = der::oid_text(si.signature_algorithm.oid);
  // A default-constructed expected<void> means success, so each branch below must either assign
  // checked or return. A new branch that forgets this would accept any signature.
  std::expected<void, std::string> checked;
  const PublicKeyInfo spki{cert->key_algorithm, cert->key};
  if (sig_oid == "1.2.840.113549.1.1.1" || sig_oid == "1.2.840.113549.1.1.11") {
    checked = verify_rsa(spki, si.signature, message, Hash::Sha256);
  } else if (sig_oid == "1.2.840.113549.1.1.12") {
    checked = verify_rsa(spki, si.signature, message, Hash::Sha384);
  } else if (sig_oid == "1.2.840.113549.1.1.13") {
    checked = verify_rsa(spki, si.signature, message, Hash::Sha512);
  } else if (sig_oid == "1.2.840.10045.4.3.2" || sig_oid == "1.2.840.10045.4.3.3" ||
             sig_oid == "1.2.840.10045.4.3.4") {
    checked = verify_ecdsa(cert->key, si.signature, message);
  } else {
    return std::unexpected("desteklenmeyen imza algoritması: " + sig_oid);
  }
  if (!checked) {
    return std::unexpected(checked.error());
  }
  SignerReport r;
  r.serial = si.by_key_id ? "?" : serial_text(si.sid_serial);
  r.signed_at = signing_time_text(*si.signed_attrs).value_or("");
  r.cert_not_before = der::time_text(cert->not_before);
  r.cert_not_after = der::time_text(cert->not_after);
  r.name = common_name(cert->subject);
  r.issuer = common_name(cert->issuer);
  if (!r.signed_at.empty()) {
    // This compares text, not times. It holds only as long as time_text writes every time in one
    // fixed-width layout with the year first. Equal times give no warning.
    if (r.signed_at < r.cert_not_before) {
      r.cert_time_warning = "imza tarihi (" + r.signed_at + ") sertifika başlangıcından (" +
                            r.cert_not_before + ") önce";
    } else if (r.signed_at > r.cert_not_after) {
      r.cert_time_warning =
          "imza tarihi (" + r.signed_at + ") sertifika bitişinden (" + r.cert_not_after + ") sonra";
    }
  }
  return r;
}

} // namespace

// A missing entry, one that cannot be opened and one whose data is damaged all give nullopt;
// callers cannot tell them apart.
std::optional<ByteVector> read_zip_entry(const base::ZipReader& zip, std::string_view name) {
  auto index = zip.find(name);
  if (!index || !zip.open_entry(*index)) {
    return std::nullopt;
  }
  auto data = zip.read(*index);
  if (!data) {
    return std::nullopt;
  }
  return std::move(*data);
}

SignatureReport verify_udf_signature(std::span<const uint8_t> document) {
  SignatureReport report;
  auto zip = base::ZipReader::open(document);
  if (!zip) {
    report.error = "UDF ZIP açılamadı";
    return report;
  }
  auto content = read_zip_entry(*zip, "content.xml");
  if (!content) {
    report.error = "content.xml bulunamadı";
    return report;
  }
  auto sgn = read_zip_entry(*zip, internal::kSignatureEntry);
  // No readable sign.sgn means an unsigned document, hence the return with an empty error.
  if (!sgn) {
    return report;
  }
  // Set before any decoding, so a broken signature is still reported as signed, with valid left
  // false.
  report.signed_ = true;
  auto fail = [&](std::string text) {
    report.error = std::move(text);
    return report;
  };
  auto ci = decode_content_info(*sgn);
  if (!ci) {
    return fail("CMS parse hatası: " + ci.error());
  }
  // The type is checked first because the content may be decoded as SignedData only under that
  // type.
  if (!der::same_bytes(ci->content_type, oid::kSignedData)) {
    return fail("CMS SignedData değil");
  }
  auto sd = decode_signed_data(ci->content);
  if (!sd) {
    return fail("SignedData decode: " + sd.error());
  }
  // Embedded content would be a second copy next to content.xml, and the checks below look only at
  // content.xml.
  if (sd->has_econtent) {
    return fail("detached bekleniyordu (eContent gömülü)");
  }
  if (!sd->certificates) {
    return fail("gömülü sertifika yok");
  }
  const Digests digests{digest(Hash::Sha256, *content), digest(Hash::Sha384, *content),
                        digest(Hash::Sha512, *content)};
  // Collected outside the report, so when a later signer fails, the ones that already passed are
  // dropped with this vector.
  std::vector<SignerReport> signers;
  for (const SignerInfo& si : sd->signer_infos) {
    auto r = verify_signer(*sd, si, digests);
    if (!r) {
      return fail(r.error());
    }
    signers.push_back(std::move(*r));
  }
  // Without this a message with no SignerInfo would pass as valid, since the loop above would have
  // checked nothing.
  if (signers.empty()) {
    return fail("SignerInfo yok");
  }
  std::vector<std::string> names;
  for (const SignerReport& s : signers) {
    // Names are kept once, in order of first appearance: two signers both called "Mehmet Öz" give
    // one name but two reports.
    if (std::find(names.begin(), names.end(), s.name) == names.end()) {
      names.push_back(s.name);
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    report.signer += (i > 0 ? ", " : "") + names[i];
  }
  report.valid = true;
  // front() relies on the check for an empty list above, and both copies must be taken before
  // signers is moved from.
  report.serial = signers.front().serial;
  report.signed_at = signers.front().signed_at;
  report.signers = std::move(signers);
  return report;
}

} // namespace udf_pkcs11
