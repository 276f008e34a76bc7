// The template data pass: read the data element, check that every field can
// be filled without touching anything else, build the new text, move the
// offsets, split paragraphs at inserted line breaks, and commit only then.
#include "udf-io/template.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/utf.h"
#include "base/xml_reader.h"
#include "udf-io/limits.h"
#include "udf-model/walk.h"

namespace udf_io::template_data {
namespace {

using udf_model::Element;
using udf_model::Inline;
using udf_model::Paragraph;

constexpr Offset kOffsetMax = std::numeric_limits<Offset>::max();

// The end of a stretch, held to the largest offset when the sum would overflow, so offsets read
// from a file can be compared without wrapping.
Offset saturating_end(Offset start, Offset length) {
  return length > kOffsetMax - start ? kOffsetMax : start + length;
}

// x + d, held to [0, the largest offset].
Offset shift(Offset x, int64_t d) {
  // A move below zero stops at zero: shift(3, -5) gives 0. The magnitude is taken from d + 1
  // because negating the lowest int64_t would overflow; for -5 that is 4, then 5.
  if (d < 0) {
    const uint64_t down = static_cast<uint64_t>(-(d + 1)) + 1;  // |d| without overflow
    return static_cast<uint64_t>(x) >= down ? static_cast<Offset>(x - down) : 0;
  }
  const uint64_t up = static_cast<uint64_t>(d);
  return up > static_cast<uint64_t>(kOffsetMax - x) ? kOffsetMax : static_cast<Offset>(x + up);
}

// A field run without a fieldName attribute is not fillable, and the pass treats it like any other
// inline item.
bool is_template_field(const Inline& item) {
  const udf_model::Run* run = item.run();
  return run && run->is_field() && run->attrs.contains(std::string_view("fieldName"));
}

const udf_model::AttrMap& attrs_of(const Inline& item) {
  return item.run() ? item.run()->attrs : item.other()->attrs;
}

// The first fragment that is a data element: "<data" then white space, "/" or ">".
std::optional<std::size_t> find_data_fragment(const std::vector<udf_model::SharedText>& raw) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    std::string_view s = raw[i].view();
    const std::size_t from = s.find_first_not_of(" \t\r\n");
    if (from == std::string_view::npos) {
      continue;
    }
    s.remove_prefix(from);
    // The size test makes s[5] readable. The character there tells `<data>` from a longer name:
    // "<database>" has 'b' and is passed over.
    if (s.size() > 5 && s.starts_with("<data")) {
      const char c = s[5];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>') {
        return i;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

void Data::record(std::string_view name, std::u32string_view value, bool had_children) {
  if (values.contains(name)) {
    return;  // the first value wins, its nested flag too
  }
  if (had_children) {
    nested.emplace(name);
  }
  // CR LF and a lone CR both become one LF, so "a\r\nb\rc" is stored as "a\nb\nc". The splitting
  // step therefore has to look for LF only, and a CR LF pair cannot make two paragraphs.
  std::u32string normalised;
  normalised.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == U'\r') {
      normalised += U'\n';
      if (i + 1 < value.size() && value[i + 1] == U'\n') {
        ++i;
      }
    } else {
      normalised += value[i];
    }
  }
  values.emplace(std::string(name), std::move(normalised));
}

// Reads each direct child of the data element as one value, named by its tag. `depth` is the
// number of open elements: 1 inside the data element, 2 inside a value. Malformed or unclosed XML
// gives nullopt, while values beyond the text limit give a partly filled Data with over_limit set.
std::optional<Data> read_data(std::string_view source) {
  // Text is not trimmed: values keep their spaces and line breaks.
  base::XmlReader reader(source);
  Data data;
  std::size_t depth = 0;
  std::optional<std::string> open;
  std::u32string buffer;
  bool nested = false;
  // Characters of every value read so far, the open one included.
  std::size_t recorded = 0;
  // Whether `more` characters would take the values past the limit; checked
  // before they are decoded to characters, four bytes each.
  const auto too_many = [&](std::string_view more) {
    // The sum includes the open value's buffer, because one value may arrive in several text and
    // CDATA pieces.
    return recorded + buffer.size() + limits::char_count(more) > udf_model::limits::kMaxTextChars;
  };
  while (true) {
    auto ev = reader.next();
    if (!ev) {
      return std::nullopt;
    }
    switch (ev->type) {
      case base::XmlEventType::Start:
        if (depth == 1) {
          open = base::utf8_lossy(ev->name);
          buffer.clear();
          nested = false;
        } else if (depth + 1 >= 3 && open) {
          nested = true;
        }
        ++depth;
        break;
      case base::XmlEventType::End:
        if (depth == 2 && open) {
          data.record(*open, buffer, nested);
          // Counted even when record() ignored the value as a duplicate, so repeating one name
          // does not get round the limit.
          recorded += buffer.size();
          buffer.clear();
          open.reset();
        }
        if (depth == 0) {
          return std::nullopt;
        }
        --depth;
        break;
      case base::XmlEventType::Empty:
        if (depth == 1) {
          // An empty tag is a value of no characters. The first value wins here too, so a later
          // tag of the same name with text does not replace it.
          data.record(base::utf8_lossy(ev->name), U"", false);
        } else if (depth >= 2 && open) {
          nested = true;
        }
        break;
      case base::XmlEventType::Text:
        if (depth == 2 && open) {
          // Entities are resolved in text but not in CDATA, which is taken literally. A bad entity
          // ends the reading like malformed XML.
          auto text = base::unescape_xml(ev->value);
          if (!text) {
            return std::nullopt;
          }
          if (too_many(*text)) {
            data.over_limit = true;
            return data;
          }
          buffer += base::decode_utf8_lossy(*text);
        }
        break;
      case base::XmlEventType::CData:
        if (depth == 2 && open) {
          if (too_many(ev->value)) {
            data.over_limit = true;
            return data;
          }
          buffer += base::decode_utf8_lossy(ev->value);
        }
        break;
      case base::XmlEventType::Eof:
        if (depth != 0) {
          return std::nullopt;
        }
        return data;
      default:
        break;
    }
  }
}

// Sorts the inline items at every depth into fillable fields and all others, in document order.
// `group` is only ever set, by a fieldGroupName on a paragraph or an inline item, and makes
// apply() leave the document as it is.
void collect(const std::vector<Element>& elements, std::vector<TemplateField>& fields,
             std::vector<OtherItem>& others, bool& group) {
  for (const Element& element : elements) {
    if (const Paragraph* p = element.paragraph()) {
      if (p->attrs.contains(std::string_view("fieldGroupName"))) {
        group = true;
      }
      for (const Inline& item : p->inlines) {
        if (attrs_of(item).contains(std::string_view("fieldGroupName"))) {
          group = true;
        }
        if (is_template_field(item)) {
          const udf_model::Run& run = *item.run();
          fields.push_back({run.start, run.length,
                            run.attrs.find(std::string_view("fieldName"))->second.str()});
        } else {
          others.push_back({item.start(), item.length()});
        }
      }
    } else if (const udf_model::Table* t = element.table()) {
      for (const udf_model::TableRow& row : t->rows) {
        for (const udf_model::TableCell& cell : row.cells) {
          collect(cell.elements, fields, others, group);
        }
      }
    } else if (const udf_model::OtherElement* o = element.other()) {
      collect(o->children, fields, others, group);
    }
  }
}

namespace {

// The last entry (in field order) whose old end is at most `x` and, when
// `before_x` is set, whose old start is less than `x`; entries are sorted by
// old start and, fields not overlapping, by old end too.
const RemapEntry* last_entry_ending_by(const std::vector<RemapEntry>& entries, Offset x,
                                       bool before_x) {
  // upper_bound finds the first entry that ends after x, so the one before it is the last that
  // ends by x. Stepping further back matters for empty fields: with entries 2 to 5 and 5 to 5 and
  // x = 5, the second is returned, but with `before_x` the first. An item that ends where an empty
  // field sits thus does not grow by the inserted value, while one that starts there moves behind
  // it.
  auto it = std::upper_bound(entries.begin(), entries.end(), x,
                             [](Offset v, const RemapEntry& e) { return v < e.old_end; });
  while (it != entries.begin()) {
    --it;
    if (!before_x || it->old_start < x) {
      return &*it;
    }
  }
  return nullptr;
}

void move_item(Inline& item, const std::vector<RemapEntry>& entries) {
  Offset start = item.start();
  Offset length = item.length();
  bool placed = false;
  if (is_template_field(item)) {
    // A field takes its new place straight from its own entry. The start alone identifies it,
    // since apply() refuses two fields with the same start.
    auto it = std::lower_bound(entries.begin(), entries.end(), start,
                               [](const RemapEntry& e, Offset v) { return e.old_start < v; });
    if (it != entries.end() && it->old_start == start) {
      start = it->new_start;
      length = it->new_length;
      placed = true;
    }
  }
  if (!placed) {
    const Offset end = saturating_end(start, length);
    // Start and end move separately, each by the running difference of the last field before it;
    // that difference already sums up all earlier fields. If the field at 4 to 7 gets five
    // characters, the difference is +2: an item at 7 to 10 moves to 9 to 12, and one at 0 to 4
    // stays.
    const RemapEntry* s = last_entry_ending_by(entries, start, false);
    const RemapEntry* e = last_entry_ending_by(entries, end, true);
    const Offset new_start = s ? shift(start, s->running_difference) : start;
    const Offset new_end = e ? shift(end, e->running_difference) : end;
    start = new_start;
    length = new_end > new_start ? new_end - new_start : 0;
  }
  if (udf_model::Run* run = item.run()) {
    run->start = start;
    run->length = length;
  } else {
    item.other()->start = start;
    item.other()->length = length;
  }
}

}  // namespace

// Moves every item to its place in the new text and removes the fields left empty. On false the
// elements may already be partly changed, so the caller must work on a copy.
bool remap(std::vector<Element>& elements, const std::vector<RemapEntry>& entries) {
  std::vector<bool> kept(elements.size(), true);
  bool any_kept = false;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    Element& element = elements[i];
    if (Paragraph* p = element.paragraph()) {
      const bool had_items = !p->inlines.empty();
      for (Inline& item : p->inlines) {
        move_item(item, entries);
      }
      // A field is empty when its value is empty or the data has none for it. Other items of
      // length zero stay.
      std::erase_if(p->inlines,
                    [](const Inline& item) { return is_template_field(item) && item.length() == 0; });
      // A paragraph that had no items from the start is a blank line and stays; only one emptied
      // by the removal goes. Tables and other blocks keep their initial true.
      kept[i] = !had_items || !p->inlines.empty();
    } else if (udf_model::Table* t = element.table()) {
      for (udf_model::TableRow& row : t->rows) {
        for (udf_model::TableCell& cell : row.cells) {
          if (!remap(cell.elements, entries)) {
            return false;
          }
        }
      }
    } else if (udf_model::OtherElement* o = element.other()) {
      if (!remap(o->children, entries)) {
        return false;
      }
    }
    any_kept = any_kept || kept[i];
  }
  // An empty list loses nothing; one whose every paragraph emptied would
  // vanish, and then the pass gives up.
  if (!elements.empty() && !any_kept) {
    return false;
  }
  std::size_t i = 0;
  // The predicate is given no index, so `i` counts its calls from front to back. It is captured by
  // reference so that copies of the predicate share the count.
  std::erase_if(elements, [&](const Element&) { return !kept[i++]; });
  return true;
}

namespace {

// The line feeds at which paragraph `p` splits, per inline item index.
std::vector<std::vector<Offset>> split_points(const Paragraph& p, std::u32string_view text,
                                              const std::set<Offset>& field_starts,
                                              bool& any) {
  // The furthest end of any item, as the last item in the list need not reach furthest.
  Offset paragraph_end = 0;
  for (const Inline& item : p.inlines) {
    paragraph_end = std::max(paragraph_end, saturating_end(item.start(), item.length()));
  }
  std::vector<std::vector<Offset>> points(p.inlines.size());
  for (std::size_t k = 0; k < p.inlines.size(); ++k) {
    const Inline& item = p.inlines[k];
    // `field_starts` holds positions in the new text, so this works only after remap() has moved
    // the items.
    if (!is_template_field(item) || !field_starts.contains(item.start())) {
      continue;
    }
    // Capped to the text so that text[pos] stays in range even for a saturated end.
    const Offset end = std::min<Offset>(saturating_end(item.start(), item.length()), text.size());
    for (Offset pos = item.start(); pos < end; ++pos) {
      // A line feed that ends the paragraph does not split it, as nothing would follow. With the
      // value "a\nb\n" at 0 and the paragraph ending at 4, the one at 1 splits and the one at 3
      // does not. The paragraph's end decides, not the field's, so a value ending in a line feed
      // still splits when more text follows.
      if (text[pos] == U'\n' && pos + 1 < paragraph_end) {
        points[k].push_back(pos);
        any = true;
      }
    }
  }
  return points;
}

// How many split points split_at_value_newlines would cut at.
std::size_t count_splits(const std::vector<Element>& elements, std::u32string_view text,
                         const std::set<Offset>& field_starts) {
  std::size_t n = 0;
  udf_model::walk_paragraphs(elements, [&](const Paragraph& p) {
    bool any = false;
    // Uses the same split_points as the real split, so the two agree. A paragraph with n points
    // becomes n + 1 paragraphs, so the points are exactly the elements added.
    for (const auto& points : split_points(p, text, field_starts, any)) {
      n += points.size();
    }
  });
  return n;
}

Inline piece_of(const Inline& field, Offset from, Offset to) {
  // A full copy, so each piece keeps the field's attributes. The item must be a run, which
  // is_template_field has established for the callers.
  Inline piece = field;
  piece.run()->start = from;
  piece.run()->length = to - from;
  return piece;
}

}  // namespace

// Builds a new list because one paragraph may become several. A value "a\nb" at 10 is cut into a
// piece from 10 to 12, which keeps the line feed, and one from 12 to 13 in the next paragraph.
void split_at_value_newlines(std::vector<Element>& elements, std::u32string_view new_text,
                             const std::set<Offset>& field_starts) {
  std::vector<Element> out;
  out.reserve(elements.size());
  for (Element& element : elements) {
    if (udf_model::Table* t = element.table()) {
      for (udf_model::TableRow& row : t->rows) {
        for (udf_model::TableCell& cell : row.cells) {
          split_at_value_newlines(cell.elements, new_text, field_starts);
        }
      }
    } else if (udf_model::OtherElement* o = element.other()) {
      split_at_value_newlines(o->children, new_text, field_starts);
    }
    Paragraph* p = element.paragraph();
    bool any = false;
    const auto points = p ? split_points(*p, new_text, field_starts, any)
                          : std::vector<std::vector<Offset>>();
    if (!any) {
      out.push_back(std::move(element));
      continue;
    }
    // Ends the paragraph being gathered. Each piece copies the style and attributes of the
    // original, so they all look alike. The explicit clear gives `current` a definite empty state
    // after the move, ready for the next piece.
    auto close = [&](std::vector<Inline>& items) {
      Paragraph piece;
      piece.style = p->style;
      piece.attrs = p->attrs;
      piece.inlines = std::move(items);
      items.clear();
      out.emplace_back(std::move(piece));
    };
    std::vector<Inline> current;
    for (std::size_t k = 0; k < p->inlines.size(); ++k) {
      const Inline& item = p->inlines[k];
      if (!is_template_field(item) || !field_starts.contains(item.start())) {
        // Other items go whole into the paragraph open at this point, so whatever follows a cut
        // lands in the later piece.
        current.push_back(item);
        continue;
      }
      Offset from = item.start();
      const Offset end = saturating_end(item.start(), item.length());
      for (Offset lf : points[k]) {
        current.push_back(piece_of(item, from, lf + 1));
        close(current);
        from = lf + 1;
      }
      // After a line feed that closes the value, `from` equals `end`, and no empty piece is made.
      if (from < end) {
        current.push_back(piece_of(item, from, end));
      }
    }
    close(current);
  }
  elements = std::move(out);
}

// Fills the fields from the data element, or gives up. Giving up is a success that leaves all
// three arguments untouched; only a breached limit is an error. Everything is built in copies, and
// the arguments change in the last lines.
std::expected<void, Error> apply(std::string& text, std::vector<Element>& elements,
                                 std::vector<udf_model::SharedText>& raw_extras) {
  const auto data_index = find_data_fragment(raw_extras);
  if (!data_index) {
    return {};
  }
  const auto data = read_data(raw_extras[*data_index].view());
  if (!data) {
    return {};
  }

  std::vector<TemplateField> fields;
  std::vector<OtherItem> others;
  bool group = false;
  collect(elements, fields, others, group);
  // Tested before over_limit, so oversized data in a document that has no fields to fill, or that
  // uses groups, does not make it unreadable.
  if (fields.empty() || group) {
    return {};
  }
  // The values are incomplete here, so this must come before any of them is looked up.
  if (data->over_limit) {
    return std::unexpected(
        limits::exceeded(limits::kFilledTextTooLong, udf_model::limits::kMaxTextChars));
  }
  for (const TemplateField& f : fields) {
    if (data->nested.contains(f.name)) {
      // One nested value stops the whole pass rather than leaving a single field unfilled.
      return {};
    }
  }
  // Puts fields with equal starts side by side for the check below, and gives the order in which
  // the new text is built.
  std::stable_sort(fields.begin(), fields.end(), [](const TemplateField& a, const TemplateField& b) {
    return a.start != b.start ? a.start < b.start : a.length < b.length;
  });
  // Offsets count characters, not bytes, so the text is decoded to one unit per character and can
  // be indexed by them directly.
  const std::u32string old_text = base::decode_utf8_lossy(text);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0 && fields[i].start == fields[i - 1].start) {
      return {};
    }
    // The first test keeps the sum in the second from wrapping.
    if (fields[i].length > kOffsetMax - fields[i].start ||
        fields[i].start + fields[i].length > old_text.size()) {
      return {};
    }
  }

  // Overlaps: a field may overlap nothing; other items may overlap each other.
  struct Stretch {
    Offset start;
    Offset end;
    bool field;
  };
  std::vector<Stretch> stretches;
  stretches.reserve(fields.size() + others.size());
  for (const TemplateField& f : fields) {
    stretches.push_back({f.start, f.start + f.length, true});
  }
  for (const OtherItem& o : others) {
    stretches.push_back({o.start, saturating_end(o.start, o.length), false});
  }
  // At equal starts the shorter stretch comes first, so an empty item at a field's start is
  // checked before the field and does not collide with it.
  std::stable_sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end < b.end;
    return a.field && !b.field;
  });
  Offset any_end = 0;
  Offset field_end = 0;
  for (const Stretch& s : stretches) {
    // A field must start at or after the end of everything before it, another item only after the
    // fields before it. Items at 0 to 6 and 2 to 8 pass together, but a field at 7 after them is
    // refused, as 7 < 8. Touching is allowed.
    if (s.start < (s.field ? any_end : field_end)) {
      return {};
    }
    // An empty stretch blocks nothing after it, yet it is still tested itself: an empty item at 5
    // inside a field from 4 to 7 ends the pass.
    if (s.end > s.start) {
      any_end = std::max(any_end, s.end);
      if (s.field) {
        field_end = std::max(field_end, s.end);
      }
    }
  }

  // The filled text's length first: a few bytes of data may fill a
  // thousand fields with the same long value.
  std::size_t filled = old_text.size();
  for (const TemplateField& f : fields) {
    // Cannot go below zero: the fields lie within the text and do not overlap.
    filled -= f.length;
  }
  for (const TemplateField& f : fields) {
    if (auto value = data->values.find(f.name); value != data->values.end()) {
      filled += value->second.size();
      // Tested after each addition, so the sum is refused long before many large values could
      // overflow it.
      if (filled > udf_model::limits::kMaxTextChars) {
        return std::unexpected(
            limits::exceeded(limits::kFilledTextTooLong, udf_model::limits::kMaxTextChars));
      }
    }
  }

  // The new text, field by field.
  std::u32string new_text;
  new_text.reserve(old_text.size());
  std::vector<RemapEntry> entries;
  std::set<Offset> field_starts;
  Offset previous_end = 0;
  int64_t difference = 0;
  for (const TemplateField& f : fields) {
    // Copies the unchanged text between two fields. The length cannot be negative because the
    // fields are sorted and do not overlap.
    new_text.append(old_text, previous_end, f.start - previous_end);
    const Offset new_start = new_text.size();
    auto value = data->values.find(f.name);
    if (value != data->values.end()) {
      new_text += value->second;
    }
    const Offset new_length = new_text.size() - new_start;
    // Signed and cumulative, since a value may be shorter than what it replaces. For "No: ?." with
    // a field at 4 to 5 and the value "abc", the new text is "No: abc.", the entry is 4, 5, 4, 3
    // and +2, and the full stop moves from 5 to 7.
    difference += static_cast<int64_t>(new_length) - static_cast<int64_t>(f.length);
    entries.push_back({f.start, f.start + f.length, new_start, new_length, difference});
    field_starts.insert(new_start);
    previous_end = f.start + f.length;
  }
  new_text.append(old_text, previous_end);

  // remap() may fail halfway, so it gets a copy and the caller's elements stay whole.
  std::vector<Element> rebuilt = elements;
  if (!remap(rebuilt, entries)) {
    return {};
  }
  // Each line feed a value brings into a paragraph makes one more paragraph.
  if (limits::count_elements(rebuilt) + count_splits(rebuilt, new_text, field_starts) >
      udf_model::limits::kMaxElements) {
    return std::unexpected(
        limits::exceeded(limits::kTooManyElements, udf_model::limits::kMaxElements));
  }
  split_at_value_newlines(rebuilt, new_text, field_starts);

  // Nothing below can give up, so text, offsets and data change together. Only the fragment that
  // was used is erased; its index is still right because raw_extras has not changed since the
  // search.
  elements = std::move(rebuilt);
  text = base::encode_utf8(new_text);
  raw_extras.erase(raw_extras.begin() + static_cast<std::ptrdiff_t>(*data_index));
  return {};
}

}  // namespace udf_io::template_data
