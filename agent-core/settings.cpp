// The settings record, guarded, with the build's values as its start.
#include "agent-core/settings.h"

#include <mutex>
#include <optional>

#include "agent-core/log.h"

#ifndef NR_UPDATE_HOST
#error "NR_UPDATE_HOST comes from agent-core/CMakeLists.txt"
#endif

namespace agent_core {
namespace {

struct Current {
  std::mutex mutex;
  std::optional<Settings> value;
  bool replaced = false; // value came from set_settings
};

Current& current() {
  static Current c;
  return c;
}

} // namespace

Settings build_settings() {
  // The build's key is a secret whether or not it is in force.
  static const bool registered = (add_log_secret(NR_TELEMETRY_API_KEY), true);
  (void)registered;
  Settings s;
  s.manifest_url = std::string("https://") + NR_UPDATE_HOST + "/norvak/latest.json";
  s.manifest_public_key = NR_MANIFEST_PUBLIC_KEY;
  s.telemetry_base_url = NR_TELEMETRY_BASE_URL;
  s.telemetry_project_id = NR_TELEMETRY_PROJECT_ID;
  s.telemetry_api_key = NR_TELEMETRY_API_KEY;
  return s;
}

Settings settings() {
  Current& c = current();
  std::lock_guard lock(c.mutex);
  if (!c.value) {
    c.value = build_settings();
  }
  return *c.value;
}

void set_settings(Settings replacement) {
  Current& c = current();
  std::lock_guard lock(c.mutex);
  if (c.replaced) {
    remove_log_secret(c.value->telemetry_api_key);
  }
  add_log_secret(replacement.telemetry_api_key);
  c.value = std::move(replacement);
  c.replaced = true;
}

} // namespace agent_core
