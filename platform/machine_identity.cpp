// /etc/machine-id as the stand-in for the registry's MachineGuid.
#include "platform/machine_identity.h"

#include <fstream>

#include "base/unicode.h"
#include "base/utf.h"

namespace platform {
namespace {

// The registry read it replaces takes 128 UTF-16 units with the NUL.
constexpr std::size_t kMaxIdentityBytes = 256;

} // namespace

std::optional<std::string> machine_guid(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string raw;
  char buffer[kMaxIdentityBytes + 1];
  in.read(buffer, sizeof buffer);
  if (in.bad() || static_cast<std::size_t>(in.gcount()) > kMaxIdentityBytes) {
    return std::nullopt;
  }
  raw.assign(buffer, static_cast<std::size_t>(in.gcount()));
  std::string text = base::utf8_lossy(raw);
  while (!text.empty() && text.back() == '\0') {
    text.pop_back();
  }
  std::string trimmed(base::unicode::trim(text));
  if (trimmed.empty()) {
    return std::nullopt;
  }
  return trimmed;
}

} // namespace platform
