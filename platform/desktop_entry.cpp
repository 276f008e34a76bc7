// Desktop entry values and files.
#include "platform/desktop_entry.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/utf.h"
#include "platform/atomic_replace.h"
#include "platform/data_folder.h"
#include "platform/file_io.h"

namespace platform {
namespace {

// Characters an Exec argument may hold unquoted: the Desktop Entry standard's
// reserved characters (blank, quotes, backslash, <, >, ~, |, &, ;, $, *, ?,
// #, parentheses, backtick) and control characters excluded; bytes of
// non-ASCII UTF-8 characters are plain.
bool needs_no_quoting(unsigned char c) {
  if (c >= 0x80) {
    return true;
  }
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
    return true;
  }
  switch (c) {
  case '/':
  case '.':
  case '_':
  case '-':
  case '+':
  case ',':
  case '@':
  case ':':
  case '=':
  // A percent sign needs no quotes; desktop_exec_program doubles it at the end, for bare and
  // quoted paths alike.
  case '%':
  case '[':
  case ']':
  case '{':
  case '}':
  case '!':
  case '^':
    return true;
  default:
    return false;
  }
}

// The Turkish phrase that opens the error text of write_desktop_file. The return after the switch
// covers a value outside the four cases.
std::string_view step_name(ReplaceStep step) {
  switch (step) {
  case ReplaceStep::create_temp:
    return "geçici dosya oluşturulamadı";
  case ReplaceStep::write:
    return "yazma başarısız";
  case ReplaceStep::flush:
    return "diske yazma (fsync) başarısız";
  case ReplaceStep::replace:
    return "dosya değiştirilemedi";
  }
  return "yazma başarısız";
}

} // namespace

std::optional<std::filesystem::path> user_config_base() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Testing the first byte rejects a relative value and an empty one together, since an empty
  // string starts with its NUL; both fall through to HOME.
  if (xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg);
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / ".config";
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> user_applications_folder() {
  const std::filesystem::path base = user_data_base();
  // user_data_base() falls back to "." when neither variable is usable. Stopping here keeps
  // entries from landing in whatever folder is current.
  if (!base.is_absolute()) {
    return std::nullopt;
  }
  return base / "applications";
}

// Works byte by byte. The bytes of a multi-byte UTF-8 character are all 0x80 or above, so none
// matches a case and they pass unchanged.
std::string desktop_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    case ' ':
      // Readers skip blanks after the equals sign, so a bare leading one would be lost. Later
      // blanks are kept as they are: " a b" becomes "\sa b".
      out += i == 0 ? "\\s" : " ";
      break;
    default:
      out += c;
    }
  }
  return out;
}

std::optional<std::string> desktop_exec_program(const std::filesystem::path& program,
                                                bool always_quote) {
  const std::string& text = program.native();
  if (text.empty() || !base::is_valid_utf8(text)) {
    return std::nullopt;
  }
  bool plain = !always_quote;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      return std::nullopt;
    }
    // Once false, plain stays false, but the loop goes on, because a control character further
    // along must still reject the path.
    plain = plain && needs_no_quoting(c);
  }
  // First the quoting rule of Exec, then the escapes of every string value
  // (so a backslash in a quoted path becomes four), then the field codes'
  // percent sign.
  std::string argument;
  if (plain) {
    argument = text;
  } else {
    argument = "\"";
    for (const char c : text) {
      // Inside double quotes these four must carry a backslash. The path /a$b becomes "/a\$b"
      // here, quotes included, and desktop_string then doubles that backslash, giving "/a\\$b".
      if (c == '"' || c == '`' || c == '$' || c == '\\') {
        argument += '\\';
      }
      argument += c;
    }
    argument += '"';
  }
  std::string out;
  // A path with a blank was quoted above, so the argument starts with a quote and the \s escape
  // does not arise here. Doubling comes last and touches only percent signs: /a%b ends as /a%%b.
  for (const char c : desktop_string(argument)) {
    out += c;
    if (c == '%') {
      out += '%';
    }
  }
  return out;
}

std::optional<std::string> read_desktop_file(const std::filesystem::path& path) {
  std::error_code ec;
  // Asking for the size first avoids loading a huge file into memory just to refuse it.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxDesktopFileBytes) {
    return std::nullopt;
  }
  auto text = read_whole_file(path);
  // Checked again on the bytes really read, as the file may have grown since its size was taken.
  if (!text || text->size() > kMaxDesktopFileBytes) {
    return std::nullopt;
  }
  return std::move(*text);
}

std::expected<void, std::string> write_desktop_file(const std::filesystem::path& path,
                                                    std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // A folder that already exists is no error here; ec is set only when the path could not be made.
  if (ec) {
    return std::unexpected("klasör oluşturulamadı (" + path.parent_path().string() +
                           "): " + os_error_text(ec.value()));
  }
  const std::string name = path.filename().string();
  // For x.desktop the name pieces passed on are ".x.desktop." and ".tmp". On failure the result
  // carries both the step and the errno, and the message below joins them with the path.
  auto done = replace_file(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                           "." + name + ".", ".tmp");
  if (!done) {
    return std::unexpected(std::string(step_name(done.error().step)) + " (" + path.string() +
                           "): " + os_error_text(done.error().os_error));
  }
  return {};
}

} // namespace platform
