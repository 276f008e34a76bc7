// libFuzzer target for the DEFLATE decoder, which reads zip entries from
// strangers: any input must give data within the cap or an error. The same
// bytes (a quarter of the inputs, chosen by the first byte, since the
// encoder's tables are costly to set up) are also compressed and decoded
// again, which must restore them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "base/deflate.h"

namespace {
constexpr std::size_t kCap = 1 << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> input(data, size);
  auto r = base::inflate_raw(input, kCap, size * 4);
  if (r && (r->data.size() > kCap || r->consumed > size)) {
    std::abort();
  }
  if (size >= 2 && data[0] % 4 == 0) {
    const int level = data[1] % 10;
    const std::span<const uint8_t> plain = input.subspan(2);
    const std::vector<uint8_t> packed = base::deflate_raw(plain, level);
    auto back = base::inflate_raw(packed, plain.size());
    if (!back || back->consumed != packed.size() ||
        !std::equal(back->data.begin(), back->data.end(), plain.begin(), plain.end())) {
      std::abort();
    }
  }
  return 0;
}
