#include <gtest/gtest.h>

#include "base/fatal.h"

namespace {

TEST(Fatal, FormatNamesMessageAndPlace) {
  auto here = std::source_location::current();
  std::string text = base::format_fatal("kırık", here);
  EXPECT_EQ(text.rfind("kırık (", 0), 0u);
  EXPECT_NE(text.find(std::to_string(here.line())), std::string::npos);
}

}  // namespace
