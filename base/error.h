// The error value of base/: a Turkish sentence that the modules above put
// behind their own message, so the user learns the underlying cause.
#pragma once

#include <string>

namespace base {

struct Error {
  std::string message;
};

}  // namespace base
