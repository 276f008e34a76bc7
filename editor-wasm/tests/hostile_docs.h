// Hostile documents: small files (a few kilobytes to a few megabytes, most of
// them zip archives of very compressible content.xml) that ask the engine for
// far more memory or time than their size suggests, and one ordinary large
// document that the limits must still let through. The hostile-document
// suite generates them at test time and opens each one in the engine module,
// natively and in wasm, within measured bounds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hostile {

// What the engine must do with a shape.
enum class Expect : uint8_t {
  kOpen,   // nr_open gives 0 and the pages render
  kRefuse, // nr_open gives a negative code and a Turkish message
};

// The engine calls the suite makes after a successful open (beyond opening
// and rendering the first strip of the first page).
enum Steps : uint32_t {
  kStepNone = 0,
  kStepMarks = 1u << 0,     // formatting marks on, first strip again
  kStepWholePage = 1u << 1, // every strip of the first page at scale 2
  kStepAllPages = 1u << 2,  // the dirty strips of every page, first strip of each
};

struct Shape {
  std::string name;
  std::string what; // one line: what the file holds
  Expect expect = Expect::kOpen;
  // For kRefuse: a piece of the Turkish message the engine must give.
  std::string message_part;
  uint32_t steps = kStepNone;
  std::vector<uint8_t> bytes;
};

// The shapes by name, each built in memory on demand (some take a second).
struct Maker {
  const char* name;
  Shape (*make)();
};
std::span<const Maker> shape_makers();

// Bounds of one shape: open, the steps, and one more call that must answer
// normally, in seconds of processor time and bytes of engine memory (the
// wasm module's linear memory; natively the process's peak resident size).
inline constexpr double kMaxSeconds = 5.0;
inline constexpr uint64_t kMaxMemoryBytes = uint64_t{1} << 30;

} // namespace hostile
