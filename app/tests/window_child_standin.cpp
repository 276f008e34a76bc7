// A stand-in for a child window process, started by the window spawner in
// the tests in place of norvak-app. Its document's file name says what it
// does: "crash…" kills itself with SIGKILL during start-up; anything else
// writes its environment to $NR_STANDIN_DIR/<pid>.env, reports ready on
// NORVAK_READY_SIGNAL, waits for NORVAK_REVEAL_GATE (at most 20 s), writes
// <pid>.revealed and ends.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/named_event.h"

extern char** environ;

int main() {
  const char* open = std::getenv("NORVAK_OPEN");
  const std::string name = std::filesystem::path(open != nullptr ? open : "").filename().string();
  if (name.starts_with("crash")) {
    ::kill(::getpid(), SIGKILL);
  }
  const char* dir = std::getenv("NR_STANDIN_DIR");
  const std::string base =
      std::string(dir != nullptr ? dir : ".") + "/" + std::to_string(::getpid());
  {
    std::ofstream out(base + ".env");
    out << "cwd=" << std::filesystem::current_path().string() << "\n";
    for (char** e = environ; *e != nullptr; ++e) {
      out << *e << "\n";
    }
  }
  if (const char* ready = std::getenv("NORVAK_READY_SIGNAL")) {
    platform::NamedEvent::signal(ready);
  }
  if (const char* reveal = std::getenv("NORVAK_REVEAL_GATE")) {
    platform::NamedEvent::wait(reveal, std::chrono::seconds(20));
  }
  std::ofstream(base + ".revealed") << "1\n";
  return 0;
}
