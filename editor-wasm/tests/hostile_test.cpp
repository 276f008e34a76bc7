// The hostile-document suite, native: every shape opened (or refused) by the
// engine's exports in a child process of its own, so that its time and peak
// resident memory are its own; the child then makes one more call that must
// answer normally. A table of the figures is printed for the record.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/testing/limited_child.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/frame.h"
#include "editor-wasm/tests/engine_calls.h"
#include "editor-wasm/tests/hostile_docs.h"
#include "editor-wasm/tests/hostile_session.h"
#include "editor-wasm/tests/sample_doc.h"

namespace {

// A child that has used this much processor time is stopped and reported.
// Its address space lies beyond the bound, so a shape that breaks it fails
// with a clear figure instead of taking the machine's memory.
constexpr base::testing::ChildLimits kChildLimits{
    .cpu_seconds = 25, .wall_seconds = 240, .address_space = rlim_t{3} << 30};

void build_fonts() {
  for (const auto& face : engine_test::kFaces) {
    const std::vector<uint8_t> file = engine_test::read_file(face.path);
    const engine_calls::Arg family(face.family);
    const engine_calls::Arg bytes(std::span<const uint8_t>(file.data(), file.size()));
    nr_add_font(family.address(), family.length(), face.bold, face.italic, bytes.address(),
                bytes.length());
  }
  ASSERT_EQ(nr_build_fonts(), 1);
}

struct Report {
  bool finished = false;
  double seconds = 0;
  uint64_t peak_bytes = 0;
  std::string line; // what the child wrote
};

// Runs the shape in a child; the child writes
// "seconds|pages|failure|wall|open error" to the pipe. The bound is on the
// processor time a shape costs, which a busy machine does not change as it
// does the wall clock.
Report run_in_child(const hostile::Maker& maker) {
  const base::testing::ChildRun run = base::testing::run_limited(kChildLimits, [&] {
    const hostile::Shape shape = maker.make();
    const double cpu_before = base::testing::own_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    const hostile::Outcome outcome = hostile::run_session(shape);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = base::testing::own_cpu_seconds() - cpu_before;
    return std::to_string(cpu) + "|" + std::to_string(outcome.pages) + "|" + outcome.failure +
           "|" + std::to_string(wall) + "|" + outcome.open_error;
  });
  Report report;
  report.finished = run.finished;
  report.peak_bytes = run.peak_bytes;
  report.line = run.line;
  if (report.finished) {
    report.seconds = std::stod(report.line.substr(0, report.line.find('|')));
  }
  return report;
}

TEST(HostileDocuments, EachOpensOrIsRefusedWithinBounds) {
  build_fonts();
  std::printf("%-24s %9s %9s  %s\n", "shape", "cpu s", "peak MiB", "cpu|pages|failure|wall|error");
  // NR_HOSTILE_ONLY=name runs that shape alone (for a closer look).
  const char* only = std::getenv("NR_HOSTILE_ONLY");
  for (const hostile::Maker& maker : hostile::shape_makers()) {
    if (only && std::string_view(only) != maker.name) {
      continue;
    }
    const Report r = run_in_child(maker);
    std::printf("%-24s %9.3f %9.1f  %s\n", maker.name, r.seconds,
                static_cast<double>(r.peak_bytes) / (1 << 20), r.line.c_str());
    std::fflush(stdout);
    EXPECT_TRUE(r.finished) << maker.name << ": " << r.line;
    if (!r.finished) {
      continue;
    }
    // Fields: cpu seconds | pages | failure | wall seconds | open error.
    const std::size_t a = r.line.find('|');
    const std::size_t b = r.line.find('|', a + 1);
    const std::size_t c = r.line.find('|', b + 1);
    EXPECT_EQ(r.line.substr(b + 1, c - b - 1), "") << maker.name;
#if !defined(NR_LIMITED_CHILD_SANITIZED)
    EXPECT_LE(r.seconds, hostile::kMaxSeconds) << maker.name;
    EXPECT_LE(r.peak_bytes, hostile::kMaxMemoryBytes) << maker.name;
#endif
  }
}

} // namespace
