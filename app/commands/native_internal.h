// The common road of the native editing commands: take the document table,
// find the document, make the command's one step, lay it out again when the
// step can change the document or how it is shown, answer its state, and
// let go of the table. A step that throws leaves the table poisoned (the
// lock's holder ends by an exception), so later commands answer
// "kilit hatası" rather than work on a half-changed document.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include "app/commands/native_editing.h"

namespace norvak_app::native_internal {

// Runs `step` on the open document `id` under the table's lock and gives
// what it returns.
template <typename F>
auto with_open_doc(AppState& state, uint64_t id, F&& step)
    -> std::expected<std::invoke_result_t<F, OpenDoc&>, std::string> {
  auto table = state.docs.lock();
  if (!table) {
    return std::unexpected(std::string(kLockError));
  }
  OpenDoc* doc = table->find(id);
  if (doc == nullptr) {
    return std::unexpected(std::string(kDocClosed));
  }
  if constexpr (std::is_void_v<std::invoke_result_t<F, OpenDoc&>>) {
    step(*doc);
    return {};
  } else {
    return step(*doc);
  }
}

// An editing command: the step, the relayout (always, also when the step
// changed nothing) and the state.
template <typename F> StateAnswer edit(AppState& state, uint64_t id, F&& step) {
  return with_open_doc(state, id, [&](OpenDoc& doc) {
    step(doc);
    relayout(doc, state.fonts);
    return doc_state_of(doc, true);
  });
}

// A caret or selection command: the step on the editor, no relayout.
template <typename F> StateAnswer move(AppState& state, uint64_t id, F&& step) {
  return with_open_doc(state, id, [&](OpenDoc& doc) {
    step(doc);
    return doc_state_of(doc, false);
  });
}

} // namespace norvak_app::native_internal
