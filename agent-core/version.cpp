// The version parse and order.
#include "agent-core/version.h"

#include <string>

#include "base/unicode.h"

namespace agent_core {
namespace {

// Turns version texts into five numbers and ranks them field by field. is_newer_version sends both
// texts through parse_version, which cuts off the pre-release part, reads the core pieces with
// parse_plain_decimal and leaves the rest to pre_kind_of and pre_number_of. No state is kept and
// no error is reported: an unreadable piece counts as 0. So "1.0.0-rc.36" becomes 1, 0, 0, 3, 36
// and ranks below "1.0.0".
bool starts_with_ascii_ci(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != lower_prefix[i]) {
      return false;
    }
  }
  return true;
}

// Only the start of the text counts, in either case, so "RC.1" and "rc36" are both kind 3.
uint64_t pre_kind_of(std::string_view pre) {
  if (starts_with_ascii_ci(pre, "rc")) {
    return 3;
  }
  if (starts_with_ascii_ci(pre, "beta")) {
    return 2;
  }
  if (starts_with_ascii_ci(pre, "alpha")) {
    return 1;
  }
  return 0;
}

// The last piece between "." and "-" separators that is a plain decimal.
uint64_t pre_number_of(std::string_view pre) {
  uint64_t number = 0;
  std::size_t start = 0;
  // With "<=" an empty last piece gets a pass too, which changes nothing, and start then lies past
  // the end. "rc.36" gives 36, "beta.2.x" gives 2, but "rc36" gives 0 because no piece is all
  // digits.
  while (start <= pre.size()) {
    std::size_t end = pre.find_first_of(".-", start);
    if (end == std::string_view::npos) {
      end = pre.size();
    }
    if (auto n = parse_plain_decimal(pre.substr(start, end - start))) {
      number = *n;
    }
    start = end + 1;
  }
  return number;
}

} // namespace

std::optional<uint64_t> parse_plain_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. With value
    // 1844674407370955161 a next digit 5 still fits and gives 2^64 − 1; a 6 is refused.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

Version parse_version(std::string_view text) {
  text = base::unicode::trim(text);
  while (text.starts_with('v')) {
    text.remove_prefix(1);
  }
  Version v;
  std::string_view core = text;
  std::optional<std::string_view> pre;
  // A dash with nothing after it still sets `pre`, so "1.0.0-" gets kind 0 and number 0 and ranks
  // below "1.0.0".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    pre = text.substr(dash + 1);
  }
  uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  std::size_t start = 0;
  for (uint64_t* field : fields) {
    if (start > core.size()) {
      break; // a missing piece stays 0
    }
    std::size_t end = core.find('.', start);
    if (end == std::string_view::npos) {
      end = core.size();
    }
    *field = parse_plain_decimal(base::unicode::trim(core.substr(start, end - start))).value_or(0);
    start = end + 1;
  }
  if (pre) {
    v.pre_kind = pre_kind_of(*pre);
    v.pre_number = pre_number_of(*pre);
  }
  return v;
}

bool is_newer_version(std::string_view candidate, std::string_view installed) {
  return parse_version(candidate) > parse_version(installed);
}

} // namespace agent_core
