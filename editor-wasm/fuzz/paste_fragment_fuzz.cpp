// Fuzzes the paste fragment reader in both style modes and checks that every
// record stays within the reading caps.
#include <cstddef>
#include <cstdint>
#include <span>

#include "editor-wasm/paste_fragment.h"

namespace {

// Holds for top-level paragraphs and those inside table cells alike: the run count may equal the
// cap but not pass it, and a level of 0 is refused.
void check_para(const editor_core::PastePara& para) {
  if (para.runs.size() > editor_wasm::kFragmentMaxRuns || para.level == 0) {
    // A trap stops the process in every build, where an assert would vanish under NDEBUG, so the
    // fuzzer keeps the input.
    __builtin_trap();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  const auto caret = udf_model::CharStyle::default_style();
  // The same bytes are read once per mode, with the same default caret style.
  for (auto mode : {editor_wasm::FragmentStyles::Keep, editor_wasm::FragmentStyles::Merge}) {
    const auto blocks = editor_wasm::read_paste_fragment(input, mode, caret);
    if (blocks.size() > editor_wasm::kFragmentMaxBlocks) {
      __builtin_trap();
    }
    for (const auto& block : blocks) {
      if (const auto* para = block.para()) {
        check_para(*para);
        continue;
      }
      // A block that is no paragraph must be a table, since the pointer is used untested.
      const auto* table = block.table();
      if (table->rows.size() > editor_wasm::kFragmentMaxRows ||
          table->weights.size() > editor_wasm::kFragmentMaxWeights) {
        __builtin_trap();
      }
      for (const auto& row : table->rows) {
        if (row.size() > editor_wasm::kFragmentMaxCellsPerRow) {
          __builtin_trap();
        }
        for (const auto& cell : row) {
          // Counts the cell's paragraphs, not its characters.
          if (cell.size() > editor_wasm::kFragmentMaxCellParas) {
            __builtin_trap();
          }
          for (const auto& para : cell) {
            check_para(para);
          }
        }
      }
    }
  }
  return 0;
}
