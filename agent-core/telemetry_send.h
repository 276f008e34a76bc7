// The agent's telemetry step: record one event, report the installation,
// drain the spool in batches. Every outcome ends as a line in agent.log;
// nothing reaches the caller.
#pragma once

#include <cstddef>
#include <string_view>

namespace agent_core::telemetry {

inline constexpr std::size_t kBatchSize = 100;
inline constexpr std::size_t kMaxBatches = 10;

// `kind` is "start" or "heartbeat"; `first_cycle` asks the installation
// document to count one more start (open_count).
void record_and_send(std::string_view kind, bool first_cycle);

} // namespace agent_core::telemetry
