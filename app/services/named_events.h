// The window hand-shake's named events: the batch's reveal event and each
// child's ready event, all manual-reset (platform::NamedEvent).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/named_event.h"

namespace norvak_app {

// "com.norvak.editor-reveal-" + process id + "-" + batch number.
std::string reveal_event_name(long process_id, uint32_t batch);
// reveal name + "-ready-" + k.
std::string ready_event_name(std::string_view reveal_name, uint32_t k);

// A new event, not signalled; nothing when it cannot be made.
std::optional<platform::NamedEvent> create_named_event(std::string_view name);
// Sets the event; every failure is ignored.
void signal_named_event(std::string_view name);
// Waits at most `timeout`; returns at once when the event cannot be opened.
// The outcome is not reported.
void wait_named_event(std::string_view name, std::chrono::milliseconds timeout);

} // namespace norvak_app
