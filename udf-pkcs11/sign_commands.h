// The bodies of the signing commands (card listing, signing with the PIN
// policy, verification, removal) as plain functions of their decoded
// arguments, for the command dispatcher to call. Results are the records the
// front end receives; errors are the Turkish texts it shows. The PIN never
// reaches a log line, an error text or a result, and every copy of it that
// these functions make or are handed is wiped before they return.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "udf-pkcs11/card.h"
#include "udf-pkcs11/signature.h"

namespace norvak_app {

// One card of the listing, as the front end gets it.
struct CardCert {
  std::string subject;
  std::string serial;
  uint64_t slot = 0; // passed back unchanged as `slot` of sign_udf_file
  bool already_signed = false;
};

// The answer of sign_list_cards: the cards of the module `dll`, tagged with
// the detection number `seq` the request carried, so that the page can drop
// the answer of an older detection that arrives after a newer one (see
// CardDetections).
struct CardListing {
  uint64_t seq = 0;
  std::string dll;
  std::vector<CardCert> cards;
};

struct SignerInfo {
  std::string name, issuer, serial, signed_at, cert_not_before, cert_not_after, cert_time_warning;
};

struct SignatureStatus {
  bool signed_ = false; // JSON "signed"
  bool valid = false;
  std::string signer, serial, signed_at;
  std::vector<SignerInfo> signers;
  std::string error;
};

// (subject common name, serial text) of the document's current signers.
using Signers = std::vector<std::pair<std::string, std::string>>;

// Writes a whole file atomically (the shell's write_atomic); nothing or its
// error text.
using AtomicWriter = std::function<std::expected<void, std::string>(
    const std::string& path, std::span<const uint8_t> bytes)>;

// The sequence rule of card detection: each detection takes the next number
// and names its module; only the answer of the newest detection, for the
// module it named, is shown. An older answer (success or failure) arriving
// later is dropped, so the list on screen always belongs to the module named.
class CardDetections {
public:
  // Starts a detection for `dll`; its number goes out as `seq`.
  uint64_t begin(std::string_view dll);
  // Whether the answer to detection `seq` is still wanted.
  bool is_current(uint64_t seq) const;
  // Whether a listing is the newest detection's, for the module it named.
  bool accept(const CardListing& answer) const;

private:
  mutable std::mutex mutex_;
  uint64_t latest_ = 0;
  std::string dll_;
};

// ---- Command bodies (arguments in the command table's order) ----

// `sign_list_cards` (dll, path optional, seq optional: 0 when absent).
std::expected<CardListing, std::string>
sign_list_cards(const std::string& dll, const std::optional<std::string>& path, uint64_t seq = 0);

// `sign_udf_file` (path, dll, pin, slot) plus the shell's atomic writer. The
// decoded `pin` is wiped (its whole buffer) before the call returns, on
// every path; the dispatcher wipes its own copies (request body, JSON value)
// with udf_pkcs11::secure_wipe and wipe_strings.
std::expected<SignatureStatus, std::string> sign_udf_file(const std::string& path,
                                                          const std::string& dll, std::string& pin,
                                                          uint64_t slot, const AtomicWriter& write);

// `verify_signature` (path).
std::expected<SignatureStatus, std::string> verify_signature(const std::string& path);

// `remove_signature` (path) plus the shell's atomic writer.
std::expected<SignatureStatus, std::string> remove_signature(const std::string& path,
                                                             const AtomicWriter& write);

// ---- PIN policy and card login ----

// Loads the module, checks the PIN against the token's facts before any
// login, logs in, refuses a signer already in the document, signs, and
// always logs out (when logged in) and closes the session.
std::expected<std::vector<uint8_t>, std::string>
sign_with_pin_policy(std::string_view module, std::string_view pin, uint64_t slot_index,
                     const Signers& existing, std::span<const uint8_t> document);

struct LoginContext {
  std::string_view pin;
  const udf_pkcs11::Module& module;
  ck_session_handle_t session;
  bool logged_in = false; // set by login_and_sign; decides C_Logout
  const Signers& existing;
  std::span<const uint8_t> document;
};

std::expected<std::vector<uint8_t>, std::string> login_and_sign(LoginContext& context);

// Signs `to_sign` on the card with the private key of CKA_ID `id`.
std::expected<std::vector<uint8_t>, std::string>
card_sign_callback(const udf_pkcs11::Module& module, ck_session_handle_t session,
                   const std::optional<std::vector<uint8_t>>& id, std::span<const uint8_t> to_sign);

std::vector<CardCert> mark_already_signed(const std::vector<udf_pkcs11::CardInfo>& cards,
                                          const std::vector<std::string>& serials);
SignatureStatus signature_status_from(const udf_pkcs11::SignatureReport& report);

// ---- JSON records, keys in the order the front end reads them ----

nlohmann::ordered_json to_json(const CardListing& listing);
nlohmann::ordered_json to_json(const SignatureStatus& status);

// Wipes every string inside a JSON value (a decoded request that held the PIN).
void wipe_strings(nlohmann::json& value);

} // namespace norvak_app
