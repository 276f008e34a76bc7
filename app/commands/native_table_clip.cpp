// The table commands and the native copy and paste. The clipboard carries
// plain text only; the copy's formatting stays in the process as the rich
// copy, used again while the clipboard still holds exactly the copied text.
// The clipboard and the rich copy are reached with the document table
// released, so that no lock is held while another program holds the
// clipboard.
#include <algorithm>

#include "app/commands/desktop_commands.h"
#include "app/commands/native_editing.h"
#include "app/commands/native_internal.h"

namespace norvak_app {

using native_internal::edit;

StateAnswer doc_insert_table(AppState& state, uint64_t id, uint64_t rows, uint64_t cols) {
  const auto r = static_cast<std::size_t>(std::clamp<uint64_t>(rows, 1, kMaxTableRows));
  const auto c = static_cast<std::size_t>(std::clamp<uint64_t>(cols, 1, kMaxTableColumns));
  return edit(state, id, [&](OpenDoc& d) { d.editor.insert_table(r, c); });
}
StateAnswer doc_insert_row(AppState& state, uint64_t id, bool above) {
  return edit(state, id, [&](OpenDoc& d) { d.editor.insert_row(above); });
}
StateAnswer doc_delete_row(AppState& state, uint64_t id) {
  return edit(state, id, [](OpenDoc& d) { d.editor.delete_row(); });
}
StateAnswer doc_insert_column(AppState& state, uint64_t id, bool left) {
  return edit(state, id, [&](OpenDoc& d) { d.editor.insert_column(left); });
}
StateAnswer doc_delete_column(AppState& state, uint64_t id) {
  return edit(state, id, [](OpenDoc& d) { d.editor.delete_column(); });
}
StateAnswer doc_merge_cells(AppState& state, uint64_t id) {
  return edit(state, id, [](OpenDoc& d) { d.editor.merge_cells(); });
}

std::expected<std::monostate, std::string> doc_copy(AppState& state, Clipboard* clipboard,
                                                    uint64_t id) {
  auto copied = native_internal::with_open_doc(state, id, [](OpenDoc& d) {
    return RichClip{d.editor.selected_text(), d.editor.selected_runs()};
  });
  if (!copied) {
    return std::unexpected(std::move(copied.error()));
  }
  if (copied->text.empty()) {
    return std::monostate();
  }
  if (auto written = clip_write_text(clipboard, copied->text); !written) {
    return std::unexpected(std::move(written.error()));
  }
  state.clip.replace(std::move(*copied));
  return std::monostate();
}

StateAnswer doc_paste(AppState& state, Clipboard* clipboard, uint64_t id, bool rich) {
  const std::string text = clip_read_text(clipboard);
  std::optional<std::vector<editor_core::RunSeg>> fragment;
  if (rich) {
    if (auto stored = state.clip.get();
        stored && stored->text == text && !stored->fragment.empty()) {
      fragment = std::move(stored->fragment);
    }
  }
  return edit(state, id, [&](OpenDoc& d) {
    if (fragment) {
      d.editor.paste_runs(*fragment);
    } else if (!text.empty()) {
      d.editor.insert(text);
    }
  });
}

} // namespace norvak_app
