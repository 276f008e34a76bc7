// Fuzzes the zip reader: open any bytes, then check and read every entry.
// Limits are lowered so that a small input cannot spend the run inflating.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  auto zip = base::ZipReader::open(input, {.max_entry_size = 1 << 20, .max_total_size = 4 << 20});
  if (!zip) {
    return 0;
  }
  for (std::size_t i = 0; i < zip->size(); ++i) {
    (void)zip->find(zip->entry(i).name);
    if (!zip->open_entry(i)) {
      continue;
    }
    auto content = zip->read(i);
    if (content && content->size() != zip->entry(i).uncompressed_size) {
      __builtin_trap(); // a successful read always has the declared size
    }
  }
  return 0;
}
