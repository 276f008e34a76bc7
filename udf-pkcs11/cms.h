// The CMS SignedData of sign.sgn (RFC 5652): a ContentInfo holding a
// detached SignedData over the bytes of content.xml, the signers'
// certificates and one SignerInfo per signer. Decoding gives views into the
// sign.sgn bytes; every SET OF comes out in DER order (sorted when stored
// otherwise), and each structure is written again from its decoded parts, so
// a DER input comes out byte for byte as it went in.
#pragma once

#include <optional>
#include <vector>

#include "udf-pkcs11/der.h"
#include "udf-pkcs11/x509.h"

namespace udf_pkcs11 {

// OBJECT IDENTIFIER contents of the structures written and read here.
namespace oid {
inline constexpr uint8_t kData[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
inline constexpr uint8_t kSignedData[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
inline constexpr uint8_t kSha256[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
inline constexpr uint8_t kContentType[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x03};
inline constexpr uint8_t kMessageDigest[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x04};
inline constexpr uint8_t kSigningTime[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x05};
inline constexpr uint8_t kSigningCertificateV2[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D,
                                                    0x01, 0x09, 0x10, 0x02, 0x2F};
inline constexpr uint8_t kRsaEncryption[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
} // namespace oid

struct AlgorithmId {
  der::View whole;
  der::View oid; // OBJECT IDENTIFIER content
  std::optional<der::View> params;
};

struct Attribute {
  der::View oid;                // OBJECT IDENTIFIER content
  std::vector<der::Tlv> values; // in DER order
};

struct SignerInfo {
  der::View version; // the whole INTEGER
  der::View sid;     // the whole signer identifier
  bool by_key_id = false;
  der::View sid_issuer; // issuerAndSerialNumber: the issuer Name's encoding
  der::View sid_serial; // issuerAndSerialNumber: the serial INTEGER's content
  der::View key_id;     // subjectKeyIdentifier content
  AlgorithmId digest_algorithm;
  std::optional<std::vector<Attribute>> signed_attrs; // in DER order
  AlgorithmId signature_algorithm;
  der::View signature; // the OCTET STRING's content
  der::View signature_tlv;
  std::optional<std::vector<Attribute>> unsigned_attrs;
  der::Bytes encoding; // the SignerInfo written from the fields above
};

struct CertificateChoice {
  der::View whole;
  std::optional<Certificate> cert; // set for a plain X.509 certificate
};

struct SignedData {
  der::View version;                        // the whole INTEGER
  std::vector<der::View> digest_algorithms; // whole AlgorithmIdentifiers, DER order
  der::View encap_content_info;             // the whole EncapsulatedContentInfo
  bool has_econtent = false;
  std::optional<std::vector<CertificateChoice>> certificates; // DER order
  std::optional<std::vector<der::View>> crls;                 // DER order
  std::vector<SignerInfo> signer_infos;                       // in DER order of their encodings
};

struct ContentInfo {
  der::View content_type; // OBJECT IDENTIFIER content
  der::View content;      // the element inside [0] EXPLICIT
};

der::Result<ContentInfo> decode_content_info(der::View bytes);
// `element` is ContentInfo::content.
der::Result<SignedData> decode_signed_data(der::View element);

// The plain certificate of `sd.certificates` (which must be present) that a
// SignerInfo names: the one with its issuer and serial, else the first plain
// certificate of the set (always the first for a subjectKeyIdentifier);
// nothing when the set holds none.
const Certificate* signer_certificate(const SignedData& sd, const SignerInfo& si);

// A set of attributes under `tag`: [0] IMPLICIT in a SignerInfo, or the
// universal SET (0x31) that a signature covers.
der::Bytes encode_attributes(uint8_t tag, const std::vector<Attribute>& attrs);

// The SignedData's encoding, with its certificates and signers replaced by
// the given sets (the decoded ones, extended by the caller).
der::Bytes encode_signed_data(const SignedData& sd, const der::SetOf& certificates,
                              const der::SetOf& signer_infos);
// ContentInfo { id-signedData, [0] signed_data }.
der::Bytes encode_content_info(der::View signed_data);

// ---- Builders of a new signature ----

// The signed attributes, in DER order (contentType, signingTime,
// messageDigest, signingCertificateV2): each element one encoded Attribute.
// The signing time is `unix_seconds`, or the system clock when absent.
der::Result<der::SetOf> build_signed_attrs(der::View content_digest, const Certificate& cert,
                                           std::optional<int64_t> unix_seconds = {});
der::Result<der::Bytes> signing_certificate_v2_attr(const Certificate& cert);
// Attribute { oid, SET { value } }; `oid_content` is the OBJECT IDENTIFIER content.
der::Bytes make_attribute(der::View oid_content, der::View value);
// DigestInfo { sha256 with NULL parameters, SHA-256(data) }: 51 bytes.
der::Result<der::Bytes> digest_info_sha256(der::View data);
der::Result<der::Bytes> build_signer_info(const Certificate& cert, const der::SetOf& signed_attrs,
                                          der::View signature);
der::Result<der::Bytes> new_signed_data(const Certificate& cert, der::View signer_info);
der::Result<der::Bytes> add_signer(der::View existing, const Certificate& cert,
                                   der::View signer_info);

} // namespace udf_pkcs11
