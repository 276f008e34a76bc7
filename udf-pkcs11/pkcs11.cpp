// Loading a PKCS#11 module and the thin operations over its entry points.
// The calling interface is the platform's own (on Linux: CK_ULONG is the
// C `unsigned long`, structures naturally aligned), as p11-kit's header and
// every Linux module define it.
#include "udf-pkcs11/pkcs11.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace udf_pkcs11 {
namespace {

// Opens a PKCS#11 library, gathers its function pointers into one table and runs token, session,
// search and signing calls through that table. Loading tries the named exports first and the
// function list second, then initialises the module; only after that does a shared Loaded object
// take ownership. The calls that return variable-sized data ask for a length first and fetch into
// a buffer of that size second. Sessions are plain handles, so the caller must close them while a
// Module copy still keeps the library loaded.
constexpr unsigned char kTokenPresent = 1;
// Handles fetched per C_FindObjects call.
constexpr unsigned long kFindBatch = 32;

std::unexpected<std::string> failed(std::string_view call, ck_rv_t rv) {
  return std::unexpected(p11_failure(call, rv));
}

// dlerror hands out its message once and then clears it, so this must run right after the failing
// call, before any other dl function. The text is copied because the loader owns the original.
std::string dl_cause(const char* fallback) {
  const char* e = dlerror();
  return e != nullptr ? std::string(e) : std::string(fallback);
}

// `target` points into the EntryPoints given to slots_of, so a Slot is usable only while that
// struct lives. It lets one loop fill the table and another check it for gaps.
struct Slot {
  const char* name;
  void** target;
};

// The fourteen entry points of `fn`, in the order they are resolved.
std::array<Slot, 14> slots_of(EntryPoints& fn) {
  return {{
      {"C_Initialize", reinterpret_cast<void**>(&fn.C_Initialize)},
      {"C_Finalize", reinterpret_cast<void**>(&fn.C_Finalize)},
      {"C_GetSlotList", reinterpret_cast<void**>(&fn.C_GetSlotList)},
      {"C_GetTokenInfo", reinterpret_cast<void**>(&fn.C_GetTokenInfo)},
      {"C_OpenSession", reinterpret_cast<void**>(&fn.C_OpenSession)},
      {"C_CloseSession", reinterpret_cast<void**>(&fn.C_CloseSession)},
      {"C_Login", reinterpret_cast<void**>(&fn.C_Login)},
      {"C_Logout", reinterpret_cast<void**>(&fn.C_Logout)},
      {"C_FindObjectsInit", reinterpret_cast<void**>(&fn.C_FindObjectsInit)},
      {"C_FindObjects", reinterpret_cast<void**>(&fn.C_FindObjects)},
      {"C_FindObjectsFinal", reinterpret_cast<void**>(&fn.C_FindObjectsFinal)},
      {"C_GetAttributeValue", reinterpret_cast<void**>(&fn.C_GetAttributeValue)},
      {"C_SignInit", reinterpret_cast<void**>(&fn.C_SignInit)},
      {"C_Sign", reinterpret_cast<void**>(&fn.C_Sign)},
  }};
}

// Fills `fn` with the module's exports by name; empty, or the failure text
// of the first name it lacks ("C_Sign bulunamadı: <loader's text>").
std::string direct_entry_points(void* handle, EntryPoints& fn) {
  for (const Slot& s : slots_of(fn)) {
    // Drops any earlier message, so that the text reported below belongs to this lookup.
    dlerror();
    void* sym = dlsym(handle, s.name);
    if (sym == nullptr) {
      return std::string(s.name) +
             " bulunamadı: " + dl_cause("dlsym failed, but system did not report the error");
    }
    *s.target = sym;
  }
  return {};
}

// The entry points in the module's C_GetFunctionList; nothing when it
// exports none.
std::optional<P11Result<EntryPoints>> listed_entry_points(void* handle) {
  const auto get = reinterpret_cast<CK_C_GetFunctionList>(dlsym(handle, "C_GetFunctionList"));
  if (get == nullptr) {
    // Keeps "no list exported" apart from "the list failed": load reports the missing export name
    // for the first and the list's own error for the second.
    return std::nullopt;
  }
  ck_function_list* list = nullptr;
  const ck_rv_t rv = get(&list);
  if (rv != CKR_OK || list == nullptr) {
    return failed("C_GetFunctionList", rv);
  }
  // The order must follow the fields of EntryPoints. C_CloseSession, C_Logout and
  // C_FindObjectsFinal share one signature, so swapping them would still compile and call the
  // wrong function.
  EntryPoints fn{list->C_Initialize,
                 list->C_Finalize,
                 list->C_GetSlotList,
                 list->C_GetTokenInfo,
                 list->C_OpenSession,
                 list->C_CloseSession,
                 list->C_Login,
                 list->C_Logout,
                 list->C_FindObjectsInit,
                 list->C_FindObjects,
                 list->C_FindObjectsFinal,
                 list->C_GetAttributeValue,
                 list->C_SignInit,
                 list->C_Sign};
  // A table that passes this loop has no null pointer, which is why the methods of Module call
  // through it without checking.
  for (const Slot& s : slots_of(fn)) {
    if (*s.target == nullptr) {
      return std::unexpected(std::string(s.name) + " bulunamadı: C_GetFunctionList listesinde yok");
    }
  }
  return fn;
}

} // namespace

// Owns the library handle and the initialised state. The destructor calls through `fn`
// unconditionally, so an object may be made only once the table is full and C_Initialize has
// succeeded. Copying is deleted so that the teardown runs once. C_Finalize must come before
// dlclose, which may unmap its code.
struct Module::Loaded {
  void* handle = nullptr;
  EntryPoints fn;
  Loaded() = default;
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  ~Loaded() {
    fn.C_Finalize(nullptr); // return value ignored: nothing can be done about it here
    dlclose(handle);
  }
};

std::string p11_failure(std::string_view call, ck_rv_t rv) {
  char hex[24];
  // Eight digits is a minimum, not a limit: a 64-bit value can take sixteen, which still fits the
  // buffer with its terminator.
  std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(rv));
  std::string s(call);
  s += " başarısız: PKCS#11 hata 0x";
  s += hex;
  return s;
}

P11Result<Module> Module::load(std::string_view path) {
  // A string_view need not end in a null byte, which dlopen requires.
  const std::string p(path);
  dlerror(); // clear a stale message
  // RTLD_NOW makes unresolved symbols fail here rather than in the middle of signing; RTLD_LOCAL
  // keeps the module's symbols from being used to resolve those of libraries loaded later.
  void* handle = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    return std::unexpected("Middleware yüklenemedi (" + p +
                           "): " + dl_cause("dlopen failed, but system did not report the error"));
  }
  EntryPoints fn;
  std::string missing = direct_entry_points(handle, fn);
  if (!missing.empty()) {
    // A module that exports the function list alone (p11-kit's proxy, the
    // default) gives its entry points there; any other still fails on the
    // first name it lacks.
    auto listed = listed_entry_points(handle);
    if (!listed || !*listed) {
      dlclose(handle);
      return std::unexpected(listed ? listed->error() : missing);
    }
    // Replaces the whole table, including names already found directly, so pointers from the two
    // sources are never mixed.
    fn = **listed;
  }
  ck_c_initialize_args args{};
  args.flags = CKF_OS_LOCKING_OK;
  ck_rv_t rv = fn.C_Initialize(&args);
  // A module already initialised in this process counts as ready. Any other refusal leads to a
  // second try without arguments, for modules that reject the locking flag.
  if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
    rv = fn.C_Initialize(nullptr);
    if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
      // No Loaded exists yet, so the handle has to be closed by hand on this path.
      dlclose(handle);
      return failed("C_Initialize (OS_LOCKING+NULL)", rv);
    }
  }
  auto loaded = std::make_shared<Loaded>();
  loaded->handle = handle;
  loaded->fn = fn;
  return Module(std::move(loaded));
}

const EntryPoints& Module::entry() const {
  return loaded_->fn;
}

P11Result<std::vector<ck_slot_id_t>> Module::slots_with_token() const {
  unsigned long count = 0;
  // A null buffer asks for the count alone.
  ck_rv_t rv = entry().C_GetSlotList(kTokenPresent, nullptr, &count);
  if (rv != CKR_OK) {
    return failed("C_GetSlotList", rv);
  }
  if (count == 0) {
    return std::unexpected(std::string("Token bulunan slot yok. Kart takılı mı?"));
  }
  std::vector<ck_slot_id_t> slots(count, 0);
  unsigned long second = slots.size();
  rv = entry().C_GetSlotList(kTokenPresent, slots.data(), &second);
  if (rv != CKR_OK) {
    return failed("C_GetSlotList", rv);
  }
  // The number of tokens can change between the two calls. If 3 were counted and 2 are written,
  // the unused third element is cut off; the minimum also keeps a larger reported count from
  // growing the list.
  slots.resize(std::min<unsigned long>(count, second));
  return slots;
}

P11Result<TokenInfo> Module::token_info(ck_slot_id_t slot) const {
  ck_token_info info{};
  if (ck_rv_t rv = entry().C_GetTokenInfo(slot, &info); rv != CKR_OK) {
    return failed("C_GetTokenInfo", rv);
  }
  TokenInfo t;
  t.min_pin_len = info.min_pin_len;
  t.max_pin_len = info.max_pin_len;
  t.pin_locked = (info.flags & CKF_USER_PIN_LOCKED) != 0;
  t.pin_final_try = (info.flags & CKF_USER_PIN_FINAL_TRY) != 0;
  return t;
}

P11Result<ck_session_handle_t> Module::open_session(ck_slot_id_t slot) const {
  ck_session_handle_t session = 0;
  if (ck_rv_t rv = entry().C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session);
      rv != CKR_OK) {
    return failed("C_OpenSession", rv);
  }
  return session;
}

P11Result<void> Module::login(ck_session_handle_t session, std::span<const uint8_t> pin) const {
  // The standard's C_Login takes a non-const pointer; modules only read it.
  auto* p = const_cast<unsigned char*>(pin.data());
  if (ck_rv_t rv = entry().C_Login(session, CKU_USER, p, pin.size()); rv != CKR_OK) {
    return failed("C_Login", rv);
  }
  return {};
}

P11Result<std::vector<ck_object_handle_t>>
Module::find_objects(ck_session_handle_t session, const std::vector<TemplateAttr>& search) const {
  // Each value in a buffer of its own, alive until the search is over.
  std::vector<std::vector<unsigned char>> buffers;
  std::vector<ck_attribute> attrs;
  buffers.reserve(search.size());
  for (const TemplateAttr& a : search) {
    if (const auto* n = std::get_if<unsigned long>(&a.value)) {
      const auto* raw = reinterpret_cast<const unsigned char*>(n);
      // A number is passed as its bytes in native order and width, 8 on 64-bit Linux, since the
      // module reads it back as a CK_ULONG.
      buffers.emplace_back(raw, raw + sizeof(unsigned long));
    } else {
      const auto& bytes = std::get<std::vector<uint8_t>>(a.value);
      buffers.emplace_back(bytes.begin(), bytes.end());
    }
    attrs.push_back(ck_attribute{a.type, buffers.back().data(), buffers.back().size()});
  }
  if (ck_rv_t rv = entry().C_FindObjectsInit(session, attrs.data(), attrs.size()); rv != CKR_OK) {
    return failed("C_FindObjectsInit", rv);
  }
  std::vector<ck_object_handle_t> found;
  std::vector<ck_object_handle_t> batch(kFindBatch, 0);
  ck_rv_t error = CKR_OK;
  for (;;) {
    unsigned long n = 0;
    ck_rv_t rv = entry().C_FindObjects(session, batch.data(), kFindBatch, &n);
    if (rv != CKR_OK) {
      // The error is kept rather than returned at once, so that C_FindObjectsFinal still runs.
      // Otherwise the search would stay active and block the next C_FindObjectsInit on this
      // session.
      error = rv;
      break;
    }
    // A module that claims more than it was given room for is held to the
    // room it had.
    n = std::min(n, kFindBatch);
    found.insert(found.end(), batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(n));
    // A short batch means the end: 40 objects arrive as 32 and 8, while 64 need a third call that
    // returns 0.
    if (n < kFindBatch) {
      break;
    }
  }
  entry().C_FindObjectsFinal(session);
  if (error != CKR_OK) {
    return failed("C_FindObjects", error);
  }
  return found;
}

P11Result<std::optional<std::vector<uint8_t>>>
Module::get_attribute(ck_session_handle_t session, ck_object_handle_t object,
                      ck_attribute_type_t type) const {
  ck_attribute probe{type, nullptr, 0};
  ck_rv_t rv = entry().C_GetAttributeValue(session, object, &probe, 1);
  // CK_UNAVAILABLE_INFORMATION is a marker, not a length, and must be caught before it is used as
  // a buffer size.
  if (rv != CKR_OK || probe.value_len == 0 || probe.value_len == CK_UNAVAILABLE_INFORMATION) {
    return std::optional<std::vector<uint8_t>>{};
  }
  std::vector<uint8_t> buffer(probe.value_len, 0);
  ck_attribute read{type, buffer.data(), buffer.size()};
  // Failure here is an error, unlike in the probe, because the module has just reported a length
  // for this attribute.
  if (rv = entry().C_GetAttributeValue(session, object, &read, 1); rv != CKR_OK) {
    return failed("C_GetAttributeValue", rv);
  }
  return std::optional<std::vector<uint8_t>>{std::move(buffer)};
}

P11Result<std::vector<uint8_t>> sign_rsa_pkcs(const Module& module, ck_session_handle_t session,
                                              ck_object_handle_t key,
                                              std::span<const uint8_t> data) {
  const EntryPoints& fn = module.entry();
  ck_mechanism mech{CKM_RSA_PKCS, nullptr, 0};
  if (ck_rv_t rv = fn.C_SignInit(session, &mech, key); rv != CKR_OK) {
    return failed("C_SignInit", rv);
  }
  auto* input = const_cast<unsigned char*>(data.data());
  unsigned long first = 0;
  // A length query with a null buffer leaves the signing operation active, so the second C_Sign
  // needs no new C_SignInit. The length may be an upper bound, hence the resize at the end.
  if (ck_rv_t rv = fn.C_Sign(session, input, data.size(), nullptr, &first); rv != CKR_OK) {
    return failed("C_Sign (uzunluk)", rv);
  }
  std::vector<uint8_t> signature(first, 0);
  unsigned long second = signature.size();
  if (ck_rv_t rv = fn.C_Sign(session, input, data.size(), signature.data(), &second);
      rv != CKR_OK) {
    return failed("C_Sign", rv);
  }
  signature.resize(std::min(first, second));
  return signature;
}

} // namespace udf_pkcs11
