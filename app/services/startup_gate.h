// The start-up gate of a window slot as the program uses it: taken by main
// before the window is built, released by the page's readiness (or at
// layout, or early in the setup hook, as the switches say) and at the latest
// 10 s after it was taken by the fallback thread.
#pragma once

#include <chrono>
#include <string>

namespace norvak_app {

inline constexpr auto kGateWait = std::chrono::milliseconds(60000);
inline constexpr auto kGateFallback = std::chrono::seconds(10);

// "com.norvak.editor-startup-" + NORVAK_SLOT (unchanged) or "0".
std::string startup_gate_name();

// Waits up to kGateWait for the gate; true once owned (the fallback thread
// then runs). Main thread.
bool take_startup_gate();

// True when it released a held gate. Any thread, any number of times.
bool release_startup_gate();

// True when NORVAK_GATE_RELEASE is exactly "layout".
bool gate_release_at_layout();

} // namespace norvak_app
