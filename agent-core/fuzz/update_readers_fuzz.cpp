// Fuzzes the readers of text that other parties hand the agent core: the
// update manifest (and its signature check on whatever sig it holds), the
// update.json record, and one spool line. Whatever a reader accepts must
// come back unchanged through the matching writer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "agent-core/telemetry_spool.h"
#include "agent-core/update_check.h"
#include "agent-core/update_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto info = agent_core::read_manifest(text)) {
    (void)agent_core::verify_manifest_signature(*info);
    // A manifest record written as update.json reads back as itself.
    auto again = agent_core::parse_update_info(agent_core::update_file_text(*info));
    if (!again || !(*again == *info)) {
      __builtin_trap();
    }
  }

  if (auto record = agent_core::parse_update_info(text)) {
    auto again = agent_core::parse_update_info(agent_core::update_file_text(*record));
    if (!again || !(*again == *record)) {
      __builtin_trap();
    }
  }

  if (auto event = agent_core::telemetry::parse_event_line(text)) {
    auto again =
        agent_core::telemetry::parse_event_line(agent_core::telemetry::event_to_line(*event));
    if (!again || !(*again == *event)) {
      __builtin_trap();
    }
  }
  (void)agent_core::telemetry::parse_counter(text);
  return 0;
}
