// What the developer tools share: reading the input file whole, with the
// tools' Turkish message when it cannot be read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace tools {

inline std::optional<std::vector<uint8_t>> read_input(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "dosya okunamadı: %s\n", path);
    return std::nullopt;
  }
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

} // namespace tools
