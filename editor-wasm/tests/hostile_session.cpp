// The calls of one hostile shape on the exports, in process.
#include "editor-wasm/tests/hostile_session.h"

#include <cstring>
#include <vector>

#include "editor-wasm/exports.h"
#include "editor-wasm/tests/engine_calls.h"

namespace hostile {
namespace {

using engine_calls::Arg;
using engine_calls::take;

// Drives one shape through the exports in a fixed order: open, error text, rendering with the
// extra steps, then a fresh document with one edit. The facts gather in an Outcome, and only at
// the end are they compared with what the shape expects. The engine's state carries over from call
// to call, so a scale of 2 set for the whole page also holds for the all-pages step.
std::vector<uint32_t> strips(uint64_t packed) {
  const auto bytes = take(packed);
  std::vector<uint32_t> out;
  // Reads whole four-byte numbers only: ten bytes give two values and the last two bytes are
  // dropped.
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    uint32_t v = 0;
    std::memcpy(&v, &bytes[i], 4);
    out.push_back(v);
  }
  return out;
}

bool render(int32_t page, int32_t strip) {
  // A result of eight bytes or fewer counts as not rendered.
  return take(nr_render_strip(page, strip)).size() > 8;
}

} // namespace

Outcome run_session(const Shape& shape) {
  Outcome out;
  {
    const Arg file(std::span<const uint8_t>(shape.bytes));
    out.open_code = nr_open(file.address(), file.length());
  }
  const auto error = take(nr_open_error());
  out.open_error.assign(error.begin(), error.end());
  if (out.open_code == 0) {
    out.pages = nr_n_pages();
    out.rendered = out.pages > 0 && render(0, 0);
    if (shape.steps & kStepMarks) {
      nr_toggle_marks();
      out.rendered = out.rendered && render(0, 0);
    }
    if (shape.steps & kStepWholePage) {
      nr_set_scale(2.0f);
      for (const uint32_t s : strips(nr_dirty_strips(0))) {
        // After one failed strip the && skips the remaining renders, so the flag cannot turn true
        // again.
        out.rendered = out.rendered && render(0, static_cast<int32_t>(s));
      }
    }
    if (shape.steps & kStepAllPages) {
      for (int32_t p = 0; p < out.pages; ++p) {
        (void)strips(nr_dirty_strips(p));
        out.rendered = out.rendered && render(p, 0);
      }
    }
  }
  // The next call answers normally whatever happened before.
  if (nr_new() == 0) {
    const Arg text(std::string_view("a"));
    nr_insert(text.address(), text.length());
    out.next_call_ok = nr_n_pages() == 1 && !take(nr_save()).empty();
  }

  if (shape.expect == Expect::kOpen) {
    if (out.open_code != 0) {
      out.failure = "not opened (" + std::to_string(out.open_code) + "): " + out.open_error;
    } else if (!out.rendered) {
      out.failure = "opened, but a strip did not render";
    }
  } else if (out.open_code >= 0) {
    // A refusal must also match in its text; an empty message_part would be found in every
    // message.
    out.failure = "opened, but should have been refused";
  } else if (out.open_error.find(shape.message_part) == std::string::npos) {
    out.failure = "refused with an unexpected message: " + out.open_error;
  }
  // An earlier failure is kept, since it is the likelier cause.
  if (out.failure.empty() && !out.next_call_ok) {
    out.failure = "the next call did not answer normally";
  }
  return out;
}

} // namespace hostile
