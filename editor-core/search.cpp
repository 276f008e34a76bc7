// Find and replace over the document text, and hyperlinks on text runs: set
// on a selection, or automatically when a typed word that looks like a web
// address is ended by a space or line feed.
#include "editor-core/search.h"

#include <algorithm>

#include "base/unicode.h"
#include "base/utf.h"
#include "editor-core/locate.h"
#include "editor-core/offsets.h"
#include "editor-core/typing.h"
#include "udf-model/text_rules.h"
#include "udf-model/walk.h"

namespace editor_core {
namespace {

void edit_runs_in_paragraph(udf_model::Paragraph& para, Offset start, Offset end,
                            const std::function<void(udf_model::Run&)>& edit) {
  std::vector<udf_model::Inline> out;
  out.reserve(para.inlines.size() + 2);
  for (auto& item : para.inlines) {
    udf_model::Run* run = item.run();
    if (run == nullptr) {
      out.push_back(std::move(item));
      continue;
    }
    const Offset rs = run->start;
    const Offset re = run->start + run->length;
    const Offset lo = std::max(start, rs);
    const Offset hi = std::min(end, re);
    if (lo >= hi) {
      out.push_back(std::move(item));
      continue;
    }
    if (rs < lo) {
      udf_model::Run before = *run;
      before.length = lo - rs;
      out.emplace_back(std::move(before));
    }
    udf_model::Run middle = *run;
    middle.start = lo;
    middle.length = hi - lo;
    edit(middle);
    out.emplace_back(std::move(middle));
    if (hi < re) {
      udf_model::Run after = *run;
      after.start = hi;
      after.length = re - hi;
      out.emplace_back(std::move(after));
    }
  }
  para.inlines = std::move(out);
}

} // namespace

void edit_runs_in_range(std::vector<udf_model::Element>& elements, Offset start, Offset end,
                        const std::function<void(udf_model::Run&)>& edit) {
  if (start < end) {
    udf_model::walk_paragraphs(elements, [&](udf_model::Paragraph& para) {
      edit_runs_in_paragraph(para, start, end, edit);
    });
  }
}

char32_t fold_for_search(char32_t c) {
  if (c == U'I') {
    return U'\u0131';
  }
  if (c == U'\u0130') {
    return U'i';
  }
  return base::unicode::to_lower(c)[0];
}

std::vector<Range> find_matches(std::string_view text, std::string_view query, bool match_case) {
  auto fold = [match_case](std::string_view s) {
    std::u32string out = base::decode_utf8_lossy(s);
    if (!match_case) {
      for (char32_t& c : out) {
        c = fold_for_search(c);
      }
    }
    return out;
  };
  const std::u32string q = fold(query);
  std::vector<Range> matches;
  if (q.empty()) {
    return matches;
  }
  const std::u32string t = fold(text);
  const std::u32string_view tv(t);
  std::size_t i = 0;
  while (i + q.size() <= t.size()) {
    if (tv.substr(i, q.size()) == q) {
      matches.emplace_back(i, i + q.size());
      i += q.size();
    } else {
      ++i;
    }
  }
  return matches;
}

std::string autolink_target(std::string_view word) {
  static constexpr std::string_view kHttp = "http://";
  static constexpr std::string_view kHttps = "https://";
  static constexpr std::string_view kWww = "www.";
  if (word.starts_with(kHttp) || word.starts_with(kHttps)) {
    return std::string(word);
  }
  if (word.starts_with(kWww)) {
    return std::string(kHttp) + std::string(word);
  }
  return {};
}

// ---- editor operations ----

namespace {

// The characters of the region being edited as [lo, hi): its caret bounds
// with the final terminator, or the whole text when it has none.
Range region_char_range(const Editor& editor) {
  if (const auto bounds = editor.region_caret_bounds()) {
    return {bounds->first, bounds->second + 1};
  }
  return {0, editor.text_len()};
}

// The region of the paragraph that owns an offset (the last paragraph of any
// region starting at or before it).
std::optional<Region> region_of_offset(const std::vector<udf_model::Element>& elements,
                                       Offset offset) {
  std::optional<Region> found;
  for (const ParaSpan& span : paragraph_spans(elements)) {
    if (span.start <= offset) {
      found = span.path.region();
    }
  }
  return found;
}

// Which characters some inline covers. The line feeds of page breaks and of
// paragraphs without inlines are covered by none: they belong to the tree's
// structure, and replacing one would cut a page break or an empty paragraph
// loose from its character, so matches over them are left alone.
std::vector<bool> covered_chars(const std::vector<udf_model::Element>& elements, Offset n) {
  std::vector<bool> covered(n, false);
  for_each_paragraph(elements, [&covered, n](const udf_model::Paragraph& para) {
    for (const auto& item : para.inlines) {
      const Offset end = std::min(item.start() + item.length(), n);
      for (Offset i = std::min(item.start(), n); i < end; ++i) {
        covered[i] = true;
      }
    }
  });
  return covered;
}

bool all_covered(const std::vector<bool>& covered, Range m) {
  for (Offset i = m.first; i < m.second; ++i) {
    if (i >= covered.size() || !covered[i]) {
      return false;
    }
  }
  return true;
}

// A match can be replaced only when a deletion from its start removes all of
// it, but for the line feed that ends its cell, header, footer or body (which
// stays, the replacement going in before it): a match that runs on from one
// cell into the next would be counted as replaced and only partly removed.
bool replaceable(const Editor& ed, const std::vector<bool>& covered,
                 const std::vector<ParaSpan>& spans, Range m) {
  if (!all_covered(covered, m)) {
    return false;
  }
  const Offset limit = deletion_limit(ed, spans, m.first);
  return m.second <= limit ||
         (m.second == limit + 1 && char_at(internal::state(ed).doc_.text, limit) == U'\n');
}

bool in_range(Range outer, Range m) {
  return m.first >= outer.first && m.second <= outer.second;
}

} // namespace

std::size_t Editor::search(std::string_view query, bool match_case) {
  search_query_ = std::string(query);
  search_case_ = match_case;
  search_matches_ = find_matches(doc_.text, search_query_, search_case_);
  search_current_.reset();
  return search_matches_.size();
}

void Editor::refresh_matches() {
  if (search_query_.empty()) {
    return;
  }
  std::optional<Range> current;
  if (search_current_ && *search_current_ < search_matches_.size()) {
    current = search_matches_[*search_current_];
  }
  search_matches_ = find_matches(doc_.text, search_query_, search_case_);
  search_current_.reset();
  if (current) {
    const auto it = std::find(search_matches_.begin(), search_matches_.end(), *current);
    if (it != search_matches_.end()) {
      search_current_ = static_cast<std::size_t>(it - search_matches_.begin());
    }
  }
}

void Editor::refresh_search() {
  refresh_matches();
}

void Editor::clear_search() {
  search_query_.clear();
  search_case_ = false;
  search_matches_.clear();
  search_current_.reset();
}

// A match outside the region being edited would be selected clamped to the
// region's edge, and the next step would find it again from there for ever;
// so both directions only visit the region's own matches. The match the
// selection already shows is passed over too, which keeps a match clamped at
// the region's end (a query ending in the final line feed) from holding the
// search in place.
std::optional<Range> Editor::find_next() {
  refresh_matches();
  const Range region_range = region_char_range(*this);
  const Offset from = std::max(anchor_, head_);
  std::optional<std::size_t> first_in_region;
  std::optional<std::size_t> chosen;
  for (std::size_t k = 0; k < search_matches_.size(); ++k) {
    const Range m = search_matches_[k];
    if (!in_range(region_range, m)) {
      continue;
    }
    if (!first_in_region) {
      first_in_region = k;
    }
    const bool showing = search_current_ == k && anchor_ == clamp_to_region(m.first) &&
                         head_ == clamp_to_region(m.second);
    if (m.first >= from && !showing) {
      chosen = k;
      break;
    }
  }
  if (!chosen) {
    chosen = first_in_region;
  }
  if (!chosen) {
    return std::nullopt;
  }
  search_current_ = chosen;
  set_selection(search_matches_[*chosen].first, search_matches_[*chosen].second);
  return Range{std::min(anchor_, head_), std::max(anchor_, head_)};
}

std::optional<Range> Editor::find_prev() {
  refresh_matches();
  const Range region_range = region_char_range(*this);
  const Offset from = std::min(anchor_, head_);
  std::optional<std::size_t> last_in_region;
  std::optional<std::size_t> chosen;
  for (std::size_t k = search_matches_.size(); k-- > 0;) {
    const Range m = search_matches_[k];
    if (!in_range(region_range, m)) {
      continue;
    }
    if (!last_in_region) {
      last_in_region = k;
    }
    const bool showing = search_current_ == k && anchor_ == clamp_to_region(m.first) &&
                         head_ == clamp_to_region(m.second);
    if (m.second <= from && !showing) {
      chosen = k;
      break;
    }
  }
  if (!chosen) {
    chosen = last_in_region;
  }
  if (!chosen) {
    return std::nullopt;
  }
  search_current_ = chosen;
  set_selection(search_matches_[*chosen].first, search_matches_[*chosen].second);
  return Range{std::min(anchor_, head_), std::max(anchor_, head_)};
}

bool Editor::replace_current(std::string_view given) {
  const std::string replacement = udf_model::strip_non_xml_chars(given);
  refresh_matches();
  const auto [lo, hi] = selection_bounds();
  const bool on_match = lo < hi &&
                        std::find(search_matches_.begin(), search_matches_.end(), Range{lo, hi}) !=
                            search_matches_.end() &&
                        replaceable(*this, covered_chars(doc_.elements, text_len()),
                                    paragraph_spans(doc_.elements), Range{lo, hi});
  if (!on_match) {
    find_next();
    return false;
  }
  snapshot();
  splice_text(lo, hi, replacement);
  typing_ = false;
  mark_changed();
  search_matches_ = find_matches(doc_.text, search_query_, search_case_);
  search_current_.reset();
  set_caret(std::min(lo + base::utf8_char_count(replacement), text_len()));
  find_next();
  return true;
}

std::size_t Editor::replace_all(std::string_view given) {
  const std::string replacement = udf_model::strip_non_xml_chars(given);
  refresh_matches();
  const std::vector<bool> covered = covered_chars(doc_.elements, text_len());
  const std::vector<ParaSpan> spans = paragraph_spans(doc_.elements);
  std::vector<Range> matches;
  for (const Range& m : search_matches_) {
    if (replaceable(*this, covered, spans, m)) {
      matches.push_back(m);
    }
  }
  if (matches.empty()) {
    return 0;
  }
  snapshot();
  // Matches lie in every region, but the splice places split paragraphs and
  // new runs in the region being edited; each match is replaced with its own
  // region current, so a line feed in the replacement splits the right
  // paragraph and header or footer text never lands in the body's paragraphs.
  const Region editing = region_;
  for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
    region_ = region_of_offset(doc_.elements, it->first).value_or(editing);
    splice_text(it->first, it->second, replacement);
  }
  region_ = editing;
  typing_ = false;
  mark_changed();
  search_matches_ = find_matches(doc_.text, search_query_, search_case_);
  search_current_.reset();
  set_caret(std::min(head_, text_len()));
  return matches.size();
}

std::string Editor::url_at(Offset offset) const {
  std::optional<std::pair<udf_model::CharStyle, udf_model::AttrMap>> data;
  char_data_at::walk(doc_.elements, offset, data);
  if (!data) {
    return {};
  }
  const auto it = data->second.find(kUrlLinkKey);
  return it == data->second.end() ? std::string() : it->second.str();
}

void Editor::apply_hyperlink(std::string_view url) {
  const auto [lo, hi] = selection_bounds();
  if (lo >= hi) {
    return;
  }
  snapshot();
  const std::string target(base::unicode::trim(url));
  edit_runs_in_range(doc_.elements, lo, hi, [&](udf_model::Run& run) {
    if (target.empty()) {
      run.attrs.erase(std::string(kUrlLinkKey));
    } else {
      run.attrs.insert_or_assign(std::string(kUrlLinkKey), udf_model::SharedText(target));
    }
  });
  typing_ = false;
  mark_changed();
}

std::optional<Editor::AutoLink> Editor::autolink_before_caret() const {
  if (head_ < 2 || head_ > text_len()) {
    return std::nullopt;
  }
  // The word ends at the caret's paragraph's start at the latest (the line
  // feed before it is white space), so a tidy document decodes only that
  // paragraph up to the caret instead of its whole text.
  Offset from = 0;
  std::size_t from_byte = 0;
  std::size_t to_byte = doc_.text.size();
  const EditorState& st = internal::state(*this);
  if (const DocIndex* index = locate::tidy_index(st)) {
    if (const auto owner = locate::any_owner(st, *index, head_ - 1)) {
      from = owner->start;
      from_byte = locate::byte_of(st, *index, from);
    }
    to_byte = locate::byte_of(st, *index, head_);
  }
  const std::u32string chars = base::decode_utf8_lossy(
      std::string_view(doc_.text).substr(from_byte, to_byte - from_byte));
  const char32_t ender = chars[head_ - 1 - from];
  if (ender != U' ' && ender != U'\n') {
    return std::nullopt;
  }
  const Offset e = head_ - 1;
  Offset s = e;
  while (s > from && !base::unicode::is_whitespace(chars[s - 1 - from])) {
    --s;
  }
  std::string target =
      autolink_target(base::encode_utf8(std::u32string_view(chars).substr(s - from, e - s)));
  if (target.empty()) {
    return std::nullopt;
  }
  return AutoLink{s, e, std::move(target)};
}

bool Editor::autolink_at_caret() {
  const auto link = autolink_before_caret();
  if (!link) {
    return false;
  }
  snapshot();
  edit_runs_in_range(doc_.elements, link->start, link->end, [&](udf_model::Run& run) {
    run.attrs.insert_or_assign(std::string(kUrlLinkKey), udf_model::SharedText(link->target));
  });
  typing_ = false;
  mark_changed();
  return true;
}

} // namespace editor_core
