// The small process machinery beside the window: the exit watchdog, the
// agent watchdog and the background threads that only start work of other
// parts early (recovery purge, font registry, engine stamp). Each is a
// thread body; main and the window-event handler start them detached.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace norvak_app {

inline constexpr auto kExitWatchdog = std::chrono::milliseconds(150);

// The agent's mutex, whose lock file the agent holds while it runs.
inline constexpr std::string_view kAgentMutexName = "com.norvak.editor-agent";
// The agent's program, expected beside this program's own file.
inline constexpr std::string_view kAgentProgram = "norvak-agent";

// Sleeps kExitWatchdog, writes its stderr line, ends the process with 0.
[[noreturn]] void exit_watchdog();

// One check at start-up: when the agent's lock is not held, starts the
// agent program found in `program_folder` (the folder of this program's own
// file when empty) with no arguments and that folder as working folder,
// and lets it run on its own. Writes one stderr line, or none when this
// program's own file cannot be found.
void agent_watchdog(const std::filesystem::path& program_folder = {});

void purge_old_recovery();
void warm_font_registry();
void warm_wasm_stamp();

// Returns the free memory of the allocator's heaps to the system: a start
// frees much (page assets, font scans) that would otherwise stay with the
// process.
void trim_free_memory();

} // namespace norvak_app
