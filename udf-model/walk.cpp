// Offset stretches over the element tree, on the one walk of walk.h.
#include "udf-model/walk.h"

#include <algorithm>

namespace udf_model {

std::optional<TextStretch> paragraph_stretch(const Paragraph& paragraph) {
  if (paragraph.inlines.empty()) {
    return std::nullopt;
  }
  // Offsets are capped when read, so start + length cannot wrap.
  TextStretch out{paragraph.inlines.front().start(), 0};
  for (const Inline& item : paragraph.inlines) {
    out.first = std::min(out.first, item.start());
    out.second = std::max(out.second, item.start() + item.length());
  }
  return out;
}

std::optional<TextStretch> element_stretch(const Element& element) {
  std::optional<TextStretch> out;
  walk_paragraphs(std::span<const Element>(&element, 1), [&](const Paragraph& paragraph) {
    const auto own = paragraph_stretch(paragraph);
    if (!own) {
      return;
    }
    out = out ? TextStretch{std::min(out->first, own->first), std::max(out->second, own->second)}
              : *own;
  });
  return out;
}

void advance_over_leaves(const Element& element, Offset& cursor) {
  walk_paragraphs(std::span<const Element>(&element, 1), [&](const Paragraph& paragraph) {
    if (const auto own = paragraph_stretch(paragraph)) {
      cursor = std::max(cursor, own->second);
    } else {
      cursor += 1;
    }
  });
}

void shift_starts(std::span<Element> elements, Offset at, int64_t delta) {
  // A tight loop on the start field itself rather than through the
  // variant's accessors.
  const auto shift = [at, delta](Offset& start) {
    if (start >= at) {
      const int64_t moved = static_cast<int64_t>(start) + delta;
      start = moved < 0 ? 0 : static_cast<Offset>(moved);
    }
  };
  walk_paragraphs(elements, [&](Paragraph& p) {
    for (Inline& in : p.inlines) {
      if (Run* r = in.run()) {
        shift(r->start);
      } else if (auto* o = in.other()) {
        shift(o->start);
      }
    }
  });
}

} // namespace udf_model
