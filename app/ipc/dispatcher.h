// The invoke dispatcher: the one entry point of every IPC call, free of any
// transport. The GTK shell and the test host hand it (command name, payload,
// calling window, responder); it selects the command by its exact name,
// decodes the arguments, runs the body on the thread the master table names
// and answers through the responder, exactly once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/ipc/command_spec.h"

namespace norvak_app::ipc {

// The program as the dispatcher needs it.
struct Host {
  AppState& state;
  Runtime& runtime;
  AppHandle* app = nullptr;
  // Traces every call ("ipc <name> <payload>") and every rejection; the
  // payload of a command that carries a secret is never traced.
  bool trace_calls = false;
};

struct Call {
  std::string name;
  Payload payload;
  Window* window = nullptr;
  // Receives the one answer. Called on the thread that finishes the call (the
  // caller's own for a synchronous command, a pool thread otherwise); the
  // transport brings it back to its own loop.
  std::function<void(Answer)> respond;
};

// False for an unrecognised name or a command whose body is not built yet,
// without looking at the payload and without answering: the transport then
// rejects the call with not_found_text. True once the call is taken over; a
// synchronous command has then been answered, an asynchronous one will be.
bool invoke_dispatcher(Host& host, Call& call);

// invoke_dispatcher once the row is found: the call run as `spec` says,
// whatever its name (the tests' own rows go through here).
void dispatch_call(Host& host, Call& call, const CommandSpec& spec);

// "Command <name> not found".
std::string not_found_text(std::string_view name);

// The text of a call that ended abnormally (its body threw).
std::string panic_text(std::string_view command);

// The text of a call whose answer was lost (its task was dropped at
// shutdown): the responder gives it rather than leave the page waiting.
inline constexpr std::string_view kUnansweredText = "komut yanıtlanmadan sona erdi";

// Answers a second time given to a responder, which it drops (a fault of
// the dispatcher; the tests hold it at 0).
uint64_t dropped_answers();

} // namespace norvak_app::ipc
