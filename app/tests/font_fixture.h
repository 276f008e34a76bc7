// The font folders of make_font_fixture.py, made once per test program in
// a temporary folder (removed at exit).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/temp_env.h"

namespace app_testing {

inline const std::filesystem::path& font_fixture_root() {
  static const platform::testing::TempDir dir;
  static const bool made = [] {
    const std::string command = "/usr/bin/python3 '" NR_SOURCE_DIR
                                "/app/tests/make_font_fixture.py' '" +
                                dir.path().string() + "'";
    return std::system(command.c_str()) == 0;
  }();
  (void)made;
  return dir.path();
}

} // namespace app_testing
