// update_toasted.txt: reading, deciding, writing.
#include "agent/toast_gate.h"

#include <vector>

#include "agent-core/security.h"
#include "agent-core/version.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "platform/atomic_replace.h"
#include "platform/file_io.h"

namespace norvak_agent {
namespace {

// The text's lines as Rust's str::lines gives them: split at "\n", a "\r"
// just before it dropped, no empty last line after a final "\n".
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

} // namespace

std::filesystem::path toast_gate_path() {
  return agent_core::data_dir() / kToastGateFile;
}

bool toast_gate_opens(const std::optional<std::string>& gate_text, std::string_view version,
                      uint64_t now) {
  if (!gate_text) {
    return true;
  }
  const std::vector<std::string_view> lines = text_lines(*gate_text);
  if (lines.size() < 2 || base::unicode::trim(lines[0]) != version) {
    return true;
  }
  const std::optional<uint64_t> stamp =
      agent_core::parse_plain_decimal(base::unicode::trim(lines[1]));
  if (!stamp) {
    return true;
  }
  const uint64_t age = now > *stamp ? now - *stamp : 0;
  return age > kToastGateSeconds;
}

std::string toast_gate_text(std::string_view version, uint64_t now) {
  return std::string(version) + "\n" + std::to_string(now);
}

std::optional<std::string> read_toast_gate() {
  auto text = platform::read_whole_file(toast_gate_path());
  if (!text || !base::is_valid_utf8(*text)) {
    return std::nullopt;
  }
  return std::move(*text);
}

void write_toast_gate(std::string_view version, uint64_t now) {
  const std::string text = toast_gate_text(version, now);
  (void)platform::replace_file(toast_gate_path(),
                               {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                               ".update_toasted.", ".tmp");
}

} // namespace norvak_agent
