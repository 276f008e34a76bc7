// Where the agent core reaches out to: the update server and its key, the
// cloud document database and its project and key, the trust store for
// HTTPS, and the time-outs of each request. The defaults are build settings
// (CMake cache variables, see agent-core/CMakeLists.txt), so no address or key
// lives in the source. The record is replaced whole in-process by tests and
// embedders; nothing reads it from the environment, so no launcher can swap
// the update server and key of an installed program, and the telemetry key
// never stands in a process environment.
#pragma once

#include <chrono>
#include <string>

namespace agent_core {

struct Settings {
  // https://<update host>/norvak/latest.json
  std::string manifest_url;
  // The maker's Ed25519 public key: base64 of 32 bytes (44 characters).
  std::string manifest_public_key;
  // https origin of the database's REST service, no trailing slash.
  std::string telemetry_base_url;
  std::string telemetry_project_id;
  // The web API key of the project: a secret of every log line and error.
  std::string telemetry_api_key;
  // A PEM bundle of trusted roots to use in place of the system store; empty
  // for the system store. Verification is never turned off.
  std::string ca_file;
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds manifest_timeout{8000};
  std::chrono::milliseconds commit_timeout{12000};
};

// The settings of this build; their telemetry key is registered with
// add_log_secret.
Settings build_settings();

// The settings in force: build_settings() until set_settings replaces them.
Settings settings();

// Replaces the settings in force (tests, embedders). The new telemetry key
// becomes a log secret; the key of the record it replaces stops being one
// (the build's own key always stays one).
void set_settings(Settings replacement);

} // namespace agent_core
