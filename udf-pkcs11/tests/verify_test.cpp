// Verification of sign.sgn made by `openssl cms -sign` (RSA, P-256, P-384,
// and the variants openssl makes on request: SHA-1, no attributes,
// attached content, no certificates, RSA-PSS, key identifiers, compressed
// points) and of damaged copies of them, each with its exact Turkish text;
// then the signer listing and signature removal.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <functional>

#include "udf-pkcs11/cms.h"
#include "udf-pkcs11/signature.h"
#include "udf-pkcs11/tests/helpers.h"
#include "udf-pkcs11/tests/tokens.h"

namespace {

using namespace udf_pkcs11::testing;
namespace der = udf_pkcs11::der;
using Bytes = std::vector<uint8_t>;

// Runs signature checking, listing and removal end to end on real openssl output. The suite setup
// extracts content.xml from the fixture document once and makes the additional keys and
// certificates; each test then has openssl sign that file, packs the result into a ZIP next to the
// content and hands the archive to the library. The static content_ and ready_ are written only by
// the suite setup, and the per-test setup refuses to run without them. Damaged variants are made
// by decoding a good signature, turning a decoded view into an offset and changing the byte there.
class Verification : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const auto& t = test_tokens();
    // Returning here leaves ready_ false, so SetUp fails every test and prints the token setup
    // output instead of running a script on missing keys.
    if (!t.ok)
      return;
    content_ = entry(fixture_udf(), "content.xml");
    base::testing::write_file(t.file("v.xml"), content_);
    // The script relies on ec.key, ca.pem, ca.key and p256.param already being in the token
    // directory. With set -e the closing "echo ok" is reached only if each command before it
    // succeeded. ecc.key is the key of ec.key with its point written compressed, and b2 gets the
    // common name that b also has, under another serial.
    const std::string script = "set -e; cd '" + t.dir.path() + "'\n" + R"SH(
openssl ec -in ec.key -conv_form compressed -out ecc.key 2>/dev/null
openssl req -new -key ecc.key -subj "/CN=Sıkışık Nokta" -utf8 -out ecc.csr
openssl x509 -req -in ecc.csr -CA ca.pem -CAkey ca.key -set_serial 0x1005 -out ecc.pem 2>/dev/null
openssl req -new -newkey ec:p256.param -nodes -keyout b2.key -subj "/CN=Mehmet Öz" -utf8 -out b2.csr 2>/dev/null
openssl x509 -req -in b2.csr -CA ca.pem -CAkey ca.key -set_serial 0x1006 -out b2.pem 2>/dev/null
openssl cms -data_create -binary -in v.xml -outform DER -out data.sgn
echo ok
)SH";
    base::testing::write_file(t.file("v.sh"), script);
    ready_ = base::testing::run_command("bash '" + t.file("v.sh") + "' 2>&1").output.find("ok") !=
             std::string::npos;
  }
  void SetUp() override { ASSERT_TRUE(test_tokens().ok && ready_) << test_tokens().setup_output; }

  // `openssl cms -sign` over content.xml with the given arguments.
  static Bytes openssl_sign(const std::string& args) {
    const auto& t = test_tokens();
    const std::string out = t.file("v.sgn");
    // Every call writes the same v.sgn. Removing the old one first keeps a failed openssl run from
    // handing back the signature of the previous call.
    std::remove(out.c_str());
    auto r = base::testing::run_command("cd '" + t.dir.path() +
                                        "' && openssl cms -sign -binary -in v.xml -outform DER "
                                        "-out v.sgn " +
                                        args + " 2>&1");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_EQ(r.status, 0) << args << ": " << r.output;
    return t.bytes("v.sgn");
  }
  // The default argument is evaluated at each call, so it picks up content_ as the suite setup
  // filled it. Passing other content pairs a signature with a document it was not made for.
  static Bytes udf(const Bytes& sgn, const Bytes& content = content_) {
    return make_zip({{"content.xml", content},
                     {"documentproperties.xml", to_bytes("<p/>")},
                     {"sign.sgn", sgn}});
  }
  // Joining two of these strings with a space makes openssl write two SignerInfos into one
  // message.
  static std::string signer(const std::string& n) {
    return "-signer " + n + ".pem -inkey " + n + ".key";
  }

  static inline Bytes content_;
  static inline bool ready_ = false;
};

// Holds only when part is a view into base's own buffer. Decode and patch the same vector, and do
// not resize it in between.
std::size_t offset(const Bytes& base, der::View part) {
  return static_cast<std::size_t>(part.data() - base.data());
}

// value() throws when a step does not decode, so patches can only start from bytes that still
// parse. The views in the result point into sgn, which has to stay alive while they are used.
udf_pkcs11::SignedData decoded(const Bytes& sgn) {
  return udf_pkcs11::decode_signed_data(udf_pkcs11::decode_content_info(sgn).value().content)
      .value();
}

// Each row signs content.xml afresh, patches the signature bytes, and compares the report with an
// expected serial or the expected start of the error text.
TEST_F(Verification, OpensslSignaturesAndTheirDamagedCopies) {
  using Patch = std::function<void(Bytes&)>;
  const Patch none = [](Bytes&) {};
  // Each patch finds its bytes through our own decoder, then changes them.
  const Patch point_off_curve = [](Bytes& s) {
    // An uncompressed P-256 point is 0x04, 32 bytes of X and 32 bytes of Y, so index 64 is the
    // last byte of Y. Flipping its low bit keeps the length and the prefix right but moves the
    // point off the curve.
    const auto sd = decoded(s);
    s[offset(s, sd.certificates->front().cert->key) + 64] ^= 0x01;
  };
  const Patch ecdsa_not_der = [](Bytes& s) {
    // The first byte of an ECDSA signature is the SEQUENCE tag 0x30; as 0x31 the signature fails
    // in parsing, before any curve arithmetic.
    s[offset(s, decoded(s).signer_infos[0].signature)] = 0x31;
  };
  const Patch last_signature_byte = [](Bytes& s) {
    // The last byte belongs to the number itself (for ECDSA the low byte of s), so the encoding
    // stays well formed and the failure has to come from the signature check.
    const auto sig = decoded(s).signer_infos[0].signature;
    s[offset(s, sig) + sig.size() - 1] ^= 0x01;
  };
  const Patch rsa_key_not_der = [](Bytes& s) {
    // An RSA key inside the BIT STRING is itself a SEQUENCE, so overwriting its first byte spoils
    // the key while the certificate around it still decodes.
    s[offset(s, decoded(s).certificates->front().cert->key)] = 0x31;
  };
  const Patch spare_bits = [](Bytes& s) {
    const auto key = decoded(s).certificates->front().cert->key;
    // The byte just before the key bits is the BIT STRING's count of unused bits. The RSA key ends
    // in its odd public exponent, so the lowest bit is set and must be cleared as well.
    s[offset(s, key) - 1] = 0x01;               // one spare bit…
    s[offset(s, key) + key.size() - 1] &= 0xFE; // …which DER wants zero
  };
  // Only the last serial byte changes, for example 10:01 becomes 10:03. The signature covers the
  // signed attributes and not the signer identifier, so it still verifies against the right key.
  // last is captured by value because the returned patch outlives this call.
  auto sid_serial = [](uint8_t last) {
    return Patch([last](Bytes& s) {
      const auto serial = decoded(s).signer_infos[0].sid_serial;
      s[offset(s, serial) + serial.size() - 1] = last;
    });
  };
  // Leaves a sign.sgn entry of zero length, which still counts as a signed document.
  const Patch empty = [](Bytes& s) { s.clear(); };
  // Throws away the openssl signature and substitutes the id-data message made in the suite setup.
  const Patch data_type = [](Bytes& s) { s = test_tokens().bytes("data.sgn"); };

  struct Case {
    const char* what;
    std::string args;
    Patch patch;
    // On a failing row this is the start of the expected text; whatever detail follows it is not
    // compared.
    const char* error; // "" for a valid signature
    const char* serial = nullptr;
  };
  // The error text also shows which check stops first. A SHA-1 signature is refused for its digest
  // algorithm before its signature algorithm is looked at, and a signer named by key identifier
  // has no serial to show, hence "?".
  const Case cases[] = {
      {"RSA", signer("a"), none, "", "10:01"},
      {"P-256", signer("ec"), none, "", "10:03"},
      {"P-384 with SHA-384", signer("ec384") + " -md sha384", none, "", "10:04"},
      {"subject key identifier", signer("a") + " -keyid", none, "", "?"},
      {"SHA-1", signer("a") + " -md sha1", none, "desteklenmeyen özet algoritması: 1.3.14.3.2.26"},
      {"no signed attributes", signer("a") + " -noattr", none, "signedAttrs yok"},
      {"attached content", signer("a") + " -nodetach", none,
       "detached bekleniyordu (eContent gömülü)"},
      {"no certificates", signer("a") + " -nocerts", none, "gömülü sertifika yok"},
      {"RSA-PSS", signer("a") + " -keyopt rsa_padding_mode:pss", none,
       "desteklenmeyen imza algoritması: 1.2.840.113549.1.1.10"},
      {"compressed point", signer("ecc"), none,
       "desteklenmeyen EC nokta uzunluğu 33 (yalnız P-256/P-384 sıkıştırılmamış)"},
      {"point off the curve", signer("ec"), point_off_curve,
       "P-256 açık anahtar ayrıştırılamadı: signature error"},
      {"ECDSA signature not DER", signer("ec"), ecdsa_not_der,
       "ECDSA imza (DER) ayrıştırılamadı: signature error"},
      {"ECDSA signature wrong", signer("ec"), last_signature_byte,
       "imza GEÇERSİZ (P-256 sertifikayla doğrulanamadı)"},
      {"P-384 signature wrong", signer("ec384") + " -md sha384", last_signature_byte,
       "imza GEÇERSİZ (P-384 sertifikayla doğrulanamadı)"},
      {"RSA signature wrong", signer("a"), last_signature_byte,
       "imza GEÇERSİZ (sertifikayla doğrulanamadı)"},
      {"RSA key not DER", signer("a"), rsa_key_not_der, "RSA açık anahtar ayrıştırılamadı: DER: "},
      {"key with spare bits", signer("a"), spare_bits, "açık anahtar BIT STRING hizalı değil"},
      // The identifier names the embedded P-256 certificate (serial 10:03).
      {"RSA signature, EC certificate", signer("a") + " -certfile ec.pem", sid_serial(0x03),
       "imza RSA diyor ama sertifika anahtarı farklı: 1.2.840.10045.2.1"},
      // No certificate has serial 10:09: the first one verifies it.
      {"identifier matches nothing", signer("a"), sid_serial(0x09), "", "10:09"},
      {"zero bytes", signer("a"), empty, "CMS parse hatası: "},
      {"id-data", signer("a"), data_type, "CMS SignedData değil"},
  };
  for (const Case& c : cases) {
    Bytes sgn = openssl_sign(c.args);
    c.patch(sgn);
    const auto r = udf_pkcs11::verify_udf_signature(udf(sgn));
    // signed_ tells that sign.sgn is present, not that it is sound, so it is expected even for the
    // empty and id-data rows.
    EXPECT_TRUE(r.signed_) << c.what;
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(r.valid) << c.what << ": " << r.error;
      EXPECT_EQ(r.error, "") << c.what;
      // ASSERT, since the lines below index signers[0].
      ASSERT_EQ(r.signers.size(), 1u) << c.what;
      EXPECT_EQ(r.serial, c.serial) << c.what;
      EXPECT_EQ(r.signers[0].serial, c.serial) << c.what;
      EXPECT_EQ(r.signers[0].issuer, "Norvak Test CA") << c.what;
      EXPECT_FALSE(r.signed_at.empty()) << c.what;
      EXPECT_EQ(r.signers[0].cert_time_warning, "") << c.what;
    } else {
      EXPECT_FALSE(r.valid) << c.what;
      // rfind with position 0 is a starts-with test.
      EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << c.what << ": " << r.error;
      // A failed report must carry no signer details at all, so a caller cannot show a name next
      // to a signature that did not verify.
      EXPECT_TRUE(r.signers.empty() && r.signer.empty() && r.serial.empty() && r.signed_at.empty())
          << c.what;
    }
  }
}

TEST_F(Verification, ContentEntriesAndSigners) {
  const Bytes sgn = openssl_sign(signer("a"));
  Bytes changed = content_;
  // One flipped bit in the middle keeps the length, so only the digest can notice the change.
  changed[changed.size() / 2] ^= 0x20;
  auto r = udf_pkcs11::verify_udf_signature(udf(sgn, changed));
  EXPECT_TRUE(r.signed_);
  EXPECT_EQ(r.error, "içerik imzalandığından beri DEĞİŞMİŞ (digest uyuşmuyor)");
  // Another entry may change: only content.xml is covered.
  auto other = make_zip(
      {{"content.xml", content_}, {"documentproperties.xml", to_bytes("<x/>")}, {"sign.sgn", sgn}});
  EXPECT_TRUE(udf_pkcs11::verify_udf_signature(other).valid);

  // An unsigned document is not an error: not signed, not valid, and no error text.
  const auto plain = udf_pkcs11::verify_udf_signature(make_zip({{"content.xml", content_}}));
  EXPECT_FALSE(plain.signed_ || plain.valid);
  EXPECT_EQ(plain.error, "");
  EXPECT_EQ(udf_pkcs11::verify_udf_signature(content_).error, "UDF ZIP açılamadı");
  // content.xml is looked up before sign.sgn, so a signature without content reports the missing
  // content.
  EXPECT_EQ(udf_pkcs11::verify_udf_signature(make_zip({{"sign.sgn", sgn}})).error,
            "content.xml bulunamadı");
  // A content.xml that cannot be read (damaged data) counts as none, in an
  // unsigned file as in a signed one.
  const auto damage = [](Bytes zip) {
    // A ZIP local header has 30 fixed bytes, followed here by the 11 letters of "content.xml"; 30
    // + 11 + 3 = 44 is therefore the fourth byte of the entry's data.
    zip[30 + 11 + 3] ^= 0xFF; // inside content.xml's data, the first entry
    return zip;
  };
  for (const Bytes& damaged : {damage(make_zip({{"content.xml", content_}})),
                               damage(make_zip({{"content.xml", content_}, {"sign.sgn", sgn}}))}) {
    const auto r = udf_pkcs11::verify_udf_signature(damaged);
    EXPECT_FALSE(r.signed_ || r.valid);
    EXPECT_EQ(r.error, "content.xml bulunamadı");
  }

  // Two signers with one common name: one name, two reports.
  const auto same_cn =
      udf_pkcs11::verify_udf_signature(udf(openssl_sign(signer("b") + " " + signer("b2"))));
  ASSERT_TRUE(same_cn.valid) << same_cn.error;
  EXPECT_EQ(same_cn.signer, "Mehmet Öz");
  EXPECT_EQ(same_cn.signers.size(), 2u);
  // The top-level serial is that of the first signer, even when several signed.
  EXPECT_EQ(same_cn.serial, same_cn.signers[0].serial);

  // The first SignerInfo verifies, the second does not: nothing is listed.
  Bytes two = openssl_sign(signer("a") + " " + signer("b"));
  const auto sig = decoded(two).signer_infos[1].signature;
  // Changing a byte inside the second signature leaves the first one intact, so the first signer
  // has already passed when the second fails.
  two[offset(two, sig) + 10] ^= 0x01;
  const auto half = udf_pkcs11::verify_udf_signature(udf(two));
  EXPECT_FALSE(half.valid);
  EXPECT_TRUE(half.signers.empty());
  EXPECT_EQ(half.error, "imza GEÇERSİZ (sertifikayla doğrulanamadı)");
}

// struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. timegm
// reads the fields as UTC, which keeps the result independent of the machine's time zone.
int64_t unix_of(const der::Time& t) {
  struct tm tm {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  return timegm(&tm);
}

// A signing time outside the certificate's validity gives a warning but leaves the signature
// valid.
TEST_F(Verification, SigningTimeAgainstTheCertificateValidity) {
  const Bytes cert = test_tokens().bytes("a.der");
  const auto c = udf_pkcs11::decode_certificate(cert).value();
  const std::string nb = der::time_text(c.not_before);
  const std::string na = der::time_text(c.not_after);
  const int64_t start = unix_of(c.not_before);
  const int64_t end = unix_of(c.not_after);
  enum Warning { kNone, kBefore, kAfter };
  // Both ends are inclusive: signing exactly at notBefore or notAfter gives no warning, one second
  // outside does.
  const std::pair<int64_t, Warning> cases[] = {
      {start, kNone}, {end, kNone}, {start - 1, kBefore}, {end + 1, kAfter}};
  for (const auto& [when, warning] : cases) {
    // The chosen unix_time ends up in the signed signing time, so the library signs here in place
    // of openssl.
    auto signed_doc = udf_pkcs11::sign_udf_bytes(
        fixture_udf(), cert, software_signer(test_tokens().file("a.key")), {.unix_time = when});
    ASSERT_TRUE(signed_doc);
    const auto r = udf_pkcs11::verify_udf_signature(*signed_doc);
    ASSERT_TRUE(r.valid) << r.error;
    EXPECT_EQ(r.signers[0].cert_not_before, nb);
    EXPECT_EQ(r.signers[0].cert_not_after, na);
    const std::string expected =
        warning == kNone ? ""
        : warning == kBefore
            ? "imza tarihi (" + r.signed_at + ") sertifika başlangıcından (" + nb + ") önce"
            : "imza tarihi (" + r.signed_at + ") sertifika bitişinden (" + na + ") sonra";
    EXPECT_EQ(r.signers[0].cert_time_warning, expected) << when;
  }
}

TEST_F(Verification, ExistingSignersAndCertificateNames) {
  const Bytes two = openssl_sign(signer("a") + " " + signer("b"));
  auto listed = udf_pkcs11::existing_signers(udf(two));
  // DER orders a SET OF by the encoded bytes, so the signers need not come back in command-line
  // order. Sorting makes the comparison independent of that.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{"Ayşe Yılmaz", "10:01"},
                                                                      {"Mehmet Öz", "10:02"}}));
  Bytes changed = content_;
  changed[0] ^= 1;
  EXPECT_EQ(udf_pkcs11::existing_signers(udf(two, changed)).size(), 2u) << "nothing is verified";
  // A signer named by key identifier carries no serial, and such a signer is left out of the list.
  EXPECT_TRUE(udf_pkcs11::existing_signers(udf(openssl_sign(signer("a") + " -keyid"))).empty());
  EXPECT_TRUE(udf_pkcs11::existing_signers(make_zip({{"content.xml", content_}})).empty());
  // Bytes that are no ZIP give an empty list rather than an error.
  EXPECT_TRUE(udf_pkcs11::existing_signers(content_).empty());

  // One certificate that signed twice is listed twice.
  const Bytes cert = test_tokens().bytes("a.der");
  const auto signer_a = software_signer(test_tokens().file("a.key"));
  auto once = udf_pkcs11::sign_udf_bytes(fixture_udf(), cert, signer_a);
  auto twice = udf_pkcs11::sign_udf_bytes(*once, cert, signer_a, {.unix_time = 1700000000});
  ASSERT_TRUE(twice) << twice.error();
  const auto pairs = udf_pkcs11::existing_signers(*twice);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0], pairs[1]);

  EXPECT_EQ(udf_pkcs11::cert_subject_serial(cert),
            (std::pair<std::string, std::string>{"Ayşe Yılmaz", "10:01"}));
  // Bytes that are no certificate give "?" as the name and an empty serial.
  EXPECT_EQ(udf_pkcs11::cert_subject_serial(to_bytes("?")),
            (std::pair<std::string, std::string>{"?", ""}));
}

TEST_F(Verification, RemovalRebuildsTheArchiveWithoutSignSgn) {
  const Bytes sgn = openssl_sign(signer("a"));
  // Only the exact name sign.sgn is removed; the same letters in capitals or inside a folder must
  // survive, in their original order.
  const Bytes doc = make_zip({{"content.xml", content_},
                              {"SIGN.SGN", to_bytes("a")},
                              {"folder/sign.sgn", to_bytes("b")},
                              {"sign.sgn", sgn}});
  auto stripped = udf_pkcs11::strip_signature(doc);
  ASSERT_TRUE(stripped) << stripped.error();
  std::vector<std::string> names;
  for (const auto& [n, d] : read_zip(*stripped))
    names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"content.xml", "SIGN.SGN", "folder/sign.sgn"}));
  EXPECT_EQ(entry(*stripped, "content.xml"), content_);
  const auto after = udf_pkcs11::verify_udf_signature(*stripped);
  EXPECT_FALSE(after.signed_ || after.valid);
  EXPECT_EQ(after.error, "");

  // Unsigned: the same entries again, every stamp 1980-01-01.
  auto again = udf_pkcs11::strip_signature(*stripped);
  ASSERT_TRUE(again);
  // Stripping a document with no signature succeeds and changes no entry, so calling it twice is
  // harmless.
  EXPECT_EQ(read_zip(*again), read_zip(*stripped));
  const auto again_zip = base::ZipReader::open(*again);
  for (const auto& e : again_zip->entries()) {
    // A DOS date keeps the day in bits 0-4, the month in bits 5-8 and the years since 1980 above
    // them: 0x0021 is day 1, month 1, year 0.
    EXPECT_EQ(e.dos_date, 0x0021);
  }
  auto bare = udf_pkcs11::strip_signature(content_);
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().rfind("UDF ZIP açılamadı: ", 0), 0u);

  // Damaged data of an entry.
  Bytes damaged = make_zip({{"content.xml", std::vector<uint8_t>(200, 'x')}});
  // The same offset as in the damage case above: the fourth data byte of the first entry.
  // Stripping must then fail rather than write an archive with broken content.
  damaged[30 + 11 + 3] ^= 0xFF;
  auto bad = udf_pkcs11::strip_signature(damaged);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().rfind("zip içerik kopyalanamadı: ", 0), 0u) << bad.error();
}

} // namespace
