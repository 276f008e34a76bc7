// The shape every edit and query export shares: take the cells (font set
// before engine state), do nothing without them, run the operation, lay the
// document out again after an edit.
#pragma once

#include <type_traits>
#include <utility>

#include "editor-wasm/state.h"

namespace editor_wasm {

// An edit export: font set and document needed; relayout afterwards.
template <typename Fn> void edit(Fn&& fn) {
  auto fonts = globals().fonts.take();
  auto state = globals().state.take();
  if (!*fonts || !*state) {
    return;
  }
  std::forward<Fn>(fn)(**state);
  relayout(**state, **fonts);
}

// An edit export with a result; `nothing` without font set or document.
template <typename R, typename Fn> R edit_value(R nothing, Fn&& fn) {
  auto fonts = globals().fonts.take();
  auto state = globals().state.take();
  if (!*fonts || !*state) {
    return nothing;
  }
  R result = std::forward<Fn>(fn)(**state, **fonts);
  relayout(**state, **fonts);
  return result;
}

// An edit export that may find nothing to do, as the checks after every
// key do: 1 when it changed the document, and only then a relayout, which
// costs what the document's pages hold even when nothing moved.
template <typename Fn> int32_t edit_if_changed(Fn&& fn) {
  auto fonts = globals().fonts.take();
  auto state = globals().state.take();
  if (!*fonts || !*state) {
    return 0;
  }
  const bool changed = std::forward<Fn>(fn)(**state);
  if (changed) {
    relayout(**state, **fonts);
  }
  return changed ? 1 : 0;
}

// An edit_if_changed export that usually finds nothing to do: `applies`,
// asked of the editor alone, tells first, so that pages of a long document
// that wait to be laid out after the last key (EngineState::rest_waits) go on
// waiting; only then is the edit made.
template <typename Probe, typename Fn> int32_t edit_if_applies(Probe&& applies, Fn&& fn) {
  {
    auto state = globals().state.take_head();
    if (!*state || !std::forward<Probe>(applies)(std::as_const((*state)->editor))) {
      return 0;
    }
  }
  return edit_if_changed(std::forward<Fn>(fn));
}

// A state-only export (no font set, no layout); `nothing` without a document.
template <typename R, typename Fn> R state_only(R nothing, Fn&& fn) {
  auto state = globals().state.take();
  if (!*state) {
    return nothing;
  }
  return std::forward<Fn>(fn)(**state);
}

// A query export: the state read only; `nothing` without a document. A
// query of the editor alone is handed the editor only, so that it cannot
// read the layout, and is answered before an open's head is completed.
template <typename R, typename Fn> R query(R nothing, Fn&& fn) {
  if constexpr (std::is_invocable_v<Fn, const editor_core::Editor&>) {
    auto state = globals().state.take_head();
    if (!*state) {
      return nothing;
    }
    return std::forward<Fn>(fn)(std::as_const((*state)->editor));
  } else {
    auto state = globals().state.take();
    if (!*state) {
      return nothing;
    }
    return std::forward<Fn>(fn)(std::as_const(**state));
  }
}

} // namespace editor_wasm
