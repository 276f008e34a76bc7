// The log writer: size check, one O_APPEND write per record, no buffering.
#include "agent-core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "agent-core/security.h"
#include "agent-core/time_stamp.h"
#include "platform/file_io.h"
#include "platform/file_times.h"

namespace agent_core {
namespace {

struct Secrets {
  std::mutex mutex;
  std::vector<std::string> values;
};

Secrets& secrets() {
  static Secrets s; // never destroyed before the last log line of a thread
  return s;
}

} // namespace

std::string log_record(int64_t unix_seconds, std::string_view message) {
  std::string record = "[";
  record += log_time_stamp(unix_seconds);
  record += "] ";
  record += message;
  record += '\n';
  return record;
}

void append_log(const std::filesystem::path& path, std::string_view message) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > kLogSizeLimit) {
    (void)::unlink(path.c_str());
  }
  // O_APPEND puts each record at the end of the file as it is at the write,
  // so threads and processes interleave whole records.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return;
  }
  const std::string record =
      log_record(static_cast<int64_t>(platform::now_unix()), scrub_secrets(message));
  (void)platform::write_all(fd, record); // a failed write only loses the record
  ::close(fd);
}

void append_named_log(std::string_view file_name, std::string_view message) {
  append_log(data_dir() / std::string(file_name), message);
}

void log(std::string_view message) {
  append_named_log("agent.log", message);
}

void add_log_secret(std::string_view secret) {
  if (secret.empty()) {
    return;
  }
  Secrets& s = secrets();
  std::lock_guard lock(s.mutex);
  s.values.emplace_back(secret);
  // Longest first, so a secret that contains another is masked whole.
  std::stable_sort(s.values.begin(), s.values.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

void remove_log_secret(std::string_view secret) {
  Secrets& s = secrets();
  std::lock_guard lock(s.mutex);
  auto it = std::find(s.values.begin(), s.values.end(), secret);
  if (it != s.values.end()) {
    s.values.erase(it);
  }
}

std::string scrub_secrets(std::string_view text) {
  std::string out(text);
  Secrets& s = secrets();
  std::lock_guard lock(s.mutex);
  for (const std::string& secret : s.values) {
    for (std::size_t at = out.find(secret); at != std::string::npos;
         at = out.find(secret, at + kSecretMask.size())) {
      out.replace(at, secret.size(), kSecretMask);
    }
  }
  return out;
}

} // namespace agent_core
