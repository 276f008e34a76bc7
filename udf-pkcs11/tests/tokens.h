// SoftHSM2 tokens made afresh for a test binary: a test CA, RSA-2048 and
// P-256 user certificates made with openssl, imported into software tokens
// with softhsm2-util and pkcs11-tool, and SOFTHSM2_CONF pointing at a temp
// folder, so that no system token is touched. Made once per process.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/testing/peer.h"
#include "base/zip.h"
#include "udf-pkcs11/card.h"

namespace udf_pkcs11::testing {

inline constexpr const char* kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";

struct TestTokens {
  base::testing::TempDir dir;
  bool ok = false;
  std::string setup_output; // what the setup printed, for a failed setup
  std::string file(const std::string& name) const { return dir.file(name); }
  std::vector<uint8_t> bytes(const std::string& name) const {
    return base::testing::read_file(file(name));
  }
};

// Token "tokA" (PIN 123456): RSA-2048 "Ayşe Yılmaz", serial 10:01, id 01.
// Token "tokB" (PIN 654321): RSA-2048 "Mehmet Öz", serial 10:02, id 02.
// Token "tokC" (PIN 111111): "Can Demir (DS)" with keyUsage digitalSignature
//   only (serial 20:01, id 21) and "Can Demir" with digitalSignature and
//   nonRepudiation (serial 20:02, id 22).
// Not on a token: P-256 "Elif Kaya" (ec.pem/ec.key, serial 10:03), P-384
//   "Ece Tan" (ec384.*, serial 10:04). CA: ca.pem, ca.key.
inline const TestTokens& test_tokens() {
  static TestTokens t; // its folder goes when the process ends
  static const bool made = [](TestTokens* tokens) {
    const std::string d = tokens->dir.path();
    const std::string conf = d + "/softhsm2.conf";
    base::testing::write_file(conf, "directories.tokendir = " + d +
                                        "/tokens\nobjectstore.backend = file\n"
                                        "log.level = ERROR\nslots.removable = false\n");
    setenv("SOFTHSM2_CONF", conf.c_str(), 1);
    const std::string script = R"SH(
set -e
cd "$1"
mkdir tokens
M=/usr/lib/softhsm/libsofthsm2.so
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 \
  -subj "/CN=Norvak Test CA" -set_serial 1 -utf8 2>/dev/null
printf 'keyUsage=critical,digitalSignature,nonRepudiation\nsubjectKeyIdentifier=hash\n' > nr.ext
printf 'keyUsage=critical,digitalSignature\n' > ds.ext
user() { # name key-options cn serial ext
  openssl req -new -newkey "$2" -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$3" -utf8 2>/dev/null
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -set_serial "$4" -days 365 \
    -extfile "$5" -out "$1.pem" 2>/dev/null
  openssl x509 -in "$1.pem" -outform DER -out "$1.der"
}
user a rsa:2048 "Ayşe Yılmaz" 0x1001 nr.ext
user b rsa:2048 "Mehmet Öz" 0x1002 nr.ext
user c1 rsa:2048 "Can Demir (DS)" 0x2001 ds.ext
user c2 rsa:2048 "Can Demir" 0x2002 nr.ext
openssl ecparam -name prime256v1 -out p256.param
user ec ec:p256.param "Elif Kaya" 0x1003 nr.ext
openssl ecparam -name secp384r1 -out p384.param
user ec384 ec:p384.param "Ece Tan" 0x1004 nr.ext
token() { # label pin
  softhsm2-util --init-token --free --label "$1" --pin "$2" --so-pin 12345678 >/dev/null
}
put() { # token pin name id
  softhsm2-util --import "$3.key" --token "$1" --label "$3" --id "$4" --pin "$2" >/dev/null
  pkcs11-tool --module $M --token-label "$1" --login --pin "$2" --write-object "$3.der" \
    --type cert --id "$4" --label "$3" >/dev/null 2>&1
}
token tokA 123456; put tokA 123456 a 01
token tokB 654321; put tokB 654321 b 02
token tokC 111111; put tokC 111111 c1 21; put tokC 111111 c2 22
echo done
)SH";
    base::testing::write_file(d + "/make.sh", script);
    auto r = base::testing::run_command("bash '" + d + "/make.sh' '" + d + "' 2>&1");
    tokens->setup_output = r.output;
    tokens->ok = r.status == 0 && r.output.find("done") != std::string::npos;
    return true;
  }(&t);
  (void)made;
  return t;
}

// The position (the `slot` of the card listing) of the token whose card
// lists `subject`; the end of the list when none does.
inline uint64_t card_slot(const std::string& subject) {
  auto cards = list_cards(kSoftHsm);
  if (cards) {
    for (const auto& c : *cards) {
      if (c.subject == subject)
        return c.slot;
    }
  }
  return cards ? cards->size() : 0;
}

// The small document every signing test starts from: content.xml with
// Turkish text, a second entry stored uncompressed, and a folder.
inline std::vector<uint8_t> fixture_udf(const std::string& text = "Dava dilekçesi — örnek") {
  base::ZipWriter zip;
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<template "
                          "format_id=\"1.8\"><content><![CDATA[" +
                          text + "]]></content><elements resolver=\"hvl-default\"/></template>";
  (void)zip.add("content.xml", std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
  const std::string props = "<properties><pageFormat mediaSizeName=\"1\"/></properties>";
  (void)zip.add("documentproperties.xml",
                std::span(reinterpret_cast<const uint8_t*>(props.data()), props.size()),
                {base::kZipStored, 0});
  (void)zip.add("images/", {});
  return std::move(zip).finish().value();
}

} // namespace udf_pkcs11::testing
