// OpenSSL 3 behind the hash and signature-check functions. Every OpenSSL
// object is held by a unique_ptr with its free function, so each early
// return releases what was made.
#include "udf-pkcs11/crypto.h"

#include <memory>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "udf-pkcs11/cms.h"

namespace udf_pkcs11 {
namespace {

// Computes SHA-2 digests and checks RSA PKCS#1 v1.5 and ECDSA signatures from raw key octets. Both
// checks follow one path: the key octets are vetted, pushed into a parameter builder, turned into
// an EVP_PKEY by key_from_params, and used to verify the digest of the message. The RSA key and
// the ECDSA signature go through the strict der reader before OpenSSL sees their numbers. Calls
// share no state of their own; only OpenSSL's error queue outlives a call, and both checks empty
// it on return.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct BnFree {
  void operator()(BIGNUM* p) const { BN_free(p); }
};
struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// A failed check leaves reasons on OpenSSL's per-thread error queue; they are
// dropped when the check returns, so they cannot pile up across calls.
struct ClearErrorsOnExit {
  ~ClearErrorsOnExit() { ERR_clear_error(); }
};

// The fixed detail the signature checks give, whatever the library's reason.
constexpr const char* kSignatureError = "signature error";
// Largest RSA modulus accepted, as OpenSSL's own limit.
constexpr std::size_t kMaxRsaModulusBytes = 16384 / 8;

// The Sha256 case leaves the switch for the final return, which also serves a value outside the
// enum. The EVP_MD objects are OpenSSL's own static ones, so nothing is freed.
const EVP_MD* md_of(Hash h) {
  switch (h) {
  case Hash::Sha384:
    return EVP_sha384();
  case Hash::Sha512:
    return EVP_sha512();
  case Hash::Sha256:
    break;
  }
  return EVP_sha256();
}

// Returns null on failure. The builder only points at pushed big numbers and strings until
// OSSL_PARAM_BLD_to_param copies them, so the caller must keep those alive until this returns. The
// caller also keeps ownership of bld.
Pkey key_from_params(const char* type, OSSL_PARAM_BLD* bld) {
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld));
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) {
    return nullptr;
  }
  EVP_PKEY* key = nullptr;
  // EVP_PKEY_PUBLIC_KEY limits the import to the public half; the raw pointer is owned by nobody
  // until Pkey takes it below.
  if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    return nullptr;
  }
  return Pkey(key);
}

// RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }.
std::expected<std::pair<der::View, der::View>, std::string> rsa_public_key(der::View bits) {
  // The returned views point into bits, sign octets included, so the certificate bytes must
  // outlive them.
  auto seq = der::parse_single(bits, "RSAPublicKey");
  if (!seq)
    return std::unexpected(seq.error());
  if (seq->tag != der::kSequence) {
    return std::unexpected(std::string("DER: RSAPublicKey SEQUENCE değil"));
  }
  der::Reader r(seq->content);
  auto n = r.expect(der::kInteger, "modulus");
  if (!n)
    return std::unexpected(n.error());
  auto nc = der::integer(*n, "modulus");
  if (!nc)
    return std::unexpected(nc.error());
  auto e = r.expect(der::kInteger, "publicExponent");
  if (!e)
    return std::unexpected(e.error());
  auto ec = der::integer(*e, "publicExponent");
  if (!ec)
    return std::unexpected(ec.error());
  if (auto ok = r.finish("RSAPublicKey"); !ok)
    return std::unexpected(ok.error());
  // der::integer never returns an empty view, so [0] is valid; a set top bit means a negative
  // number in two's complement.
  if ((*nc)[0] >= 0x80 || (*ec)[0] >= 0x80) {
    return std::unexpected(std::string("RSA modülü ya da üssü negatif"));
  }
  // The extra octet is the leading zero of a positive INTEGER: a full 16384-bit modulus takes 2048
  // octets plus that zero, 2049 in all.
  if (nc->size() > kMaxRsaModulusBytes + 1) {
    return std::unexpected(std::string("RSA modülü çok büyük (en çok 16384 bit)"));
  }
  // The exponent must be odd, at least 3 and at most 8 content octets. 65537 is 01 00 01 and
  // passes; 01 is refused by the last test, and zero already by the parity test.
  if (ec->size() > 8 || (ec->back() & 1) == 0 || (ec->size() == 1 && (*ec)[0] < 3)) {
    return std::unexpected(std::string("RSA açık üssü geçersiz"));
  }
  return std::pair{*nc, *ec};
}

// Checks the shape only: a SEQUENCE of exactly two positive INTEGERs of at most max_int content
// octets. Whether r and s fit the curve's order is left to EVP_PKEY_verify.
bool ecdsa_sig_is_der(der::View sig, std::size_t max_int) {
  auto seq = der::parse_single(sig, "ECDSA-Sig-Value");
  if (!seq || seq->tag != der::kSequence) {
    return false;
  }
  der::Reader r(seq->content);
  for (int i = 0; i < 2; ++i) {
    auto t = r.expect(der::kInteger, "r/s");
    if (!t)
      return false;
    auto c = der::integer(*t, "r/s");
    // For P-256, max_int is 33: a 32-octet r that starts with 0x80 is stored with a zero in front
    // and still fits.
    if (!c || (*c)[0] >= 0x80 || c->size() > max_int || (c->size() == 1 && (*c)[0] == 0)) {
      return false;
    }
  }
  return r.at_end();
}

} // namespace

der::Bytes digest(Hash hash, der::View data) {
  // Sized for the largest digest OpenSSL has, then cut to the real length, such as 32 octets for
  // SHA-256.
  der::Bytes out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &n, md_of(hash), nullptr) != 1) {
    n = 0; // cannot happen for the built-in digests; an empty digest matches nothing
  }
  out.resize(n);
  return out;
}

std::expected<void, std::string> verify_rsa(const PublicKeyInfo& spki, der::View signature,
                                            der::View message, Hash hash) {
  // Declared first so that it is destroyed last, after the keys and contexts below, on every
  // return path.
  ClearErrorsOnExit clear;
  if (!der::same_bytes(spki.algorithm, oid::kRsaEncryption)) {
    return std::unexpected("imza RSA diyor ama sertifika anahtarı farklı: " +
                           der::oid_text(spki.algorithm));
  }
  auto parts = rsa_public_key(spki.key);
  if (!parts) {
    return std::unexpected("RSA açık anahtar ayrıştırılamadı: " + parts.error());
  }
  // BN_bin2bn reads unsigned big-endian octets, so a leading sign zero changes nothing. The casts
  // to int cannot overflow, as rsa_public_key caps both sizes.
  Bn n(BN_bin2bn(parts->first.data(), static_cast<int>(parts->first.size()), nullptr));
  Bn e(BN_bin2bn(parts->second.data(), static_cast<int>(parts->second.size()), nullptr));
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  Pkey key;
  // Any failed step leaves key null, so all of them end in the one error below.
  if (n && e && bld && OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) == 1 &&
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) == 1) {
    key = key_from_params("RSA", bld.get());
  }
  if (!key) {
    return std::unexpected(std::string("RSA açık anahtar ayrıştırılamadı: ") + kSignatureError);
  }
  if (signature.empty()) {
    return std::unexpected(std::string("imza ayrıştırılamadı: imza boş"));
  }
  const der::Bytes h = digest(hash, message);
  PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  // The padding and digest can only be set after verify_init. EVP_PKEY_verify takes the digest,
  // not the message, and h must come from the same hash as set_signature_md. It returns 0 for a
  // mismatch and may return a negative value for an error, hence the comparison with 1.
  const bool ok =
      ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_CTX_set_signature_md(ctx.get(), md_of(hash)) == 1 &&
      EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), h.data(), h.size()) == 1;
  if (!ok) {
    return std::unexpected(std::string("imza GEÇERSİZ (sertifikayla doğrulanamadı)"));
  }
  return {};
}

std::expected<void, std::string> verify_ecdsa(der::View point, der::View signature,
                                              der::View message) {
  ClearErrorsOnExit clear;
  const char* group = nullptr;
  const char* curve = nullptr;
  Hash hash = Hash::Sha256;
  std::size_t max_int = 0;
  // The point's length alone picks the curve and with it the hash: 65 is a marker octet plus two
  // 32-octet coordinates, 97 the same with 48. max_int is one coordinate plus a sign octet.
  if (point.size() == 65) {
    group = "prime256v1";
    curve = "P-256";
    max_int = 33;
  } else if (point.size() == 97) {
    group = "secp384r1";
    curve = "P-384";
    hash = Hash::Sha384;
    max_int = 49;
  } else {
    return std::unexpected("desteklenmeyen EC nokta uzunluğu " + std::to_string(point.size()) +
                           " (yalnız P-256/P-384 sıkıştırılmamış)");
  }
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  Pkey key;
  // 0x04 marks an uncompressed point. Reading point[0] relies on the length test above having
  // refused an empty point.
  if (bld && point[0] == 0x04 &&
      OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0) == 1 &&
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                       point.size()) == 1) {
    key = key_from_params("EC", bld.get());
  }
  if (key) {
    // fromdata takes any octets; the point must lie on the curve.
    PkeyCtx check(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) != 1) {
      key.reset();
    }
  }
  if (!key) {
    return std::unexpected(std::string(curve) +
                           " açık anahtar ayrıştırılamadı: " + kSignatureError);
  }
  // Runs after the key checks, so a bad key is reported before a bad signature.
  if (!ecdsa_sig_is_der(signature, max_int)) {
    return std::unexpected(std::string("ECDSA imza (DER) ayrıştırılamadı: ") + kSignatureError);
  }
  const der::Bytes h = digest(hash, message);
  PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  const bool ok =
      ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
      EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), h.data(), h.size()) == 1;
  if (!ok) {
    return std::unexpected("imza GEÇERSİZ (" + std::string(curve) + " sertifikayla doğrulanamadı)");
  }
  return {};
}

} // namespace udf_pkcs11
