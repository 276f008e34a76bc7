// The names Windows hands a program as COMPUTERNAME and USERNAME: here the
// host name of the kernel and the login name of the session ($USER).
#pragma once

#include <string>

namespace platform {

// gethostname(); empty when it fails or is not valid UTF-8.
std::string computer_name();

// The variable USER; empty when it is unset or not valid UTF-8.
std::string user_name();

} // namespace platform
