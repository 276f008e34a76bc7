// Which certificate of a card signs, the private key that belongs to it,
// and the listing of the cards that can sign. Nothing here writes to a card
// and no PIN is needed for the listing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "udf-pkcs11/pkcs11.h"

namespace udf_pkcs11 {

// A card's signing certificate: the certificate object's CKA_VALUE and CKA_ID.
struct CardCert {
  std::vector<uint8_t> der;
  std::optional<std::vector<uint8_t>> id;
};

// One card of the listing.
struct CardInfo {
  std::vector<uint8_t> der;
  std::string subject; // common name of the subject, or "?"
  std::string serial;  // serial text
  uint64_t slot = 0;   // position in slots_with_token(), not a PKCS#11 slot id
};

// The first certificate whose keyUsage allows digitalSignature and
// nonRepudiation, else the first that decodes.
P11Result<CardCert> find_signing_cert(const Module& module, ck_session_handle_t session);

// The first private key with CKA_ID `id` (any private key without an id).
P11Result<ck_object_handle_t> find_private_key(const Module& module, ck_session_handle_t session,
                                               const std::optional<std::vector<uint8_t>>& id);

// Loads the module, reads every slot with a token without logging in and
// releases the module again. Never an empty list.
P11Result<std::vector<CardInfo>> list_cards(std::string_view module_path);

} // namespace udf_pkcs11
