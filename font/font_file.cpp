// Opening a font by path, for the native host only: the engine module has no
// file system and receives font bytes from the host instead.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "font/font.h"

namespace font {

std::expected<Font, FontError> Font::from_file(std::string_view path) {
  const std::string p(path);
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(p.c_str(), "rb"), &std::fclose);
  if (!file)
    return std::unexpected(FontError::io(p + ": " + std::strerror(errno)));
  std::vector<uint8_t> data;
  uint8_t buf[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, file.get());
    data.insert(data.end(), buf, buf + n);
    if (n < sizeof buf)
      break;
  }
  if (std::ferror(file.get())) {
    return std::unexpected(FontError::io(p + ": " + std::strerror(errno)));
  }
  return parse(std::move(data));
}

} // namespace font
