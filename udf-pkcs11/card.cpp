// Certificate and key selection over the PKCS#11 operations, and the card
// listing. The listing and the signing command run the same selection, so
// the card signs with the certificate the user was shown.
#include "udf-pkcs11/card.h"

#include "udf-pkcs11/x509.h"

namespace udf_pkcs11 {

// Certificates are tried in the order the module returns them, and the search stops at the first
// preferred one. A failed attribute read ends the whole search, while a certificate without a
// value or one that does not decode is only passed over.
P11Result<CardCert> find_signing_cert(const Module& module, ck_session_handle_t session) {
  auto objects = module.find_objects(session, {{CKA_CLASS, CKO_CERTIFICATE}});
  if (!objects) {
    return std::unexpected(objects.error());
  }
  if (objects->empty()) {
    return std::unexpected(std::string("Kartta sertifika (CKO_CERTIFICATE) bulunamadı."));
  }
  std::optional<CardCert> fallback;
  for (ck_object_handle_t object : *objects) {
    auto value = module.get_attribute(session, object, CKA_VALUE);
    if (!value) {
      return std::unexpected(value.error());
    }
    if (!*value) {
      continue;
    }
    auto cert = decode_certificate(**value);
    if (!cert) {
      continue;
    }
    auto id = module.get_attribute(session, object, CKA_ID);
    if (!id) {
      return std::unexpected(id.error());
    }
    // The certificate is judged before its bytes are moved into the result below; nothing reads
    // the decoded form after that move.
    const bool preferred = signs_with_non_repudiation(*cert);
    if (preferred || !fallback) {
      CardCert found{std::move(**value), std::move(*id)};
      if (preferred) {
        return found;
      }
      fallback = std::move(found);
    }
  }
  if (!fallback) {
    return std::unexpected(std::string("İmza sertifikası bulunamadı."));
  }
  return std::move(*fallback);
}

// The id comes from find_signing_cert. Without one the search template holds only the class, so
// the first private key found is taken and its link to the certificate is not checked.
P11Result<ck_object_handle_t> find_private_key(const Module& module, ck_session_handle_t session,
                                               const std::optional<std::vector<uint8_t>>& id) {
  std::vector<TemplateAttr> search{{CKA_CLASS, CKO_PRIVATE_KEY}};
  if (id) {
    search.push_back({CKA_ID, *id});
  }
  auto keys = module.find_objects(session, search);
  if (!keys) {
    return std::unexpected(keys.error());
  }
  if (keys->empty()) {
    return std::unexpected(std::string("İmza sertifikasıyla eşleşen özel anahtar bulunamadı."));
  }
  return keys->front();
}

P11Result<std::vector<CardInfo>> list_cards(std::string_view module_path) {
  auto module = Module::load(module_path);
  if (!module) {
    return std::unexpected(module.error());
  }
  auto slots = module->slots_with_token();
  if (!slots) {
    return std::unexpected(slots.error());
  }
  std::vector<CardInfo> cards;
  // The position counts skipped slots too: if the second of three slots has no usable certificate,
  // the listed cards carry 0 and 2.
  for (std::size_t position = 0; position < slots->size(); ++position) {
    auto session = module->open_session((*slots)[position]);
    if (!session) {
      continue;
    }
    auto cert = find_signing_cert(*module, *session);
    if (cert) {
      CardInfo card{cert->der, "?", "", position};
      // The selection returns only bytes, so they are decoded again for display. Should that fail,
      // the subject stays "?" and the serial empty.
      if (auto c = decode_certificate(card.der)) {
        card.serial = serial_text(c->serial);
        card.subject = common_name(c->subject);
      }
      cards.push_back(std::move(card));
    }
    // Reached with or without a certificate, so each opened session is closed before the next
    // slot.
    module->entry().C_CloseSession(*session);
  }
  if (cards.empty()) {
    return std::unexpected(std::string("İmza sertifikalı kart bulunamadı."));
  }
  return cards;
}

} // namespace udf_pkcs11
