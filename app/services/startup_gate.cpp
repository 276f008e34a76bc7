// The start-up gate over platform::StartupGate, with its fallback thread.
#include "app/services/startup_gate.h"

#include <cstdlib>
#include <string_view>
#include <thread>

#include "app/services/threads.h"
#include "app/services/trace.h"
#include "platform/data_folder.h"
#include "platform/lock_file.h"
#include "platform/startup_gate.h"

namespace norvak_app {
namespace {

// Sleeps the full span even when the gate is released early. The release then returns false and
// nothing is traced, so the line appears only when this thread did the releasing.
void gate_fallback() {
  std::this_thread::sleep_for(kGateFallback);
  if (release_startup_gate()) {
    trace("kapı: emniyet tavanı doldu (" + std::to_string(kGateFallback.count()) +
          " sn) — bırakıldı");
  }
}

} // namespace

std::string startup_gate_name() {
  const char* slot = std::getenv("NORVAK_SLOT");
  // Only an absent variable gives "0"; one that is set but empty gives a name ending in
  // "-startup-".
  return std::string(platform::kAppId) + "-startup-" + (slot != nullptr ? slot : "0");
}

bool take_startup_gate() {
  if (!platform::StartupGate::take(platform::lock_file_path(startup_gate_name()), kGateWait)) {
    return false;
  }
  // Started only once the gate is owned, so a failed take leaves no thread behind. If the thread
  // cannot be created the process aborts, rather than holding the gate without a time limit.
  start_detached_or_die("kapı emniyeti", gate_fallback);
  return true;
}

bool release_startup_gate() {
  return platform::StartupGate::release();
}

bool gate_release_at_layout() {
  const char* value = std::getenv("NORVAK_GATE_RELEASE");
  return value != nullptr && std::string_view(value) == "layout";
}

} // namespace norvak_app
