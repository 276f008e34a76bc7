// The console reporter of the native benchmarks, which also keeps what each
// benchmark's summary line (ours against the reference) is computed from.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Prints as usual and keeps each run's time, and the value of one user
// counter when one is named, by benchmark name.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
  explicit CollectingReporter(std::string counter = {}) : counter_(std::move(counter)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) {
        continue;
      }
      times[r.benchmark_name()] = r.GetAdjustedRealTime();
      if (counter_.empty()) {
        continue;
      }
      auto c = r.counters.find(counter_);
      if (c != r.counters.end()) {
        values[r.benchmark_name()] = c->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> times;
  std::map<std::string, double> values; // of the named counter

private:
  std::string counter_;
};

} // namespace bench
