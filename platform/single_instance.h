// The single-instance hand-over: the first process of a name listens on a
// Unix socket in the runtime folder; a later launch hands it its working
// folder and arguments and ends. Who is first is decided by a lock file the
// first process holds for its whole life, so a socket left by a process that
// died is taken over, never connected to. The listener accepts only peers of
// its own user (SO_PEERCRED).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct HandOver {
  std::string working_folder;
  std::vector<std::string> args; // the second launch's, program path first
  bool operator==(const HandOver&) const = default;
};

// The bytes of a hand-over on the socket, and back; nothing for bytes that
// are no hand-over.
std::string encode_hand_over(const HandOver& message);
std::optional<HandOver> decode_hand_over(std::string_view bytes);

class SingleInstance {
public:
  // Called on the listener's thread for every hand-over received.
  using Receiver = std::function<void(HandOver)>;

  enum class Outcome {
    first,       // this process is the first: it now listens
    handed_over, // a first process took the message: this one should end
  };

  // Becomes the first process of `name`, or hands `message` to it. The
  // error text says why neither worked (the caller then runs on its own).
  static std::expected<Outcome, std::string> claim(std::string_view name, const HandOver& message,
                                                   Receiver receiver);

  // Whether this process listens (claim gave `first`).
  static bool listening();
};

} // namespace platform
