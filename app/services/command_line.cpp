// Arguments: options, documents, and relative paths made absolute.
#include "app/services/command_line.h"

#include <algorithm>

namespace norvak_app {
namespace {

// Splits command-line arguments into options and documents, and keeps one resolved copy of the
// list here for the process. The selecting functions start at index 1, so an empty list simply
// gives nothing. They return the strings as given, so relative paths must go through
// resolve_arguments first.
std::vector<std::string> g_args;

// Changes only A to Z, so the bytes of UTF-8 letters pass through and the locale has no say.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return out;
}

} // namespace

bool is_option(std::string_view arg) {
  return !arg.empty() && arg.front() == '-';
}

bool names_document(std::string_view arg) {
  const std::string lower = ascii_lower(arg);
  return lower.ends_with(".udf") || lower.ends_with(".docx");
}

std::vector<std::string> resolve_arguments(std::span<const std::string> args,
                                           const std::filesystem::path& working_folder) {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty argument stays empty, as joining it would turn it into the folder's own path.
    if (i == 0 || a.empty() || is_option(a) || std::filesystem::path(a).is_absolute() ||
        working_folder.empty()) {
      out.push_back(a);
    } else {
      // Works on the text alone, without touching the disk: "../a.udf" in /home/u/docs becomes
      // /home/u/a.udf.
      out.push_back((working_folder / a).lexically_normal().string());
    }
  }
  return out;
}

void set_command_line(std::vector<std::string> args) {
  g_args = std::move(args);
}

const std::vector<std::string>& command_line() {
  return g_args;
}

std::optional<std::string> startup_argument(std::span<const std::string> args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!is_option(args[i])) {
      return args[i];
    }
  }
  return std::nullopt;
}

std::vector<std::string> udf_args(std::span<const std::string> args) {
  std::vector<std::string> out;
  bool startup_seen = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (is_option(args[i])) {
      continue;
    }
    if (!startup_seen) {
      startup_seen = true;
      continue;
    }
    if (names_document(args[i])) {
      out.push_back(args[i]);
    }
  }
  return out;
}

// Unlike udf_args, keeps the first document too: for "prog a.udf b.udf" this gives both, udf_args
// only b.udf.
std::vector<std::string> launch_documents(std::span<const std::string> args) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!is_option(args[i]) && names_document(args[i])) {
      out.push_back(args[i]);
    }
  }
  return out;
}

} // namespace norvak_app
