// What stands for the file facts Windows gives through a handle: the volume
// serial number, the file index and the creation time, which together stay
// the same while a file is renamed within its volume and change when it is
// replaced by another file. Linux has the device number, the inode number
// and (where the file system records it) the birth time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

struct VolumeFileId {
  uint32_t volume = 0;        // the device number, folded to 32 bits
  uint64_t index = 0;         // the inode number
  uint64_t creation_time = 0; // birth time in 100 ns units since 1601 (Windows' FILETIME)
};

// The facts of the file at `path` (links followed); nothing when it cannot
// be examined or its file system keeps no birth time, since without it a
// reused inode number could name another file.
std::optional<VolumeFileId> volume_file_id(const std::filesystem::path& path);

// Size and last-write time in nanoseconds since 1970; nothing when the file
// cannot be examined or was written before 1970.
struct SizeAndTime {
  uint64_t size = 0;
  uint64_t mtime_ns = 0;
};
std::optional<SizeAndTime> size_and_mtime(const std::filesystem::path& path);

} // namespace platform
