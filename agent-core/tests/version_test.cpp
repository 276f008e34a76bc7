// Version parsing and order, as tables of texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent-core/version.h"

namespace {

using agent_core::kNoPreRelease;
using agent_core::parse_version;
using agent_core::Version;

TEST(Version, ParseTable) {
  struct Case {
    std::string text;
    Version want;
  };
  constexpr uint64_t kMax = ~uint64_t{0};
  const std::vector<Case> cases = {
      {"1.0.0-rc.36", {1, 0, 0, 3, 36}},
      {"v1.0.1", {1, 0, 1, kNoPreRelease, kNoPreRelease}},
      {"vv1.0.1", {1, 0, 1, kNoPreRelease, kNoPreRelease}},
      {" \t1.0.1\u00A0\n", {1, 0, 1, kNoPreRelease, kNoPreRelease}},
      {"+1.0.1", {1, 0, 1, kNoPreRelease, kNoPreRelease}},
      {"V1.0.1", {0, 0, 1, kNoPreRelease, kNoPreRelease}},
      {"1.0", {1, 0, 0, kNoPreRelease, kNoPreRelease}},
      {"1.0.0.9", {1, 0, 0, kNoPreRelease, kNoPreRelease}},
      {"1..3", {1, 0, 3, kNoPreRelease, kNoPreRelease}},
      {"1.2.3+build.5", {1, 2, 0, kNoPreRelease, kNoPreRelease}},
      {"1. 2 .3", {1, 2, 3, kNoPreRelease, kNoPreRelease}}, // pieces are trimmed
      {"2.0.0-rc", {2, 0, 0, 3, 0}},
      {"1.0.0-rc.036", {1, 0, 0, 3, 36}},
      {"1.0.0-RC-2", {1, 0, 0, 3, 2}},
      {"1.0.0-rc36", {1, 0, 0, 3, 0}},
      {"1.0.0-rc.1.2", {1, 0, 0, 3, 2}},
      {"1.0.0-beta-3", {1, 0, 0, 2, 3}},
      {"1.0.0-rc.36-hotfix", {1, 0, 0, 3, 36}},
      {"1.0.0-alpha.1", {1, 0, 0, 1, 1}},
      {"1.0.0-dev.5", {1, 0, 0, 0, 5}},
      {"1.0.0-", {1, 0, 0, 0, 0}},
      {"1.0.0-rc. 7", {1, 0, 0, 3, 0}}, // pre-release pieces are not trimmed
      {"18446744073709551615.0.0", {kMax, 0, 0, kNoPreRelease, kNoPreRelease}},
      {"18446744073709551616.1.0", {0, 1, 0, kNoPreRelease, kNoPreRelease}},
      {"1.0.0-rc.5.18446744073709551616", {1, 0, 0, 3, 5}},
      {"1.-2.3", {1, 0, 0, 0, 3}}, // the first "-" starts the pre-release part
      {"+.+.+", {0, 0, 0, kNoPreRelease, kNoPreRelease}},
      {"", {0, 0, 0, kNoPreRelease, kNoPreRelease}},
      {"   ", {0, 0, 0, kNoPreRelease, kNoPreRelease}},
  };
  for (const Case& c : cases) {
    const Version v = parse_version(c.text);
    EXPECT_EQ(v, c.want) << "'" << c.text << "' -> " << v.major << "." << v.minor << "." << v.patch
                         << " " << v.pre_kind << "/" << v.pre_number;
  }
}

TEST(Version, NewerTable) {
  struct Case {
    std::string candidate;
    std::string installed;
    bool newer;
  };
  const std::vector<Case> cases = {
      {"1.0.0-rc.37", "1.0.0-rc.36", true},
      {"1.0.0", "1.0.0-rc.36", true},
      {"1.0.0-rc.36", "1.0.0-rc.36", false},
      {"1.0.1-alpha.1", "1.0.0", true},
      {"1.0.0-beta.99", "1.0.0-rc.1", false},
      {"1.0.0-rc.1", "1.0.0-beta.99", true},
      {"1.0.0-dev.5", "1.0.0-alpha.1", false},
      {"1.0.0-RC.40", "1.0.0-rc.36", true},
      {"2.0.0-rc", "2.0.0-rc.1", false},
      {"1.0.0-rc.036", "1.0.0-rc.36", false},
      {"v1.0.1", "1.0.1", false},
      {"0.9.9", "1.0.0-rc.36", false},
      {"garbage", "1.0.0-rc.36", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(agent_core::is_newer_version(c.candidate, c.installed), c.newer)
        << c.candidate << " vs " << c.installed;
  }
}

} // namespace
