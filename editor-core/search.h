// Search, replace and hyperlinks: the match finder over the document text
// (Turkish-aware case folding that keeps character offsets) and the text-run
// attribute that makes a stretch of text a link.
#pragma once

#include "udf-model/attr_keys.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor-core/editor.h"

namespace editor_core {

// Run attribute holding a hyperlink's target.
using udf_model::kUrlLinkKey;

// One character to one character, so match offsets are those of the text:
// I -> ı, İ -> i, every other character the first character of its lower
// mapping.
char32_t fold_for_search(char32_t c);

// Non-overlapping matches of the query in the text, leftmost first, as
// character ranges; none for an empty query.
std::vector<Range> find_matches(std::string_view text, std::string_view query, bool match_case);

// Splits every text run (fields included) that overlaps [start, end) at the
// range ends, in paragraphs at any depth, and calls `edit` on each part that
// lies inside the range; the parts outside keep the run unchanged. Every part
// keeps a full copy of the run's attributes. Adjacent runs are not merged.
void edit_runs_in_range(std::vector<udf_model::Element>& elements, Offset start, Offset end,
                        const std::function<void(udf_model::Run&)>& edit);

// The link target for a typed word that looks like a web address ("http://…",
// "https://…", or "www.…" given the http:// prefix); empty when it is none.
std::string autolink_target(std::string_view word);

} // namespace editor_core
