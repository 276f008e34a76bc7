// The background agent's spine: the command line, the single instance, the
// start-up registration and the endless loop of cycles, each cycle sending
// telemetry, checking for an update, recording it in update.json, toasting
// it at most once a day and keeping the autostart entry. A failing cycle is
// logged and the loop goes on.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "agent-core/update_state.h"

namespace norvak_agent {

using namespace std::chrono_literals;

enum class CycleKind {
  First,    // the first cycle of a resident run: telemetry "start", toast, autostart
  Periodic, // every later one: telemetry "heartbeat", toast, autostart
  Once,     // the one cycle of --once: telemetry "start", no toast, no autostart
};

inline constexpr std::chrono::seconds kCyclePause = 900s;
inline constexpr std::chrono::seconds kTestToastWait = 30s;

// The session-local mutex of the resident agent (Windows'
// "Local\com.norvak.editor-agent"); the desktop program's watchdog tests it.
inline constexpr std::string_view kMutexName = "com.norvak.editor-agent";

struct Switches {
  bool once = false;
  bool uninstall = false;
  bool test_toast = false;
};

// Each switch counts only as a whole argument equal to it byte for byte, at
// any position, the program name included; other arguments are ignored.
Switches parse_switches(std::span<const std::string> args);

// The executable in the debug form of the start line: Some("<path>") with
// backslashes, double quotes and control characters escaped (bytes that are
// not UTF-8 as \xNN), or None.
std::string debug_path(const std::optional<std::filesystem::path>& exe);

// "=== ajan başlatılıyor (v1.0.0-rc.36, exe=Some(\"…\"), once=false) ==="
std::string start_line(const std::optional<std::filesystem::path>& exe, bool once);

// The made-up update of --test-toast: version "9.9.9" and the download page
// https://<download host>/norvak/indir (a build setting).
agent_core::UpdateInfo test_update_record();

// What a cycle takes from outside, replaceable in tests: the clock (whole
// Unix seconds) and the toast.
struct CycleHooks {
  std::function<uint64_t()> now;
  std::function<bool(const agent_core::UpdateInfo&)> show_toast;
};
CycleHooks default_hooks();

// One cycle; never lets a fault escape.
void run_cycle(CycleKind kind);
void run_cycle_with(CycleKind kind, const CycleHooks& hooks);

// The program: `args` is the whole command line, the program name first.
// Every normal end gives 0; the resident mode never returns.
int run(std::span<const std::string> args);

// run() over argv.
int main(int argc, char** argv);

} // namespace norvak_agent
