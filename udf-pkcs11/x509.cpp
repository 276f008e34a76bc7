// The X.509 walk. A certificate is signed by its issuer over its exact
// bytes, so nothing in it is reordered or rewritten: a set out of DER order
// or a DEFAULT value written out makes it fail to decode instead.
#include "udf-pkcs11/x509.h"

#include <cstdio>

#include "base/utf.h"

namespace udf_pkcs11 {
namespace {

using der::pass;
using der::Reader;
using der::Result;
using der::Tlv;
using der::View;

constexpr uint8_t kOidCommonName[] = {0x55, 0x04, 0x03};
constexpr uint8_t kOidKeyUsage[] = {0x55, 0x1D, 0x0F};

std::unexpected<std::string> fail(std::string_view why) {
  return std::unexpected("X.509: " + std::string(why));
}

Result<void> check_algorithm(const Tlv& t, std::string_view what) {
  if (t.tag != der::kSequence) {
    return fail(std::string(what) + ": AlgorithmIdentifier bekleniyordu");
  }
  Reader r(t.content);
  auto o = r.expect(der::kOid, what);
  if (!o)
    return pass(o);
  if (auto ok = der::oid(*o, what); !ok)
    return pass(ok);
  // Parameters may be absent, or be one element of whatever type the algorithm uses, so their tag
  // is left open and only their DER form is checked. A second element is caught by finish().
  if (!r.at_end()) {
    auto params = r.next();
    if (!params)
      return pass(params);
    if (auto ok = der::check_der(*params); !ok)
      return ok;
  }
  return r.finish(what);
}

// A set in a certificate must already be in DER order: sorting it would
// change the bytes the issuer signed.
Result<void> check_sorted_set(const Tlv& set, std::string_view what) {
  auto sorted = der::set_of(set.content, what);
  if (!sorted)
    return pass(sorted);
  auto stored = der::sequence_of(set.content, what);
  if (!stored)
    return pass(stored);
  for (std::size_t i = 0; i < stored->size(); ++i) {
    // Both lists are views into the same set.content, so the data pointer identifies an element by
    // its place. If the stored elements start at offsets 0 and 14 and sorting gives 14 and 0, the
    // first comparison already fails.
    if ((*stored)[i].whole.data() != (*sorted)[i].whole.data()) {
      return fail(std::string(what) + ": SET öğeleri DER sırasında değil");
    }
  }
  return {};
}

// `outer` is the explicit [3] wrapper, which must hold exactly one SEQUENCE of extensions. Entries
// are appended to `out` as they pass, so a failure can leave some behind; decode_certificate then
// drops the whole Certificate. Critical flags and repeated OIDs are recorded, not judged.
Result<void> check_extensions(const Tlv& outer, std::vector<Extension>& out) {
  Reader wrapper(outer.content);
  auto seq = wrapper.expect(der::kSequence, "extensions");
  if (!seq)
    return pass(seq);
  if (auto ok = wrapper.finish("extensions"); !ok)
    return ok;
  auto items = der::sequence_of(seq->content, "extensions");
  if (!items)
    return pass(items);
  if (items->empty()) {
    return fail("extensions boş");
  }
  for (const Tlv& item : *items) {
    if (item.tag != der::kSequence) {
      return fail("Extension SEQUENCE değil");
    }
    Reader r(item.content);
    Extension e;
    auto o = r.expect(der::kOid, "extnID");
    if (!o)
      return pass(o);
    auto oc = der::oid(*o, "extnID");
    if (!oc)
      return pass(oc);
    e.oid = *oc;
    auto crit = r.optional(der::kBoolean);
    if (!crit)
      return pass(crit);
    if (*crit) {
      auto b = der::boolean(**crit, "critical");
      if (!b)
        return pass(b);
      // Critical defaults to FALSE, which DER leaves out, so a BOOLEAN that is present can only be
      // TRUE.
      if (!*b) {
        return fail("critical FALSE açıkça yazılmış (DER'de DEFAULT yazılmaz)");
      }
      e.critical = true;
    }
    auto v = r.expect(der::kOctetString, "extnValue");
    if (!v)
      return pass(v);
    // The octets stay undecoded here, because their inner type depends on the OID.
    // signs_with_non_repudiation parses them for keyUsage.
    e.value = v->content;
    if (auto ok = r.finish("Extension"); !ok)
      return ok;
    out.push_back(e);
  }
  return {};
}

// The PrintableString alphabet. Characters such as '@', '*' and '_' are outside it, while an empty
// string passes. Only common_name asks this, so a name with other characters still decodes.
bool printable(View s) {
  for (uint8_t c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == ' ' || c == '\'' || c == '(' || c == ')' || c == '+' || c == ',' ||
                    c == '-' || c == '.' || c == '/' || c == ':' || c == '=' || c == '?';
    if (!ok) {
      return false;
    }
  }
  return true;
}

} // namespace

Result<void> check_name(View whole) {
  auto name = der::parse_single(whole, "Name");
  if (!name)
    return pass(name);
  if (name->tag != der::kSequence) {
    return fail("Name SEQUENCE değil");
  }
  auto rdns = der::sequence_of(name->content, "Name");
  if (!rdns)
    return pass(rdns);
  for (const Tlv& rdn : *rdns) {
    // Each RDN needs at least one attribute, but the outer SEQUENCE may have no RDNs at all: an
    // empty Name passes.
    if (rdn.tag != der::kSet || rdn.content.empty()) {
      return fail("RelativeDistinguishedName boş ya da SET değil");
    }
    if (auto ok = check_sorted_set(rdn, "RelativeDistinguishedName"); !ok)
      return ok;
    auto atvs = der::sequence_of(rdn.content, "RelativeDistinguishedName");
    if (!atvs)
      return pass(atvs);
    for (const Tlv& atv : *atvs) {
      if (atv.tag != der::kSequence) {
        return fail("AttributeTypeAndValue SEQUENCE değil");
      }
      Reader r(atv.content);
      auto type = r.expect(der::kOid, "AttributeType");
      if (!type)
        return pass(type);
      if (auto ok = der::oid(*type, "AttributeType"); !ok)
        return pass(ok);
      // The value may be of any type and is checked for DER form only; which string types are
      // readable is decided in common_name.
      auto value = r.next();
      if (!value)
        return pass(value);
      if (auto ok = der::check_der(*value); !ok)
        return ok;
      if (auto ok = r.finish("AttributeTypeAndValue"); !ok)
        return ok;
    }
  }
  return {};
}

// Fields are read strictly in encoding order, first the outer three parts and then those of
// tbsCertificate, since a Reader only moves forward. Any failure returns at once, so a caller
// never sees a half-filled Certificate. The views in the result borrow from `bytes`.
Result<Certificate> decode_certificate(View bytes) {
  auto outer = der::parse_single(bytes, "Certificate");
  if (!outer)
    return pass(outer);
  if (outer->tag != der::kSequence) {
    return fail("Certificate SEQUENCE değil");
  }
  Certificate c;
  c.der = outer->whole;
  Reader top(outer->content);
  auto tbs = top.expect(der::kSequence, "tbsCertificate");
  if (!tbs)
    return pass(tbs);
  auto sig_alg = top.next();
  if (!sig_alg)
    return pass(sig_alg);
  if (auto ok = check_algorithm(*sig_alg, "signatureAlgorithm"); !ok)
    return pass(ok);
  // The signature is checked for form only and not kept in the Certificate; nothing here verifies
  // it.
  auto sig = top.expect(der::kBitString, "signatureValue");
  if (!sig)
    return pass(sig);
  if (auto ok = der::bit_string(*sig, "signatureValue"); !ok)
    return pass(ok);
  if (auto ok = top.finish("Certificate"); !ok)
    return pass(ok);

  Reader r(tbs->content);
  auto version = r.optional(der::context(0, true));
  if (!version)
    return pass(version);
  if (*version) {
    // The [0] tag is explicit, so its content is a complete INTEGER. The number is one less than
    // the version: 1 means v2, 2 means v3, and v1 is expressed by leaving the field out.
    auto v = der::parse_single((*version)->content, "version");
    if (!v)
      return pass(v);
    auto n = der::small_integer(*v, "version");
    if (!n)
      return pass(n);
    if (*n == 0) {
      return fail("version v1 açıkça yazılmış (DER'de DEFAULT yazılmaz)");
    }
    if (*n > 2) {
      return fail("bilinmeyen sertifika sürümü");
    }
  }
  auto serial = r.expect(der::kInteger, "serialNumber");
  if (!serial)
    return pass(serial);
  auto serial_content = der::integer(*serial, "serialNumber");
  if (!serial_content)
    return pass(serial_content);
  // For the encoding 02 03 00 A1 07, serial is 00 A1 07 and serial_tlv is all five octets. The
  // leading 00 keeps the number positive and must stay, as serial_text prints it.
  c.serial = *serial_content;
  c.serial_tlv = serial->whole;
  auto alg = r.next();
  if (!alg)
    return pass(alg);
  if (auto ok = check_algorithm(*alg, "signature"); !ok)
    return pass(ok);
  auto issuer = r.expect(der::kSequence, "issuer");
  if (!issuer)
    return pass(issuer);
  if (auto ok = check_name(issuer->whole); !ok)
    return pass(ok);
  c.issuer = issuer->whole;
  auto validity = r.expect(der::kSequence, "validity");
  if (!validity)
    return pass(validity);
  {
    Reader v(validity->content);
    auto nb = v.next();
    if (!nb)
      return pass(nb);
    auto nbt = der::time(*nb, "notBefore");
    if (!nbt)
      return pass(nbt);
    auto na = v.next();
    if (!na)
      return pass(na);
    auto nat = der::time(*na, "notAfter");
    if (!nat)
      return pass(nat);
    if (auto ok = v.finish("validity"); !ok)
      return pass(ok);
    c.not_before = *nbt;
    c.not_after = *nat;
  }
  auto subject = r.expect(der::kSequence, "subject");
  if (!subject)
    return pass(subject);
  if (auto ok = check_name(subject->whole); !ok)
    return pass(ok);
  c.subject = subject->whole;
  auto spki = r.expect(der::kSequence, "subjectPublicKeyInfo");
  if (!spki)
    return pass(spki);
  {
    Reader k(spki->content);
    auto ka = k.expect(der::kSequence, "algorithm");
    if (!ka)
      return pass(ka);
    if (auto ok = check_algorithm(*ka, "algorithm"); !ok)
      return pass(ok);
    // The unchecked next() below relies on check_algorithm having found an OID as the first
    // element, so it must stay after that check.
    Reader kar(ka->content);
    c.key_algorithm = kar.next()->content; // checked just above
    auto bits = k.expect(der::kBitString, "subjectPublicKey");
    if (!bits)
      return pass(bits);
    // The spare-bit count is reported by the verifier, so only the basic
    // BIT STRING form is required here.
    if (bits->content.empty() || bits->content[0] > 7) {
      return fail("subjectPublicKey BIT STRING geçersiz");
    }
    // The first octet counts the unused bits at the end and the rest is the key: 00 30 0D gives 0
    // and 30 0D. The emptiness test above makes both accesses valid.
    c.key_unused_bits = bits->content[0];
    c.key = bits->content.subspan(1);
    if (auto ok = k.finish("subjectPublicKeyInfo"); !ok)
      return pass(ok);
  }
  for (uint8_t tag : {der::context(1, false), der::context(2, false)}) {
    auto unique = r.optional(tag);
    if (!unique)
      return pass(unique);
    if (*unique) {
      // [1] and [2] are implicit tags that replace the BIT STRING tag, so a copy gets that tag
      // back for bit_string(). The certificate's bytes stay untouched, and the identifiers are not
      // stored.
      Tlv as_bits = **unique;
      as_bits.tag = der::kBitString;
      if (auto ok = der::bit_string(as_bits, "uniqueIdentifier"); !ok)
        return pass(ok);
    }
  }
  auto ext = r.optional(der::context(3, true));
  if (!ext)
    return pass(ext);
  if (*ext) {
    if (auto ok = check_extensions(**ext, c.extensions); !ok)
      return pass(ok);
  }
  // Also catches optional fields out of order: with [3] before [1], the loop finds nothing, [3] is
  // read, and [1] is left over here.
  if (auto ok = r.finish("tbsCertificate"); !ok)
    return pass(ok);
  return c;
}

std::string common_name(View name) {
  auto outer = der::parse_single(name, "Name");
  if (!outer) {
    return "?";
  }
  auto rdns = der::sequence_of(outer->content, "Name");
  if (!rdns) {
    return "?";
  }
  for (const Tlv& rdn : *rdns) {
    auto atvs = der::sequence_of(rdn.content, "RDN");
    if (!atvs) {
      continue;
    }
    for (const Tlv& atv : *atvs) {
      Reader r(atv.content);
      auto type = r.expect(der::kOid, "AttributeType");
      // When the type fails to parse, value becomes an error too, so the test below stops before
      // it dereferences type.
      auto value = type ? r.next() : Result<Tlv>(std::unexpected(std::string()));
      if (!value || !der::same_bytes(type->content, kOidCommonName)) {
        continue;
      }
      const std::string_view text(reinterpret_cast<const char*>(value->content.data()),
                                  value->content.size());
      // A commonName in another string type, or with bad characters, is passed over and the search
      // goes on to the next one.
      if ((value->tag == der::kUtf8String && base::is_valid_utf8(text)) ||
          (value->tag == der::kPrintableString && printable(value->content))) {
        return std::string(text);
      }
    }
  }
  return "?";
}

std::string serial_text(View serial) {
  std::string out;
  // Two digits and a colon per octet; three octets reserve 9 and use 8.
  out.reserve(serial.size() * 3);
  char buf[4];
  for (std::size_t i = 0; i < serial.size(); ++i) {
    if (i > 0) {
      out += ':';
    }
    // Zero padding keeps every octet two digits wide (7 becomes 07), which byte-for-byte
    // comparison of these texts depends on.
    std::snprintf(buf, sizeof buf, "%02X", serial[i]);
    out += buf;
  }
  return out;
}

// Every doubtful case answers false: no keyUsage, two of them, or one that does not decode.
bool signs_with_non_repudiation(const Certificate& cert) {
  const Extension* found = nullptr;
  for (const Extension& e : cert.extensions) {
    if (der::same_bytes(e.oid, kOidKeyUsage)) {
      if (found != nullptr) {
        return false; // present twice
      }
      found = &e;
    }
  }
  if (found == nullptr) {
    return false;
  }
  auto t = der::parse_single(found->value, "keyUsage");
  if (!t) {
    return false;
  }
  auto bits = der::bit_string(*t, "keyUsage");
  // The emptiness test guards bits[0] below. There, C0 and E0 pass, while 80 (digitalSignature
  // alone) and 40 (nonRepudiation alone) do not.
  if (!bits || bits->bits.empty()) {
    return false;
  }
  // Bit 0 is the most significant bit of the first octet.
  return (bits->bits[0] & 0xC0) == 0xC0;
}

} // namespace udf_pkcs11
