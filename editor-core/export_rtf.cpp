// Selection export as an RTF document: the selected paragraphs with their
// styles and runs, for word processors that read RTF from the clipboard.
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

} // namespace

// ---- RTF ----

namespace {

// A paragraph of an RTF copy with its runs inside the selection.
struct RtfPara {
  const udf_model::Paragraph* para;
  std::vector<RunSeg> segs;
};

// The font and colour tables an RTF copy refers to by index.
struct RtfTables {
  std::vector<std::string> fonts;
  std::vector<uint32_t> colours; // RGB; black is the default colour, not listed
};

// The selected paragraphs with their runs; none when the selection holds a
// table cell or a picture, barcode or formula, which plain RTF cannot carry.
std::optional<std::vector<RtfPara>> rtf_paragraphs(const Editor& ed, Range sel,
                                                   const std::u32string& chars) {
  std::vector<RtfPara> picked;
  for (const ParaSpan& span : ed.region_spans()) {
    if (!overlaps(span, sel)) {
      continue;
    }
    if (std::holds_alternative<CellPath>(span.path)) {
      return std::nullopt;
    }
    const udf_model::Paragraph* para = paragraph_ref(internal::state(ed).doc_.elements, span.path);
    const Range part = overlap(span, sel);
    if (para != nullptr) {
      for (const udf_model::Inline& item : para->inlines) {
        if (is_media(item) && item.start() < part.second &&
            part.first < item.start() + std::max<Offset>(item.length(), 1)) {
          return std::nullopt;
        }
      }
    }
    RtfPara p{para, {}};
    if (has_runs(para)) {
      p.segs = runs_in_with(ed, part.first, part.second, &chars);
    }
    picked.push_back(std::move(p));
  }
  return picked;
}

RtfTables rtf_tables(const std::vector<RtfPara>& picked) {
  RtfTables t;
  for (const RtfPara& p : picked) {
    for (const RunSeg& seg : p.segs) {
      if (std::find(t.fonts.begin(), t.fonts.end(), seg.style.family) == t.fonts.end()) {
        t.fonts.push_back(seg.style.family);
      }
      const uint32_t fg = seg.style.foreground.rgb & 0xFFFFFF;
      if (fg != 0 && std::find(t.colours.begin(), t.colours.end(), fg) == t.colours.end()) {
        t.colours.push_back(fg);
      }
    }
  }
  if (t.fonts.empty()) {
    t.fonts.push_back("Times New Roman");
  }
  return t;
}

void write_rtf_header(const RtfTables& t, std::string& out) {
  out += "{\\rtf1\\ansi\\ansicpg1254\\deff0{\\fonttbl";
  for (std::size_t i = 0; i < t.fonts.size(); ++i) {
    out += "{\\f" + std::to_string(i) + "\\froman " + rtf_font_name(t.fonts[i]) + ";}";
  }
  out += "}";
  if (!t.colours.empty()) {
    out += "{\\colortbl;";
    for (uint32_t c : t.colours) {
      out += "\\red" + std::to_string((c >> 16) & 0xFF) + "\\green" +
             std::to_string((c >> 8) & 0xFF) + "\\blue" + std::to_string(c & 0xFF) + ";";
    }
    out += "}";
  }
}

std::string rtf_twips(float v) {
  return decimal(base::saturating_cast<int64_t>(std::round(static_cast<double>(v) * 20.0)));
}

// "\pard" and the paragraph's alignment, indents, spacing and tab stops.
void write_rtf_paragraph_style(const udf_model::ParagraphStyle& ps, std::string& out) {
  out += "\\pard";
  static constexpr const char* kAlign[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
  out += kAlign[ps.alignment < 4 ? ps.alignment : 0];
  const std::pair<const char*, float> lengths[] = {
      {"\\li", ps.left_indent}, {"\\ri", ps.right_indent}, {"\\fi", ps.first_line_indent},
      {"\\sb", ps.space_above}, {"\\sa", ps.space_below},
  };
  for (const auto& [word, value] : lengths) {
    if (value != 0) {
      out += word + rtf_twips(value);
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
    out += "\\tx" + rtf_twips(tab.position);
  }
}

void write_rtf_run(const RunSeg& seg, const RtfTables& t, std::string& out) {
  const udf_model::CharStyle& st = seg.style;
  const auto font = std::find(t.fonts.begin(), t.fonts.end(), st.family) - t.fonts.begin();
  out += "{\\f" + std::to_string(font) + "\\fs" +
         decimal(base::saturating_cast<int64_t>(std::round(static_cast<double>(st.size) * 2)));
  const std::pair<bool, const char*> flags[] = {
      {st.bold, "\\b"},
      {st.italic, "\\i"},
      {st.underline, "\\ul"},
      {st.strikethrough, "\\strike"},
      {st.superscript, "\\super"},
      {st.subscript, "\\sub"},
  };
  for (const auto& [on, word] : flags) {
    if (on) {
      out += word;
    }
  }
  const uint32_t fg = st.foreground.rgb & 0xFFFFFF;
  if (fg != 0) {
    const auto k = std::find(t.colours.begin(), t.colours.end(), fg) - t.colours.begin();
    out += "\\cf" + std::to_string(k + 1);
  }
  out += " " + rtf_escape(seg.text) + "}";
}

} // namespace

std::optional<std::string> Editor::selected_rtf() const {
  const Range sel = selection_bounds();
  if (sel.first >= sel.second) {
    return std::nullopt;
  }
  const std::u32string chars = base::decode_utf8_lossy(doc_.text);
  const auto picked = rtf_paragraphs(*this, sel, chars);
  if (!picked) {
    return std::nullopt;
  }
  const RtfTables tables = rtf_tables(*picked);
  std::string out;
  write_rtf_header(tables, out);
  for (const RtfPara& p : *picked) {
    write_rtf_paragraph_style(p.para ? p.para->style : udf_model::ParagraphStyle{}, out);
    for (const RunSeg& seg : p.segs) {
      write_rtf_run(seg, tables, out);
    }
    out += "\\par\n";
  }
  out += "}";
  return out;
}

} // namespace editor_core
