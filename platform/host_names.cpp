// Host and login names for telemetry's installation document.
#include "platform/host_names.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>

#include "base/utf.h"

namespace platform {

std::string computer_name() {
  // Zeroed, and gethostname is told one byte less than the array holds, so a terminating NUL
  // remains whatever it writes.
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) {
    return {};
  }
  std::string text(name);
  return base::is_valid_utf8(text) ? text : std::string();
}

std::string user_name() {
  const char* user = std::getenv("USER");
  // The null test must come first, as the check reads the string.
  if (user == nullptr || !base::is_valid_utf8(user)) {
    return {};
  }
  return user;
}

} // namespace platform
