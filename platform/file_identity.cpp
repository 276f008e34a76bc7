// File identities from statx(2).
#include "platform/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kFiletimeEpochSeconds = 11644473600ull;

} // namespace

std::optional<VolumeFileId> volume_file_id(const std::filesystem::path& path) {
  struct statx st {};
  // statx can succeed without supplying a birth time, so the returned mask must be tested too.
  // Negative seconds are refused before the cast to unsigned below.
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &st) != 0 ||
      (st.stx_mask & STATX_BTIME) == 0 || st.stx_btime.tv_sec < 0) {
    return std::nullopt;
  }
  const uint64_t dev = makedev(st.stx_dev_major, st.stx_dev_minor);
  VolumeFileId id;
  // XORs the upper half into the lower one; a device number that fits 32 bits, such as 0x802,
  // stays the same.
  id.volume = static_cast<uint32_t>(dev ^ (dev >> 32));
  id.index = st.stx_ino;
  // Seconds are moved to the 1601 epoch, then scaled to 100 ns units. A birth 250 ns after 1970
  // began gives 116444736000000000 + 2.
  id.creation_time =
      (static_cast<uint64_t>(st.stx_btime.tv_sec) + kFiletimeEpochSeconds) * 10000000ull +
      st.stx_btime.tv_nsec / 100;
  return id;
}

std::optional<SizeAndTime> size_and_mtime(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) {
    return std::nullopt;
  }
  return SizeAndTime{static_cast<uint64_t>(st.st_size),
                     static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull +
                         static_cast<uint64_t>(st.st_mtim.tv_nsec)};
}

} // namespace platform
