// Builders of the installation and event writes, and first_seen.txt.
#include "agent-core/telemetry_documents.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "agent-core/security.h"
#include "agent-core/time_stamp.h"
#include "agent-core/version.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "platform/file_io.h"
#include "platform/file_times.h"
#include "platform/host_names.h"

namespace agent_core::telemetry {
namespace {

// Turns the machine's identity and spooled events into writes ready for commit. Both builders take
// the id from machine_id(), so the event documents lie under the installation document of the same
// machine. Times from the local clock travel as ordinary fields, while a transform beside them
// records the server's own request time.
std::string now_text() {
  return rfc3339_utc(static_cast<int64_t>(platform::now_unix()));
}

// The stored first-seen time, or the current time stored as the new one.
std::string first_seen() {
  const std::filesystem::path path = data_dir() / "first_seen.txt";
  // A missing, unreadable, blank or non-UTF-8 file counts as no stored time; other text is
  // returned trimmed, without a check that it is a time.
  if (auto text = platform::read_whole_file(path); text && base::is_valid_utf8(*text)) {
    const std::string_view trimmed = base::unicode::trim(*text);
    if (!trimmed.empty()) {
      return std::string(trimmed);
    }
  }
  std::string now = now_text();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    (void)platform::write_all(fd, now); // a failure only means the next call tries again
    ::close(fd);
  }
  return now;
}

} // namespace

std::string event_document_path(std::string_view machine_id, uint64_t seq) {
  char number[32];
  // Zero padding makes names sort in numeric order up to 12 digits: 42 becomes 000000000042. A
  // longer number is not cut, and the 20 digits of the largest one fit the buffer.
  std::snprintf(number, sizeof number, "%012llu", static_cast<unsigned long long>(seq));
  return std::string(kInstallations) + "/" + std::string(machine_id) + "/" + std::string(kEvents) +
         "/" + number;
}

Json installation_write(bool first_cycle, uint64_t dropped) {
  const std::string last_seen = now_text();
  const std::string id = machine_id();
  std::vector<std::pair<std::string, Json>> fields = {
      {"machine_id", string_value(id)},
      {"hostname", string_value(platform::computer_name())},
      {"username", string_value(platform::user_name())},
      {"version", string_value(kInstalledVersion)},
      {"first_seen", timestamp_value(first_seen())},
      {"last_seen", timestamp_value(last_seen)},
  };
  std::vector<Json> transforms = {request_time_transform("last_seen_server")};
  if (first_cycle) {
    transforms.push_back(increment_transform("open_count", 1));
  }
  // The amount is what was discarded since the last reported count, so it is added to the stored
  // total; 0 needs no transform.
  if (dropped != 0) {
    transforms.push_back(increment_transform("dropped_events", dropped));
  }
  return document_write(std::string(kInstallations) + "/" + id, fields, std::move(transforms));
}

Json event_write(const Event& event) {
  const std::string id = machine_id();
  std::vector<std::pair<std::string, Json>> fields = {
      {"seq", integer_value(event.seq)}, {"kind", string_value(event.kind)},
      {"at", timestamp_value(event.at)}, {"version", string_value(event.version)},
      {"machine_id", string_value(id)},
  };
  // The sequence number names the document, so an event sent again after a lost answer overwrites
  // its own document instead of adding a second.
  return document_write(event_document_path(id, event.seq), fields,
                        {request_time_transform("server_time")});
}

} // namespace agent_core::telemetry
