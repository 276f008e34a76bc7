// Atomic whole-file replacement over O_TMPFILE, linkat(2), fsync and
// rename(2), with the named fallback and the removal of dead writers'
// leftovers.
#include "platform/atomic_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <optional>
#include <system_error>

#include "platform/file_io.h"
#include "platform/write_probe.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;      // the kernel's own limit on a path's links
constexpr int kNameAttempts = 100; // fresh names tried before giving up
constexpr std::size_t kRandomPart = 6;
constexpr std::string_view kNameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string random_part() {
  std::array<unsigned char, kRandomPart> raw{};
  if (::getrandom(raw.data(), raw.size(), 0) != static_cast<ssize_t>(raw.size())) {
    // Names need only differ, not be secret: O_EXCL and linkat refuse a
    // taken one and the caller tries again.
    static std::atomic<uint64_t> serial{0};
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(::getpid()) << 32) ^
                   (serial.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    for (unsigned char& c : raw) {
      c = static_cast<unsigned char>(mix);
      mix = (mix >> 8) | (mix << 56);
    }
  }
  std::string out;
  for (unsigned char c : raw) {
    out += kNameAlphabet[c % kNameAlphabet.size()];
  }
  return out;
}

bool is_random_part(std::string_view part) {
  if (part.size() != kRandomPart) {
    return false;
  }
  for (char c : part) {
    if (kNameAlphabet.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// O_CREAT|O_EXCL|O_NOFOLLOW, then the shared flock that marks it alive. A
// file a sweeper took between the two (it holds its exclusive lock, or has
// removed the name) counts as taken: EEXIST, and the caller picks another name or gives up.
std::expected<int, int> create_exclusive(const fs::path& path, mode_t mode) {
  int fd = -1;
  do {
    fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::unexpected(errno);
  }
  struct stat opened {};
  struct stat named {};
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 ||
      ::lstat(path.c_str(), &named) != 0 || !same_file(opened, named)) {
    ::close(fd);
    return std::unexpected(EEXIST);
  }
  return fd;
}

// Leftovers of writers that died, for one target: names of the pattern
// prefix + six random characters + suffix in its folder.
void remove_leftovers(const fs::path& folder, std::string_view prefix, std::string_view suffix) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + kRandomPart + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix) || !is_random_part(name.substr(prefix.size(), kRandomPart))) {
      continue;
    }
    (void)remove_if_abandoned(folder / std::string(name));
  }
  ::closedir(dir);
}

// The temporary file being written: its descriptor, and its path once it
// has one.
struct Temp {
  int fd = -1;
  std::string name;
};

std::optional<Temp> open_nameless(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    return std::nullopt;
  }
  // Nobody can reach it before it is linked; marked alive from the start,
  // it is never taken for a leftover once it has a name.
  (void)::flock(fd, LOCK_SH | LOCK_NB);
  return Temp{fd, {}};
}

std::expected<Temp, int> open_named(const fs::path& folder, std::string_view prefix,
                                    std::string_view suffix) {
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    const fs::path name = folder / (std::string(prefix) + random_part() + std::string(suffix));
    auto fd = create_exclusive(name, 0666);
    if (fd) {
      return Temp{*fd, name.string()};
    }
    error = fd.error();
  }
  return std::unexpected(error);
}

// Gives the nameless file a fresh name of the pattern. errno when the
// system cannot link it (no /proc and no privilege for AT_EMPTY_PATH).
int link_nameless(Temp& temp, const fs::path& folder, std::string_view prefix,
                  std::string_view suffix) {
  const std::string self = "/proc/self/fd/" + std::to_string(temp.fd);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const fs::path name = folder / (std::string(prefix) + random_part() + std::string(suffix));
    int done = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    if (done != 0 && errno != EEXIST) {
      done = ::linkat(temp.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    }
    if (done == 0) {
      temp.name = name.string();
      return 0;
    }
    if (errno != EEXIST) {
      return errno;
    }
  }
  return EEXIST;
}

// The old file's owner (where the system lets us) and its mode.
int keep_owner_and_mode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  return ::fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
}

// Why an existing target must not be replaced, or 0. The system the program
// was made for refuses to replace a file with the read-only attribute or one
// another program holds, which rename(2) would not.
int refusal_of(const fs::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return 0; // a new file, or no file: the rename decides
  }
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return EACCES; // root included: the bits are the read-only attribute
  }
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return errno;
  }
  const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    const bool held = held_by_other(fd);
    ::close(fd);
    if (held) {
      return EWOULDBLOCK;
    }
  }
  return 0;
}

struct Job {
  fs::path target;
  fs::path folder;
  std::span<const uint8_t> bytes;
  std::string_view prefix;
  std::string_view suffix;
  std::string pattern;
};

// One attempt with one kind of temporary file. Nothing when the nameless
// kind is not available here and the named kind must be tried.
std::optional<std::expected<void, ReplaceError>> replace_with(const Job& job, bool nameless) {
  std::optional<Temp> made;
  if (nameless) {
    made = open_nameless(job.folder);
    if (!made) {
      return std::nullopt;
    }
  } else {
    auto named = open_named(job.folder, job.prefix, job.suffix);
    if (!named) {
      return std::unexpected(ReplaceError{ReplaceStep::create_temp, named.error(), job.pattern});
    }
    made = *named;
  }
  Temp& temp = *made;
  auto fail = [&](ReplaceStep step, int error) {
    if (!temp.name.empty()) {
      ::unlink(temp.name.c_str());
    }
    ::close(temp.fd);
    return std::unexpected(ReplaceError{step, error, temp.name.empty() ? job.pattern : temp.name});
  };

  struct stat old {};
  int error = 0;
  if (::stat(job.target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    error = keep_owner_and_mode(temp.fd, old);
  }
  if (error == 0) {
    error = write_all(temp.fd, {reinterpret_cast<const char*>(job.bytes.data()), job.bytes.size()});
  }
  if (error != 0) {
    return fail(ReplaceStep::write, error);
  }
  if (::fsync(temp.fd) != 0) {
    return fail(ReplaceStep::flush, errno);
  }
  if (const int refused = refusal_of(job.target); refused != 0) {
    return fail(ReplaceStep::replace, refused);
  }
  if (temp.name.empty() && link_nameless(temp, job.folder, job.prefix, job.suffix) != 0) {
    ::close(temp.fd);
    return std::nullopt;
  }
  if (::rename(temp.name.c_str(), job.target.c_str()) != 0) {
    return fail(ReplaceStep::replace, errno);
  }
  // Closed only now: until the rename the flock tells sweepers it is alive.
  // The bytes are on the disk already, so a late close error changes nothing.
  ::close(temp.fd);
  sync_folder(job.folder);
  return std::expected<void, ReplaceError>{};
}

} // namespace

std::string os_error_text(int os_error) {
  return std::generic_category().message(os_error) + " (os error " + std::to_string(os_error) + ")";
}

std::expected<fs::path, int> follow_links(const fs::path& path) {
  fs::path at = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      return at; // the file itself, or a name still to be made
    }
    // st_size is the link's length, or 0 where the system does not tell it.
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = 0;
    while ((n = ::readlink(at.c_str(), link.data(), link.size())) >= 0 &&
           static_cast<std::size_t>(n) >= link.size()) {
      link.resize(link.size() * 2); // longer than said: it changed under us
    }
    if (n < 0) {
      return std::unexpected(errno);
    }
    link.resize(static_cast<std::size_t>(n));
    const fs::path next(link);
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return std::unexpected(ELOOP);
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
}

bool remove_if_abandoned(const fs::path& path) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
      named.st_uid != ::geteuid()) {
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat opened {};
  struct stat again {};
  const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
                         same_file(opened, named) && ::lstat(path.c_str(), &again) == 0 &&
                         same_file(again, named);
  const bool removed = abandoned && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

std::expected<int, int> create_held_file(const fs::path& path, mode_t mode) {
  auto fd = create_exclusive(path, mode);
  if (!fd && fd.error() == EEXIST && remove_if_abandoned(path)) {
    fd = create_exclusive(path, mode);
  }
  return fd;
}

std::expected<void, ReplaceError>
replace_file(const fs::path& target, std::span<const uint8_t> bytes, std::string_view temp_prefix,
             std::string_view temp_suffix, ReplaceOptions options) {
  Job job;
  job.target = target;
  job.folder = job.target.has_parent_path() ? job.target.parent_path() : fs::path(".");
  job.bytes = bytes;
  job.prefix = temp_prefix;
  job.suffix = temp_suffix;
  job.pattern =
      (job.folder / std::string(temp_prefix)).string() + "XXXXXX" + std::string(temp_suffix);
  remove_leftovers(job.folder, temp_prefix, temp_suffix);
  if (options.temp == TempFile::nameless_first) {
    if (auto done = replace_with(job, true)) {
      return *done;
    }
  }
  return *replace_with(job, false);
}

} // namespace platform
