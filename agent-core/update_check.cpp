// The manifest check, step by step; the first failure ends it.
#include "agent-core/update_check.h"

#include "agent-core/http_client.h"
#include "agent-core/log.h"
#include "agent-core/settings.h"
#include "agent-core/signature.h"
#include "agent-core/strict_json.h"
#include "agent-core/version.h"
#include "base/unicode.h"

namespace agent_core {
namespace {

// The limit depends on the status: a 200 gets the 1 MiB cap with anything longer an error, while a
// 404 gets the default rule, since fetch_update_manifest returns on such a status before it looks
// at the body or its error.
BodyRule manifest_body(long status) {
  if (status < 200 || status > 299) {
    return {}; // only the status is used
  }
  return {.max_bytes = kMaxManifestBytes, .longer_is_error = true};
}

// A member of another type reads like an absent one: "sha256": 5 gives an empty text, not an
// error.
std::string string_member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Presence and type only: "url": "" passes here and in read_manifest, and fetch_update_manifest
// then takes the empty address as no update.
bool has_string_member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string();
}

} // namespace

std::string manifest_message(std::string_view version, std::string_view sha256) {
  std::string text = "norvak-latest:";
  text += version;
  text += ':';
  // Signer and verifier must build the same bytes, so a digest given as "AB12" is signed as
  // "ab12"; the version goes in unchanged, case included.
  for (char c : sha256) {
    text += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return text;
}

bool verify_manifest_signature(const UpdateInfo& info) {
  // Trimming serves this test alone; verify_ed25519 receives the signature text as it came.
  if (base::unicode::trim(info.sig).empty()) {
    return false;
  }
  // Needs a named local: the span below points into its buffer throughout the verification.
  const std::string message = manifest_message(info.version, info.sha256);
  return verify_ed25519(
      settings().manifest_public_key,
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(message.data()), message.size()),
      info.sig);
}

std::expected<UpdateInfo, std::string> read_manifest(std::string_view body) {
  // One reader for every JSON that another party hands us: a member given
  // twice would leave open which version was signed.
  auto value = parse_strict_json(body);
  if (!value) {
    return std::unexpected("manifest okunamadı: " + value.error());
  }
  // A body that is valid JSON but no object, such as [], gets the missing-version text too.
  if (!value->is_object() || !has_string_member(*value, "version")) {
    return std::unexpected(std::string("manifestte sürüm yok"));
  }
  if (!has_string_member(*value, "url")) {
    return std::unexpected(std::string("manifestte adres yok"));
  }
  return UpdateInfo{
      .version = string_member(*value, "version"),
      .url = string_member(*value, "url"),
      .sha256 = string_member(*value, "sha256"),
      .notes = string_member(*value, "notes"),
      .sig = string_member(*value, "sig"),
  };
}

ManifestOutcome fetch_update_manifest() {
  const Settings s = settings();
  auto client = http_client(s.manifest_timeout);
  if (!client) {
    return std::unexpected("istemci kurulamadı: " + client.error());
  }
  auto response = client->get(s.manifest_url, {{"Cache-Control", "no-cache"}}, &manifest_body);
  if (!response) {
    return std::unexpected("sunucuya ulaşılamadı: " + response.error());
  }
  if (response->status < 200 || response->status > 299) {
    std::string text = "güncelleme manifesti erişilemedi: HTTP " + std::to_string(response->status);
    log(text);
    return std::unexpected(std::move(text));
  }
  if (response->body_error) {
    return std::unexpected("manifest okunamadı: " + *response->body_error);
  }
  auto info = read_manifest(response->body);
  if (!info) {
    return std::unexpected(info.error());
  }
  // Runs before the signature test, so a manifest naming the installed version or an older one
  // ends as a success holding nothing, with its signature unchecked and no rejection logged.
  if (info->url.empty() || !is_newer_version(info->version, kInstalledVersion)) {
    return std::nullopt;
  }
  if (!verify_manifest_signature(*info)) {
    log("güncelleme manifesti REDDEDİLDİ: imza geçersiz (sürüm " + info->version + ")");
    return std::unexpected(std::string("manifest imzası geçersiz"));
  }
  return std::optional<UpdateInfo>(std::move(*info));
}

std::optional<UpdateInfo> check_for_update() {
  auto outcome = fetch_update_manifest();
  // Two layers: the outer one holds a value or an error, and its value may itself be empty. "No
  // update" and "check failed" thus look alike to the caller.
  return outcome ? std::move(*outcome) : std::nullopt;
}

} // namespace agent_core
