// The bodies of the update commands, for the command dispatcher to call:
// check_update_now runs the update check at once (the dispatcher runs it on
// the blocking pool) and always answers with a status object;
// pending_update gives the newer version that the agent or an earlier check
// recorded in update.json; dismiss_update forgets it. None of them rejects:
// the error side of each result is never taken, it is there for the
// dispatcher's one calling form.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "agent-core/update_state.h"

namespace norvak_app {

// {"installed", "status": "current"}, {"info", "installed", "status": "new"}
// or {"error", "installed", "status": "error"}; keys in sorted order, and
// "info" with its own keys sorted. A found update is recorded in update.json
// first; a failure there only reaches agent.log. A fault inside the check
// (an exception) becomes status "error" with its description.
std::expected<nlohmann::json, std::string> check_update_now();

// The record of update.json when it names a version newer than the
// installed one, else nothing (the answer null). A record that is no longer
// newer is deleted; broken JSON is logged and kept.
std::expected<std::optional<agent_core::UpdateInfo>, std::string> pending_update();

// The JSON text of pending_update's answer: the record with its keys in
// declaration order (version, url, sha256, notes, sig), or "null".
std::string pending_update_text(const std::optional<agent_core::UpdateInfo>& info);

// Deletes update.json; a missing file, or one that cannot be deleted, is no
// error. The answer is null.
std::expected<void, std::string> dismiss_update();

} // namespace norvak_app
