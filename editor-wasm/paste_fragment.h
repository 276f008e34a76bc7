// The binary paste fragment the front end builds from clipboard HTML, read
// into the editor's paste records. The reader never fails: fields past the
// end read as 0 and no element is begun there, counts are capped, and
// positions are kept in 64 bits so that a crafted length cannot wrap them in
// the 32-bit module.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "editor-core/paste.h"
#include "udf-model/document.h"

namespace editor_wasm {

// Reading caps: elements beyond them are not read (nor skipped in the bytes).
inline constexpr uint32_t kFragmentMaxBlocks = 10000;
inline constexpr uint32_t kFragmentMaxRows = 1000;
inline constexpr uint32_t kFragmentMaxCellsPerRow = 200;
inline constexpr uint32_t kFragmentMaxWeights = 200;
inline constexpr uint32_t kFragmentMaxCellParas = 10000;
inline constexpr uint32_t kFragmentMaxRuns = 100000;
// A typed list code of the fragment is kept only with 1 to this many characters.
inline constexpr std::size_t kFragmentMaxListCode = 3;

// How the fragment's formatting is taken.
enum class FragmentStyles : uint8_t {
  // Runs start from the default character style and take the fragment's
  // family, size, colours and flags; paragraph styles and list codes are kept.
  Keep,
  // Runs take family, size and colours of the caret's style and keep only
  // their flags; paragraph styles and list codes are dropped.
  Merge,
};

// Reads a whole fragment. `caret_style` is used only in Merge mode.
std::vector<editor_core::PasteBlock> read_paste_fragment(std::span<const uint8_t> bytes,
                                                         FragmentStyles mode,
                                                         const udf_model::CharStyle& caret_style);

} // namespace editor_wasm
