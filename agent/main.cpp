// norvak-agent: the windowless background agent. Its servers and keys are
// those of the build; nothing on its command line or in its environment
// changes them.
#include "agent/agent.h"

int main(int argc, char** argv) {
  return norvak_agent::main(argc, argv);
}
