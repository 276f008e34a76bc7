// What the native peer tests share: a fresh temp folder, running a tool or a
// Python script through the shell and capturing what it prints, and reading
// and writing whole files. Header-only and native only (popen, mkdtemp), so
// a test includes it without linking anything more.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace base::testing {

// Debian's interpreter, named in full so that a virtualenv on PATH cannot
// stand in for the Python modules the peer tests rely on.
inline constexpr const char* kPython3 = "/usr/bin/python3";

// A folder made afresh below the system temp folder and removed with all it
// holds when the object goes. `path()` is empty when it could not be made.
class TempDir {
public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nr-peer-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) {
      path_ = tmpl;
    }
  }
  ~TempDir() {
    if (!path_.empty()) {
      std::error_code ec; // a folder left behind must not fail the test
      std::filesystem::remove_all(path_, ec);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
  std::string path_;
};

struct CommandOutput {
  int status = -1; // the exit status; -1 when it could not run or was killed
  std::string output;
};

// Runs `command` through /bin/sh and captures its standard output (a caller
// that wants standard error too appends "2>&1").
inline CommandOutput run_command(const std::string& command) {
  CommandOutput r;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    return r;
  }
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
    r.output.append(buf, n);
  }
  const int status = pclose(p);
  r.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Writes `script` into `dir` and runs it with kPython3, `args` (quoted by the
// caller) after it: what it printed, or nothing when it did not exit 0.
inline std::optional<std::string> run_python(const TempDir& dir, std::string_view script,
                                             const std::string& args = "") {
  const std::string file = dir.file("peer.py");
  std::ofstream(file, std::ios::binary) << script;
  CommandOutput r = run_command(std::string(kPython3) + " '" + file + "' " + args);
  if (r.status != 0) {
    return std::nullopt;
  }
  return std::move(r.output);
}

// The whole file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same as text.
inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file with `data`; whether all of it was written.
inline bool write_file(const std::string& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

inline bool write_file(const std::string& path, const std::vector<uint8_t>& data) {
  return write_file(path,
                    std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

} // namespace base::testing
