// The update commands over the agent core's check and state file.
#include "app/commands/update_commands.h"

#include <exception>

#include "agent-core/panic.h"
#include "agent-core/update_check.h"
#include "agent-core/version.h"

namespace norvak_app {
namespace {

// The common base of the answers, so each one carries the installed version beside its status.
nlohmann::json status_object(std::string_view status) {
  nlohmann::json answer = nlohmann::json::object();
  answer["installed"] = std::string(agent_core::kInstalledVersion);
  answer["status"] = std::string(status);
  return answer;
}

nlohmann::json error_answer(std::string text) {
  nlohmann::json answer = status_object("error");
  answer["error"] = std::move(text);
  return answer;
}

} // namespace

std::expected<nlohmann::json, std::string> check_update_now() {
  try {
    auto outcome = agent_core::fetch_update_manifest();
    if (!outcome) {
      // A failed fetch is returned as an ordinary value with status "error", not through the error
      // side of the result.
      return error_answer(std::move(outcome.error()));
    }
    // The outcome has two layers: the outer one tells whether the fetch worked, the inner one
    // whether it found an update.
    if (!outcome->has_value()) {
      return status_object("current");
    }
    // Recording comes before the answer is built, so a pending_update call made after the page
    // hears "new" can find the record.
    agent_core::write_update_json(**outcome);
    nlohmann::json answer = status_object("new");
    answer["info"] = agent_core::update_info_value(**outcome);
    return answer;
  } catch (...) {
    return error_answer(agent_core::describe_exception(std::current_exception()));
  }
}

std::expected<std::optional<agent_core::UpdateInfo>, std::string> pending_update() {
  return agent_core::read_update_state();
}

std::string pending_update_text(const std::optional<agent_core::UpdateInfo>& info) {
  // The literal null keeps the answer valid JSON when there is no record.
  return info ? agent_core::update_info_compact(*info) : std::string("null");
}

std::expected<void, std::string> dismiss_update() {
  agent_core::remove_update_state();
  return {};
}

} // namespace norvak_app
