// Selection export: the plain text, HTML fragment and RTF document that a
// copy puts on the clipboard beside the editor's own paste fragment. Other
// programs read this output, so document text is escaped for each format.
#include "editor-core/export.h"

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
#include "editor-core/offsets.h"
#include "udf-model/text_rules.h"

namespace editor_core {

namespace {

constexpr std::string_view kLinkKey = "urlLinkData";
constexpr std::string_view kImageName = "image";
constexpr std::string_view kBarcodeName = "barcode";
constexpr std::string_view kBorderNone = "borderNone";

// Tab stop kinds as the document model holds them.
constexpr uint8_t kTabRight = 1;
constexpr uint8_t kTabCenter = 2;
constexpr uint8_t kTabDecimal = 4;
constexpr uint8_t kTabBar = 5;

// Positions written for a paragraph that holds tabs but has no stops of its
// own, so that word processors keep the columns (every inch).
constexpr float kDefaultTabGrid[] = {72, 144, 216, 288, 360, 432, 504};

std::string hex6(uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return buf;
}

std::string decimal(int64_t v) {
  return std::to_string(v);
}

// Inside the single-quoted CSS string of font-family a quote or backslash
// would end the string and let a family name add declarations of its own.
std::string css_string_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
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

// An RTF font name ends at ";" and its group at "}"; both are escaped (the
// braces and backslash as in text, ";" as a hex character) so that a font
// name cannot end the font table early.
std::string rtf_font_name(std::string_view name) {
  std::string out;
  for (char32_t c : base::utf8_chars(name)) {
    if (c == U';') {
      out += "\\'3b";
    } else if (c >= 0x20 && c != 0x7F) {
      out += rtf_escape(base::encode_utf8(c));
    }
  }
  return out;
}

std::vector<float> parse_weights(const udf_model::AttrMap& attrs) {
  std::vector<float> out;
  const auto it = attrs.find(std::string_view("columnSpans"));
  if (it == attrs.end()) {
    return out;
  }
  std::string_view rest = it->second.view();
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = udf_model::trim_unicode_space(rest.substr(0, comma));
    if (const auto v = udf_model::parse_f32(item)) {
      out.push_back(*v);
    }
    if (comma == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(comma + 1);
  }
  return out;
}

std::string_view attr_or_empty(const udf_model::AttrMap& attrs, std::string_view key) {
  const auto it = attrs.find(key);
  return it == attrs.end() ? std::string_view() : it->second.view();
}

bool is_media(const udf_model::Inline& item) {
  const udf_model::OtherInline* other = item.other();
  return other != nullptr && (other->name == kImageName || other->name == kBarcodeName);
}

// The part of the span a range selects, empty when they do not overlap.
Range overlap(const ParaSpan& span, Range sel) {
  return {std::max(span.start, sel.first), std::min(span.end, sel.second)};
}

bool overlaps(const ParaSpan& span, Range sel) {
  return span.start < sel.second && sel.first < span.end;
}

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
  const auto v = udf_model::parse_f64(udf_model::trim_unicode_space(attr_or_empty(attrs, key)));
  if (!v || !std::isfinite(*v) || !(*v > 0)) {
    return std::nullopt;
  }
  return v;
}

std::string image_html(const udf_model::AttrMap& attrs) {
  const std::string_view data = attr_or_empty(attrs, "imageData");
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
    sizes += " " + std::string(key) + "=\"" +
             decimal(base::saturating_cast<int64_t>(std::round(*v * 96.0 / 72.0))) + "\"";
  }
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

// ---- escapers and numbers ----

// Both escapers leave out the control characters that neither XML nor HTML
// may hold (a document opened from a file can carry them).
std::string html_escape_attr(std::string_view raw) {
  const std::string text = udf_model::strip_non_xml_chars(raw);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

std::string html_escape_pre(std::string_view raw) {
  const std::string text = udf_model::strip_non_xml_chars(raw);
  std::string out;
  out.reserve(text.size());
  char prev = 0;
  for (char c : text) {
    switch (c) {
    case '\t':
      out += "&#9;";
      break;
    case '\n':
    case '\r':
      break;
    case ' ':
      out += prev == ' ' ? "&nbsp;" : " ";
      break;
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      out += c;
    }
    prev = c;
  }
  return out;
}

std::string fmt_pt(float value) {
  // A value that is not a number has no length to give; "0" keeps the
  // markup valid where "nan" or "inf" would not be.
  if (!std::isfinite(value)) {
    return "0";
  }
  const float rounded = std::round(value);
  if (std::fabs(value - rounded) < 0.005f) {
    return decimal(base::saturating_cast<int64_t>(rounded));
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
  std::string out = buf;
  while (!out.empty() && out.back() == '0') {
    out.pop_back();
  }
  if (!out.empty() && out.back() == '.') {
    out.pop_back();
  }
  return out;
}

std::string rtf_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : base::utf8_chars(text)) {
    if (c == U'\t') {
      out += "\\tab ";
    } else if (c == U'\n' || c == U'\r') {
      // paragraph ends are written by the caller
    } else if (c == U'\\') {
      out += "\\\\";
    } else if (c == U'{') {
      out += "\\{";
    } else if (c == U'}') {
      out += "\\}";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      for (char16_t unit : base::encode_utf16(base::encode_utf8(c))) {
        out += "\\u";
        out += decimal(static_cast<int16_t>(unit));
        out += '?';
      }
    }
  }
  return out;
}

bool is_exportable_link(std::string_view url) {
  const std::string_view trimmed = udf_model::trim_unicode_space(url);
  std::string scheme;
  for (char c : trimmed) {
    if (c == ':') {
      return scheme == "http" || scheme == "https" || scheme == "mailto";
    }
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '-' || c == '.')) {
      return false;
    }
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return false;
}

// ---- plain text ----

std::string Editor::selected_text() const {
  std::string out;
  bool first = true;
  for (const Range& r : selection_ranges()) {
    if (r.first >= r.second) {
      continue;
    }
    if (!first) {
      out += '\n';
    }
    first = false;
    out += base::utf8_char_range(doc.text, r.first, r.second - r.first);
  }
  return out;
}

// ---- HTML ----

namespace {

std::string runs_html_with(const Editor& ed, Range range, const std::u32string& chars) {
  std::string out;
  if (range.first >= range.second) {
    return out;
  }
  for (const RunSeg& seg : runs_in_with(ed, range.first, range.second, &chars)) {
    std::string html = html_escape_pre(seg.text);
    if (html.empty()) {
      continue;
    }
    const udf_model::CharStyle& st = seg.style;
    std::string style = "font-family:'" + html_escape_attr(css_string_escape(st.family)) +
                        "';font-size:" + fmt_pt(st.size) + "pt;";
    if (st.foreground.rgb != 0) {
      style += "color:#" + hex6(st.foreground.rgb) + ";";
    }
    if (st.background.rgb != 0xFFFFFF) {
      style += "background-color:#" + hex6(st.background.rgb) + ";";
    }
    html = "<span style=\"" + style + "\">" + html + "</span>";
    if (st.subscript) {
      html = "<sub>" + html + "</sub>";
    }
    if (st.superscript) {
      html = "<sup>" + html + "</sup>";
    }
    if (st.strikethrough) {
      html = "<s>" + html + "</s>";
    }
    if (st.underline) {
      html = "<u>" + html + "</u>";
    }
    if (st.italic) {
      html = "<i>" + html + "</i>";
    }
    if (st.bold) {
      html = "<b>" + html + "</b>";
    }
    // Only web and mail links become links; a javascript: or file: target
    // pasted into another program must not be one click away.
    const std::string_view link = attr_or_empty(seg.attrs, kLinkKey);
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
  const udf_model::Paragraph* para = paragraph_ref(ed.doc.elements, path);
  const udf_model::ParagraphStyle ps = para ? para->style : udf_model::ParagraphStyle{};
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
    style += "line-height:" + fmt_pt(ps.line_spacing + 1.0f) + ";";
  }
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
    Offset cursor = range.first;
    for (const udf_model::Inline& item : para->inlines) {
      const Offset s = item.start();
      const Offset e = s + item.length();
      if (!(s < range.second && range.first < e)) {
        continue;
      }
      if (s > cursor) {
        content += runs_html_with(ed, {cursor, s}, chars);
      }
      const Offset a = std::max(s, cursor);
      const Offset b = std::min(e, range.second);
      const udf_model::OtherInline* other = item.other();
      if (other != nullptr && other->name == kImageName) {
        content += image_html(other->attrs);
      } else if (other != nullptr && other->name == kBarcodeName) {
        content += html_escape_pre(attr_or_empty(other->attrs, "barcodeData"));
      } else if (a < b) {
        content += runs_html_with(ed, {a, b}, chars);
      }
      cursor = std::max(cursor, b);
    }
    if (cursor < range.second) {
      content += runs_html_with(ed, {cursor, range.second}, chars);
    }
  }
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
  if (ps.bulleted || ps.numbered) {
    return {"<li" + attrs + content + "</li>", std::string(ps.numbered ? "ol" : "ul")};
  }
  return {"<p" + attrs + content + "</p>", std::nullopt};
}

// "Holds no runs" is read as "has no inline items": the paragraph owns only
// its synthetic line feed.
bool has_runs(const udf_model::Paragraph* para) {
  return para != nullptr && !para->inlines.empty();
}

// The table one level below `t` that holds the paragraph; none for a
// paragraph directly in a cell of `t`.
std::optional<TableRef> child_table(const CellPath& p, const TableRef& t) {
  if (p.outer.size() <= t.outer.size()) {
    return std::nullopt;
  }
  TableRef child = t;
  child.outer.push_back(p.outer[t.outer.size()]);
  return child;
}

// `spans` are consecutive paragraphs inside table `t`; tables nested in its
// cells are written as tables inside those cells.
void write_table_html(const Editor& ed, std::span<const ParaSpan> spans, const TableRef& t,
                      Range sel, const std::u32string& chars, std::string& out) {
  const udf_model::Table* table = table_at(ed.doc.elements, t);
  const bool none = table != nullptr && attr_or_empty(table->attrs, "border") == kBorderNone;
  const std::vector<float> weights = table ? parse_weights(table->attrs) : std::vector<float>{};
  const auto cell_of = [&](std::size_t i) {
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
      if (!weights.empty() && weights.size() == row_cells && cell < weights.size()) {
        float sum = 0;
        bool valid = true;
        for (float w : weights) {
          valid = valid && std::isfinite(w) && w > 0;
          sum += w;
        }
        if (valid && std::isfinite(sum)) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(weights[cell] * 100.0f / sum));
          width = std::string("width:") + buf + "%;";
        }
      }
      out += "<td style=\"padding:2pt;vertical-align:top;";
      out += none ? "border:none;" : "border:1pt solid windowtext;";
      out += width + "\">";
      std::optional<std::string> open;
      while (i < spans.size() && cell_of(i) == std::make_pair(row, cell)) {
        const CellPath& path = std::get<CellPath>(spans[i].path);
        if (const auto child = child_table(path, t)) {
          std::size_t j = i;
          while (j < spans.size() && cell_in(std::get<CellPath>(spans[j].path), *child)) {
            ++j;
          }
          sync_list(out, open, std::nullopt);
          write_table_html(ed, spans.subspan(i, j - i), *child, sel, chars, out);
          i = j;
          continue;
        }
        const udf_model::Paragraph* para = paragraph_ref(ed.doc.elements, spans[i].path);
        auto [html, tag] =
            para_html_with(ed, spans[i].path, overlap(spans[i], sel), !has_runs(para), chars);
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
  const std::u32string chars = base::decode_utf8_lossy(doc.text);
  return runs_html_with(*this, range, chars);
}

std::pair<std::string, std::optional<std::string>>
Editor::para_html(const ParaPath& path, Range range, bool no_runs) const {
  const std::u32string chars = base::decode_utf8_lossy(doc.text);
  return para_html_with(*this, path, range, no_runs, chars);
}

std::string Editor::selected_html() const {
  const Range sel = selection_bounds();
  if (sel.first >= sel.second) {
    return {};
  }
  const std::u32string chars = base::decode_utf8_lossy(doc.text);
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
        ref = *common_table(ref, next->table_ref());
        ++j;
      }
      sync_list(out, open, std::nullopt);
      write_table_html(*this, std::span<const ParaSpan>(picked).subspan(i, j - i), ref, sel, chars,
                       out);
      i = j;
      continue;
    }
    const udf_model::Paragraph* para = paragraph_ref(doc.elements, picked[i].path);
    auto [html, tag] =
        para_html_with(*this, picked[i].path, overlap(picked[i], sel), !has_runs(para), chars);
    sync_list(out, open, tag);
    out += html;
    ++i;
  }
  sync_list(out, open, std::nullopt);
  return out;
}

// ---- RTF ----

std::optional<std::string> Editor::selected_rtf() const {
  const Range sel = selection_bounds();
  if (sel.first >= sel.second) {
    return std::nullopt;
  }
  const std::u32string chars = base::decode_utf8_lossy(doc.text);
  struct Picked {
    const udf_model::Paragraph* para;
    std::vector<RunSeg> segs;
  };
  std::vector<Picked> picked;
  for (const ParaSpan& span : region_spans()) {
    if (!overlaps(span, sel)) {
      continue;
    }
    if (std::holds_alternative<CellPath>(span.path)) {
      return std::nullopt;
    }
    const udf_model::Paragraph* para = paragraph_ref(doc.elements, span.path);
    const Range part = overlap(span, sel);
    if (para != nullptr) {
      for (const udf_model::Inline& item : para->inlines) {
        if (is_media(item) && item.start() < part.second &&
            part.first < item.start() + std::max<Offset>(item.length(), 1)) {
          return std::nullopt;
        }
      }
    }
    Picked p{para, {}};
    if (has_runs(para)) {
      p.segs = runs_in_with(*this, part.first, part.second, &chars);
    }
    picked.push_back(std::move(p));
  }

  std::vector<std::string> fonts;
  std::vector<uint32_t> colours;
  for (const Picked& p : picked) {
    for (const RunSeg& seg : p.segs) {
      if (std::find(fonts.begin(), fonts.end(), seg.style.family) == fonts.end()) {
        fonts.push_back(seg.style.family);
      }
      const uint32_t fg = seg.style.foreground.rgb & 0xFFFFFF;
      if (fg != 0 && std::find(colours.begin(), colours.end(), fg) == colours.end()) {
        colours.push_back(fg);
      }
    }
  }
  if (fonts.empty()) {
    fonts.push_back("Times New Roman");
  }

  std::string out = "{\\rtf1\\ansi\\ansicpg1254\\deff0{\\fonttbl";
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    out += "{\\f" + std::to_string(i) + "\\froman " + rtf_font_name(fonts[i]) + ";}";
  }
  out += "}";
  if (!colours.empty()) {
    out += "{\\colortbl;";
    for (uint32_t c : colours) {
      out += "\\red" + std::to_string((c >> 16) & 0xFF) + "\\green" +
             std::to_string((c >> 8) & 0xFF) + "\\blue" + std::to_string(c & 0xFF) + ";";
    }
    out += "}";
  }
  const auto twips = [](float v) {
    return decimal(base::saturating_cast<int64_t>(std::round(static_cast<double>(v) * 20.0)));
  };
  for (const Picked& p : picked) {
    const udf_model::ParagraphStyle ps = p.para ? p.para->style : udf_model::ParagraphStyle{};
    out += "\\pard";
    static constexpr const char* kAlign[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
    out += kAlign[ps.alignment < 4 ? ps.alignment : 0];
    const std::pair<const char*, float> lengths[] = {
        {"\\li", ps.left_indent}, {"\\ri", ps.right_indent}, {"\\fi", ps.first_line_indent},
        {"\\sb", ps.space_above}, {"\\sa", ps.space_below},
    };
    for (const auto& [word, value] : lengths) {
      if (value != 0) {
        out += word + twips(value);
      }
    }
    if (ps.line_spacing > 0) {
      out += "\\sl" +
             decimal(base::saturating_cast<int64_t>(
                 std::round((static_cast<double>(ps.line_spacing) + 1.0) * 240.0))) +
             "\\slmult1";
    }
    for (const udf_model::TabStop& tab : ps.tabs) {
      if (tab.kind == kTabRight) {
        out += "\\tqr";
      } else if (tab.kind == kTabCenter) {
        out += "\\tqc";
      } else if (tab.kind == kTabDecimal) {
        out += "\\tqdec";
      }
      out += "\\tx" + twips(tab.position);
    }
    for (const RunSeg& seg : p.segs) {
      const udf_model::CharStyle& st = seg.style;
      const auto font = std::find(fonts.begin(), fonts.end(), st.family) - fonts.begin();
      out += "{\\f" + std::to_string(font) + "\\fs" +
             decimal(base::saturating_cast<int64_t>(std::round(static_cast<double>(st.size) * 2)));
      if (st.bold) {
        out += "\\b";
      }
      if (st.italic) {
        out += "\\i";
      }
      if (st.underline) {
        out += "\\ul";
      }
      if (st.strikethrough) {
        out += "\\strike";
      }
      if (st.superscript) {
        out += "\\super";
      }
      if (st.subscript) {
        out += "\\sub";
      }
      const uint32_t fg = st.foreground.rgb & 0xFFFFFF;
      if (fg != 0) {
        const auto k = std::find(colours.begin(), colours.end(), fg) - colours.begin();
        out += "\\cf" + std::to_string(k + 1);
      }
      out += " " + rtf_escape(seg.text) + "}";
    }
    out += "\\par\n";
  }
  out += "}";
  return out;
}

} // namespace editor_core
