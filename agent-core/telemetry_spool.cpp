// The spool files: in-place rewrites, one append per event, the size cap,
// the lenient line reader and the counter files.
#include "agent-core/telemetry_spool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "agent-core/log.h"
#include "agent-core/security.h"
#include "agent-core/time_stamp.h"
#include "agent-core/version.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "platform/file_io.h"
#include "platform/file_times.h"

namespace agent_core::telemetry {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct SpoolFiles {
  fs::path folder = data_dir();
  fs::path spool = folder / "spool.jsonl";
  fs::path seq = folder / "spool_seq.txt";
  fs::path dropped = folder / "spool_dropped.txt";
  fs::path lock = folder / "spool.lock";
};

// An exclusive flock on spool.lock for one operation's file work. Without a
// lock file (a folder that cannot be written) the operation goes on alone.
class SpoolLock {
public:
  explicit SpoolLock(const fs::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~SpoolLock() {
    if (fd_ >= 0) {
      ::close(fd_); // releases the lock
    }
  }
  SpoolLock(const SpoolLock&) = delete;
  SpoolLock& operator=(const SpoolLock&) = delete;

private:
  int fd_;
};

// Created when missing, truncated, written whole: no temporary file.
bool write_in_place(const fs::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  const int error = platform::write_all(fd, text);
  return ::close(fd) == 0 && error == 0;
}

// Appends one line. A file that does not end in a line feed (cut short by a
// crash or a full disk) first gets one, so the new event stays a line of
// its own instead of being glued to the broken one and lost with it.
void append_line(const fs::path& path, std::string_view line) {
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return;
  }
  std::string text;
  struct stat st {};
  char last = '\n';
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 &&
      last != '\n') {
    text += '\n';
  }
  text += line;
  text += '\n';
  (void)platform::write_all(fd, text);
  ::close(fd);
}

std::optional<uint64_t> read_counter(const fs::path& path) {
  auto text = platform::read_whole_file(path);
  return text ? parse_counter(*text) : std::nullopt;
}

std::vector<Event> read_events(const fs::path& path) {
  std::vector<Event> events;
  auto text = platform::read_whole_file(path);
  if (!text) {
    return events;
  }
  std::string_view rest(*text);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    // Each line stands alone: a damaged line costs itself, not the file.
    if (!base::is_valid_utf8(line) || base::unicode::trim(line).empty()) {
      continue;
    }
    if (auto event = parse_event_line(line)) {
      events.push_back(std::move(*event));
    }
  }
  return events;
}

std::string lines_of(std::span<const Event> events) {
  std::string text;
  for (const Event& e : events) {
    text += event_to_line(e);
    text += '\n';
  }
  return text;
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

void apply_cap(const SpoolFiles& files) {
  const std::vector<Event> events = read_events(files.spool);
  const std::size_t n = events.size();
  const std::size_t d = n / 2;
  const std::string text = n == 0 ? std::string("\n") : lines_of(std::span(events).subspan(d));
  if (!write_in_place(files.spool, text)) {
    return;
  }
  if (d >= 1) {
    const uint64_t total = saturating_add(read_counter(files.dropped).value_or(0), d);
    (void)write_in_place(files.dropped, std::to_string(total));
  }
  log("kuyruk tavani asildi: " + std::to_string(d) + " olay dusuruldu (toplam dusen " +
      std::to_string(read_counter(files.dropped).value_or(0)) + ")");
}

// The SAX reader of one event line: the root must be an object; at its top
// level the four known members are checked and taken, others skipped
// whatever they hold.
class EventLineReader {
public:
  Event event;
  bool has_seq = false;

  bool null() { return scalar(Kind::other); }
  bool boolean(bool) { return scalar(Kind::other); }
  bool number_integer(Json::number_integer_t v) {
    if (v < 0) {
      return scalar(Kind::other);
    }
    value_u64_ = static_cast<uint64_t>(v);
    return scalar(Kind::unsigned_int);
  }
  bool number_unsigned(Json::number_unsigned_t v) {
    value_u64_ = v;
    return scalar(Kind::unsigned_int);
  }
  bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(Kind::other); }
  bool string(Json::string_t& v) {
    value_text_ = std::move(v);
    return scalar(Kind::text);
  }
  bool binary(Json::binary_t&) { return scalar(Kind::other); }
  bool start_object(std::size_t) { return open(); }
  bool start_array(std::size_t) { return depth_ == 0 ? false : open(); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(Json::string_t& name) {
    if (depth_ != 1) {
      return true;
    }
    member_ = Member::other;
    static constexpr std::pair<std::string_view, Member> kKnown[] = {{"seq", Member::seq},
                                                                     {"kind", Member::kind},
                                                                     {"at", Member::at},
                                                                     {"version", Member::version}};
    for (const auto& [known, member] : kKnown) {
      if (name == known) {
        const auto bit = 1u << static_cast<unsigned>(member);
        if (seen_ & bit) {
          return false; // a known member given twice
        }
        seen_ |= bit;
        member_ = member;
      }
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

private:
  enum class Kind { unsigned_int, text, other };
  enum class Member : unsigned { seq, kind, at, version, other };

  // A value at the top level of the object, or inside a skipped member.
  bool scalar(Kind kind) {
    if (depth_ == 0) {
      return false; // the root is no object
    }
    if (depth_ > 1) {
      return true;
    }
    return take(kind);
  }
  bool open() {
    if (depth_ == 1 && member_ != Member::other) {
      return false; // a known member holding an object or array
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  bool take(Kind kind) {
    switch (member_) {
    case Member::seq:
      if (kind != Kind::unsigned_int) {
        return false;
      }
      event.seq = value_u64_;
      has_seq = true;
      return true;
    case Member::kind:
    case Member::at:
    case Member::version:
      if (kind != Kind::text) {
        return false;
      }
      (member_ == Member::kind ? event.kind
       : member_ == Member::at ? event.at
                               : event.version) = std::move(value_text_);
      return true;
    case Member::other:
      return true;
    }
    return true;
  }

  int depth_ = 0;
  unsigned seen_ = 0;
  Member member_ = Member::other;
  uint64_t value_u64_ = 0;
  std::string value_text_;
};

} // namespace

std::optional<uint64_t> parse_counter(std::string_view text) {
  if (!base::is_valid_utf8(text)) {
    return std::nullopt;
  }
  return parse_plain_decimal(base::unicode::trim(text));
}

std::optional<Event> parse_event_line(std::string_view line) {
  // The JSON reader would pass over a byte-order mark; a line must not
  // start with one.
  if (line.starts_with("\xEF\xBB\xBF")) {
    return std::nullopt;
  }
  EventLineReader reader;
  const bool ok = Json::sax_parse(line.begin(), line.end(), &reader, Json::input_format_t::json,
                                  /*strict=*/true);
  if (!ok || !reader.has_seq) {
    return std::nullopt;
  }
  return std::move(reader.event);
}

std::string event_to_line(const Event& event) {
  auto text = [](const std::string& s) {
    return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  return "{\"seq\":" + std::to_string(event.seq) + ",\"kind\":" + text(event.kind) +
         ",\"at\":" + text(event.at) + ",\"version\":" + text(event.version) + "}";
}

Event append_event(std::string_view kind) {
  const SpoolFiles files;
  SpoolLock lock(files.lock);
  const std::optional<uint64_t> last = read_counter(files.seq);
  Event event;
  event.seq = last ? *last + 1 : 1;
  // Stored before the line is written: a crash between the two costs a
  // number, never a number issued twice.
  (void)write_in_place(files.seq, std::to_string(event.seq));
  event.kind = std::string(kind);
  event.at = rfc3339_utc(static_cast<int64_t>(platform::now_unix()));
  event.version = std::string(kInstalledVersion);
  append_line(files.spool, event_to_line(event));
  struct stat st {};
  if (::stat(files.spool.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > kSpoolCapBytes) {
    apply_cap(files);
  }
  return event;
}

std::vector<Event> read_spool() {
  const SpoolFiles files;
  SpoolLock lock(files.lock);
  return read_events(files.spool);
}

void remove_sent(std::span<const uint64_t> seqs) {
  if (seqs.empty()) {
    return;
  }
  const SpoolFiles files;
  SpoolLock lock(files.lock);
  std::vector<Event> events = read_events(files.spool);
  std::erase_if(events, [&](const Event& e) {
    return std::find(seqs.begin(), seqs.end(), e.seq) != seqs.end();
  });
  if (events.empty()) {
    (void)::unlink(files.spool.c_str());
  } else {
    (void)write_in_place(files.spool, lines_of(events));
  }
}

uint64_t read_dropped_count() {
  const SpoolFiles files;
  SpoolLock lock(files.lock);
  return read_counter(files.dropped).value_or(0);
}

void subtract_dropped_count(uint64_t reported) {
  const SpoolFiles files;
  SpoolLock lock(files.lock);
  const uint64_t current = read_counter(files.dropped).value_or(0);
  (void)write_in_place(files.dropped, std::to_string(current > reported ? current - reported : 0));
}

} // namespace agent_core::telemetry
