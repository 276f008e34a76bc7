// The strict DER codec: what it refuses (BER and the looser forms general
// decoders rewrite), the DER order of sets, the text forms of object
// identifiers and times, and hostile inputs that must end quickly in an
// error rather than in deep recursion or a huge allocation.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

#include "udf-pkcs11/cms.h"
#include "udf-pkcs11/der.h"

namespace {

using udf_pkcs11::der::Bytes;
using udf_pkcs11::der::View;
namespace der = udf_pkcs11::der;

Bytes hex(std::string_view h) {
  Bytes out;
  int hi = -1;
  for (char c : h) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0)
      continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

// Parses one element and checks it as DER throughout.
der::Result<der::Tlv> strict(const Bytes& b) {
  auto t = der::parse_single(b, "test");
  if (!t)
    return t;
  if (auto ok = der::check_der(*t); !ok)
    return std::unexpected(ok.error());
  return t;
}

TEST(DerReader, AcceptsOnlyDefiniteShortestEncodings) {
  struct Case {
    const char* name;
    const char* bytes;
    bool ok;
  };
  const Case cases[] = {
      {"short length", "04 02 AA BB", true},
      {"long length where short fits", "04 81 02 AA BB", false},
      {"long length with leading zero", "04 82 00 80", false},
      {"indefinite length (BER)", "30 80 04 00 00 00", false},
      {"length beyond the data", "04 05 AA", false},
      {"truncated length field", "04 82 01", false},
      {"multi-octet tag number", "1F 81 00 00", false},
      {"trailing byte", "04 01 AA 00", false},
      {"empty input", "", false},
      {"INTEGER empty", "02 00", false},
      {"INTEGER leading zero", "02 02 00 05", false},
      {"INTEGER leading FF", "02 02 FF 80", false},
      {"INTEGER 128", "02 02 00 80", true},
      {"BOOLEAN 0x01", "01 01 01", false},
      {"BOOLEAN TRUE", "01 01 FF", true},
      {"NULL with content", "05 01 00", false},
      {"OID arc with 0x80 pad", "06 03 2A 80 01", false},
      {"OID truncated arc", "06 02 2A 86", false},
      {"BIT STRING 8 unused bits", "03 02 08 00", false},
      {"BIT STRING unused bits set", "03 02 07 81", false},
      {"BIT STRING unused bits clear", "03 02 07 80", true},
      {"constructed OCTET STRING (BER)", "24 04 04 02 AA BB", false},
      {"primitive SEQUENCE", "10 00", false},
      {"nested bad INTEGER", "30 04 02 02 00 01", false},
      {"UTCTime without seconds", "17 0B 32 34 30 33 30 35 30 39 30 37 5A", false},
  };
  for (const Case& c : cases) {
    auto r = strict(hex(c.bytes));
    EXPECT_EQ(r.has_value(), c.ok) << c.name << ": " << (r ? "" : r.error());
    if (!r) {
      EXPECT_EQ(r.error().rfind("DER: ", 0), 0u) << c.name;
    }
  }
}

TEST(DerReader, ObjectIdentifierText) {
  for (const char* dotted : {"1.2.840.113549.1.7.2", "2.16.840.1.101.3.4.2.1", "1.3.14.3.2.26",
                             "2.5.4.3", "0.9.2342.19200300.100.1.25", "2.999.1"}) {
    const Bytes enc = der::encode_oid(dotted);
    auto t = der::parse_single(enc, "oid");
    ASSERT_TRUE(t);
    auto c = der::oid(*t, "oid");
    ASSERT_TRUE(c) << dotted;
    EXPECT_EQ(der::oid_text(*c), dotted);
  }
  EXPECT_EQ(der::encode_oid("1.2.840.113549.1.7.2"), hex("06 09 2A 86 48 86 F7 0D 01 07 02"));
}

TEST(DerReader, TimesAndTheirText) {
  struct Case {
    const char* bytes;
    const char* text; // nullptr: refused
  };
  auto utc = [](const char* s) {
    return der::tlv(der::kUtcTime, View(reinterpret_cast<const uint8_t*>(s), strlen(s)));
  };
  auto gen = [](const char* s) {
    return der::tlv(der::kGeneralizedTime, View(reinterpret_cast<const uint8_t*>(s), strlen(s)));
  };
  const std::pair<Bytes, const char*> cases[] = {
      {utc("240305090700Z"), "2024-03-05T09:07:00Z"},
      {utc("491231235959Z"), "2049-12-31T23:59:59Z"},
      {utc("500101000000Z"), "1950-01-01T00:00:00Z"},
      {utc("240229120000Z"), "2024-02-29T12:00:00Z"},
      {utc("230229120000Z"), nullptr}, // no 29 February in 2023
      {utc("241305090700Z"), nullptr},
      {utc("240305090760Z"), nullptr},
      {utc("2403050907000"), nullptr}, // no Z
      {utc("240305090700+0100"), nullptr},
      {gen("20240305090700Z"), "2024-03-05T09:07:00Z"},
      {gen("20240305090700.25Z"), "2024-03-05T09:07:00Z"},
      {gen("20240305090700.50Z"), nullptr}, // trailing zero in the fraction
      {gen("20240305090700.Z"), nullptr},
      {gen("0005010100000Z"), nullptr},
  };
  for (const auto& [bytes, text] : cases) {
    auto t = der::parse_single(bytes, "t");
    ASSERT_TRUE(t);
    auto r = der::time(*t, "zaman");
    ASSERT_EQ(r.has_value(), text != nullptr) << (r ? der::time_text(*r) : r.error());
    if (text != nullptr) {
      EXPECT_EQ(der::time_text(*r), text);
    }
  }
}

Bytes text_tlv(uint8_t tag, std::string_view s) {
  return der::tlv(tag, View(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

TEST(DerWriter, UtcTimeOfTheClock) {
  struct Case {
    int64_t seconds;
    const char* text; // nullptr: refused
  };
  const Case cases[] = {
      {0, "700101000000Z"},
      {1709629620, "240305090700Z"}, // seconds are written even when 00
      {2524607999, "491231235959Z"}, // the last second UTCTime can hold
      {2524608000, nullptr},         // 2050-01-01
      {-1, nullptr},
  };
  for (const Case& c : cases) {
    auto r = der::encode_utc_time(c.seconds);
    ASSERT_EQ(r.has_value(), c.text != nullptr) << c.seconds;
    if (c.text != nullptr) {
      EXPECT_EQ(*r, text_tlv(der::kUtcTime, c.text));
    }
  }
}

TEST(DerWriter, LengthsInShortestForm) {
  for (std::size_t n : {0u, 1u, 127u, 128u, 255u, 256u, 65535u, 65536u}) {
    const Bytes content(n, 0xAB);
    const Bytes enc = der::tlv(der::kOctetString, content);
    auto back = strict(enc);
    ASSERT_TRUE(back) << n << ": " << back.error();
    EXPECT_EQ(back->content.size(), n);
    const std::size_t header = n < 128 ? 2 : n < 256 ? 3 : n < 65536 ? 4 : 5;
    EXPECT_EQ(enc.size(), n + header) << n;
  }
}

TEST(DerSets, SortedOnReadRefusedWhenEqualAndKeptInOrderOnWrite) {
  const Bytes stored = hex("04 01 02 04 01 01 02 01 07");
  auto sorted = der::set_of(stored, "set");
  ASSERT_TRUE(sorted);
  ASSERT_EQ(sorted->size(), 3u);
  EXPECT_EQ(Bytes(sorted->at(0).whole.begin(), sorted->at(0).whole.end()), hex("02 01 07"));
  EXPECT_EQ(Bytes(sorted->at(2).whole.begin(), sorted->at(2).whole.end()), hex("04 01 02"));
  const Bytes twice = hex("04 01 01 04 01 01");
  auto dup = der::set_of(twice, "set");
  ASSERT_FALSE(dup);
  EXPECT_NE(dup.error().find("eş öğe"), std::string::npos);

  der::SetOf set;
  ASSERT_TRUE(set.insert(hex("04 02 AA AA")));
  ASSERT_TRUE(set.insert(hex("04 01 FF")));
  ASSERT_TRUE(set.insert(hex("30 00")));
  EXPECT_FALSE(set.insert(hex("04 01 FF")));
  EXPECT_TRUE(set.contains(hex("30 00")));
  EXPECT_EQ(set.encode(der::kSet), hex("31 09 04 01 FF 04 02 AA AA 30 00"));
}

// Walks an element whose type is not known: each level of nesting costs a
// frame, so the depth is bounded.
TEST(DerReader, NestingDeeperThanTheLimitIsRefused) {
  auto nested = [](int depth) {
    Bytes b = hex("05 00");
    for (int i = 0; i < depth; ++i)
      b = der::tlv(der::kSequence, b);
    return b;
  };
  EXPECT_TRUE(strict(nested(der::kMaxDepth)));
  auto deep = strict(nested(der::kMaxDepth + 1));
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().find("derin"), std::string::npos);
}

// Hostile sign.sgn bodies: each must end in an error (or a result) within a
// bound far above normal work, without recursion beyond the depth limit and
// without an allocation sized by a declared length.
TEST(DerHostile, EndsQuicklyWithBoundedMemory) {
  std::vector<std::pair<const char*, Bytes>> inputs;
  {
    // Lengths that claim 2^63 bytes, and a length field of nine octets.
    inputs.push_back({"huge length", hex("30 88 7F FF FF FF FF FF FF FF 00")});
    inputs.push_back({"nine-octet length", hex("30 89 01 00 00 00 00 00 00 00 00")});
  }
  {
    // A million nested indefinite-length SEQUENCE headers (BER bomb).
    Bytes b;
    for (int i = 0; i < 1000000; ++i) {
      b.push_back(0x30);
      b.push_back(0x80);
    }
    inputs.push_back({"indefinite nesting", std::move(b)});
  }
  {
    // 300,000 levels of definite nesting as the content of a ContentInfo,
    // built from the inside out (each header sized for what it wraps).
    std::vector<Bytes> headers;
    std::size_t size = 2;
    for (int i = 0; i < 300000; ++i) {
      Bytes h{der::kSequence};
      // Length octets of `size`, shortest form.
      if (size < 0x80) {
        h.push_back(static_cast<uint8_t>(size));
      } else {
        Bytes n;
        for (std::size_t v = size; v > 0; v >>= 8)
          n.insert(n.begin(), static_cast<uint8_t>(v));
        h.push_back(static_cast<uint8_t>(0x80 | n.size()));
        h.insert(h.end(), n.begin(), n.end());
      }
      size += h.size();
      headers.push_back(std::move(h));
    }
    Bytes nested;
    for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
      nested.insert(nested.end(), it->begin(), it->end());
    }
    nested.push_back(0x05);
    nested.push_back(0x00);
    inputs.push_back(
        {"definite nesting", der::wrap(der::kSequence, {der::encode_oid("1.2.840.113549.1.7.2"),
                                                        der::tlv(0xA0, nested)})});
  }
  {
    // A signed-attribute value set of 200,000 distinct OCTET STRINGs stored
    // in reverse order: the reader must sort them, not loop quadratically.
    Bytes values;
    for (int i = 199999; i >= 0; --i) {
      const uint8_t v[3] = {static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8),
                            static_cast<uint8_t>(i)};
      der::append_tlv(values, der::kOctetString, v);
    }
    const Bytes attr = der::wrap(
        der::kSequence, {der::encode_oid("1.2.840.113549.1.9.4"), der::tlv(der::kSet, values)});
    const Bytes name = hex("30 00");
    const Bytes sid = der::wrap(der::kSequence, {name, hex("02 01 01")});
    const Bytes alg = der::wrap(der::kSequence, {der::encode_oid("2.16.840.1.101.3.4.2.1")});
    const Bytes signer = der::wrap(
        der::kSequence, {hex("02 01 01"), sid, alg, der::tlv(0xA0, attr), alg, hex("04 00")});
    const Bytes sd = der::wrap(
        der::kSequence, {hex("02 01 01"), der::tlv(der::kSet, alg),
                         der::wrap(der::kSequence, {der::encode_oid("1.2.840.113549.1.7.1")}),
                         der::tlv(der::kSet, signer)});
    inputs.push_back({"wide set", udf_pkcs11::encode_content_info(sd)});
  }
  {
    // 60,000 distinct certificate choices of an unknown kind in a SignedData.
    Bytes certs;
    for (int i = 0; i < 60000; ++i) {
      const uint8_t v[3] = {0x02, 0x01, static_cast<uint8_t>(i)};
      const uint8_t w[3] = {0x02, 0x01, static_cast<uint8_t>(i >> 8)};
      der::append_tlv(certs, 0xA3, der::wrap(der::kSequence, {View(v), View(w), hex("05 00")}));
    }
    const Bytes alg = der::wrap(der::kSequence, {der::encode_oid("2.16.840.1.101.3.4.2.1")});
    const Bytes sd = der::wrap(
        der::kSequence, {hex("02 01 01"), der::tlv(der::kSet, alg),
                         der::wrap(der::kSequence, {der::encode_oid("1.2.840.113549.1.7.1")}),
                         der::tlv(0xA0, certs), hex("31 00")});
    inputs.push_back({"many certificates", udf_pkcs11::encode_content_info(sd)});
  }

  struct rusage before {};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  for (const auto& [name, bytes] : inputs) {
    auto ci = udf_pkcs11::decode_content_info(bytes);
    if (ci) {
      auto sd = udf_pkcs11::decode_signed_data(ci->content);
      if (std::string(name) == "wide set") {
        ASSERT_TRUE(sd) << sd.error();
        ASSERT_EQ(sd->signer_infos.size(), 1u);
        ASSERT_EQ(sd->signer_infos[0].signed_attrs->front().values.size(), 200000u);
      }
      if (std::string(name) == "many certificates") {
        ASSERT_TRUE(sd) << sd.error();
        EXPECT_EQ(sd->certificates->size(), 60000u);
      }
    }
    auto cert = udf_pkcs11::decode_certificate(bytes);
    EXPECT_FALSE(cert) << name;
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  struct rusage after {};
  getrusage(RUSAGE_SELF, &after);
  // Generous bounds that only a runaway (quadratic work, an allocation sized
  // by a declared length) can break.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 20);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 512 * 1024); // KiB
}

} // namespace
