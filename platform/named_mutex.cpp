// Named mutexes as flock(2) on lock files in the runtime folder.
#include "platform/named_mutex.h"

#include <cerrno>

namespace platform {
namespace {

NamedMutex::Error error_of(int error) {
  if (error == EWOULDBLOCK || error == ETIMEDOUT) {
    return {NamedMutex::Failure::already_exists, 0};
  }
  return {NamedMutex::Failure::os_error, error};
}

} // namespace

std::filesystem::path named_mutex_path(std::string_view name) {
  return lock_file_path(name);
}

std::expected<NamedMutex, NamedMutex::Error> NamedMutex::create_owned(std::string_view name) {
  auto lock = LockFile::try_lock(named_mutex_path(name));
  if (!lock) {
    return std::unexpected(error_of(lock.error()));
  }
  return NamedMutex(std::move(*lock));
}

std::expected<NamedMutex, NamedMutex::Error>
NamedMutex::acquire(std::string_view name, std::chrono::milliseconds timeout) {
  auto lock = LockFile::lock_within(named_mutex_path(name), timeout);
  if (!lock) {
    return std::unexpected(error_of(lock.error()));
  }
  return NamedMutex(std::move(*lock));
}

bool NamedMutex::exists(std::string_view name) {
  return LockFile::held(named_mutex_path(name));
}

} // namespace platform
