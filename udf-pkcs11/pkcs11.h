// Access to a smart card through its vendor's PKCS#11 module, loaded at run
// time with dlopen: the fourteen entry points the signature code calls, and
// thin operations over them. Every failed call becomes a Turkish text that
// names the call and carries its return value in hex; nothing is logged.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// p11-kit's header in its GNU form: the compatibility form defines macros
// such as `value` and `count` that would rename identifiers in every file
// including this one.
#ifndef CRYPTOKI_GNU
#define CRYPTOKI_GNU 1
#endif
#include <p11-kit/pkcs11.h>

namespace udf_pkcs11 {

template <class T> using P11Result = std::expected<T, std::string>;

// The entry points, resolved by name in this order; only a module that
// exports them not by name but in its C_GetFunctionList (p11-kit's proxy)
// gives them from that list. Callers log out and close sessions through
// C_Logout and C_CloseSession directly, ignoring their return values.
struct EntryPoints {
  CK_C_Initialize C_Initialize = nullptr;
  CK_C_Finalize C_Finalize = nullptr;
  CK_C_GetSlotList C_GetSlotList = nullptr;
  CK_C_GetTokenInfo C_GetTokenInfo = nullptr;
  CK_C_OpenSession C_OpenSession = nullptr;
  CK_C_CloseSession C_CloseSession = nullptr;
  CK_C_Login C_Login = nullptr;
  CK_C_Logout C_Logout = nullptr;
  CK_C_FindObjectsInit C_FindObjectsInit = nullptr;
  CK_C_FindObjects C_FindObjects = nullptr;
  CK_C_FindObjectsFinal C_FindObjectsFinal = nullptr;
  CK_C_GetAttributeValue C_GetAttributeValue = nullptr;
  CK_C_SignInit C_SignInit = nullptr;
  CK_C_Sign C_Sign = nullptr;
};

// What the PIN policy reads of a token, as the token reports it.
struct TokenInfo {
  uint64_t min_pin_len = 0;
  uint64_t max_pin_len = 0;   // 0: no upper limit
  bool pin_locked = false;    // CKF_USER_PIN_LOCKED
  bool pin_final_try = false; // CKF_USER_PIN_FINAL_TRY
};

// One entry of a search template: a number (unsigned long) or a byte string.
struct TemplateAttr {
  ck_attribute_type_t type = 0;
  std::variant<unsigned long, std::vector<uint8_t>> value;
};

// "C_Login başarısız: PKCS#11 hata 0x000000A0".
std::string p11_failure(std::string_view call, ck_rv_t rv);

// A loaded and initialised module, shared by reference count (atomic). The
// last holder to let go calls C_Finalize(NULL) and unloads the library.
class Module {
public:
  // dlopen of a path, or of a bare file name through the library search
  // path; then the entry points and C_Initialize (with OS locking, else with
  // a null argument). A module that will not load: "Middleware yüklenemedi
  // (<path>): " and the loader's text.
  static P11Result<Module> load(std::string_view path);

  // Slot ids holding a token, in the module's order.
  P11Result<std::vector<ck_slot_id_t>> slots_with_token() const;
  P11Result<TokenInfo> token_info(ck_slot_id_t slot) const;
  // A read-only serial session.
  P11Result<ck_session_handle_t> open_session(ck_slot_id_t slot) const;
  // C_Login as CKU_USER. The PIN is not kept: the caller wipes its copy.
  P11Result<void> login(ck_session_handle_t session, std::span<const uint8_t> pin) const;
  P11Result<std::vector<ck_object_handle_t>>
  find_objects(ck_session_handle_t session, const std::vector<TemplateAttr>& search) const;
  // Nothing (and no error) when the first call fails or reports no length.
  P11Result<std::optional<std::vector<uint8_t>>> get_attribute(ck_session_handle_t session,
                                                               ck_object_handle_t object,
                                                               ck_attribute_type_t type) const;

  const EntryPoints& entry() const;

private:
  struct Loaded;
  explicit Module(std::shared_ptr<const Loaded> loaded) : loaded_(std::move(loaded)) {}
  std::shared_ptr<const Loaded> loaded_;
};

// C_SignInit with CKM_RSA_PKCS and C_Sign (length query, then the signature):
// the module adds the PKCS#1 v1.5 padding to `data`, a DER DigestInfo.
P11Result<std::vector<uint8_t>> sign_rsa_pkcs(const Module& module, ck_session_handle_t session,
                                              ck_object_handle_t key,
                                              std::span<const uint8_t> data);

} // namespace udf_pkcs11
