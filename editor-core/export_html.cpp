// Selection export as an HTML fragment: paragraphs with their styles, list
// tags, links, pictures and tables, for the clipboard beside the editor's own
// paste fragment.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "base/utf.h"
#include "editor-core/attr_lists.h"
#include "editor-core/editor.h"
#include "editor-core/export.h"
#include "editor-core/export_internal.h"
#include "editor-core/offsets.h"
#include "udf-model/attr_keys.h"
#include "udf-model/text_rules.h"

namespace editor_core {

using namespace export_internal; // the selection exports' shared helpers

namespace {

constexpr std::string_view kLinkKey = udf_model::kUrlLinkKey;
// The one value of the table border attribute that turns borders off; any other value, or none,
// draws them.
constexpr std::string_view kBorderNone = "borderNone";

// Positions written for a paragraph that holds tabs but has no stops of its
// own, so that word processors keep the columns (every inch).
constexpr float kDefaultTabGrid[] = {72, 144, 216, 288, 360, 432, 504};

// Only the low 24 bits count, so the result is six digits and with its terminator fits the buffer:
// 0xFF00AB12 gives "00AB12".
std::string hex6(uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return buf;
}

// Inside the single-quoted CSS string of font-family a quote or backslash
// would end the string and let a family name add declarations of its own.
std::string css_string_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Plain char may be signed. Without the cast, the bytes of a non-ASCII family name could
    // compare below 0x20 and be dropped with the control characters.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += c;
    } else if (u >= 0x20 && u != 0x7F) {
      out += c;
    }
  }
  return out;
}

// Each word ends in a space because the position follows it directly, as in "right 72pt". Any
// other kind gives an empty word, so only the position is written.
const char* tab_kind_word(uint8_t kind) {
  switch (kind) {
  case kTabRight:
    return "right ";
  case kTabCenter:
    return "center ";
  case kTabDecimal:
    return "decimal ";
  case kTabBar:
    return "bar ";
  default:
    return "";
  }
}

// Positive finite size attribute of an image, in points.
std::optional<double> image_size(const udf_model::AttrMap& attrs, std::string_view key) {
  const auto v = udf_model::parse_f64(
      udf_model::trim_unicode_space(udf_model::find_attr(attrs, key).value_or("")));
  // Zero, negative and non-finite sizes count as no size, so the picture is written without that
  // dimension.
  if (!v || !std::isfinite(*v) || !(*v > 0)) {
    return std::nullopt;
  }
  return v;
}

// Returns an empty string when the picture has no data, so no broken image is written. Width and
// height are handled separately, and one can be present without the other.
std::string image_html(const udf_model::AttrMap& attrs) {
  const std::string_view data = udf_model::find_attr(attrs, udf_model::kImageDataKey).value_or("");
  if (data.empty()) {
    return {};
  }
  std::string style;
  std::string sizes;
  for (std::string_view key : {std::string_view("width"), std::string_view("height")}) {
    const auto v = image_size(attrs, key);
    if (!v) {
      continue;
    }
    style += std::string(key) + ":" + fmt_pt(static_cast<float>(*v)) + "pt;";
    // CSS takes the size in points, while the HTML attribute takes whole pixels at 96 to the inch:
    // 36.5 points become "width:36.5pt;" and width="49" (48.67 rounded).
    sizes += " " + std::string(key) + "=\"" +
             decimal(base::saturating_cast<int64_t>(std::round(*v * 96.0 / 72.0))) + "\"";
  }
  // The type is chosen from the first three characters of the data alone; whatever does not start
  // with /9j is labelled png.
  const char* type = data.starts_with("/9j") ? "jpeg" : "png";
  // The picture data is escaped like any attribute value: a stored value
  // that is not plain base64 cannot end the src attribute.
  std::string out = "<img src=\"data:image/";
  out += type;
  out += ";base64,";
  out += html_escape_attr(data);
  out += "\"";
  if (!style.empty()) {
    out += " style=\"" + style + "\"";
  }
  out += sizes + ">";
  return out;
}

} // namespace

// ---- HTML ----

namespace {

// Turns the text of a range into one styled span per run. The caller passes the document already
// decoded, so exporting many paragraphs decodes the text only once.
std::string runs_html_with(const Editor& ed, Range range, const std::u32string& chars) {
  std::string out;
  if (range.first >= range.second) {
    return out;
  }
  for (const RunSeg& seg : runs_in_with(ed, range.first, range.second, &chars)) {
    std::string html = html_escape_pre(seg.text);
    // A run of nothing but line breaks or stripped characters escapes to nothing, and is skipped
    // so that no empty span is written.
    if (html.empty()) {
      continue;
    }
    const udf_model::CharStyle& st = seg.style;
    // The family name sits in a CSS string inside an HTML attribute and needs both escapes: the
    // HTML one leaves single quotes alone, and the CSS one leaves double quotes alone.
    std::string style = "font-family:'" + html_escape_attr(css_string_escape(st.family)) +
                        "';font-size:" + fmt_pt(st.size) + "pt;";
    // Black text and, below, a white background are taken as the defaults and get no declaration.
    if (st.foreground.rgb != 0) {
      style += "color:#" + hex6(st.foreground.rgb) + ";";
    }
    if (st.background.rgb != 0xFFFFFF) {
      style += "background-color:#" + hex6(st.background.rgb) + ";";
    }
    html = "<span style=\"" + style + "\">" + html + "</span>";
    // Innermost first: <b><i><u><s><sup><sub>…
    const std::pair<bool, std::string_view> wraps[] = {
        {st.subscript, "sub"}, {st.superscript, "sup"}, {st.strikethrough, "s"},
        {st.underline, "u"},   {st.italic, "i"},        {st.bold, "b"},
    };
    // Each pass wraps the result of the one before, so the last entry ends up outermost: bold
    // italic "x" becomes b around i around the span.
    for (const auto& [on, tag] : wraps) {
      if (on) {
        html = "<" + std::string(tag) + ">" + html + "</" + std::string(tag) + ">";
      }
    }
    // Only web and mail links become links; a javascript: or file: target
    // pasted into another program must not be one click away.
    const std::string_view link = udf_model::find_attr(seg.attrs, kLinkKey).value_or("");
    // The link goes outside the style tags. Each run gets its own anchor, so a link whose styling
    // changes midway is written as several anchors to the same target. A refused target leaves the
    // text in place.
    if (!link.empty() && is_exportable_link(link)) {
      html = "<a href=\"" + html_escape_attr(link) + "\">" + html + "</a>";
    }
    out += html;
  }
  return out;
}

std::pair<std::string, std::optional<std::string>> para_html_with(const Editor& ed,
                                                                  const ParaPath& path, Range range,
                                                                  bool no_runs,
                                                                  const std::u32string& chars) {
  // Returns the paragraph's markup and the list tag it needs, "ol", "ul" or none. The list itself
  // is opened and closed by the caller through sync_list. A path that finds no paragraph gives
  // default styling and a blank line.
  const udf_model::Paragraph* para = paragraph_ref(internal::state(ed).doc_.elements, path);
  const udf_model::ParagraphStyle ps = para ? para->style : udf_model::ParagraphStyle{};
  // The tab search below builds iterators from these offsets, so both are held within the text; a
  // range starting past the end becomes an empty search.
  const Offset stop = std::min<Offset>(range.second, chars.size());
  const Offset from = std::min(range.first, stop);

  std::string style;
  switch (ps.alignment) {
  case 1:
    style += "text-align:center;";
    break;
  case 2:
    style += "text-align:right;";
    break;
  case 3:
    style += "text-align:justify;";
    break;
  default:
    break;
  }
  style +=
      "margin-top:" + fmt_pt(ps.space_above) + "pt;margin-bottom:" + fmt_pt(ps.space_below) + "pt;";
  if (ps.left_indent != 0) {
    style += "margin-left:" + fmt_pt(ps.left_indent) + "pt;";
  }
  if (ps.right_indent != 0) {
    style += "margin-right:" + fmt_pt(ps.right_indent) + "pt;";
  }
  if (ps.first_line_indent != 0) {
    style += "text-indent:" + fmt_pt(ps.first_line_indent) + "pt;";
  }
  if (ps.line_spacing > 0) {
    // The stored spacing is the extra above single spacing, so 0.5 is written as a line-height of
    // 1.5, without a unit.
    style += "line-height:" + fmt_pt(ps.line_spacing + 1.0f) + ";";
  }
  // The paragraph's own stops win. The default grid is used only when there are none and the
  // exported part of the paragraph holds a tab.
  if (!ps.tabs.empty()) {
    style += "mso-tab-stops:";
    for (std::size_t i = 0; i < ps.tabs.size(); ++i) {
      if (i > 0) {
        style += ' ';
      }
      style += tab_kind_word(ps.tabs[i].kind) + fmt_pt(ps.tabs[i].position) + "pt";
    }
    style += ";";
  } else if (std::find(chars.begin() + static_cast<std::ptrdiff_t>(from),
                       chars.begin() + static_cast<std::ptrdiff_t>(stop),
                       U'\t') != chars.begin() + static_cast<std::ptrdiff_t>(stop)) {
    style += "mso-tab-stops:";
    for (std::size_t i = 0; i < std::size(kDefaultTabGrid); ++i) {
      if (i > 0) {
        style += ' ';
      }
      style += fmt_pt(kDefaultTabGrid[i]) + "pt";
    }
    style += ";";
  }

  std::string content;
  if (!no_runs && range.first < range.second && para != nullptr) {
    // The cursor is the first offset not yet written. For range 10 to 20 with a one-character
    // picture at 12, the walk writes text 10 to 12, the picture, then text 13 to 20 after the
    // loop.
    Offset cursor = range.first;
    for (const udf_model::Inline& item : para->inlines) {
      const Offset s = item.start();
      const Offset e = s + item.length();
      // Ranges are half-open, so an item that only touches the edge of the selection is left out.
      if (!(s < range.second && range.first < e)) {
        continue;
      }
      if (s > cursor) {
        content += runs_html_with(ed, {cursor, s}, chars);
      }
      // An item that starts before the selection or reaches past it is cut to the selected part,
      // and text already written is not repeated.
      const Offset a = std::max(s, cursor);
      const Offset b = std::min(e, range.second);
      const udf_model::OtherInline* other = item.other();
      // Pictures and barcodes are written from their attributes, not from the characters they
      // occupy in the text. A barcode appears as its data in plain text, without run styling.
      if (other != nullptr && other->name == kImageName) {
        content += image_html(other->attrs);
      } else if (other != nullptr && other->name == kBarcodeName) {
        content += html_escape_pre(
            udf_model::find_attr(other->attrs, udf_model::kBarcodeDataKey).value_or(""));
      } else if (a < b) {
        content += runs_html_with(ed, {a, b}, chars);
      }
      cursor = std::max(cursor, b);
    }
    if (cursor < range.second) {
      content += runs_html_with(ed, {cursor, range.second}, chars);
    }
  }
  // Browsers collapse an empty paragraph, so a no-break space keeps the blank line visible.
  if (content.empty()) {
    content = "&nbsp;";
  }

  std::string align;
  switch (ps.alignment) {
  case 1:
    align = " align=\"center\"";
    break;
  case 2:
    align = " align=\"right\"";
    break;
  case 3:
    align = " align=\"justify\"";
    break;
  default:
    break;
  }
  const std::string attrs = " class=\"MsoNormal\"" + align + " style=\"" + style + "\">";
  // A paragraph marked both bulleted and numbered is exported as numbered.
  if (ps.bulleted || ps.numbered) {
    return {"<li" + attrs + content + "</li>", std::string(ps.numbered ? "ol" : "ul")};
  }
  return {"<p" + attrs + content + "</p>", std::nullopt};
}

// The table one level below `t` that holds the paragraph; none for a
// paragraph directly in a cell of `t`.
std::optional<TableRef> child_table(const CellPath& p, const TableRef& t) {
  if (p.outer.size() <= t.outer.size()) {
    return std::nullopt;
  }
  TableRef child = t;
  // The path must lie inside the given table. If that table has one outer entry and the path has
  // three, the child gets two: the table's own and the path's second.
  child.outer.push_back(p.outer[t.outer.size()]);
  return child;
}

// `spans` are consecutive paragraphs inside table `t`; tables nested in its
// cells are written as tables inside those cells.
void write_table_html(const Editor& ed, std::span<const ParaSpan> spans, const TableRef& t,
                      Range sel, const std::u32string& chars, std::string& out) {
  // Groups consecutive spans by row, then by cell, so the spans must be in document order. Rows
  // and cells without a picked paragraph are not written. A table that is not found still gets
  // markup, with borders and no widths.
  const udf_model::Table* table = table_at(internal::state(ed).doc_.elements, t);
  const bool none =
      table != nullptr &&
      udf_model::find_attr(table->attrs, udf_model::kTableBorderKey).value_or("") == kBorderNone;
  const std::vector<float> weights =
      table ? udf_model::parse_number_list(
                  udf_model::find_attr(table->attrs, udf_model::kColumnSpansKey).value_or(""))
            : std::vector<float>{};
  const auto cell_of = [&](std::size_t i) {
    // Dereferenced without a check: every span passed in must be a cell paragraph somewhere inside
    // this table.
    return *cell_in(std::get<CellPath>(spans[i].path), t);
  };
  out += "<table border=\"";
  out += none ? "0" : "1";
  out += "\" width=\"100%\" style=\"width:100%;border-collapse:collapse;";
  if (none) {
    out += "border:none;";
  }
  out += "\">";
  std::size_t i = 0;
  while (i < spans.size()) {
    const std::size_t row = cell_of(i).first;
    out += "<tr>";
    while (i < spans.size() && cell_of(i).first == row) {
      const std::size_t cell = cell_of(i).second;
      std::string width;
      const std::size_t row_cells =
          table && row < table->rows.size() ? table->rows[row].cells.size() : 0;
      // Weights apply only when there is one for each cell of this row; a row with a different
      // number of cells gets no widths.
      if (!weights.empty() && weights.size() == row_cells && cell < weights.size()) {
        float sum = 0;
        bool valid = true;
        for (float w : weights) {
          valid = valid && std::isfinite(w) && w > 0;
          sum += w;
        }
        // One weight that is zero, negative or not finite drops the widths of the whole row.
        // Otherwise each cell gets its share of the sum: weights 100, 200, 100 give 25.00%, 50.00%
        // and 25.00%.
        if (valid && std::isfinite(sum)) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(weights[cell] * 100.0f / sum));
          width = std::string("width:") + buf + "%;";
        }
      }
      out += "<td style=\"padding:2pt;vertical-align:top;";
      out += none ? "border:none;" : "border:1pt solid windowtext;";
      out += width + "\">";
      // List state belongs to the cell, so a list cannot run on from one cell into the next.
      std::optional<std::string> open;
      while (i < spans.size() && cell_of(i) == std::make_pair(row, cell)) {
        const CellPath& path = std::get<CellPath>(spans[i].path);
        if (const auto child = child_table(path, t)) {
          // Collects all following spans within the nested table and hands them to one recursive
          // call. The outer loop moves on because the child table was built from span i, which
          // therefore belongs to it.
          std::size_t j = i;
          while (j < spans.size() && cell_in(std::get<CellPath>(spans[j].path), *child)) {
            ++j;
          }
          // An open list is closed first, so the nested table does not land between list items.
          sync_list(out, open, std::nullopt);
          write_table_html(ed, spans.subspan(i, j - i), *child, sel, chars, out);
          i = j;
          continue;
        }
        const udf_model::Paragraph* para =
            paragraph_ref(internal::state(ed).doc_.elements, spans[i].path);
        auto [html, tag] =
            para_html_with(ed, spans[i].path, overlap(spans[i], sel), !has_runs(para), chars);
        // This must come before the paragraph is appended, since it writes the list tags that
        // belong in front of it.
        sync_list(out, open, tag);
        out += html;
        ++i;
      }
      sync_list(out, open, std::nullopt);
      out += "</td>";
    }
    out += "</tr>";
  }
  out += "</table>";
}

} // namespace

std::string Editor::runs_html(Range range) const {
  // Each call decodes the whole document; code that exports many ranges should decode once and use
  // runs_html_with, as selected_html does.
  const std::u32string chars = base::decode_utf8_lossy(doc_.text);
  return runs_html_with(*this, range, chars);
}

std::pair<std::string, std::optional<std::string>>
Editor::para_html(const ParaPath& path, Range range, bool no_runs) const {
  const std::u32string chars = base::decode_utf8_lossy(doc_.text);
  return para_html_with(*this, path, range, no_runs, chars);
}

// Picks the paragraphs the selection touches, then walks them in order: a stretch within one
// top-level table goes to write_table_html, and any other paragraph to para_html_with. An empty
// selection gives an empty string.
std::string Editor::selected_html() const {
  const Range sel = selection_bounds();
  if (sel.first >= sel.second) {
    return {};
  }
  const std::u32string chars = base::decode_utf8_lossy(doc_.text);
  std::vector<ParaSpan> picked;
  for (const ParaSpan& span : region_spans()) {
    if (overlaps(span, sel)) {
      picked.push_back(span);
    }
  }
  std::string out;
  std::optional<std::string> open;
  std::size_t i = 0;
  while (i < picked.size()) {
    if (const auto* cell = std::get_if<CellPath>(&picked[i].path)) {
      // One top-level table, written from the innermost table holding all
      // its picked paragraphs.
      std::size_t j = i;
      TableRef ref = cell->table_ref();
      while (j < picked.size()) {
        const auto* next = std::get_if<CellPath>(&picked[j].path);
        if (next == nullptr || next->table != cell->table) {
          break;
        }
        // Widens the table as needed: if the first paragraph is in a nested table and a later one
        // is in the outer cell, the outer table is written; a selection wholly inside the nested
        // table exports just that one. The check above, that both share a top-level table, is what
        // allows the dereference.
        ref = *common_table(ref, next->table_ref());
        ++j;
      }
      // Ends a list begun by earlier paragraphs, so the table stands after it and not inside it.
      sync_list(out, open, std::nullopt);
      write_table_html(*this, std::span<const ParaSpan>(picked).subspan(i, j - i), ref, sel, chars,
                       out);
      i = j;
      continue;
    }
    const udf_model::Paragraph* para = paragraph_ref(doc_.elements, picked[i].path);
    // Only the selected part of the first and last paragraphs is written, but with the full
    // paragraph styling.
    auto [html, tag] =
        para_html_with(*this, picked[i].path, overlap(picked[i], sel), !has_runs(para), chars);
    sync_list(out, open, tag);
    out += html;
    ++i;
  }
  // Closes a list still open when the selection ends on a list item.
  sync_list(out, open, std::nullopt);
  return out;
}

} // namespace editor_core
