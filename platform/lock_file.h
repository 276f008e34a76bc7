// Exclusive flock(2) locks on files in the runtime folder: what stands for
// Windows' session-local kernel objects by name. The kernel drops a lock
// when its holder ends, however it ends, and a lock taken by one thread is
// released by whichever thread closes it. Lock files are never deleted:
// removing one while another process opens it would let two holders lock
// two different files of one name. Every descriptor is close-on-exec, so no
// child process (a window process, WebKit's helpers) inherits a lock.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string_view>

namespace platform {

// The file of a kernel object: `name` + `extension` in runtime_folder(). The
// name is the part after Windows' "Local\" (the runtime folder is already
// per session). Bytes other than ASCII letters, digits, ".", "_" and "-",
// and a leading ".", are written as "%XX", so no name (a slot from the
// environment, say) can reach outside the folder.
std::filesystem::path kernel_object_path(std::string_view name, std::string_view extension);

// kernel_object_path(name, ".lock"): the lock file of a named mutex.
std::filesystem::path lock_file_path(std::string_view name);

class LockFile {
public:
  // The lock without waiting; EWOULDBLOCK when another holder has it, or the
  // errno of opening the file.
  static std::expected<LockFile, int> try_lock(const std::filesystem::path& path);
  // Waits up to `timeout` for the lock (polling every 5 ms); ETIMEDOUT.
  static std::expected<LockFile, int> lock_within(const std::filesystem::path& path,
                                                  std::chrono::milliseconds timeout);
  // Whether some descriptor holds the lock now (OpenMutex succeeding). The
  // test takes a shared lock for an instant when nobody holds it; a holder
  // that tries at that instant waits for it as for any other holder. A
  // missing file is not held.
  static bool held(const std::filesystem::path& path);

  LockFile(LockFile&& other) noexcept;
  LockFile& operator=(LockFile&& other) noexcept;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  // Releases the lock.
  ~LockFile();

  // The locked descriptor, given up by this object: closing it releases the
  // lock (the start-up gate keeps it in an atomic slot).
  int release_descriptor();

private:
  explicit LockFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

} // namespace platform
