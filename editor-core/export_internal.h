// What the selection exports (plain text, HTML, RTF) share and no other
// module needs: the tab-stop kinds, the media test and the overlap of a
// paragraph with the selection, and the integer format.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "editor-core/editor.h"
#include "editor-core/media.h"
#include "udf-model/document.h"

namespace editor_core::export_internal {

inline std::string decimal(int64_t v) {
  return std::to_string(v);
}

// Tab stop kinds as the document model holds them.
inline constexpr uint8_t kTabRight = 1;
inline constexpr uint8_t kTabCenter = 2;
inline constexpr uint8_t kTabDecimal = 4;
inline constexpr uint8_t kTabBar = 5;

inline bool is_media(const udf_model::Inline& item) {
  const udf_model::OtherInline* other = item.other();
  return other != nullptr && (other->name == kImageName || other->name == kBarcodeName);
}

// The part of the span a range selects, empty when they do not overlap.
inline Range overlap(const ParaSpan& span, Range sel) {
  return {std::max(span.start, sel.first), std::min(span.end, sel.second)};
}

inline bool overlaps(const ParaSpan& span, Range sel) {
  return span.start < sel.second && sel.first < span.end;
}

// "Holds no runs" is read as "has no inline items": the paragraph owns only
// its synthetic line feed.
inline bool has_runs(const udf_model::Paragraph* para) {
  return para != nullptr && !para->inlines.empty();
}

} // namespace editor_core::export_internal
