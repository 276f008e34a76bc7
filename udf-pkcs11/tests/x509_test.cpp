// The X.509 walk against certificates made by openssl, read back by
// `openssl x509` as the independent reading; the common-name and serial
// text rules; and certificates that are not DER throughout.
#include <gtest/gtest.h>

#include <string>

#include "base/testing/peer.h"
#include "udf-pkcs11/der.h"
#include "udf-pkcs11/x509.h"

namespace {

namespace der = udf_pkcs11::der;
using der::Bytes;
using der::View;

// Tests certificate reading from two directions. Names assembled byte by byte with the DER encoder
// drive the common-name rules, and certificates generated by openssl are decoded and compared with
// openssl's own text dump. The fixture makes three self-signed certificates once per suite and
// keeps their directory and success flag in statics, which is why its tests assert ok_ before
// reading any file. The last test alters one of those good certificates in small ways and expects
// each altered copy to be refused.
Bytes text(uint8_t tag, std::string_view s) {
  return der::tlv(tag, View(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

// Name of RDNs, each a set of (type, value) pairs.
Bytes name(const std::vector<std::vector<std::pair<std::string, Bytes>>>& rdns) {
  Bytes seq;
  for (const auto& rdn : rdns) {
    der::SetOf set;
    for (const auto& [type, value] : rdn) {
      (void)set.insert(der::wrap(der::kSequence, {der::encode_oid(type), value}));
    }
    const Bytes s = set.encode(der::kSet);
    seq.insert(seq.end(), s.begin(), s.end());
  }
  return der::tlv(der::kSequence, seq);
}

// A common name of an unsupported string type or with invalid characters is passed over in favour
// of the next one; "?" is the answer when none is left.
TEST(CommonName, FirstUsableCommonName) {
  const std::string cn = "2.5.4.3";
  const std::string org = "2.5.4.10";
  // BMPString uses two bytes per character, so 00 41 00 42 is "AB": well-formed text, yet of a
  // type that is not read.
  const Bytes bmp = der::tlv(0x1E, Bytes{0x00, 'A', 0x00, 'B'});
  struct Case {
    const char* what;
    Bytes name;
    const char* expected;
  };
  // Position decides, not string type: a PrintableString placed earlier beats a later UTF8String.
  // "a@b" fails because @ is outside the PrintableString alphabet, and C3 28 fails because C3
  // opens a two-byte sequence that 28 cannot continue.
  const Case cases[] = {
      {"UTF8String", name({{{cn, text(der::kUtf8String, "Ayşe Yılmaz")}}}), "Ayşe Yılmaz"},
      {"BMPString only", name({{{cn, bmp}}}), "?"},
      {"Printable before UTF8",
       name({{{org, text(der::kUtf8String, "Kurum")}},
             {{cn, text(der::kPrintableString, "Ali Veli")}},
             {{cn, text(der::kUtf8String, "İkinci")}}}),
       "Ali Veli"},
      {"bad PrintableString skipped",
       name({{{cn, text(der::kPrintableString, "a@b")}}, {{cn, text(der::kUtf8String, "Sonra")}}}),
       "Sonra"},
      {"invalid UTF-8 skipped",
       name(
           {{{cn, text(der::kUtf8String, "\xC3\x28")}}, {{cn, text(der::kUtf8String, "Geçerli")}}}),
       "Geçerli"},
      {"no common name", name({{{org, text(der::kUtf8String, "Kurum")}}}), "?"},
      {"empty name", name({}), "?"},
      {"not a name", Bytes{0x04, 0x00}, "?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(udf_pkcs11::common_name(c.name), c.expected) << c.what;
  }
}

// The octets are printed as they stand, including the leading 00 that DER adds when the first byte
// has its high bit set, as with 9F or A1. An empty serial gives empty text.
TEST(SerialText, HexPairsJoinedByColons) {
  EXPECT_EQ(udf_pkcs11::serial_text(Bytes{0x05}), "05");
  EXPECT_EQ(udf_pkcs11::serial_text(Bytes{0x00, 0x9F, 0x3A}), "00:9F:3A");
  EXPECT_EQ(udf_pkcs11::serial_text(Bytes{0x00, 0xA1, 0x07}), "00:A1:07");
  EXPECT_EQ(udf_pkcs11::serial_text(Bytes{}), "");
}

class OpensslCertificates : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Held by pointer so that the directory outlives single tests; the suite teardown deletes it.
    dir_ = new base::testing::TempDir;
    const std::string d = dir_->path();
    // The three certificates differ in key usage: both has nonRepudiation, ds has only
    // digitalSignature, and none has no keyUsage extension. The <(...) config is bash syntax, so
    // the script must be run with bash and not plain sh.
    const std::string script = "set -e; cd '" + d + "'\n" + R"SH(
openssl ecparam -name prime256v1 -out p.param
mk() { # name serial ext-line
  printf '%s\n' "$3" > "$1.ext"
  openssl req -x509 -newkey ec:p.param -nodes -keyout "$1.key" -subj "/O=Kurum/CN=Ümit Şen" -utf8 \
    -days 30 -set_serial "$2" -extensions v3 -config <(printf '[req]\ndistinguished_name=dn\n[dn]\n[v3]\n%s\n' "$3") \
    -outform DER -out "$1.der" 2>/dev/null
}
mk both 0x9F3A keyUsage=critical,digitalSignature,nonRepudiation
mk ds 0x05 keyUsage=digitalSignature
mk none 0x00A107 subjectKeyIdentifier=hash
for n in both ds none; do
  openssl x509 -inform DER -in "$n.der" -noout -serial -startdate -enddate -dates > "$n.txt"
done
echo ok
)SH";
    base::testing::write_file(d + "/mk.sh", script);
    ok_ = base::testing::run_command("bash '" + d + "/mk.sh' 2>&1").output.find("ok") !=
          std::string::npos;
  }
  static void TearDownTestSuite() { delete dir_; }
  static Bytes cert(const std::string& n) {
    return base::testing::read_file(dir_->file(n + ".der"));
  }
  static std::string peer(const std::string& n) {
    return base::testing::read_text(dir_->file(n + ".txt"));
  }

  static inline base::testing::TempDir* dir_ = nullptr;
  static inline bool ok_ = false;
};

TEST_F(OpensslCertificates, FieldsAgreeWithOpenssl) {
  ASSERT_TRUE(ok_);
  for (const char* n : {"both", "ds", "none"}) {
    const Bytes bytes = cert(n);
    auto c = udf_pkcs11::decode_certificate(bytes);
    ASSERT_TRUE(c) << n << ": " << c.error();
    const std::string out = peer(n);
    // openssl prints the serial without its sign octet and the times as
    // "Mar  5 09:07:00 2024 GMT"; compare the digits.
    std::string serial = udf_pkcs11::serial_text(c->serial);
    std::erase(serial, ':');
    // For 0x9F3A the text "00:9F:3A" becomes "009F3A" and then "9F3A", as openssl prints it. The
    // size check keeps a last pair, so a zero serial would stay "00".
    while (serial.size() > 2 && serial.rfind("00", 0) == 0)
      serial.erase(0, 2);
    EXPECT_NE(out.find("serial=" + serial), std::string::npos) << out;
    EXPECT_EQ(udf_pkcs11::common_name(c->subject), "Ümit Şen");
    EXPECT_EQ(udf_pkcs11::common_name(c->issuer), "Ümit Şen");
    // A certificate may store its year with two digits; the decoded one must be the full year.
    EXPECT_EQ(std::to_string(c->not_before.year).size(), 4u);
    EXPECT_NE(out.find(" " + std::to_string(c->not_after.year) + " GMT"), std::string::npos);
    EXPECT_EQ(c->key.size(), 65u); // uncompressed P-256 point
    EXPECT_EQ(der::oid_text(c->key_algorithm), "1.2.840.10045.2.1");
  }
  EXPECT_TRUE(
      udf_pkcs11::signs_with_non_repudiation(*udf_pkcs11::decode_certificate(cert("both"))));
  // digitalSignature alone does not count as non-repudiation, and neither does a missing keyUsage
  // extension.
  EXPECT_FALSE(udf_pkcs11::signs_with_non_repudiation(*udf_pkcs11::decode_certificate(cert("ds"))));
  EXPECT_FALSE(
      udf_pkcs11::signs_with_non_repudiation(*udf_pkcs11::decode_certificate(cert("none"))));
  EXPECT_EQ(udf_pkcs11::serial_text(udf_pkcs11::decode_certificate(cert("none"))->serial),
            "00:A1:07");
}

TEST_F(OpensslCertificates, NonDerVariantsDoNotDecode) {
  ASSERT_TRUE(ok_);
  const Bytes good = cert("both");
  // The explicit version [0] { INTEGER 2 } of a v3 certificate.
  const Bytes v3 = {0xA0, 0x03, 0x02, 0x01, 0x02};
  // The version is the first field inside the certificate body, ahead of the serial and the names,
  // so the first match is the version itself.
  auto at = std::search(good.begin(), good.end(), v3.begin(), v3.end());
  ASSERT_NE(at, good.end());
  // Offset 4 skips A0 03 02 01 and lands on the INTEGER's value byte.
  const std::size_t version_at = static_cast<std::size_t>(at - good.begin()) + 4;

  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  // The outer length now promises one byte more than there is; the next case has one byte more
  // than the length covers.
  cases.push_back({"truncated", Bytes(good.begin(), good.end() - 1)});
  Bytes trailing = good;
  trailing.push_back(0);
  cases.push_back({"trailing byte", trailing});
  Bytes v1 = good;
  v1[version_at] = 0x00; // v1 written out: a DEFAULT value DER omits
  cases.push_back({"explicit v1", v1});
  Bytes set_tag = good;
  // Replaces the outer SEQUENCE tag 0x30 with that of a SET, while all lengths stay right.
  set_tag[0] = 0x31;
  cases.push_back({"outer SET", set_tag});
  for (const Case& c : cases) {
    auto r = udf_pkcs11::decode_certificate(c.bytes);
    EXPECT_FALSE(r) << c.what;
  }
}

} // namespace
