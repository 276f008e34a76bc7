// Atomic replacement with POSIX calls: open, write, fsync, rename, and a
// flush of the folder so that the rename itself survives a crash.
#include "udf-pdf/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace udf_pdf {
namespace {

namespace fs = std::filesystem;

std::string os_error(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; the error of close, or 0.
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

private:
  int fd_;
};

fs::path folder_of(const fs::path& target) {
  const fs::path parent = target.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

} // namespace

std::string temp_path_for(std::string_view target) {
  const fs::path t(target);
  const std::string name = t.filename().empty() ? std::string("kayit") : t.filename().string();
  return (t.parent_path() / ("." + name + ".norvak_tmp")).string();
}

std::expected<void, std::string> write_atomic(std::string_view target,
                                              std::span<const uint8_t> bytes) {
  const std::string temp = temp_path_for(target);
  // No symbolic link is followed at the temporary name: it is ours alone.
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (fd.get() < 0) {
    return std::unexpected("geçici dosya oluşturulamadı (" + temp + "): " + os_error(errno));
  }
  const auto fail = [&](std::string prefix, int code) -> std::unexpected<std::string> {
    ::unlink(temp.c_str());
    return std::unexpected(std::move(prefix) + os_error(code));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return fail("yazma başarısız: ", errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) {
    return fail("diske yazma (fsync) başarısız: ", errno);
  }
  if (const int code = fd.close(); code != 0) {
    return fail("yazma başarısız: ", code);
  }
  if (::rename(temp.c_str(), std::string(target).c_str()) != 0) {
    return fail("dosya değiştirilemedi: ", errno);
  }
  // The new name must reach the disk too; a failure here leaves a complete
  // file in place and is not reported.
  Fd dir(::open(folder_of(fs::path(target)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) {
    ::fsync(dir.get());
  }
  return {};
}

} // namespace udf_pdf
