// update.json: its exact text, the strict reading and the hand-over rules.
#include "agent-core/update_state.h"

#include <system_error>

#include "agent-core/log.h"
#include "agent-core/security.h"
#include "agent-core/strict_json.h"
#include "agent-core/version.h"
#include "platform/atomic_replace.h"
#include "platform/file_io.h"

namespace agent_core {
namespace {

// JSON string escaping in the short forms, everything else (non-ASCII and
// "/" included) as itself.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    // The unsigned view is needed for the range test below: where char is signed, a UTF-8 byte
    // such as 0xC3 would be negative, pass as less than 0x20 and be escaped as a control
    // character.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (c < 0x20) {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      } else {
        out += ch;
      }
    }
  }
  out += '"';
}

struct Member {
  std::string_view name;
  std::string UpdateInfo::*field;
};
// The one table behind both writers, the JSON value and the parser. Row order is the member order
// of the written texts. A field added to UpdateInfo without a row here would be neither written
// nor read.
constexpr Member kMembers[] = {
    {"version", &UpdateInfo::version}, {"url", &UpdateInfo::url}, {"sha256", &UpdateInfo::sha256},
    {"notes", &UpdateInfo::notes},     {"sig", &UpdateInfo::sig},
};

std::filesystem::path update_file() {
  return data_dir() / std::string(kUpdateFileName);
}

} // namespace

std::string update_file_text(const UpdateInfo& info) {
  std::string out = "{\n";
  for (std::size_t i = 0; i < std::size(kMembers); ++i) {
    out += "  ";
    append_json_string(out, kMembers[i].name);
    out += ": ";
    append_json_string(out, info.*kMembers[i].field);
    // A comma follows each row but the last, as JSON allows no trailing comma.
    out += i + 1 < std::size(kMembers) ? ",\n" : "\n";
  }
  out += '}';
  return out;
}

std::string update_info_compact(const UpdateInfo& info) {
  std::string out = "{";
  for (std::size_t i = 0; i < std::size(kMembers); ++i) {
    if (i > 0) {
      out += ',';
    }
    append_json_string(out, kMembers[i].name);
    out += ':';
    append_json_string(out, info.*kMembers[i].field);
  }
  out += '}';
  return out;
}

nlohmann::json update_info_value(const UpdateInfo& info) {
  nlohmann::json value = nlohmann::json::object();
  for (const Member& m : kMembers) {
    value[std::string(m.name)] = info.*m.field;
  }
  return value;
}

// Checks run from the outside in: syntax, then object, then the members in table order. The first
// fault ends the parse, so {"url": 5} reports the missing "version" and not the wrong type of
// "url".
std::expected<UpdateInfo, std::string> parse_update_info(std::string_view text) {
  auto value = parse_strict_json(text);
  if (!value) {
    return std::unexpected(value.error());
  }
  if (!value->is_object()) {
    return std::unexpected(std::string("güncelleme kaydı bir JSON nesnesi değil"));
  }
  UpdateInfo info;
  for (const Member& m : kMembers) {
    auto it = value->find(m.name);
    if (it == value->end()) {
      // Only presence is tested here. An empty "version" passes, and read_update_state then ranks
      // it as 0.0.0.
      if (m.name == "version" || m.name == "url") {
        return std::unexpected("eksik alan: " + std::string(m.name));
      }
      continue;
    }
    // A JSON null is not a string, so an optional member must be left out to count as absent;
    // "notes": null is an error.
    if (!it->is_string()) {
      return std::unexpected("alan metin değil: " + std::string(m.name));
    }
    info.*m.field = it->get<std::string>();
  }
  return info;
}

void write_update_json(const UpdateInfo& info) {
  const std::string text = update_file_text(info);
  // The span only points into `text`, which must stay alive and unchanged until replace_file
  // returns.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // A temporary of this writer's own: the agent and the desktop program may
  // write at the same moment, and one shared temporary file would let their
  // bytes mix before the rename.
  auto done = platform::replace_file(update_file(), bytes, "update.json.", ".tmp");
  if (!done) {
    log("update.json yazilamadi: " + platform::os_error_text(done.error().os_error));
  }
}

std::optional<UpdateInfo> read_update_state() {
  const std::filesystem::path path = update_file();
  auto text = platform::read_whole_file(path);
  if (!text) {
    return std::nullopt;
  }
  auto info = parse_update_info(*text);
  if (!info) {
    log("update.json okunamadı (bozuk JSON): " + info.error());
    return std::nullopt;
  }
  // Strictly newer, so the record disappears once its release is installed: with 1.0.0-rc.36
  // installed, a record of 1.0.0 is returned, while one of 1.0.0-rc.36 falls through to the
  // removal.
  if (is_newer_version(info->version, kInstalledVersion)) {
    return std::move(*info);
  }
  // The error-code form of remove does not throw on a file system error. A file that could not be
  // deleted is judged again at the next read.
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return std::nullopt;
}

void remove_update_state() {
  std::error_code ec;
  std::filesystem::remove(update_file(), ec);
}

} // namespace agent_core
