// X.509 certificates as the signature code reads them: serial number, issuer
// and subject names, validity, public key and extensions, each a view into
// the certificate's own DER bytes (which must outlive the view). A
// certificate decodes only when it is DER throughout, so its bytes are also
// its DER encoding and are written and hashed unchanged.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "udf-pkcs11/der.h"

namespace udf_pkcs11 {

struct Extension {
  der::View oid; // OBJECT IDENTIFIER content
  bool critical = false;
  der::View value; // the extnValue OCTET STRING's content
};

struct Certificate {
  der::View der;        // the whole certificate
  der::View serial;     // INTEGER content octets of serialNumber
  der::View serial_tlv; // the whole serialNumber INTEGER
  der::View issuer;     // the issuer Name's whole encoding
  der::View subject;    // the subject Name's whole encoding
  der::Time not_before, not_after;
  der::View key_algorithm; // subjectPublicKeyInfo algorithm OID content
  uint8_t key_unused_bits = 0;
  der::View key; // subjectPublicKey bits
  std::vector<Extension> extensions;
};

// Decodes one certificate covering all of `bytes`.
der::Result<Certificate> decode_certificate(der::View bytes);

// Checks that `whole` is one DER Name (SEQUENCE OF RelativeDistinguishedName)
// whose sets are in DER order.
der::Result<void> check_name(der::View whole);

// The text of the first commonName (2.5.4.3) of the Name whose value is a
// UTF8String of valid UTF-8 or a PrintableString of the PrintableString
// characters; "?" when there is none.
std::string common_name(der::View name);

// The serial text: the INTEGER content octets as upper-case hex pairs joined
// by ":" (00:A1:07). The card listing, the signer listing and the
// double-signing refusal compare these texts byte for byte.
std::string serial_text(der::View serial);

// The keyUsage extension (2.5.29.15) asserts digitalSignature and
// nonRepudiation, when present exactly once and decodable.
bool signs_with_non_repudiation(const Certificate& cert);

} // namespace udf_pkcs11
