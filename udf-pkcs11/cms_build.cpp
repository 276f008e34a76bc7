// The builders of a new signature: signed attributes, the DigestInfo the
// card signs, the SignerInfo, and the SignedData of a first signature or of
// a co-signature added beside the existing ones.
#include <chrono>

#include "udf-pkcs11/cms.h"
#include "udf-pkcs11/crypto.h"

namespace udf_pkcs11 {
namespace {

using der::Bytes;
using der::Result;
using der::View;

// AlgorithmIdentifier { id-sha256 } with the parameters absent.
Bytes sha256_absent_params() {
  return der::wrap(der::kSequence, {der::tlv(der::kOid, oid::kSha256)});
}

// AlgorithmIdentifier { sha256WithRSAEncryption, NULL }.
Bytes sha256_with_rsa() {
  // Unlike the digest identifier above, this one carries its parameters as an explicit NULL, the
  // bytes 05 00.
  return der::wrap(der::kSequence, {der::encode_oid("1.2.840.113549.1.1.11"), Bytes{0x05, 0x00}});
}

int64_t system_unix_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

// Builds the value from the inside out: certificate hash and issuer with serial, then the
// ESSCertIDv2, the list of them, and the outer SEQUENCE. No hash algorithm is written, because
// SHA-256 is that field's default and DER leaves defaults out.
Result<Bytes> signing_certificate_v2_attr(const Certificate& cert) {
  // The decoder admits DER certificates only, so the certificate's bytes
  // are its DER encoding: nothing can fail here ("cert DER: " stays unused).
  const Bytes cert_hash = sha256(cert.der);
  // directoryName is choice [4] of GeneralName. A Name is itself a CHOICE, so the tag wraps the
  // issuer's full SEQUENCE and does not replace it.
  const Bytes directory_name = der::tlv(der::context(4, true), cert.issuer);
  const Bytes general_names = der::tlv(der::kSequence, directory_name);
  const Bytes issuer_serial = der::wrap(der::kSequence, {general_names, cert.serial_tlv});
  const Bytes ess_cert_id =
      der::wrap(der::kSequence, {der::encode_octet_string(cert_hash), issuer_serial});
  // Two SEQUENCE layers follow each other on purpose: this one is the list of certificate ids,
  // here with one entry, and the next is the SigningCertificateV2 that holds the list.
  const Bytes certs = der::tlv(der::kSequence, ess_cert_id);
  const Bytes signing_certificate = der::tlv(der::kSequence, certs);
  return make_attribute(oid::kSigningCertificateV2, signing_certificate);
}

// `content_digest` is the finished hash of the content, not the content itself. The insertion
// order does not matter, as the set is encoded in DER order.
Result<der::SetOf> build_signed_attrs(View content_digest, const Certificate& cert,
                                      std::optional<int64_t> unix_seconds) {
  der::SetOf attrs;
  if (auto ok = attrs.insert(make_attribute(oid::kContentType, der::tlv(der::kOid, oid::kData)));
      !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = attrs.insert(
          make_attribute(oid::kMessageDigest, der::encode_octet_string(content_digest)));
      !ok) {
    return std::unexpected(ok.error());
  }
  auto scv2 = signing_certificate_v2_attr(cert);
  if (!scv2) {
    return std::unexpected(scv2.error());
  }
  if (auto ok = attrs.insert(*scv2); !ok) {
    return std::unexpected(ok.error());
  }
  // Passing a time makes the result repeatable for the same certificate and digest. UTCTime has a
  // two-digit year, so not every time can be written, and a failure is returned with its own
  // prefix.
  auto when = der::encode_utc_time(unix_seconds.value_or(system_unix_seconds()));
  if (!when) {
    return std::unexpected("UTCTime: " + when.error());
  }
  if (auto ok = attrs.insert(make_attribute(oid::kSigningTime, *when)); !ok) {
    return std::unexpected(ok.error());
  }
  return attrs;
}

// Hashes `data` itself, so it must not be given a digest. The size adds up as 11 bytes of OID and
// 2 of NULL in a 15-byte algorithm, 34 bytes of hash element, and a 2-byte outer header: 51.
Result<Bytes> digest_info_sha256(View data) {
  const Bytes hash = sha256(data);
  const Bytes alg =
      der::wrap(der::kSequence, {der::tlv(der::kOid, oid::kSha256), Bytes{0x05, 0x00}});
  return der::wrap(der::kSequence, {alg, der::encode_octet_string(hash)});
}

// The attributes must be the same set whose 0x31 encoding was signed; here they are written under
// [0]. Version 1 goes with naming the signer by issuer and serial number.
Result<Bytes> build_signer_info(const Certificate& cert, const der::SetOf& signed_attrs,
                                View signature) {
  const Bytes version{0x02, 0x01, 0x01};
  const Bytes sid = der::wrap(der::kSequence, {cert.issuer, cert.serial_tlv});
  return der::wrap(der::kSequence, {version, sid, sha256_absent_params(),
                                    signed_attrs.encode(der::context(0, true)), sha256_with_rsa(),
                                    der::encode_octet_string(signature)});
}

Result<Bytes> new_signed_data(const Certificate& cert, View signer_info) {
  der::SetOf certificates;
  der::SetOf digests;
  der::SetOf signers;
  const Bytes sha = sha256_absent_params();
  // The three inserts have all run before the first result is checked; the sets are local, so a
  // failure leaves nothing behind.
  for (auto ok :
       {certificates.insert(cert.der), digests.insert(sha), signers.insert(signer_info)}) {
    if (!ok) {
      return std::unexpected("CMS DER: " + ok.error());
    }
  }
  const Bytes version{0x02, 0x01, 0x01};
  // Only the content type is written, with no eContent, which makes the signature detached.
  const Bytes encap = der::wrap(der::kSequence, {der::tlv(der::kOid, oid::kData)});
  const Bytes sd = der::wrap(der::kSequence, {version, digests.encode(der::kSet), encap,
                                              certificates.encode(der::context(0, true)),
                                              signers.encode(der::kSet)});
  return encode_content_info(sd);
}

// Decodes the existing file, adds one signer and writes everything again. Earlier signers keep
// their signature bytes, and their attributes are written in DER order.
Result<Bytes> add_signer(View existing, const Certificate& cert, View signer_info) {
  auto ci = decode_content_info(existing);
  if (!ci) {
    return std::unexpected("mevcut sign.sgn parse: " + ci.error());
  }
  if (!der::same_bytes(ci->content_type, oid::kSignedData)) {
    return std::unexpected(std::string("mevcut sign.sgn SignedData değil"));
  }
  auto sd = decode_signed_data(ci->content);
  if (!sd) {
    return std::unexpected("mevcut SignedData decode: " + sd.error());
  }
  der::SetOf signers;
  for (const SignerInfo& s : sd->signer_infos) {
    (void)signers.insert(s.encoding); // distinct: checked by the decoder
  }
  // This result is checked, unlike the inserts above, because a SignerInfo identical to an
  // existing one is possible here and must end in an error.
  if (auto ok = signers.insert(signer_info); !ok) {
    return std::unexpected(ok.error());
  }
  der::SetOf certificates;
  if (sd->certificates) {
    for (const CertificateChoice& c : *sd->certificates) {
      (void)certificates.insert(c.whole);
    }
  }
  // Certificates are compared by their full bytes, so a second signature with the same certificate
  // adds a signer but no second copy.
  if (!certificates.contains(cert.der)) {
    (void)certificates.insert(cert.der);
  }
  return encode_content_info(encode_signed_data(*sd, certificates, signers));
}

} // namespace udf_pkcs11
