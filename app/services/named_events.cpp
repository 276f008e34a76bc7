// Named events of the window hand-shake.
#include "app/services/named_events.h"

#include "platform/data_folder.h"

namespace norvak_app {

// Builds event names by plain concatenation, so two processes that know the same numbers arrive at
// the same name, and wraps the platform's named events so that errors do not reach the caller.
std::string reveal_event_name(long process_id, uint32_t batch) {
  return std::string(platform::kAppId) + "-reveal-" + std::to_string(process_id) + "-" +
         std::to_string(batch);
}

// Process 4711, batch 2 and k 0 give a name ending in "-reveal-4711-2-ready-0".
std::string ready_event_name(std::string_view reveal_name, uint32_t k) {
  return std::string(reveal_name) + "-ready-" + std::to_string(k);
}

std::optional<platform::NamedEvent> create_named_event(std::string_view name) {
  auto event = platform::NamedEvent::create(name);
  if (!event) {
    return std::nullopt;
  }
  return std::move(*event);
}

void signal_named_event(std::string_view name) {
  (void)platform::NamedEvent::signal(name);
}

void wait_named_event(std::string_view name, std::chrono::milliseconds timeout) {
  (void)platform::NamedEvent::wait(name, timeout);
}

} // namespace norvak_app
