// Civil dates from day counts in 400-year eras that begin on 1 March, which
// keeps every intermediate within 64 bits for the whole signed range.
#include "agent-core/time_stamp.h"

#include <cstdio>

namespace agent_core {
namespace {

int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

std::string rfc3339_utc(int64_t s) {
  const int64_t days = floor_div(s, 86400);
  // s − days·86400 would overflow near the extremes; the remainder form
  // gives the same 0…86399.
  int64_t sod = s % 86400;
  if (sod < 0) {
    sod += 86400;
  }
  const int64_t hour = sod / 3600;
  const int64_t minute = (sod % 3600) / 60;
  const int64_t second = sod % 60;

  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  char buffer[64];
  // printf's width counts the sign, as the format wants: year −1 is "-001".
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(hour),
                static_cast<long long>(minute), static_cast<long long>(second));
  return buffer;
}

std::string log_time_stamp(int64_t unix_seconds) {
  std::string text = rfc3339_utc(unix_seconds);
  if (const auto t = text.find('T'); t != std::string::npos) {
    text[t] = ' ';
  }
  if (!text.empty() && text.back() == 'Z') {
    text.pop_back();
  }
  return text;
}

} // namespace agent_core
