// Calling the engine's exports natively as the page calls the module's:
// arguments copied into its memory, packed results freed, the test fonts
// added. Shared by the native engine benches.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "editor-wasm/edit_exports.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/frame.h"
#include "editor-wasm/tests/sample_doc.h"

namespace bench_engine {

struct Arg {
  uint32_t address, length;
};

inline Arg put(std::string_view bytes) {
  const auto n = static_cast<uint32_t>(bytes.size());
  const uint32_t p = nr_alloc(static_cast<int32_t>(n));
  if (n > 0) {
    std::memcpy(editor_wasm::memory_span(p, n).data(), bytes.data(), n);
  }
  return {p, n};
}

inline void drop(Arg a) {
  nr_free(a.address, static_cast<int32_t>(a.length));
}

inline void release(uint64_t packed) {
  nr_free(static_cast<uint32_t>(packed >> 32), static_cast<int32_t>(packed & 0xffffffffu));
}

inline void load_fonts() {
  for (const auto& face : engine_test::kFaces) {
    const auto file = engine_test::read_file(face.path);
    const Arg family = put(face.family);
    const Arg bytes = put({reinterpret_cast<const char*>(file.data()), file.size()});
    nr_add_font(family.address, family.length, face.bold, face.italic, bytes.address, bytes.length);
    drop(family);
    drop(bytes);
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
