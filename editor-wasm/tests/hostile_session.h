// One hostile shape driven through the engine's exports as the front end
// drives a document: open, read the page count, render strips (and the
// shape's extra steps), then a blank document and one edit that must answer
// normally. The native suite runs it in a child process per shape; the Node
// suite does the same calls on the wasm module (hostile_test.mjs).
#pragma once

#include <string>

#include "editor-wasm/tests/hostile_docs.h"

namespace hostile {

struct Outcome {
  int open_code = 0;
  std::string open_error;
  int pages = 0;
  bool rendered = false; // every strip asked for came back with pixels
  bool next_call_ok = false;
  std::string failure; // empty when the shape behaved as expected
};

// Fonts must have been built (nr_add_font, nr_build_fonts) before.
Outcome run_session(const Shape& shape);

} // namespace hostile
