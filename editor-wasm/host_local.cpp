// The fatal-error report of builds without a host page (native library,
// test programs): the text goes to standard error.
#include <cstdio>
#include <string_view>

#include "editor-wasm/frame.h"

namespace editor_wasm {

void report_to_host(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

} // namespace editor_wasm
