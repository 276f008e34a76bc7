/* A PKCS#11 spy module for the tests: it forwards the fourteen entry points
   the signing code uses to a real module (SoftHSM2), appends one line per
   call to a log file, and can change a few answers so that the tests reach
   states a software token cannot be put in (a locked PIN, a last try, odd
   lengths and counts). It never writes a PIN anywhere.

   Environment, read at C_Initialize:
     NR_SPY_TARGET        the real module
     NR_SPY_LOG           the log file (one "name rv=0x........" line a call)
     NR_SPY_FLAGS_OR      hex bits or-ed into the token flags
     NR_SPY_MIN_PIN, NR_SPY_MAX_PIN   token PIN length limits reported
     NR_SPY_INIT          "reject-args", "already" or "fail"
     NR_SPY_FAKE_OBJECTS  answer every search with this many made-up handles
     NR_SPY_SIGN_EXTRA    bytes added to the length the C_Sign query reports
     NR_SPY_ID_UNAVAILABLE  report CKA_ID as CK_UNAVAILABLE_INFORMATION
     NR_SPY_NO_SLOTS      report no slot with a token */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <p11-kit/pkcs11.h>

/* Exported visibility lets dlsym find the entry points even in a build that hides symbols by
   default; the helpers and pointers below stay static. */
#define EXPORT __attribute__((visibility("default")))

/* Handle of the real module, null while none is loaded. C_Initialize fills it and the real_
   pointers through load_target, so it must succeed before any call that forwards. */
static void* target;
static CK_C_Initialize real_initialize;
static CK_C_Finalize real_finalize;
static CK_C_GetSlotList real_get_slot_list;
static CK_C_GetTokenInfo real_get_token_info;
static CK_C_OpenSession real_open_session;
static CK_C_CloseSession real_close_session;
static CK_C_Login real_login;
static CK_C_Logout real_logout;
static CK_C_FindObjectsInit real_find_init;
static CK_C_FindObjects real_find;
static CK_C_FindObjectsFinal real_find_final;
static CK_C_GetAttributeValue real_get_attribute;
static CK_C_SignInit real_sign_init;
static CK_C_Sign real_sign;

/* Zero turns each of these off. fake_left counts the made-up handles the current search has still
   to hand out. */
static unsigned long flags_or, fake_objects, fake_left, sign_extra;
/* -1 keeps the token's own limit, which leaves 0 free as a limit to report. */
static long min_pin = -1, max_pin = -1;
static int id_unavailable, no_slots;
static const char* init_mode = "";
/* Borrowed address of the caller's PIN buffer, kept from a successful C_Login to the next
   C_FindObjectsInit; its bytes are only compared with zero. */
static const unsigned char* last_pin;
static unsigned long last_pin_len;

/* Opens and closes the log on every call, so each line is on file before the caller gets its
   answer. With no log path, or a file that won't open, the line is dropped and the answer stays
   the same. */
static void log_call(const char* name, CK_RV rv, const char* extra) {
  const char* path = getenv("NR_SPY_LOG");
  if (path == NULL) return;
  FILE* f = fopen(path, "a");
  if (f == NULL) return;
  fprintf(f, "%s rv=0x%08lX%s%s\n", name, (unsigned long)rv, extra ? " " : "", extra ? extra : "");
  fclose(f);
}

/* An unset variable gives 0, so a caller for whom 0 is a real value must test getenv first, as the
   PIN limits do. */
static unsigned long env_number(const char* name, int base) {
  const char* v = getenv(name);
  return v ? strtoul(v, NULL, base) : 0;
}

/* Writes through void** because ISO C defines no conversion from an object pointer to a function
   pointer. The return leaves the enclosing function, so that function must return CK_RV. */
#define RESOLVE(var, name)                                        \
  do {                                                            \
    *(void**)(&var) = dlsym(target, name);                        \
    if (var == NULL) return CKR_GENERAL_ERROR;                    \
  } while (0)

static CK_RV load_target(void) {
  /* While a module is loaded, a changed NR_SPY_TARGET has no effect; C_Finalize has to unload it
     first. */
  if (target != NULL) return CKR_OK;
  const char* path = getenv("NR_SPY_TARGET");
  /* RTLD_LOCAL keeps the target's C_ functions, named like the ones here, out of the global symbol
     scope. */
  target = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : NULL;
  if (target == NULL) return CKR_GENERAL_ERROR;
  RESOLVE(real_initialize, "C_Initialize");
  RESOLVE(real_finalize, "C_Finalize");
  RESOLVE(real_get_slot_list, "C_GetSlotList");
  RESOLVE(real_get_token_info, "C_GetTokenInfo");
  RESOLVE(real_open_session, "C_OpenSession");
  RESOLVE(real_close_session, "C_CloseSession");
  RESOLVE(real_login, "C_Login");
  RESOLVE(real_logout, "C_Logout");
  RESOLVE(real_find_init, "C_FindObjectsInit");
  RESOLVE(real_find, "C_FindObjects");
  RESOLVE(real_find_final, "C_FindObjectsFinal");
  RESOLVE(real_get_attribute, "C_GetAttributeValue");
  RESOLVE(real_sign_init, "C_SignInit");
  RESOLVE(real_sign, "C_Sign");
  return CKR_OK;
}

EXPORT CK_RV C_Initialize(void* args) {
  {
    /* Settings are read afresh at each C_Initialize, so one process can run several scenarios in
       turn. The log path is instead looked up on every call. */
    flags_or = env_number("NR_SPY_FLAGS_OR", 16);
    min_pin = getenv("NR_SPY_MIN_PIN") ? (long)env_number("NR_SPY_MIN_PIN", 10) : -1;
    max_pin = getenv("NR_SPY_MAX_PIN") ? (long)env_number("NR_SPY_MAX_PIN", 10) : -1;
    fake_objects = env_number("NR_SPY_FAKE_OBJECTS", 10);
    sign_extra = env_number("NR_SPY_SIGN_EXTRA", 10);
    id_unavailable = getenv("NR_SPY_ID_UNAVAILABLE") != NULL;
    no_slots = getenv("NR_SPY_NO_SLOTS") != NULL;
    init_mode = getenv("NR_SPY_INIT") ? getenv("NR_SPY_INIT") : "";
  }
  CK_RV rv = load_target();
  if (rv == CKR_OK) {
    if (strcmp(init_mode, "fail") == 0) {
      rv = CKR_GENERAL_ERROR;
    } else if (strcmp(init_mode, "reject-args") == 0 && args != NULL) {
      /* Only non-null arguments are refused; a retry with null reaches the real module. */
      rv = CKR_ARGUMENTS_BAD;
    } else {
      rv = real_initialize(args);
      /* The real module has been initialized by now, so later calls work although the caller sees
         an error code. */
      if (rv == CKR_OK && strcmp(init_mode, "already") == 0) rv = CKR_CRYPTOKI_ALREADY_INITIALIZED;
    }
  }
  log_call("C_Initialize", rv, args ? "args" : "null");
  return rv;
}

EXPORT CK_RV C_Finalize(void* reserved) {
  CK_RV rv = real_finalize ? real_finalize(reserved) : CKR_OK;
  log_call("C_Finalize", rv, NULL);
  if (target != NULL) {
    dlclose(target);
    /* A null handle makes the next C_Initialize open the module and resolve its functions again. */
    target = NULL;
  }
  return rv;
}

EXPORT CK_RV C_GetSlotList(CK_BBOOL present, CK_SLOT_ID* list, CK_ULONG* count) {
  CK_RV rv = CKR_OK;
  if (no_slots) {
    *count = 0;
  } else {
    rv = real_get_slot_list(present, list, count);
  }
  log_call("C_GetSlotList", rv, list ? "list" : "count");
  return rv;
}

EXPORT CK_RV C_GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO* info) {
  CK_RV rv = real_get_token_info(slot, info);
  if (rv == CKR_OK) {
    /* Bits can be added here but not cleared: 40000 in NR_SPY_FLAGS_OR sets 0x40000 and keeps the
       token's other flags. */
    info->flags |= flags_or;
    if (min_pin >= 0) info->ulMinPinLen = (CK_ULONG)min_pin;
    if (max_pin >= 0) info->ulMaxPinLen = (CK_ULONG)max_pin;
  }
  log_call("C_GetTokenInfo", rv, NULL);
  return rv;
}

EXPORT CK_RV C_OpenSession(CK_SLOT_ID slot, CK_FLAGS flags, void* app, CK_NOTIFY notify,
                           CK_SESSION_HANDLE* session) {
  CK_RV rv = real_open_session(slot, flags, app, notify, session);
  /* The comparison is exact, so a session that also asks for write access is logged as
     other-flags. */
  log_call("C_OpenSession", rv, flags == CKF_SERIAL_SESSION ? "serial-ro" : "other-flags");
  return rv;
}

EXPORT CK_RV C_CloseSession(CK_SESSION_HANDLE session) {
  CK_RV rv = real_close_session(session);
  log_call("C_CloseSession", rv, NULL);
  return rv;
}

EXPORT CK_RV C_Login(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR* pin,
                     CK_ULONG len) {
  CK_RV rv = real_login(session, user, pin, len);
  /* A failed login leaves nothing to check, so no pin-copy line follows it. */
  last_pin = rv == CKR_OK ? pin : NULL;
  last_pin_len = len;
  log_call("C_Login", rv, user == CKU_USER ? "user" : "other-user");
  return rv;
}

EXPORT CK_RV C_Logout(CK_SESSION_HANDLE session) {
  CK_RV rv = real_logout(session);
  log_call("C_Logout", rv, NULL);
  return rv;
}

EXPORT CK_RV C_FindObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE* tmpl, CK_ULONG n) {
  if (last_pin != NULL) {
    /* The caller's PIN copy is still allocated here (its login step has not
       returned): it must already be zero. */
    int wiped = 1;
    /* A single nonzero byte turns wiped to 0 for good. This runs ahead of the fake branch, so
       made-up searches check the PIN too. */
    for (CK_ULONG i = 0; i < last_pin_len; ++i) wiped &= last_pin[i] == 0;
    log_call("pin-copy", CKR_OK, wiped ? "wiped" : "NOT-WIPED");
    /* Checks once per login; a later search must not read a buffer the caller may have freed. */
    last_pin = NULL;
  }
  if (fake_objects > 0) {
    fake_left = fake_objects;
    log_call("C_FindObjectsInit", CKR_OK, "fake");
    return CKR_OK;
  }
  CK_RV rv = real_find_init(session, tmpl, n);
  char extra[32];
  snprintf(extra, sizeof extra, "attrs=%lu", (unsigned long)n);
  log_call("C_FindObjectsInit", rv, extra);
  return rv;
}

EXPORT CK_RV C_FindObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE* out, CK_ULONG max,
                           CK_ULONG* count) {
  CK_RV rv = CKR_OK;
  if (fake_objects > 0) {
    CK_ULONG n = fake_left < max ? fake_left : max;
    /* Numbering carries on across calls: with 5 objects and max 2, the calls give 1000-1001,
       1002-1003, 1004, then a count of 0. */
    for (CK_ULONG i = 0; i < n; ++i) out[i] = 1000 + (fake_objects - fake_left) + i;
    fake_left -= n;
    *count = n;
  } else {
    rv = real_find(session, out, max, count);
  }
  char extra[32];
  snprintf(extra, sizeof extra, "count=%lu", (unsigned long)*count);
  log_call("C_FindObjects", rv, extra);
  return rv;
}

EXPORT CK_RV C_FindObjectsFinal(CK_SESSION_HANDLE session) {
  /* A fake search was never started in the real module, so there is none to end there. */
  CK_RV rv = fake_objects > 0 ? CKR_OK : real_find_final(session);
  log_call("C_FindObjectsFinal", rv, NULL);
  return rv;
}

EXPORT CK_RV C_GetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                 CK_ATTRIBUTE* tmpl, CK_ULONG n) {
  /* Catches only a request for CKA_ID alone; a template with several attributes is forwarded. The
     call still returns CKR_OK, so the caller has to notice the length. */
  if (id_unavailable && n == 1 && tmpl[0].type == CKA_ID) {
    tmpl[0].ulValueLen = CK_UNAVAILABLE_INFORMATION;
    log_call("C_GetAttributeValue", CKR_OK, tmpl[0].pValue ? "id-read" : "id-probe");
    return CKR_OK;
  }
  CK_RV rv = real_get_attribute(session, object, tmpl, n);
  log_call("C_GetAttributeValue", rv, tmpl[0].pValue ? "read" : "probe");
  return rv;
}

EXPORT CK_RV C_SignInit(CK_SESSION_HANDLE session, CK_MECHANISM* mech, CK_OBJECT_HANDLE key) {
  CK_RV rv = real_sign_init(session, mech, key);
  log_call("C_SignInit", rv, mech->mechanism == CKM_RSA_PKCS ? "rsa-pkcs" : "other");
  return rv;
}

#ifndef NR_SPY_NO_C_SIGN
EXPORT CK_RV C_Sign(CK_SESSION_HANDLE session, CK_BYTE* data, CK_ULONG len, CK_BYTE* sig,
                    CK_ULONG* sig_len) {
  CK_RV rv = real_sign(session, data, len, sig, sig_len);
  /* Only the length query grows. With 8 extra, a 256-byte signature is announced as 264 and the
     signing call then reports 256, so the caller must trim its buffer. */
  if (rv == CKR_OK && sig == NULL) *sig_len += sign_extra;
  char extra[48];
  snprintf(extra, sizeof extra, "%s len=%lu data=%lu", sig ? "sign" : "query",
           (unsigned long)*sig_len, (unsigned long)len);
  log_call("C_Sign", rv, extra);
  return rv;
}
#endif
