// The signing commands and the PIN policy. The policy refuses every login
// that could cost the card a try (empty PIN, locked PIN, last try, a length
// the card rejects) before C_Login is ever called.
#include "udf-pkcs11/sign_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "udf-pkcs11/secret.h"

namespace norvak_app {
namespace {

// "No such file or directory (os error 2)": the system's text and code.
std::string os_error(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// Reads until end of file and hands back all the bytes, or the system's error text if opening or
// reading fails. A directory opens without error here and fails at the first read instead, which
// gives "Is a directory (os error 21)". An empty file gives an empty vector, not an error.
std::expected<std::vector<uint8_t>, std::string> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(os_error(errno));
  }
  std::vector<uint8_t> out;
  uint8_t buf[1 << 16];
  for (;;) {
    // One read may return fewer bytes than asked for, so the loop relies on n alone. A 150000-byte
    // file needs at least three rounds: 65536, 65536 and 18928 bytes.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the read before any data arrived; trying again loses nothing.
      if (errno == EINTR) {
        continue;
      }
      // Saved before the close, which may itself change errno.
      const int code = errno;
      ::close(fd);
      return std::unexpected(os_error(code));
    }
    if (n == 0) {
      break;
    }
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

// Wipes a string when the scope ends, whichever way it ends.
class WipeOnExit {
public:
  explicit WipeOnExit(std::string& s) : s_(s) {}
  // Runs after the return value has been built, so code in the scope may use the string up to its
  // last statement.
  ~WipeOnExit() { udf_pkcs11::secure_wipe(s_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
  // A reference, not a copy: the caller's own buffer is wiped, and that string must outlive the
  // guard.
  std::string& s_;
};

// ordered_json keeps keys in insertion order, so the order of these lines is the order in the
// output.
nlohmann::ordered_json signer_json(const SignerInfo& s) {
  nlohmann::ordered_json j;
  j["name"] = s.name;
  j["issuer"] = s.issuer;
  j["serial"] = s.serial;
  j["signed_at"] = s.signed_at;
  j["cert_not_before"] = s.cert_not_before;
  j["cert_not_after"] = s.cert_not_after;
  j["cert_time_warning"] = s.cert_time_warning;
  return j;
}

} // namespace

// Number and module name change under one lock, so accept cannot see the new number with the old
// module. Numbers start at 1, so once a detection has begun, the 0 of a request without a number
// does not match.
uint64_t CardDetections::begin(std::string_view dll) {
  std::lock_guard lock(mutex_);
  dll_ = std::string(dll);
  return ++latest_;
}

// Looks at the number alone, which also suits a failed detection: its answer is an error text and
// carries no CardListing to pass to accept.
bool CardDetections::is_current(uint64_t seq) const {
  std::lock_guard lock(mutex_);
  return seq == latest_;
}

bool CardDetections::accept(const CardListing& answer) const {
  std::lock_guard lock(mutex_);
  return answer.seq == latest_ && answer.dll == dll_;
}

// Compares serial texts only, not subject names. Cards keep their order, and with no serials every
// card comes out unmarked.
std::vector<CardCert> mark_already_signed(const std::vector<udf_pkcs11::CardInfo>& cards,
                                          const std::vector<std::string>& serials) {
  std::vector<CardCert> out;
  out.reserve(cards.size());
  for (const udf_pkcs11::CardInfo& c : cards) {
    bool signed_before = false;
    for (const std::string& s : serials) {
      signed_before = signed_before || s == c.serial;
    }
    out.push_back(CardCert{c.subject, c.serial, c.slot, signed_before});
  }
  return out;
}

SignatureStatus signature_status_from(const udf_pkcs11::SignatureReport& report) {
  SignatureStatus s;
  s.signed_ = report.signed_;
  s.valid = report.valid;
  s.signer = report.signer;
  s.serial = report.serial;
  s.signed_at = report.signed_at;
  s.error = report.error;
  for (const udf_pkcs11::SignerReport& r : report.signers) {
    // Filled by position. All seven members are strings, so a swapped pair would still compile and
    // show wrong data; keep this in step with the order in SignerInfo.
    s.signers.push_back(SignerInfo{r.name, r.issuer, r.serial, r.signed_at, r.cert_not_before,
                                   r.cert_not_after, r.cert_time_warning});
  }
  return s;
}

std::expected<CardListing, std::string>
sign_list_cards(const std::string& dll, const std::optional<std::string>& path, uint64_t seq) {
  std::vector<std::string> serials;
  if (path) {
    // A file that cannot be read does not fail the listing: serials stays empty and the cards are
    // shown unmarked.
    if (auto bytes = read_whole_file(*path)) {
      for (auto& [name, serial] : udf_pkcs11::existing_signers(*bytes)) {
        serials.push_back(std::move(serial));
      }
    }
  }
  auto cards = udf_pkcs11::list_cards(dll);
  if (!cards) {
    return std::unexpected(cards.error());
  }
  // seq and dll go back as they came in, which is what CardDetections::accept compares.
  return CardListing{seq, dll, mark_already_signed(*cards, serials)};
}

std::expected<std::vector<uint8_t>, std::string>
card_sign_callback(const udf_pkcs11::Module& module, ck_session_handle_t session,
                   const std::optional<std::vector<uint8_t>>& id,
                   std::span<const uint8_t> to_sign) {
  // The key is looked up by the id of the certificate chosen in login_and_sign, so that the
  // signature belongs to the certificate put into the document.
  auto key = udf_pkcs11::find_private_key(module, session, id);
  if (!key) {
    return std::unexpected(key.error());
  }
  return udf_pkcs11::sign_rsa_pkcs(module, session, *key, to_sign);
}

// Runs inside a session that sign_with_pin_policy opened and will close. It logs in, picks the
// certificate, refuses a repeated signer and then signs; an error at any step is returned as it
// is, with the cleanup left to the caller.
std::expected<std::vector<uint8_t>, std::string> login_and_sign(LoginContext& context) {
  // The card gets a copy of its own, zero-filled right after C_Login and
  // freed when this call ends.
  udf_pkcs11::SecretBytes pin(context.pin);
  auto login = context.module.login(context.session, pin.bytes());
  // Comes before the result is tested, so a refused login wipes the copy too.
  pin.wipe();
  if (!login) {
    return std::unexpected(login.error());
  }
  // Set as soon as the login succeeds, so that the later error returns still lead to C_Logout in
  // the caller.
  context.logged_in = true;
  auto cert = udf_pkcs11::find_signing_cert(context.module, context.session);
  if (!cert) {
    return std::unexpected(cert.error());
  }
  const auto [subject, serial] = udf_pkcs11::cert_subject_serial(cert->der);
  for (const auto& signer : context.existing) {
    // The serial decides whether this is the same signer; the subject only fills the message. Both
    // texts come from serial_text, so equal serials compare equal.
    if (signer.second == serial) {
      return std::unexpected(subject +
                             " belgeyi ZATEN imzalamış — aynı imzacı ikinci kez imzalayamaz.");
    }
  }
  // Captures by reference: context and cert must live until sign_udf_bytes returns, which they do
  // because the callback is used only within that call.
  const udf_pkcs11::SignCallback callback = [&](std::span<const uint8_t> digest_info) {
    return card_sign_callback(context.module, context.session, cert->id, digest_info);
  };
  return udf_pkcs11::sign_udf_bytes(context.document, cert->der, callback);
}

std::expected<std::vector<uint8_t>, std::string>
sign_with_pin_policy(std::string_view module_path, std::string_view pin, uint64_t slot_index,
                     const Signers& existing, std::span<const uint8_t> document) {
  // Tested before the module is loaded, so an empty PIN causes no card traffic at all.
  if (pin.empty()) {
    return std::unexpected(std::string("PIN boş — kart riske atılmaması için login yapılmadı."));
  }
  auto module = udf_pkcs11::Module::load(module_path);
  if (!module) {
    return std::unexpected(module.error());
  }
  auto slots = module->slots_with_token();
  if (!slots) {
    return std::unexpected(slots.error());
  }
  // slot_index counts positions in the list of slots holding a token; it is not the PKCS#11 slot
  // id, which is looked up below. With three such slots, 0 to 2 are accepted.
  if (slot_index >= slots->size()) {
    return std::unexpected(std::string("Seçilen kart slotu yok (kart çıkarıldı mı?)"));
  }
  const ck_slot_id_t slot = (*slots)[slot_index];
  auto token = module->token_info(slot);
  if (!token) {
    return std::unexpected(token.error());
  }
  // Tested before the final-try flag, so a token reporting both gets the locked message.
  if (token->pin_locked) {
    return std::unexpected(std::string("PIN KİLİTLİ — login yapılmadı."));
  }
  if (token->pin_final_try) {
    return std::unexpected(std::string(
        "SON DENEME HAKKI: yanlış PIN kartı KALICI kilitler — login yapılmadı. Önce kart aracıyla "
        "doğru PIN girip sayacı sıfırlayın."));
  }
  // Lengths are in bytes, not letters: "ğü12" counts as 6. A PIN of exactly the minimum length
  // passes.
  if (pin.size() < token->min_pin_len) {
    return std::unexpected(std::string(
        "PIN çok kısa — yanlış-uzunluk denemesi sayacı düşürmesin diye login yapılmadı."));
  }
  // A maximum of 0 is taken as no upper limit; without that test every PIN would be too long for
  // such a token.
  if (token->max_pin_len != 0 && pin.size() > token->max_pin_len) {
    return std::unexpected(std::string("PIN çok uzun — login yapılmadı."));
  }
  auto session = module->open_session(slot);
  if (!session) {
    return std::unexpected(session.error());
  }
  LoginContext context{pin, *module, *session, false, existing, document};
  // Kept in a variable instead of returned at once, so that logout and close run after success and
  // failure alike. Logout comes first, while the session is still open.
  auto result = login_and_sign(context);
  if (context.logged_in) {
    module->entry().C_Logout(*session);
  }
  module->entry().C_CloseSession(*session);
  return result;
}

std::expected<SignatureStatus, std::string> sign_udf_file(const std::string& path,
                                                          const std::string& dll, std::string& pin,
                                                          uint64_t slot,
                                                          const AtomicWriter& write) {
  // Placed before the first return, so an unreadable file also leaves the PIN wiped.
  WipeOnExit wipe(pin);
  auto bytes = read_whole_file(path);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  const Signers existing = udf_pkcs11::existing_signers(*bytes);
  auto signed_bytes = sign_with_pin_policy(dll, pin, slot, existing, *bytes);
  if (!signed_bytes) {
    return std::unexpected(signed_bytes.error());
  }
  // The file is first touched here, after signing has succeeded; any earlier error leaves it as it
  // was.
  if (auto ok = write(path, *signed_bytes); !ok) {
    return std::unexpected(ok.error());
  }
  // Verifies the bytes just written from memory, without reading the file again. A problem found
  // here shows in the status, not as an error.
  return signature_status_from(udf_pkcs11::verify_udf_signature(*signed_bytes));
}

std::expected<SignatureStatus, std::string> verify_signature(const std::string& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  return signature_status_from(udf_pkcs11::verify_udf_signature(*bytes));
}

std::expected<SignatureStatus, std::string> remove_signature(const std::string& path,
                                                             const AtomicWriter& write) {
  auto bytes = read_whole_file(path);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  // Fails for a file that is not a zip, before anything is written.
  auto stripped = udf_pkcs11::strip_signature(*bytes);
  if (!stripped) {
    return std::unexpected(stripped.error());
  }
  if (auto ok = write(path, *stripped); !ok) {
    return std::unexpected(ok.error());
  }
  return signature_status_from(udf_pkcs11::verify_udf_signature(*stripped));
}

nlohmann::ordered_json to_json(const CardListing& listing) {
  nlohmann::ordered_json cards = nlohmann::ordered_json::array();
  for (const CardCert& c : listing.cards) {
    nlohmann::ordered_json j;
    j["subject"] = c.subject;
    j["serial"] = c.serial;
    j["slot"] = c.slot;
    j["already_signed"] = c.already_signed;
    cards.push_back(std::move(j));
  }
  nlohmann::ordered_json j;
  j["seq"] = listing.seq;
  j["dll"] = listing.dll;
  j["cards"] = std::move(cards);
  return j;
}

nlohmann::ordered_json to_json(const SignatureStatus& status) {
  nlohmann::ordered_json signers = nlohmann::ordered_json::array();
  for (const SignerInfo& s : status.signers) {
    signers.push_back(signer_json(s));
  }
  nlohmann::ordered_json j;
  j["signed"] = status.signed_;
  j["valid"] = status.valid;
  j["signer"] = status.signer;
  j["serial"] = status.serial;
  j["signed_at"] = status.signed_at;
  j["signers"] = std::move(signers);
  j["error"] = status.error;
  return j;
}

// Walks arrays and objects recursively and leaves numbers, booleans and null alone. For objects
// the loop visits the values, not the keys.
void wipe_strings(nlohmann::json& value) {
  if (value.is_string()) {
    // get_ref gives the string stored inside the JSON value; get would return a copy and wipe only
    // that.
    udf_pkcs11::secure_wipe(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& child : value) {
      wipe_strings(child);
    }
  }
}

} // namespace norvak_app
