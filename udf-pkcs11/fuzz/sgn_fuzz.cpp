// Fuzzing sign.sgn, the outside bytes the DER codec reads: ContentInfo,
// SignedData, certificates and names, then the whole verifier and signer
// listing over a UDF archive that carries the input as its sign.sgn. A
// decoded SignedData written again must decode again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "base/zip.h"
#include "udf-pkcs11/cms.h"
#include "udf-pkcs11/signature.h"
#include "udf-pkcs11/x509.h"

namespace {

udf_pkcs11::der::Bytes rewrite(const udf_pkcs11::SignedData& sd) {
  udf_pkcs11::der::SetOf certs, signers;
  if (sd.certificates) {
    for (const auto& c : *sd.certificates)
      (void)certs.insert(c.whole);
  }
  for (const auto& s : sd.signer_infos)
    (void)signers.insert(s.encoding);
  return udf_pkcs11::encode_content_info(udf_pkcs11::encode_signed_data(sd, certs, signers));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  if (auto ci = udf_pkcs11::decode_content_info(input)) {
    if (auto sd = udf_pkcs11::decode_signed_data(ci->content)) {
      const auto once = rewrite(*sd);
      auto ci2 = udf_pkcs11::decode_content_info(once);
      auto sd2 = ci2 ? udf_pkcs11::decode_signed_data(ci2->content)
                     : udf_pkcs11::der::Result<udf_pkcs11::SignedData>(std::unexpected(""));
      if (!sd2 || rewrite(*sd2) != once) {
        std::abort(); // what we write we must read back unchanged
      }
    }
  }
  if (auto cert = udf_pkcs11::decode_certificate(input)) {
    (void)udf_pkcs11::common_name(cert->subject);
    (void)udf_pkcs11::signs_with_non_repudiation(*cert);
  }
  (void)udf_pkcs11::common_name(input);

  static constexpr std::string_view kContent =
      "<template><content><![CDATA[x]]></content></template>";
  base::ZipWriter zip({base::kZipStored, 0});
  (void)zip.add("content.xml",
                std::span(reinterpret_cast<const uint8_t*>(kContent.data()), kContent.size()));
  (void)zip.add("sign.sgn", input);
  auto archive = std::move(zip).finish();
  if (!archive) {
    return 0;
  }
  const auto report = udf_pkcs11::verify_udf_signature(*archive);
  if (!report.signed_ || (!report.valid && report.error.empty())) {
    std::abort(); // a read sign.sgn is either valid or explains why not
  }
  (void)udf_pkcs11::existing_signers(*archive);
  return 0;
}
