// A helper program for the tests of the process facilities: it takes a lock
// or makes an event and then waits to be killed, waits for an event, hands
// a message to a first instance, or reports its environment and folder.
//   process_helper lock FILE                 holds FILE's lock until killed
//   process_helper event-create NAME         makes the event, waits to die
//   process_helper event-wait NAME MS        exit 0 signalled, 1 timed out, 2 not found
//   process_helper event-signal NAME         exit 0 when a live event was set
//   process_helper hand-over NAME ARG...     exit 0 handed over, 1 first, 2 failed
//   process_helper report FILE               writes its folder and environment
//   process_helper exit CODE                 exits at once with CODE
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/lock_file.h"
#include "platform/named_event.h"
#include "platform/single_instance.h"

extern char** environ;

namespace {

[[noreturn]] void wait_forever() {
  while (true) {
    ::pause();
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return 64;
  }
  const std::string mode = argv[1];
  if (mode == "lock" && argc == 3) {
    auto lock = platform::LockFile::try_lock(argv[2]);
    if (!lock) {
      return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    wait_forever();
  }
  if (mode == "event-create" && argc == 3) {
    auto event = platform::NamedEvent::create(argv[2]);
    if (!event) {
      return 1;
    }
    std::printf("created\n");
    std::fflush(stdout);
    wait_forever();
  }
  if (mode == "event-wait" && argc == 4) {
    switch (platform::NamedEvent::wait(argv[2], std::chrono::milliseconds(std::atoi(argv[3])))) {
    case platform::NamedEvent::Wait::signalled:
      return 0;
    case platform::NamedEvent::Wait::timed_out:
      return 1;
    case platform::NamedEvent::Wait::not_found:
      return 2;
    }
  }
  if (mode == "event-signal" && argc == 3) {
    return platform::NamedEvent::signal(argv[2]) ? 0 : 1;
  }
  if (mode == "hand-over" && argc >= 3) {
    platform::HandOver message;
    message.working_folder = std::filesystem::current_path().string();
    message.args.assign(argv + 2, argv + argc);
    auto outcome = platform::SingleInstance::claim(argv[2], message, [](platform::HandOver) {});
    if (!outcome) {
      return 2;
    }
    return *outcome == platform::SingleInstance::Outcome::handed_over ? 0 : 1;
  }
  if (mode == "report" && argc == 3) {
    std::ofstream out(argv[2], std::ios::trunc);
    out << "cwd=" << std::filesystem::current_path().string() << "\n";
    for (char** e = environ; *e != nullptr; ++e) {
      out << *e << "\n";
    }
    return 0;
  }
  if (mode == "exit" && argc == 3) {
    return std::atoi(argv[2]);
  }
  return 64;
}
