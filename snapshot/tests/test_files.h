// Reads a whole file for tests (the Node runner preopens /usr/share/fonts).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace snapshot::testing {

inline std::vector<uint8_t> read_all(const std::string& path) {
  std::vector<uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    return out;
  }
  uint8_t buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    out.insert(out.end(), buf, buf + n);
  }
  std::fclose(f);
  return out;
}

inline const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/";

} // namespace snapshot::testing
