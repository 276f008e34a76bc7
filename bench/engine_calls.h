// What the native engine benches add to calling the exports as the page
// does (engine_calls.h): the test fonts loaded, a page's dirty strips
// rendered.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "editor-wasm/edit_exports.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/frame.h"
#include "editor-wasm/tests/engine_calls.h"
#include "editor-wasm/tests/sample_doc.h"

namespace bench_engine {

using engine_calls::Arg;
using engine_calls::release;

inline void load_fonts() {
  for (const auto& face : engine_test::kFaces) {
    const auto file = engine_test::read_file(face.path);
    const Arg family(face.family);
    const Arg bytes(std::span<const uint8_t>(file.data(), file.size()));
    nr_add_font(family.address(), family.length(), face.bold, face.italic, bytes.address(),
                bytes.length());
  }
  nr_build_fonts();
}

// The dirty strips of a page, rendered; their count.
inline int repaint(int32_t page) {
  const uint64_t packed = nr_dirty_strips(page);
  const auto length = static_cast<uint32_t>(packed & 0xffffffffu);
  std::vector<uint32_t> strips(length / 4);
  if (length > 0) {
    std::memcpy(strips.data(), editor_wasm::memory_span(packed >> 32, length).data(), length);
  }
  release(packed);
  for (const uint32_t s : strips) {
    release(nr_render_strip(page, static_cast<int32_t>(s)));
  }
  return static_cast<int>(strips.size());
}

} // namespace bench_engine
