// norvak-agent-test: the agent program as the tests run it, never installed.
// Before the agent's own main it replaces the agent core's settings with
// the JSON file that NR_AGENT_TEST_SETTINGS names (loopback servers, a test
// CA, a test key), the one thing the installed program never allows.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "agent-core/settings.h"
#include "agent/agent.h"

int main(int argc, char** argv) {
  if (const char* file = std::getenv("NR_AGENT_TEST_SETTINGS")) {
    std::ifstream in(file);
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) {
      std::fprintf(stderr, "norvak-agent-test: unreadable settings file %s\n", file);
      return 2;
    }
    agent_core::Settings s = agent_core::build_settings();
    s.manifest_url = j.value("manifest_url", s.manifest_url);
    s.manifest_public_key = j.value("manifest_public_key", s.manifest_public_key);
    s.telemetry_base_url = j.value("telemetry_base_url", s.telemetry_base_url);
    s.telemetry_project_id = j.value("telemetry_project_id", s.telemetry_project_id);
    s.telemetry_api_key = j.value("telemetry_api_key", s.telemetry_api_key);
    s.ca_file = j.value("ca_file", s.ca_file);
    s.connect_timeout = std::chrono::milliseconds(j.value("connect_timeout_ms", 2000));
    s.manifest_timeout = std::chrono::milliseconds(j.value("manifest_timeout_ms", 4000));
    s.commit_timeout = std::chrono::milliseconds(j.value("commit_timeout_ms", 4000));
    agent_core::set_settings(std::move(s));
  }
  return norvak_agent::main(argc, argv);
}
