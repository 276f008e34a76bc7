// Signing UDF bytes with a software signer in the card's place: the archive
// that comes out, the SignedData inside it (checked by `openssl cms
// -verify` and by decoding it), co-signatures, and the inputs that fail.
#include <gtest/gtest.h>

#include <algorithm>

#include "udf-pkcs11/cms.h"
#include "udf-pkcs11/crypto.h"
#include "udf-pkcs11/signature.h"
#include "udf-pkcs11/tests/helpers.h"
#include "udf-pkcs11/tests/tokens.h"

namespace {

using namespace udf_pkcs11::testing;
namespace der = udf_pkcs11::der;

// One name selects a matching pair from the test folder: "a" means the certificate a.der and the
// key a.key. The key is used from its file, so these tests need the files the token setup made but
// never log in to a token.
class Signing : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(test_tokens().ok) << test_tokens().setup_output; }
  static std::vector<uint8_t> cert(const std::string& n) { return test_tokens().bytes(n + ".der"); }
  // A test that passes `calls` can read from it how often the signer ran, which shows whether a
  // failure came before or after signing.
  static udf_pkcs11::SignCallback signer(const std::string& n, int* calls = nullptr) {
    return software_signer(test_tokens().file(n + ".key"), calls);
  }
  static std::vector<uint8_t> sign(const std::vector<uint8_t>& doc, const std::string& n) {
    // gtest's fatal assertions cannot be used in a function that returns a value. A failure is
    // therefore recorded here and the caller goes on with an empty vector.
    auto r = udf_pkcs11::sign_udf_bytes(doc, cert(n), signer(n));
    EXPECT_TRUE(r) << r.error();
    return r.value_or(std::vector<uint8_t>{});
  }
};

TEST_F(Signing, FirstSignatureIsADetachedSignedDataThatOpensslVerifies) {
  const auto doc = fixture_udf();
  const auto out = sign(doc, "a");
  auto verified = openssl_verify(out, "first");
  EXPECT_EQ(verified.status, 0) << verified.output;

  // Same entries in the same order, sign.sgn last; content.xml untouched.
  const auto in_entries = read_zip(doc);
  const auto out_entries = read_zip(out);
  // Fatal, because the loop below indexes out_entries by the positions of in_entries.
  ASSERT_EQ(out_entries.size(), in_entries.size() + 1);
  for (std::size_t i = 0; i < in_entries.size(); ++i) {
    EXPECT_EQ(out_entries[i], in_entries[i]);
  }
  EXPECT_EQ(out_entries.back().first, "sign.sgn");
  auto zip = base::ZipReader::open(out);
  ASSERT_TRUE(zip);
  for (const auto& e : zip->entries()) {
    // A DOS date packs years since 1980, month and day as year<<9 | month<<5 | day, so 0x0021 is
    // 0<<9 | 1<<5 | 1, the first of January 1980. Entries carry this fixed stamp and not the time
    // of signing.
    EXPECT_EQ(e.dos_date, 0x0021) << e.name;
    EXPECT_EQ(e.dos_time, 0x0000) << e.name;
    EXPECT_EQ(e.method, base::kZipDeflated) << e.name << ": stored entries are written deflated";
  }

  // The decoded structures below are views into `sgn`, so it is kept in a variable that lives to
  // the end of the test.
  const auto sgn = entry(out, "sign.sgn");
  auto ci = udf_pkcs11::decode_content_info(sgn);
  ASSERT_TRUE(ci) << ci.error();
  auto sd = udf_pkcs11::decode_signed_data(ci->content);
  ASSERT_TRUE(sd) << sd.error();
  EXPECT_EQ(std::vector<uint8_t>(sd->version.begin(), sd->version.end()),
            (std::vector<uint8_t>{0x02, 0x01, 0x01}));
  ASSERT_EQ(sd->digest_algorithms.size(), 1u);
  // The AlgorithmIdentifier holds the SHA-256 OID and nothing else: 0x0B = 11 bytes, the OID's two
  // header bytes plus its nine. The form with a NULL parameter would be 0x0D long and end in 05
  // 00, as the signature algorithm further down does.
  const std::vector<uint8_t> sha256_absent{0x30, 0x0B, 0x06, 0x09, 0x60, 0x86, 0x48,
                                           0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
  EXPECT_EQ(std::vector<uint8_t>(sd->digest_algorithms[0].begin(), sd->digest_algorithms[0].end()),
            sha256_absent);
  // The signature is detached: the signed bytes stay in content.xml, and the block carries only
  // their digest.
  EXPECT_FALSE(sd->has_econtent);
  ASSERT_TRUE(sd->certificates);
  EXPECT_EQ(sd->certificates->size(), 1u);
  EXPECT_FALSE(sd->crls);
  ASSERT_EQ(sd->signer_infos.size(), 1u);
  const auto& si = sd->signer_infos[0];
  ASSERT_TRUE(si.signed_attrs);
  std::vector<std::string> order;
  // DER sorts a SET OF by its encoded bytes, and the second byte of each attribute is its length.
  // That puts contentType (0x18) first, then signingTime (0x1C), then messageDigest (0x2F),
  // although the OID ending in 9.5 is greater than the one ending in 9.4.
  for (const auto& a : *si.signed_attrs)
    order.push_back(der::oid_text(a.oid));
  EXPECT_EQ(order,
            (std::vector<std::string>{"1.2.840.113549.1.9.3", "1.2.840.113549.1.9.5",
                                      "1.2.840.113549.1.9.4", "1.2.840.113549.1.9.16.2.47"}));
  EXPECT_EQ(si.signed_attrs->at(1).values[0].content.size(), 13u) << "UTCTime with seconds and Z";
  // Index 2 is messageDigest in the order checked above. It must equal the SHA-256 of content.xml
  // as read back from the signed archive, which ties the block to that entry.
  EXPECT_EQ(std::vector<uint8_t>(si.signed_attrs->at(2).values[0].content.begin(),
                                 si.signed_attrs->at(2).values[0].content.end()),
            udf_pkcs11::sha256(entry(out, "content.xml")));
  EXPECT_EQ(std::vector<uint8_t>(si.signature_algorithm.whole.begin(),
                                 si.signature_algorithm.whole.end()),
            (std::vector<uint8_t>{0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01,
                                  0x01, 0x0B, 0x05, 0x00}));
  // Written again from its decoded form, sign.sgn comes out byte for byte.
  der::SetOf certs, signers;
  for (const auto& c : *sd->certificates)
    (void)certs.insert(c.whole);
  (void)signers.insert(si.encoding);
  // Equality here shows that decoding loses nothing and that the encoder writes one fixed form.
  EXPECT_EQ(udf_pkcs11::encode_content_info(udf_pkcs11::encode_signed_data(*sd, certs, signers)),
            sgn);
}

TEST_F(Signing, CoSignatureKeepsTheFirstSignerInfoByteForByte) {
  const auto once = sign(fixture_udf(), "a");
  const auto twice = sign(once, "b");
  auto verified = openssl_verify(twice, "cosign");
  EXPECT_EQ(verified.status, 0) << verified.output;

  // The decoded blocks are views into their entry's bytes, which must outlive them.
  const auto sgn1 = entry(once, "sign.sgn");
  // The temporary ContentInfo may go at the end of the statement, because what is decoded from it
  // refers to sgn1 and not to the temporary.
  auto first = udf_pkcs11::decode_signed_data(udf_pkcs11::decode_content_info(sgn1)->content);
  const auto sgn2 = entry(twice, "sign.sgn");
  auto second = udf_pkcs11::decode_signed_data(udf_pkcs11::decode_content_info(sgn2)->content);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->signer_infos.size(), 2u);
  EXPECT_EQ(second->certificates->size(), 2u);
  const auto& old_bytes = first->signer_infos[0].encoding;
  // The first signer's signature covers its attributes as encoded, so its SignerInfo has to
  // reappear as one unbroken run of the same bytes.
  EXPECT_NE(std::search(sgn2.begin(), sgn2.end(), old_bytes.begin(), old_bytes.end()), sgn2.end());
  const auto entries = read_zip(twice);
  // Co-signing replaces the sign.sgn entry, with both signers inside the new block, and does not
  // add a second entry of that name.
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const auto& e) { return e.first == "sign.sgn"; }),
            1);
  EXPECT_EQ(entries.back().first, "sign.sgn");

  // The same certificate again (a second later, or the SignerInfo would
  // equal the last one): the certificate set stays as it was.
  const auto thrice_r =
      udf_pkcs11::sign_udf_bytes(twice, cert("b"), signer("b"), {.unix_time = int64_t{1900000000}});
  // The time is pinned to March 2030 so that the signing time, and with it the SignerInfo, differs
  // from the one "b" made a moment ago. An identical SignerInfo would be a duplicate in the set,
  // and the count of three would not come out.
  ASSERT_TRUE(thrice_r) << thrice_r.error();
  const auto& thrice = *thrice_r;
  const auto sgn3 = entry(thrice, "sign.sgn");
  auto third = udf_pkcs11::decode_signed_data(udf_pkcs11::decode_content_info(sgn3)->content);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->signer_infos.size(), 3u);
  EXPECT_EQ(third->certificates->size(), 2u);
  EXPECT_EQ(openssl_verify(thrice, "cosign3").status, 0);
}

TEST_F(Signing, CoSignatureBesideAnOpensslSignatureKeepsItsDigestAlgorithms) {
  const auto& t = test_tokens();
  const auto doc = fixture_udf();
  base::testing::write_file(t.file("sha384.xml"), entry(doc, "content.xml"));
  // -binary keeps openssl from converting line ends, so it hashes the same bytes the archive
  // holds. Without -nodetach the result is detached, like the blocks this code writes.
  auto made = base::testing::run_command("openssl cms -sign -binary -md sha384 -in '" +
                                         t.file("sha384.xml") + "' -signer '" + t.file("b.pem") +
                                         "' -inkey '" + t.file("b.key") + "' -outform DER -out '" +
                                         t.file("sha384.sgn") + "' 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  const auto signed_by_openssl =
      make_zip({{"content.xml", entry(doc, "content.xml")}, {"sign.sgn", t.bytes("sha384.sgn")}});
  const auto out = sign(signed_by_openssl, "a");
  const auto sgn = entry(out, "sign.sgn"); // what `sd` views
  auto sd = udf_pkcs11::decode_signed_data(udf_pkcs11::decode_content_info(sgn)->content);
  ASSERT_TRUE(sd);
  ASSERT_EQ(sd->digest_algorithms.size(), 1u);
  // subspan(4, 9) skips two header bytes of the SEQUENCE and two of the OID, leaving the nine
  // bytes of the OID's value. They name SHA-384, so the list is still the one openssl wrote.
  EXPECT_EQ(der::oid_text(der::View(sd->digest_algorithms[0]).subspan(4, 9)),
            "2.16.840.1.101.3.4.2.2")
      << "no id-sha256 entry is added";
  EXPECT_EQ(sd->signer_infos.size(), 2u);
  // OpenSSL hashes the content only with the algorithms digestAlgorithms
  // lists, so it cannot check the new signer. Our verifier checks an
  // rsaEncryption signature with SHA-256 whatever the digest algorithm, so
  // openssl's SHA-384 signer does not verify here either.
  EXPECT_NE(openssl_verify(out, "mixed").status, 0);
  EXPECT_EQ(udf_pkcs11::verify_udf_signature(out).error,
            "imza GEÇERSİZ (sertifikayla doğrulanamadı)");
}

TEST_F(Signing, BareContentXmlIsWrappedWithItsWhiteSpace) {
  // The leading space, line feed and tab show that white space before the first tag does not stop
  // the input from being taken as XML. These bytes are part of what is signed, so they must reach
  // content.xml unchanged.
  const std::string xml = " \n\t<template><content><![CDATA[x]]></content></template>";
  const auto out = sign(to_bytes(xml), "a");
  const auto entries = read_zip(out);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "content.xml");
  EXPECT_EQ(entries[0].second, to_bytes(xml));
  EXPECT_EQ(entries[1].first, "sign.sgn");
  EXPECT_EQ(openssl_verify(out, "bare").status, 0);
}

TEST_F(Signing, RefusedInputsAndTheirTexts) {
  const auto content = entry(fixture_udf(), "content.xml");
  // A byte-order mark is not white space, so the same XML behind one is no longer taken as bare
  // XML. It is opened as an archive and fails there.
  std::vector<uint8_t> bom = {0xEF, 0xBB, 0xBF};
  bom.insert(bom.end(), content.begin(), content.end());
  struct Case {
    const char* what;
    std::vector<uint8_t> doc;
    std::string prefix;
  };
  // Input that does not begin with a tag after its white space is handled as a ZIP, which is why
  // empty and blank documents give ZIP errors. The last two cases show that content.xml is matched
  // by its exact full name, with case and folder counting.
  const Case cases[] = {
      {"empty", {}, "ZIP: "},
      {"blank", to_bytes(" \n "), "ZIP: "},
      {"byte-order mark", bom, "ZIP: "},
      {"Content.xml", make_zip({{"Content.xml", content}}), "content.xml yok"},
      {"dir/content.xml", make_zip({{"dir/content.xml", content}}), "content.xml yok"},
  };
  for (const Case& c : cases) {
    int calls = 0;
    auto r = udf_pkcs11::sign_udf_bytes(c.doc, cert("a"), signer("a", &calls));
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().rfind(c.prefix, 0), 0u) << c.what << ": " << r.error();
    // The document is checked before the signer is called, so an unusable file costs no signing
    // operation on the card.
    EXPECT_EQ(calls, 0) << c.what;
  }
  auto bad_cert = udf_pkcs11::sign_udf_bytes(fixture_udf(), to_bytes("not a cert"), signer("a"));
  ASSERT_FALSE(bad_cert);
  EXPECT_EQ(bad_cert.error().rfind("sertifika parse: ", 0), 0u);

  // This stands in for a card that refuses to sign. Its text must come back exactly as given, with
  // no prefix, since it is what the user gets to see.
  const udf_pkcs11::SignCallback refuse =
      [](std::span<const uint8_t>) -> std::expected<udf_pkcs11::ByteVector, std::string> {
    return std::unexpected(std::string("C_Sign başarısız: PKCS#11 hata 0x00000005"));
  };
  auto refused = udf_pkcs11::sign_udf_bytes(fixture_udf(), cert("a"), refuse);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "C_Sign başarısız: PKCS#11 hata 0x00000005");

  // A clock in 2050 cannot be written as UTCTime.
  auto late = udf_pkcs11::sign_udf_bytes(fixture_udf(), cert("a"), signer("a"),
                                         {.unix_time = int64_t{2524608000}});
  // UTCTime has a two-digit year, and X.509 and CMS read 50 to 99 as 1950 to 1999. 2524608000 is
  // midnight UTC on 1 January 2050, the first second that no longer fits.
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().rfind("UTCTime: ", 0), 0u) << late.error();
}

TEST_F(Signing, DigestInfoHandedToTheCardIs51Bytes) {
  std::vector<uint8_t> seen;
  // The callback records what it is given and passes it on to the real signer, so that the signing
  // run completes normally.
  const udf_pkcs11::SignCallback spy =
      [&](std::span<const uint8_t> d) -> std::expected<udf_pkcs11::ByteVector, std::string> {
    seen.assign(d.begin(), d.end());
    return signer("a")(d);
  };
  ASSERT_TRUE(udf_pkcs11::sign_udf_bytes(fixture_udf(), cert("a"), spy));
  ASSERT_EQ(seen.size(), 51u);
  // The bytes are an outer SEQUENCE of 0x31 = 49 bytes, an AlgorithmIdentifier for SHA-256 with a
  // NULL parameter, and the header of a 32-byte OCTET STRING. That makes 19 bytes before the
  // digest, and 19 + 32 = 51. The card's RSA PKCS#1 mechanism only pads and encrypts, so the hash
  // has to be named here.
  const std::vector<uint8_t> prefix{0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                    0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), seen.begin()));
}

TEST_F(Signing, ExistingSignatureEntriesThatCannotBeUsed) {
  const auto content = entry(fixture_udf(), "content.xml");
  const auto ber =
      to_bytes(std::string("\x30\x80\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02\x00\x00", 15));
  // This one is well-formed DER: 0x0F = 15 is 11 bytes of OID plus 4 for a tagged, empty OCTET
  // STRING. Parsing therefore succeeds and the refusal comes from the content type, which is
  // id-data and not signed data.
  const std::vector<uint8_t> data_type = {0x30, 0x0F, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                          0x0D, 0x01, 0x07, 0x01, 0xA0, 0x02, 0x04, 0x00};
  struct Case {
    const char* what;
    std::vector<uint8_t> sgn;
    std::string prefix;
  };
  // The first two cases fail in parsing. Zero bytes hold no SEQUENCE at all, and 30 80 opens one
  // of indefinite length, which BER allows and DER does not.
  const Case cases[] = {
      {"zero bytes", {}, "mevcut sign.sgn parse: "},
      {"BER indefinite", ber, "mevcut sign.sgn parse: "},
      {"id-data", data_type, "mevcut sign.sgn SignedData değil"},
  };
  for (const Case& c : cases) {
    int calls = 0;
    auto r = udf_pkcs11::sign_udf_bytes(make_zip({{"content.xml", content}, {"sign.sgn", c.sgn}}),
                                        cert("a"), signer("a", &calls));
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().rfind(c.prefix, 0), 0u) << c.what << ": " << r.error();
    // A changed order of steps would show here: a count of 0 would mean that the old block is now
    // read before the card is asked.
    EXPECT_EQ(calls, 1) << "the card has signed before the old block is read";
  }
  // An old sign.sgn whose stored data is damaged (CRC mismatch) is replaced
  // by a one-signer block; SIGN.SGN and a/sign.sgn are ordinary entries.
  auto doc = make_zip({{"content.xml", content},
                       {"sign.sgn", std::vector<uint8_t>(40, 0x41)},
                       {"SIGN.SGN", to_bytes("x")},
                       {"a/sign.sgn", to_bytes("y")}});
  auto zip = base::ZipReader::open(doc);
  const auto& e = zip->entry(*zip->find("sign.sgn"));
  // A local header has 30 fixed bytes followed by the name, here the 8 of "sign.sgn", and the data
  // comes next. The 2 picks the third data byte. The sum holds only while the entry has no extra
  // field, and the 8 must follow any change of the name.
  doc[e.local_header_offset + 30 + 8 + 2] ^= 0xFF; // inside the compressed data
  auto out = udf_pkcs11::sign_udf_bytes(doc, cert("a"), signer("a"));
  // Signing succeeds here, unlike in the cases above. There the entry could be read and its
  // content was refused; here the entry itself cannot be read, so there is no old block to keep.
  ASSERT_TRUE(out) << out.error();
  const auto sgn = entry(*out, "sign.sgn"); // what `sd` views
  auto sd = udf_pkcs11::decode_signed_data(udf_pkcs11::decode_content_info(sgn)->content);
  ASSERT_TRUE(sd);
  EXPECT_EQ(sd->signer_infos.size(), 1u);
  std::vector<std::string> names;
  for (const auto& [n, d] : read_zip(*out))
    names.push_back(n);
  // The old sign.sgn leaves its second place and the new one goes to the end. The two similar
  // names stay in order, so the match for the signature entry is exact in case and path.
  EXPECT_EQ(names, (std::vector<std::string>{"content.xml", "SIGN.SGN", "a/sign.sgn", "sign.sgn"}));
}

} // namespace
