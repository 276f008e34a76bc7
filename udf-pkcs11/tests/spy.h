// Running the code under test through the spy module: the environment that
// points the spy at SoftHSM2 and at a fresh log file, the spy's tweaks, and
// the calls it logged.
#pragma once

#include <stdlib.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/testing/peer.h"
#include "udf-pkcs11/tests/tokens.h"

namespace udf_pkcs11::testing {

inline constexpr const char* kSpy = NR_SPY_PATH;
inline constexpr const char* kSpyWithoutSign = NR_SPY_NOSIGN_PATH;

// Sets the spy's environment for its lifetime; the tweaks are NR_SPY_* pairs.
using Tweaks = std::vector<std::pair<std::string, std::string>>;

class SpyRun {
public:
  explicit SpyRun(std::vector<std::pair<std::string, std::string>> tweaks = {})
      : tweaks_(std::move(tweaks)) {
    static int counter = 0;
    log_ = test_tokens().file("spy-" + std::to_string(++counter) + ".log");
    setenv("NR_SPY_TARGET", kSoftHsm, 1);
    setenv("NR_SPY_LOG", log_.c_str(), 1);
    for (const auto& [k, v] : tweaks_) {
      setenv(k.c_str(), v.c_str(), 1);
    }
  }
  ~SpyRun() {
    unsetenv("NR_SPY_LOG");
    for (const auto& [k, v] : tweaks_) {
      unsetenv(k.c_str());
    }
  }
  SpyRun(const SpyRun&) = delete;
  SpyRun& operator=(const SpyRun&) = delete;

  std::string log() const { return base::testing::read_text(log_); }
  // The logged lines, each "name rv=0x........ extra".
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);) {
      out.push_back(line);
    }
    return out;
  }
  bool called(const std::string& name) const {
    for (const std::string& l : lines()) {
      if (l.rfind(name + " ", 0) == 0)
        return true;
    }
    return false;
  }
  // Position of the first line starting with `prefix`; -1 when none.
  int index_of(const std::string& prefix) const {
    const auto l = lines();
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (l[i].rfind(prefix, 0) == 0)
        return static_cast<int>(i);
    }
    return -1;
  }

private:
  std::vector<std::pair<std::string, std::string>> tweaks_;
  std::string log_;
};

} // namespace udf_pkcs11::testing
