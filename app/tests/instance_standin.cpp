// A stand-in window process named norvak-app: once the trigger file exists
// it writes its norvak_instance_count answer to its out file, then waits to
// be ended.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/commands/integration_commands.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    return 2;
  }
  while (!std::filesystem::exists(argv[1])) {
    ::usleep(10000);
  }
  const std::string out = argv[2];
  {
    std::ofstream f(out + ".tmp");
    f << *norvak_app::norvak_instance_count();
  }
  std::filesystem::rename(out + ".tmp", out);
  for (;;) {
    ::pause();
  }
}
