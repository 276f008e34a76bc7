// Typing: the edit export that drives the strip protocol after a keystroke
// (one editor operation, then the whole document laid out again).
#include "editor-wasm/exports.h"
#include "editor-wasm/state.h"

NR_EXPORT(nr_insert) void nr_insert(uint32_t text, uint32_t text_len) {
  auto fonts = editor_wasm::globals().fonts.take();
  auto state = editor_wasm::globals().state.take();
  if (!*fonts || !*state) {
    return;
  }
  (*state)->editor.insert(editor_wasm::text_arg(text, text_len));
  editor_wasm::relayout(**state, **fonts);
}
