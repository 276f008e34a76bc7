// The structural checker: one walk over the element tree in text order that
// follows the running cursor of the text model and reports the first place
// where the tree and the text disagree.
#include "editor-core/testing/checker.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "base/utf.h"

namespace editor_testing {
namespace {

using udf_model::Element;
using udf_model::Offset;

std::string num(std::size_t v) {
  return std::to_string(v);
}

// Half-open range [start, end) of characters owned by one paragraph or page break. Leaves are
// stored in walk order, and each starts where the one before it ended.
struct Leaf {
  editor_core::Region region;
  Offset start;
  Offset end;
};

// Checks ownership with a single cursor: a paragraph or page break must begin exactly at cursor_
// and moves it to its own end, so a gap or an overlap shows up at the first element that doesn't
// fit. Messages locate elements by path; "e3 r0c1/0" is the first element in row 0, cell 1 of
// top-level element 3.
class Walker {
public:
  Walker(std::u32string_view chars, const CheckOptions& options)
      : chars_(chars), options_(options) {}

  std::optional<std::string> problem;
  std::vector<Leaf> leaves;

  void list(const std::vector<Element>& elements, editor_core::Region region,
            const std::string& where) {
    // Stops as soon as a problem is set, because after a failure the cursor no longer matches the
    // tree and later messages would only be consequences.
    for (std::size_t i = 0; i < elements.size() && !problem; ++i) {
      element(elements[i], region, where + "/" + num(i));
    }
  }

  void element(const Element& e, editor_core::Region region, const std::string& where) {
    if (const auto* p = e.paragraph()) {
      paragraph(*p, region, where);
      return;
    }
    if (const auto* t = e.table()) {
      table(*t, region, where);
      return;
    }
    const auto* o = e.other();
    // A childless page break stands for one line feed in the text. One with children falls through
    // and is walked as a container, so its characters come from those children.
    if (o->name == udf_model::kPageBreakName && o->children.empty()) {
      line_feed_leaf(region, where + " (page break)");
      return;
    }
    list(o->children, region, where + " <" + o->name + ">");
  }

private:
  void fail(std::string text) {
    // Keeps the first message. The loops in table() run on after a failure, so a later call must
    // not replace the place where the mismatch began.
    if (!problem) {
      problem = std::move(text);
    }
  }

  void table(const udf_model::Table& table, editor_core::Region region, const std::string& where) {
    {
      const auto* t = &table;
      if (t->rows.empty()) {
        fail("table " + where + " has no rows");
      }
      for (std::size_t r = 0; r < t->rows.size(); ++r) {
        for (std::size_t c = 0; c < t->rows[r].cells.size(); ++c) {
          const auto& cell = t->rows[r].cells[c];
          const std::string cw = where + " r" + num(r) + "c" + num(c);
          // A cell without elements would leave the cursor where it was, and no later cursor test
          // would notice it, so it needs a test of its own.
          if (cell.elements.empty()) {
            fail("table cell " + cw + " has no elements");
          }
          list(cell.elements, region, cw);
        }
      }
    }
  }

  // `may_end_text`: an empty paragraph may stand right at the end of the
  // text without a line feed of its own (a blank document's text is empty).
  void line_feed_leaf(editor_core::Region region, const std::string& where,
                      bool may_end_text = false) {
    // The allowance applies once: the leaf covers one position past the text, and the cursor then
    // exceeds the size. With the text "" and one empty paragraph, the leaf is [0, 1), the cursor
    // becomes 1 and owned() still gives 0. A second empty paragraph fails the next test. Page
    // breaks don't pass may_end_text, so they need a real line feed.
    if (may_end_text && cursor_ == chars_.size() && !past_end_) {
      past_end_ = true;
      leaves.push_back({region, cursor_, cursor_ + 1});
      ++cursor_;
      return;
    }
    if (cursor_ >= chars_.size()) {
      fail(where + " owns a line feed at " + num(cursor_) + ", beyond the text (" +
           num(chars_.size()) + ")");
      return;
    }
    if (chars_[cursor_] != U'\n') {
      fail(where + " owns character " + num(cursor_) + ", which is not a line feed");
      return;
    }
    leaves.push_back({region, cursor_, cursor_ + 1});
    ++cursor_;
  }

  void paragraph(const udf_model::Paragraph& p, editor_core::Region region,
                 const std::string& where) {
    if (p.inlines.empty()) {
      line_feed_leaf(region, "empty paragraph " + where, true);
      return;
    }
    Offset prev_end = 0;
    Offset lo = std::numeric_limits<Offset>::max();
    Offset hi = 0;
    for (std::size_t k = 0; k < p.inlines.size(); ++k) {
      const auto& item = p.inlines[k];
      const Offset s = item.start();
      const Offset len = item.length();
      const std::string iw = "inline " + num(k) + " of paragraph " + where;
      // Testing len first keeps the subtraction from wrapping, and no sum of s and len is formed
      // that could overflow. In a text of 10, an inline at 7 with length 4 fails because 7 > 10 -
      // 4.
      if (len > chars_.size() || s > chars_.size() - len) {
        fail(iw + " [" + num(s) + ", +" + num(len) + ") runs past the text (" + num(chars_.size()) +
             ")");
        return;
      }
      // Inlines must follow text order without overlapping; one that starts exactly at prev_end
      // passes.
      if (k > 0 && s < prev_end) {
        fail(iw + " starts at " + num(s) + ", before the end " + num(prev_end) +
             " of the inline before it");
        return;
      }
      // Zero-length runs, images and barcodes are errors unless the options allow them. Other
      // non-run inlines may be empty in either case.
      if (len == 0 && !options_.allow_empty_runs) {
        const auto* other = item.other();
        if (!other || other->name == "image" || other->name == "barcode") {
          fail(iw + " is empty (length 0 at " + num(s) + ")");
          return;
        }
      }
      prev_end = s + len;
      lo = std::min(lo, s);
      hi = std::max(hi, s + len);
    }
    // Reached when every inline is empty and the options allow that: a single empty run at 5 gives
    // lo = hi = 5. Returning here also guarantees hi >= 1 for the chars_[hi - 1] read below.
    if (lo >= hi) {
      fail("paragraph " + where + " has inlines but no characters");
      return;
    }
    // The paragraph must continue exactly where the text owned so far stops. With the cursor at 8,
    // a start of 10 leaves 8 and 9 without an owner, while a start of 6 claims characters twice.
    if (lo != cursor_) {
      fail("paragraph " + where + " starts at " + num(lo) + " but the text before it ends at " +
           num(cursor_) + (lo > cursor_ ? " (characters nobody owns)" : " (overlap)"));
      return;
    }
    if (chars_[hi - 1] != U'\n') {
      fail("paragraph " + where + " [" + num(lo) + ", " + num(hi) +
           ") does not end with a line feed");
      return;
    }
    const auto& last = p.inlines.back();
    if (last.start() + last.length() != hi) {
      fail("the terminator of paragraph " + where + " is not covered by its last inline");
      return;
    }
    leaves.push_back({region, lo, hi});
    cursor_ = hi;
  }

  // The view and the options reference are borrowed, so the decoded text and the options must
  // outlive the walker.
  std::u32string_view chars_;
  const CheckOptions& options_;
  Offset cursor_ = 0;
  bool past_end_ = false;

public:
  // Characters owned, not counting an empty paragraph at the very end.
  Offset owned() const { return past_end_ ? cursor_ - 1 : cursor_; }
};

// Caret positions, inclusive at both ends, unlike the half-open ranges of Leaf and Owned.
struct Bounds {
  Offset first;
  Offset last;
};

// Inline extent under an element: [min start, max end), none when it has none.
void extent(const Element& e, Offset& lo, Offset& hi) {
  if (const auto* p = e.paragraph()) {
    for (const auto& item : p->inlines) {
      lo = std::min(lo, item.start());
      hi = std::max(hi, item.start() + item.length());
    }
  } else if (const auto* t = e.table()) {
    for (const auto& row : t->rows) {
      for (const auto& cell : row.cells) {
        for (const auto& c : cell.elements) {
          extent(c, lo, hi);
        }
      }
    }
  } else {
    for (const auto& c : e.other()->children) {
      extent(c, lo, hi);
    }
  }
}

// The characters a top-level element owns in the walk: from its first leaf's
// start to its last leaf's end; none when it has no leaves.
struct Owned {
  bool any = false;
  Offset start = 0;
  Offset end = 0;
};

// Where the caret may stand in the editor's region; without bounds the whole
// text. A header or footer counts when it has text; its bounds are the
// characters it owns, empty paragraphs at either end included (their line
// feeds are its own, not the body's).
Bounds region_bounds(const editor_core::Editor& ed, const std::vector<Owned>& owned, Offset len) {
  const auto& elements = ed.document().elements;
  const auto has_text = [&](std::size_t i, std::string_view name) {
    const auto* o = elements[i].other();
    if (!o || o->children.empty() || o->name != name || !owned[i].any) {
      return false;
    }
    // extent() only narrows these seeds, so lo still at the maximum means no inline was found. A
    // header made up solely of empty paragraphs owns leaves but has no inlines, and so doesn't
    // count as having text.
    Offset lo = std::numeric_limits<Offset>::max();
    Offset hi = 0;
    extent(elements[i], lo, hi);
    return lo != std::numeric_limits<Offset>::max();
  };
  if (ed.region() == editor_core::Region::Body) {
    bool any = false;
    Offset first = 0;
    std::optional<Offset> footer_start;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (has_text(i, udf_model::kHeaderName)) {
        any = true;
        // The body begins after the furthest header end and, below, stops at the earliest footer
        // start, so several headers or footers are handled too.
        first = std::max(first, owned[i].end);
      } else if (has_text(i, udf_model::kFooterName)) {
        any = true;
        footer_start = footer_start ? std::min(*footer_start, owned[i].start) : owned[i].start;
      }
    }
    if (!any) {
      return {0, len};
    }
    // With a footer, the last caret place is before the line feed that closes the body. For a
    // header [0, 4), body [4, 9) and footer [9, 12) the bounds are 4 to 8. Without a footer the
    // caret may also stand at the end of the text. The test for 0 keeps the subtraction from going
    // below zero.
    const Offset last =
        footer_start ? std::max(first, *footer_start == 0 ? 0 : *footer_start - 1) : len;
    return {first, std::max(first, last)};
  }
  const std::string_view name =
      ed.region() == editor_core::Region::Header ? udf_model::kHeaderName : udf_model::kFooterName;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (has_text(i, name)) {
      const Owned& x = owned[i];
      // The last place is before the region's final line feed: a header [0, 4) allows 0 to 3. If a
      // footer [9, 12) ends in the empty paragraph past a text of 11, the result is 11, the end of
      // the text.
      return {x.start, std::max(x.start, x.end == 0 ? 0 : x.end - 1)};
    }
  }
  return {0, len};
}

// Gives the order in which regions must appear in the text, for the comparison of neighbouring
// leaves.
int region_rank(editor_core::Region r) {
  switch (r) {
  case editor_core::Region::Header:
    return 0;
  case editor_core::Region::Body:
    return 1;
  case editor_core::Region::Footer:
    return 2;
  }
  return 1;
}

} // namespace

// Returns the first problem found, or nothing when all checks pass. The order matters: offsets
// count code points, so the text is validated and decoded before the walk, and the region bounds
// rely on the ownership ranges that a completed walk provides.
std::optional<std::string> check_document(const editor_core::Editor& ed,
                                          const CheckOptions& options) {
  const std::string& text = ed.document().text;
  if (!base::is_valid_utf8(text)) {
    return "the text is not valid UTF-8";
  }
  const std::u32string chars = base::decode_utf8_lossy(text);
  const Offset len = chars.size();

  Walker walker(chars, options);
  std::vector<Owned> owned(ed.document().elements.size());
  for (std::size_t i = 0; i < ed.document().elements.size() && !walker.problem; ++i) {
    // Leaves added from this index on belong to this top-level element. If none are added, its
    // Owned entry keeps any = false.
    const std::size_t leaves_before = walker.leaves.size();
    const Element& e = ed.document().elements[i];
    editor_core::Region region = editor_core::Region::Body;
    // Only the top-level element decides the region; everything nested in it inherits that region,
    // whatever its name.
    if (const auto* o = e.other()) {
      if (o->name == udf_model::kHeaderName) {
        region = editor_core::Region::Header;
      } else if (o->name == udf_model::kFooterName) {
        region = editor_core::Region::Footer;
      }
    }
    walker.element(e, region, "e" + num(i));
    if (walker.leaves.size() > leaves_before) {
      owned[i] = {true, walker.leaves[leaves_before].start, walker.leaves.back().end};
    }
  }
  if (walker.problem) {
    return walker.problem;
  }
  // Finds text left over after the last element, which no cursor test in the walk can see. One
  // paragraph [0, 3) over "ab\ncd\n" owns 3 of 6 characters.
  if (walker.owned() != len) {
    return "the elements own " + num(walker.owned()) + " characters of a text of " + num(len);
  }
  bool body = false;
  for (const auto& e : ed.document().elements) {
    // Only top-level paragraphs and tables count; those inside a header, footer or other container
    // don't.
    body = body || e.paragraph() || e.table();
  }
  if (!body) {
    return std::string("the body has no paragraph or table");
  }
  int rank = 0;
  for (const auto& leaf : walker.leaves) {
    const int r = region_rank(leaf.region);
    // Ranks may repeat or rise but not fall: 0, 1, 1, 2 passes and 1, 0 fails. A footer has the
    // highest rank and can't be the leaf that falls, so the message needs just two names.
    if (r < rank) {
      return "text of the " +
             std::string(leaf.region == editor_core::Region::Header ? "header" : "body") + " at " +
             num(leaf.start) + " comes after text of a later region";
    }
    rank = r;
  }

  if (!options.check_selection) {
    return std::nullopt;
  }
  // An offset equal to len is valid, since the caret may stand after the last character.
  if (ed.anchor() > len || ed.head() > len) {
    return "the selection (" + num(ed.anchor()) + ", " + num(ed.head()) +
           ") lies beyond the text (" + num(len) + ")";
  }
  const Bounds b = region_bounds(ed, owned, len);
  for (Offset x : {ed.anchor(), ed.head()}) {
    if (x < b.first || x > b.last) {
      return "selection end " + num(x) + " lies outside the region's bounds [" + num(b.first) +
             ", " + num(b.last) + "]";
    }
  }
  for (const auto& [s, e] : ed.extra_ranges()) {
    // Extra ranges are held to the text, not to the region's bounds, and an empty range with s ==
    // e passes.
    if (s > e || e > len) {
      return "extra range (" + num(s) + ", " + num(e) + ") is not inside the text";
    }
  }
  return std::nullopt;
}

namespace {

// Declared ahead because lists and elements describe each other recursively.
void describe_list(std::string& out, const std::vector<Element>& list, int depth);

void describe_element(std::string& out, const Element& e, int depth) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  if (const auto* p = e.paragraph()) {
    out += "P";
    for (const auto& item : p->inlines) {
      out += " ";
      // An inline is either an "other" object or a run, so run() is dereferenced only once other()
      // has returned null. A plain run prints just its range, as in "P [0,3)".
      if (const auto* o = item.other()) {
        out += o->name;
      } else if (item.run()->is_field()) {
        out += "field";
      }
      out += "[" + num(item.start()) + "," + num(item.start() + item.length()) + ")";
    }
    out += "\n";
    return;
  }
  if (const auto* t = e.table()) {
    out += "table\n";
    for (std::size_t r = 0; r < t->rows.size(); ++r) {
      for (std::size_t c = 0; c < t->rows[r].cells.size(); ++c) {
        out.append(static_cast<std::size_t>(depth + 1) * 2, ' ');
        out += "cell " + num(r) + "," + num(c) + "\n";
        describe_list(out, t->rows[r].cells[c].elements, depth + 2);
      }
    }
    return;
  }
  out += "<" + e.other()->name + ">\n";
  describe_list(out, e.other()->children, depth + 1);
}

void describe_list(std::string& out, const std::vector<Element>& list, int depth) {
  for (const auto& e : list) {
    describe_element(out, e, depth);
  }
}

} // namespace

// Shows the structure with its offsets, for reading next to a checker message. Line feeds and tabs
// are escaped so that the text stays on one line above the tree.
std::string describe_document(const editor_core::Editor& ed) {
  std::string out = "text \"";
  for (char c : ed.document().text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out.push_back(c);
    }
  }
  out += "\" (" + num(base::utf8_char_count(ed.document().text)) + " chars), anchor " +
         num(ed.anchor()) + ", head " + num(ed.head()) + ", region " +
         num(static_cast<std::size_t>(ed.region())) + "\n";
  describe_list(out, ed.document().elements, 1);
  return out;
}

namespace {

std::string number(double v) {
  char buf[64];
  // Seventeen significant digits keep different doubles different in the output. Floats are
  // widened first, so 0.1f prints as 0.10000000149011612.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The attributes a file can carry: keys that are XML names and not the
// model's own "$" markers.
std::string attrs_text(const udf_model::AttrMap& attrs) {
  std::string out = "{";
  for (const auto& [k, v] : attrs) {
    if (k.empty() || k.starts_with('$') || k.find_first_of(" \t\n=<>\"'") != std::string::npos) {
      continue;
    }
    out += k + "=" + v.str() + ";";
  }
  return out + "}";
}

std::string style_text(const udf_model::CharStyle& s) {
  // Unset flags print nothing, but the slashes stay, so the fields keep their places: family F,
  // size 12, bold and underlined, with colours 0 and 5, gives "F/12/bu/0/5".
  return s.family + "/" + number(s.size) + "/" + (s.bold ? "b" : "") + (s.italic ? "i" : "") +
         (s.underline ? "u" : "") + (s.strikethrough ? "s" : "") + (s.superscript ? "^" : "") +
         (s.subscript ? "_" : "") + "/" + std::to_string(s.foreground.rgb) + "/" +
         std::to_string(s.background.rgb);
}

std::string paragraph_style_text(const udf_model::Paragraph& p) {
  const udf_model::ParagraphStyle& s = p.style;
  std::string out = "a" + std::to_string(s.alignment);
  // These numbers are written even when zero, in a fixed order, so a value is identified by its
  // position; the flags and tabs after them carry letters instead.
  for (float v : {s.left_indent, s.right_indent, s.first_line_indent, s.space_above, s.space_below,
                  s.line_spacing, s.hanging}) {
    out += "," + number(v);
  }
  out += s.bulleted ? ",B" : "";
  out += s.numbered ? ",N" : "";
  out += s.page_break_before ? ",PB" : "";
  for (const auto& t : s.tabs) {
    out +=
        ",t" + number(t.position) + ":" + std::to_string(t.kind) + ":" + std::to_string(t.leader);
  }
  return out + attrs_text(p.attrs);
}

void content_list(std::string& out, const std::vector<Element>& list, std::u32string_view chars,
                  int depth);

void content_paragraph(std::string& out, const udf_model::Paragraph& p, std::u32string_view chars,
                       int depth) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += "P " + paragraph_style_text(p) + ":";
  Offset end = 0;
  for (const auto& item : p.inlines) {
    end = std::max(end, item.start() + item.length());
  }
  // The signature is written only when it changes, so neighbouring runs of equal style and
  // attributes read as one: "ab" and "cd" come out as "[sig]abcd" however the text is split.
  std::string last_sig;
  for (const auto& item : p.inlines) {
    if (const auto* o = item.other()) {
      out += " <" + o->name + attrs_text(o->attrs) + ">";
      // Forgetting the signature makes the run after an object state its style again, even if it
      // equals the one before the object.
      last_sig.clear();
      continue;
    }
    const udf_model::Run& r = *item.run();
    // The clamp and the stop <= start test below keep substr within the text even for a run that
    // reaches past its end.
    Offset stop = std::min<Offset>(r.start + r.length, chars.size());
    // Only a line feed at the paragraph's very end is dropped. A run [4, 7) ending in one, with
    // end = 7, prints characters 4 and 5; line feeds elsewhere are kept.
    if (r.start + r.length == end && stop > r.start && chars[stop - 1] == U'\n') {
      --stop; // the terminator
    }
    // An empty run, or one holding just the terminator, leaves no trace, not even its style, and
    // doesn't disturb last_sig.
    if (stop <= r.start) {
      continue;
    }
    const std::string sig = (r.is_field() ? "F" : "") + style_text(r.style) + attrs_text(r.attrs);
    if (sig != last_sig) {
      out += " [" + sig + "]";
      last_sig = sig;
    }
    out += base::encode_utf8(chars.substr(r.start, stop - r.start));
  }
  out += "\n";
}

void content_element(std::string& out, const Element& e, std::u32string_view chars, int depth) {
  if (const auto* p = e.paragraph()) {
    content_paragraph(out, *p, chars, depth);
    return;
  }
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  if (const auto* t = e.table()) {
    out += "table " + std::to_string(t->column_count) + attrs_text(t->attrs) + "\n";
    for (const auto& row : t->rows) {
      out.append(static_cast<std::size_t>(depth + 1) * 2, ' ');
      out += "row" + attrs_text(row.attrs) + "\n";
      for (const auto& cell : row.cells) {
        out.append(static_cast<std::size_t>(depth + 2) * 2, ' ');
        out += "cell" + attrs_text(cell.attrs) + "\n";
        content_list(out, cell.elements, chars, depth + 3);
      }
    }
    return;
  }
  const auto* o = e.other();
  // Any children of a page break are left out as well, since the function returns before the
  // recursive call.
  if (o->name == udf_model::kPageBreakName) {
    out += "page-break\n"; // written without its attributes
    return;
  }
  out += "<" + o->name + attrs_text(o->attrs) + ">\n";
  content_list(out, o->children, chars, depth + 1);
}

void content_list(std::string& out, const std::vector<Element>& list, std::u32string_view chars,
                  int depth) {
  for (const auto& e : list) {
    content_element(out, e, chars, depth);
  }
}

} // namespace

// Describes content without offsets, so two documents that differ only in how their runs are
// split, or in empty runs, give the same string, while a change in text, style, page format or a
// written attribute shows.
std::string describe_content(const editor_core::Editor& ed) {
  const udf_model::PageFormat& f = ed.document().page;
  std::string out = "page " + std::to_string(f.media_size) + "," + std::to_string(f.orientation);
  for (double v : {f.left_margin, f.right_margin, f.top_margin, f.bottom_margin, f.header_offset,
                   f.footer_offset}) {
    out += "," + number(v);
  }
  out += attrs_text(f.extras);
  // The "bg" mark appears whenever a background image is set, even if none of its attributes are
  // written, which keeps it distinct from having no image.
  out += f.bg_image ? " bg" + attrs_text(*f.bg_image) : std::string();
  out += "\n";
  const std::u32string chars = base::decode_utf8_lossy(ed.document().text);
  content_list(out, ed.document().elements, chars, 0);
  return out;
}

} // namespace editor_testing
