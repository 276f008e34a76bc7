// The toast icon, included byte for byte into the program's read-only data.
#include "agent/registration.h"

#ifndef NR_TOAST_ICON_FILE
#error "NR_TOAST_ICON_FILE comes from agent/CMakeLists.txt"
#endif

__asm__(".section .rodata.norvak_toast_icon,\"a\"\n"
        ".globl nr_toast_icon_begin\n"
        ".hidden nr_toast_icon_begin\n"
        "nr_toast_icon_begin:\n"
        ".incbin \"" NR_TOAST_ICON_FILE "\"\n"
        ".globl nr_toast_icon_end\n"
        ".hidden nr_toast_icon_end\n"
        "nr_toast_icon_end:\n"
        ".previous\n");
extern "C" __attribute__((visibility("hidden"))) const uint8_t nr_toast_icon_begin[];
extern "C" __attribute__((visibility("hidden"))) const uint8_t nr_toast_icon_end[];

namespace norvak_agent {

std::span<const uint8_t> toast_icon_png() {
  return {nr_toast_icon_begin, nr_toast_icon_end};
}

} // namespace norvak_agent
