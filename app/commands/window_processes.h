// One process per window: the queue of window requests, the spawner thread
// that starts each batch of children and runs their hand-shake (ready
// events, one reveal event per batch, retries), the command line's further
// files and the hand-over of a second launch. Only named events, the
// environment and norvak.log cross between the processes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/ipc/window.h"
#include "app/services/app_state.h"
#include "platform/child_process.h"

namespace norvak_app {

inline constexpr uint8_t kSpawnRetries = 2;
inline constexpr auto kOwnRevealWait = std::chrono::seconds(20);
inline constexpr auto kSpawnerPoll = std::chrono::milliseconds(50);
inline constexpr auto kBatchIdle = std::chrono::milliseconds(400);
inline constexpr auto kBatchPending = std::chrono::seconds(14);
inline constexpr auto kRevealSettle = std::chrono::milliseconds(250);

// Queues a window request (a document path, or blank for a window without
// one) and starts the spawner when none runs. Any thread.
void open_new_window(std::string request, AppHandle* app);

// NORVAK_SPAWN_GAP_MS as a decimal u64 (optional "+"); anything else: none.
std::optional<uint64_t> spawn_gap_ms();

// The spawner thread's body: runs until the queue is empty after a batch.
void window_spawner(std::optional<uint64_t> gap_ms, AppHandle* app);

// The environment of a child: `base` with the variables of the child table
// set or removed, in the table's order.
platform::Environment child_environment(platform::Environment base, std::string_view request,
                                        const std::optional<std::string>& reveal_name,
                                        const std::optional<std::string>& ready_name,
                                        std::optional<uint32_t> slot);

// "EBWebView-" + slot in the data folder: the child's webview data folder.
std::filesystem::path slot_data_folder(uint32_t slot);

// Starts a window process for `request` from the program's own file (or
// the one set_window_program gave), in its folder, without arguments.
std::expected<platform::ChildProcess, std::string>
spawn_child(std::string_view request, const std::optional<std::string>& reveal_name,
            const std::optional<std::string>& ready_name, std::optional<uint32_t> slot);

// Tests start a stand-in in place of the program itself.
void set_window_program(std::filesystem::path program);

// The request's file name, or the whole request when it names no file.
std::string request_name(std::string_view request);

// Set when the command line's further files were queued: after the batch
// window "main" gets the focus back.
std::atomic<bool>& refocus_main();

// From the setup hook: the command line's further files, each a window.
void queue_cmdline_files(AppHandle* app);

// The single-instance hand-over of a second launch, on the main thread:
// its documents open here when this window shows none (the first one, by
// the event "open-file"), else each in a new window.
void on_second_instance(AppState& state, AppHandle* app, std::span<const std::string> args,
                        std::string_view working_folder);

} // namespace norvak_app
