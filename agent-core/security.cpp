// Data folder, SHA-256 and the machine identifier.
#include "agent-core/security.h"

#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>

#include "base/utf.h"
#include "platform/data_folder.h"
#include "platform/machine_identity.h"

namespace agent_core {

// Finds the data folder and derives the machine identifier by hashing. machine_id hands the
// platform's identity file to machine_id_from, which picks an identity text and returns only its
// sha256_hex. The text form of sha256_hex views its characters as bytes and calls the byte form.
std::filesystem::path data_dir() {
  std::filesystem::path folder = platform::data_folder_path();
  platform::create_private_folder(folder);
  return folder;
}

std::string sha256_hex(std::span<const uint8_t> bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte comes first: 0xA7 gives "a", then "7".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

std::string sha256_hex(std::string_view text) {
  return sha256_hex(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string machine_id_from(const std::filesystem::path& machine_id_file) {
  std::optional<std::string> identity = platform::machine_guid(machine_id_file);
  // The variable counts only when the file gives no identity; if it is unset or not valid UTF-8,
  // identity stays empty and "unknown" is hashed.
  if (!identity) {
    const char* computer = std::getenv("COMPUTERNAME");
    if (computer != nullptr && base::is_valid_utf8(computer)) {
      identity = computer;
    }
  }
  return sha256_hex(identity.value_or("unknown"));
}

std::string machine_id() {
  return machine_id_from(platform::kMachineIdFile);
}

} // namespace agent_core
