// Decoding and re-encoding of ContentInfo, SignedData and SignerInfo. The
// builders that need a hash live in cms_build.cpp, so this file (the part
// that reads outside bytes) links without a crypto library.
#include "udf-pkcs11/cms.h"

#include <algorithm>

namespace udf_pkcs11 {
namespace {

using der::Bytes;
using der::pass;
using der::Reader;
using der::Result;
using der::Tlv;
using der::View;

std::unexpected<std::string> fail(std::string_view why) {
  return std::unexpected("CMS: " + std::string(why));
}

// Reads an OID and at most one parameter element. Absent parameters and an explicit NULL stay
// distinct: the first leaves params unset, the second stores the bytes 05 00. The whole encoding
// is kept as well, so writing it back preserves that difference.
Result<AlgorithmId> algorithm(const Tlv& t, std::string_view what) {
  if (t.tag != der::kSequence) {
    return fail(std::string(what) + ": AlgorithmIdentifier SEQUENCE değil");
  }
  AlgorithmId a;
  a.whole = t.whole;
  Reader r(t.content);
  auto o = r.expect(der::kOid, what);
  if (!o)
    return pass(o);
  auto oc = der::oid(*o, what);
  if (!oc)
    return pass(oc);
  a.oid = *oc;
  if (!r.at_end()) {
    auto p = r.next();
    if (!p)
      return pass(p);
    if (auto ok = der::check_der(*p); !ok)
      return pass(ok);
    a.params = p->whole;
  }
  if (auto ok = r.finish(what); !ok)
    return pass(ok);
  return a;
}

// The values go through a SetOf, so their order in the vector does not affect the result. The
// attribute is rebuilt from its parts because its stored bytes may have held the values in another
// order.
Bytes encode_attribute(const Attribute& a) {
  der::SetOf values;
  for (const Tlv& v : a.values) {
    (void)values.insert(v.whole); // distinct: checked when decoded or built
  }
  const Bytes oid_tlv = der::tlv(der::kOid, a.oid);
  const Bytes set = values.encode(der::kSet);
  return der::wrap(der::kSequence, {oid_tlv, set});
}

// Decodes in two passes: each attribute's values are put in order first, then the attributes are
// ordered by their rebuilt encodings. Both signedAttrs and unsignedAttrs take this path.
Result<std::vector<Attribute>> attributes(View set_content, std::string_view what) {
  auto items = der::set_of(set_content, what);
  if (!items)
    return pass(items);
  std::vector<Attribute> out;
  for (const Tlv& item : *items) {
    if (item.tag != der::kSequence) {
      return fail(std::string(what) + ": Attribute SEQUENCE değil");
    }
    Reader r(item.content);
    Attribute a;
    auto o = r.expect(der::kOid, "attrType");
    if (!o)
      return pass(o);
    auto oc = der::oid(*o, "attrType");
    if (!oc)
      return pass(oc);
    a.oid = *oc;
    auto values = r.expect(der::kSet, "attrValues");
    if (!values)
      return pass(values);
    auto vs = der::set_of(values->content, "attrValues");
    if (!vs)
      return pass(vs);
    // Values are kept as opaque elements whatever the attribute type, so their nested encoding is
    // checked here; nothing later in the decoding looks inside them.
    for (const Tlv& v : *vs) {
      if (auto ok = der::check_der(v); !ok)
        return pass(ok);
    }
    a.values = std::move(*vs);
    if (auto ok = r.finish("Attribute"); !ok)
      return pass(ok);
    out.push_back(std::move(a));
  }
  // Sorting the sets inside may have changed the attributes' encodings, so
  // the set is put in the order of the encodings that will be written.
  std::vector<std::pair<Bytes, std::size_t>> keyed;
  // Each key carries the attribute's index, so the bytes can be sorted without moving the
  // attributes, which are then picked out by index.
  for (std::size_t i = 0; i < out.size(); ++i) {
    keyed.emplace_back(encode_attribute(out[i]), i);
  }
  std::stable_sort(keyed.begin(), keyed.end());
  // Duplicates must be looked for again after the inner sort. Two attributes with the same OID and
  // values stored as {A, B} and {B, A} differ in the input but have equal encodings now. Equal
  // keys are neighbours after sorting, so one pass over adjacent pairs finds them.
  for (std::size_t i = 1; i < keyed.size(); ++i) {
    if (keyed[i - 1].first == keyed[i].first) {
      return fail(std::string(what) + ": SET OF içinde iki eş öğe var");
    }
  }
  std::vector<Attribute> sorted;
  for (auto& k : keyed) {
    sorted.push_back(std::move(out[k.second]));
  }
  return sorted;
}

// Reads the fields in their fixed order and then writes the SignerInfo anew from them. Most fields
// are views into the input, which must outlive the result; the encoding owns its bytes.
Result<SignerInfo> signer_info(const Tlv& t) {
  if (t.tag != der::kSequence) {
    return fail("SignerInfo SEQUENCE değil");
  }
  SignerInfo s;
  Reader r(t.content);
  auto version = r.expect(der::kInteger, "SignerInfo version");
  if (!version)
    return pass(version);
  if (auto ok = der::integer(*version, "SignerInfo version"); !ok)
    return pass(ok);
  s.version = version->whole;
  auto sid = r.next();
  if (!sid)
    return pass(sid);
  s.sid = sid->whole;
  // The tag chooses the identifier's form: a SEQUENCE is issuer and serial number, a primitive [0]
  // is a key identifier. The whole element is kept in both cases for writing, while the separate
  // parts serve signer_certificate.
  if (sid->tag == der::kSequence) {
    Reader ias(sid->content);
    auto issuer = ias.expect(der::kSequence, "sid issuer");
    if (!issuer)
      return pass(issuer);
    if (auto ok = check_name(issuer->whole); !ok)
      return pass(ok);
    auto serial = ias.expect(der::kInteger, "sid serialNumber");
    if (!serial)
      return pass(serial);
    auto sc = der::integer(*serial, "sid serialNumber");
    if (!sc)
      return pass(sc);
    if (auto ok = ias.finish("IssuerAndSerialNumber"); !ok)
      return pass(ok);
    s.sid_issuer = issuer->whole;
    // Only the INTEGER's content is kept, without tag and length, because signer_certificate
    // compares it with the certificate's serial in the same form.
    s.sid_serial = *sc;
  } else if (sid->tag == der::context(0, false)) {
    s.by_key_id = true;
    s.key_id = sid->content;
  } else {
    return fail("SignerIdentifier tanınmıyor");
  }
  auto digest = r.next();
  if (!digest)
    return pass(digest);
  auto da = algorithm(*digest, "digestAlgorithm");
  if (!da)
    return pass(da);
  s.digest_algorithm = *da;
  auto signed_attrs = r.optional(der::context(0, true));
  if (!signed_attrs)
    return pass(signed_attrs);
  // An absent field leaves the optional unset, which differs from a present but empty set: only a
  // present one is written again below.
  if (*signed_attrs) {
    auto attrs = attributes((*signed_attrs)->content, "signedAttrs");
    if (!attrs)
      return pass(attrs);
    s.signed_attrs = std::move(*attrs);
  }
  auto sig_alg = r.next();
  if (!sig_alg)
    return pass(sig_alg);
  auto sa = algorithm(*sig_alg, "signatureAlgorithm");
  if (!sa)
    return pass(sa);
  s.signature_algorithm = *sa;
  auto sig = r.expect(der::kOctetString, "signature");
  if (!sig)
    return pass(sig);
  s.signature = sig->content;
  // The content is for callers that need the signature value; the whole element goes back into the
  // encoding with its header.
  s.signature_tlv = sig->whole;
  auto unsigned_attrs = r.optional(der::context(1, true));
  if (!unsigned_attrs)
    return pass(unsigned_attrs);
  if (*unsigned_attrs) {
    auto attrs = attributes((*unsigned_attrs)->content, "unsignedAttrs");
    if (!attrs)
      return pass(attrs);
    s.unsigned_attrs = std::move(*attrs);
  }
  if (auto ok = r.finish("SignerInfo"); !ok)
    return pass(ok);

  // The order of these appends is the SignerInfo field order and must match the reads above.
  // Everything but the attributes is copied as stored. The attributes are written sorted, so input
  // that was not in DER order gets a different encoding here, and the outer length is computed
  // afresh.
  Bytes body(s.version.begin(), s.version.end());
  body.insert(body.end(), s.sid.begin(), s.sid.end());
  body.insert(body.end(), s.digest_algorithm.whole.begin(), s.digest_algorithm.whole.end());
  if (s.signed_attrs) {
    const Bytes a = encode_attributes(der::context(0, true), *s.signed_attrs);
    body.insert(body.end(), a.begin(), a.end());
  }
  body.insert(body.end(), s.signature_algorithm.whole.begin(), s.signature_algorithm.whole.end());
  body.insert(body.end(), s.signature_tlv.begin(), s.signature_tlv.end());
  if (s.unsigned_attrs) {
    const Bytes a = encode_attributes(der::context(1, true), *s.unsigned_attrs);
    body.insert(body.end(), a.begin(), a.end());
  }
  s.encoding = der::tlv(der::kSequence, body);
  return s;
}

// A SEQUENCE must decode as an X.509 certificate or the whole set is refused. The tagged choices
// [0] to [3] are only checked as DER and leave cert unset, but their bytes stay in the set for
// writing.
Result<std::vector<CertificateChoice>> certificate_set(View content) {
  auto items = der::set_of(content, "certificates");
  if (!items)
    return pass(items);
  std::vector<CertificateChoice> out;
  for (const Tlv& item : *items) {
    CertificateChoice c;
    c.whole = item.whole;
    if (item.tag == der::kSequence) {
      auto cert = decode_certificate(item.whole);
      if (!cert)
        return pass(cert);
      c.cert = *cert;
    } else if (item.tag >= der::context(0, true) && item.tag <= der::context(3, true)) {
      // Older and attribute certificate formats: kept, never used.
      if (auto ok = der::check_der(item); !ok)
        return pass(ok);
    } else {
      return fail("certificates içinde tanınmayan öğe");
    }
    out.push_back(c);
  }
  return out;
}

} // namespace

// The type is returned without being judged, so a caller must compare it with kSignedData before
// passing the content to decode_signed_data, as add_signer does. The returned views point into
// `bytes`.
Result<ContentInfo> decode_content_info(View bytes) {
  auto outer = der::parse_single(bytes, "ContentInfo");
  if (!outer)
    return pass(outer);
  if (outer->tag != der::kSequence) {
    return fail("ContentInfo SEQUENCE değil");
  }
  Reader r(outer->content);
  auto type = r.expect(der::kOid, "contentType");
  if (!type)
    return pass(type);
  auto tc = der::oid(*type, "contentType");
  if (!tc)
    return pass(tc);
  auto explicit_content = r.expect(der::context(0, true), "content");
  if (!explicit_content)
    return pass(explicit_content);
  if (auto ok = r.finish("ContentInfo"); !ok)
    return pass(ok);
  // The [0] tag is EXPLICIT, so its content is itself a complete element. That element is returned
  // with its header, as decode_signed_data parses it from the tag on.
  auto inner = der::parse_single(explicit_content->content, "content");
  if (!inner)
    return pass(inner);
  if (auto ok = der::check_der(*inner); !ok)
    return pass(ok);
  return ContentInfo{*tc, inner->whole};
}

// Fields are read in their encoded order, with certificates and crls optional. The parts that need
// no interpretation are kept as whole elements, so encode_signed_data can write them back
// unchanged. The views in the result refer to the bytes behind `element`, which must stay alive as
// long as it is used.
Result<SignedData> decode_signed_data(View element) {
  auto outer = der::parse_single(element, "SignedData");
  if (!outer)
    return pass(outer);
  if (outer->tag != der::kSequence) {
    return fail("SignedData SEQUENCE değil");
  }
  SignedData sd;
  Reader r(outer->content);
  auto version = r.expect(der::kInteger, "SignedData version");
  if (!version)
    return pass(version);
  if (auto ok = der::integer(*version, "SignedData version"); !ok)
    return pass(ok);
  sd.version = version->whole;
  auto digests = r.expect(der::kSet, "digestAlgorithms");
  if (!digests)
    return pass(digests);
  auto ds = der::set_of(digests->content, "digestAlgorithms");
  if (!ds)
    return pass(ds);
  for (const Tlv& d : *ds) {
    // The parsed form is dropped: this call only validates, and the whole element is what gets
    // written again.
    if (auto ok = algorithm(d, "digestAlgorithm"); !ok)
      return pass(ok);
    sd.digest_algorithms.push_back(d.whole);
  }
  auto encap = r.expect(der::kSequence, "encapContentInfo");
  if (!encap)
    return pass(encap);
  {
    Reader e(encap->content);
    auto type = e.expect(der::kOid, "eContentType");
    if (!type)
      return pass(type);
    if (auto ok = der::oid(*type, "eContentType"); !ok)
      return pass(ok);
    auto content = e.optional(der::context(0, true));
    if (!content)
      return pass(content);
    // Embedded content is accepted and only flagged here; its bytes remain part of
    // encap_content_info. Refusing a signature that is not detached is left to the caller.
    if (*content) {
      auto octets = der::parse_single((*content)->content, "eContent");
      if (!octets)
        return pass(octets);
      if (auto ok = der::octet_string(*octets, "eContent"); !ok)
        return pass(ok);
      sd.has_econtent = true;
    }
    if (auto ok = e.finish("encapContentInfo"); !ok)
      return pass(ok);
  }
  sd.encap_content_info = encap->whole;
  auto certs = r.optional(der::context(0, true));
  if (!certs)
    return pass(certs);
  if (*certs) {
    auto set = certificate_set((*certs)->content);
    if (!set)
      return pass(set);
    sd.certificates = std::move(*set);
  }
  auto crls = r.optional(der::context(1, true));
  if (!crls)
    return pass(crls);
  if (*crls) {
    auto set = der::set_of((*crls)->content, "crls");
    if (!set)
      return pass(set);
    std::vector<View> wholes;
    // CRLs are not interpreted, only checked as DER and kept for writing back.
    for (const Tlv& c : *set) {
      if (auto ok = der::check_der(c); !ok)
        return pass(ok);
      wholes.push_back(c.whole);
    }
    sd.crls = std::move(wholes);
  }
  auto signers = r.expect(der::kSet, "signerInfos");
  if (!signers)
    return pass(signers);
  // Read as a sequence, not with set_of, because the stored bytes are not what decides order or
  // equality here. signer_info may reorder attributes, so sorting and the search for duplicates
  // wait until every new encoding exists.
  auto items = der::sequence_of(signers->content, "signerInfos");
  if (!items)
    return pass(items);
  for (const Tlv& item : *items) {
    auto s = signer_info(item);
    if (!s)
      return pass(s);
    sd.signer_infos.push_back(std::move(*s));
  }
  std::stable_sort(
      sd.signer_infos.begin(), sd.signer_infos.end(),
      [](const SignerInfo& a, const SignerInfo& b) { return a.encoding < b.encoding; });
  for (std::size_t i = 1; i < sd.signer_infos.size(); ++i) {
    if (sd.signer_infos[i - 1].encoding == sd.signer_infos[i].encoding) {
      return fail("signerInfos: SET OF içinde iki eş öğe var");
    }
  }
  if (auto ok = r.finish("SignedData"); !ok)
    return pass(ok);
  return sd;
}

const Certificate* signer_certificate(const SignedData& sd, const SignerInfo& si) {
  const Certificate* first = nullptr;
  for (const CertificateChoice& c : *sd.certificates) {
    if (!c.cert) {
      continue;
    }
    if (first == nullptr) {
      first = &*c.cert;
    }
    // DER is canonical: equal names have equal encodings.
    if (!si.by_key_id && der::same_bytes(c.cert->serial, si.sid_serial) &&
        der::same_bytes(c.cert->issuer, si.sid_issuer)) {
      return &*c.cert;
    }
  }
  return first;
}

// The tag is the only difference between the stored and the signed form: the same attributes give
// 0xA0 first in a SignerInfo and 0x31 first in the bytes a signature covers, with identical length
// and content after it.
Bytes encode_attributes(uint8_t tag, const std::vector<Attribute>& attrs) {
  der::SetOf set;
  for (const Attribute& a : attrs) {
    (void)set.insert(encode_attribute(a)); // distinct: checked when decoded
  }
  return set.encode(tag);
}

// Version, digest algorithms, encapsulated content and CRLs come from `sd`; only the two given
// sets are new. The sets sort themselves, so callers may insert in any order.
Bytes encode_signed_data(const SignedData& sd, const der::SetOf& certificates,
                         const der::SetOf& signer_infos) {
  der::SetOf digests;
  for (View d : sd.digest_algorithms) {
    (void)digests.insert(d);
  }
  const Bytes digest_set = digests.encode(der::kSet);
  const Bytes cert_set = certificates.encode(der::context(0, true));
  // Stays empty when the field was absent, and then adds no bytes to the sequence below. A present
  // but empty set still gets its [1] header.
  Bytes crl_set;
  if (sd.crls) {
    der::SetOf crls;
    for (View c : *sd.crls) {
      (void)crls.insert(c);
    }
    crl_set = crls.encode(der::context(1, true));
  }
  const Bytes signer_set = signer_infos.encode(der::kSet);
  return der::wrap(der::kSequence,
                   {sd.version, digest_set, sd.encap_content_info, cert_set, crl_set, signer_set});
}

// `signed_data` must be the complete SEQUENCE with its header, since [0] is EXPLICIT and wraps it
// without replacing its tag.
Bytes encode_content_info(View signed_data) {
  const Bytes type = der::tlv(der::kOid, oid::kSignedData);
  const Bytes content = der::tlv(der::context(0, true), signed_data);
  return der::wrap(der::kSequence, {type, content});
}

// `value` must be one complete element, header included. With a single value there is nothing to
// sort, so the SET is written directly.
Bytes make_attribute(View oid_content, View value) {
  const Bytes oid_tlv = der::tlv(der::kOid, oid_content);
  const Bytes set = der::tlv(der::kSet, value);
  return der::wrap(der::kSequence, {oid_tlv, set});
}

} // namespace udf_pkcs11
