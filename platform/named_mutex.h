// The stand-in of Windows' session-local named mutexes: an exclusive flock(2)
// on a lock file in the runtime folder, named after the mutex. The kernel
// drops the lock when its holder ends, however it ends, so a holder that
// dies frees the name at once, as an abandoned mutex passes on. Lock files
// are never deleted: removing one while another process opens it would let
// two holders lock two different files of the same name.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string_view>

namespace platform {

// The lock file of a mutex name: "<name>.lock" in runtime_folder(). The
// name is the part after Windows' "Local\" (the runtime folder is already
// per session). Bytes other than ASCII letters, digits, ".", "_" and "-",
// and a leading ".", are written as "%XX", so no name (a slot from the
// environment, say) can reach outside the folder.
std::filesystem::path named_mutex_path(std::string_view name);

class NamedMutex {
public:
  enum class Failure {
    already_exists, // another process holds it
    os_error,       // the lock file could not be opened or locked
  };
  struct Error {
    Failure failure = Failure::os_error;
    int os_error = 0; // errno for os_error
  };

  // Creates the mutex owned by the caller, without waiting: CreateMutex with
  // initial ownership, where ERROR_ALREADY_EXISTS is a failure.
  static std::expected<NamedMutex, Error> create_owned(std::string_view name);

  // Waits up to `timeout` for the mutex, then owns it; polls every 10 ms.
  static std::expected<NamedMutex, Error> acquire(std::string_view name,
                                                  std::chrono::milliseconds timeout);

  // Whether some process holds the mutex now (OpenMutex succeeding). The
  // test takes a shared lock for an instant when nobody holds it; a creator
  // that tries at that instant sees the name as taken, as it would see a
  // holder that had just ended.
  static bool exists(std::string_view name);

  NamedMutex(NamedMutex&& other) noexcept;
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  // Releases the mutex (closes the lock file).
  ~NamedMutex();

private:
  explicit NamedMutex(int fd) : fd_(fd) {}
  int fd_ = -1;
};

} // namespace platform
