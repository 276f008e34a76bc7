// Fuzzing the UDF reader over whole files: zip containers and bare
// content.xml alike go through udf_io::parse_udf. Every input must give a
// document or an error with a message, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "udf-io/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = udf_io::parse_udf(std::span<const uint8_t>(data, size));
  if (!doc && doc.error().message.empty()) {
    std::abort();  // every error explains itself
  }
  return 0;
}
