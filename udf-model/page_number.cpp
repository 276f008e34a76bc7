// The "BSP32_" page-number setting: reading and writing its decimal bit set.
#include "udf-model/page_number.h"

#include <limits>

#include "udf-model/text_rules.h"

namespace udf_model::page_number {

std::optional<uint32_t> parse(std::string_view text) {
  if (!text.starts_with(kPrefix)) {
    return std::nullopt;
  }
  const auto value = parse_unsigned(text.substr(kPrefix.size()));
  if (!value || *value > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(*value);
}

std::string format(uint32_t value) {
  std::string out(kPrefix);
  out += std::to_string(value);
  return out;
}

} // namespace udf_model::page_number
