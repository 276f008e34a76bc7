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
      // With --benchmark_repetitions the median stands for the benchmark.
      std::string name = r.run_name.str();
      if (const auto at = name.find("/repeats:"); at != std::string::npos) {
        name.resize(at);
      }
      // CPU time, which a loaded machine skews less, unless the bench
      // times itself (an outside program) or asks for wall time.
      const double time =
          r.run_name.time_type.empty() ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medians_[name] = time;
        times[name] = time;
        continue;
      }
      // A "min" statistic, where a bench adds one: the fastest repetition,
      // which the load of the machine can only have slowed.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min") {
        fastest[name] = time;
        continue;
      }
      if (r.run_type != Run::RT_Iteration) {
        continue;
      }
      if (!medians_.count(name)) {
        times[name] = time;
      }
      if (counter_.empty()) {
        continue;
      }
      auto c = r.counters.find(counter_);
      if (c != r.counters.end()) {
        values[name] = c->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> times;
  std::map<std::string, double> fastest; // of the "min" statistic
  std::map<std::string, double> values;  // of the named counter

private:
  std::string counter_;
  std::map<std::string, double> medians_;
};

} // namespace bench
