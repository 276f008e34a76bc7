// The document table's commands (new, open, save, close, state) and the two
// answers every native command builds on, DocInfo and DocState.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/commands/doc_files.h"
#include "app/commands/native_editing.h"
#include "app/commands/native_internal.h"
#include "app/services/atomic_write.h"
#include "app/services/imgopt.h"
#include "platform/atomic_replace.h"
#include "platform/file_io.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"

namespace norvak_app {
namespace {

// Keeps the low 24 bits of a stored colour, so the answer has the 0xRRGGBB form: 0xFF112233 &
// 0xFFFFFF gives 0x112233.
constexpr uint32_t kRgbMask = 0xFFFFFFu;

// The stored kinds keep their code; kind 3 and anything unknown read as left.
uint8_t reported_tab_kind(uint8_t kind) {
  // Keep this set of codes equal to the one in tab_kind_of, which maps the kinds on their way in;
  // otherwise a stop the page has set would come back to it as another kind.
  switch (kind) {
  case 1:
  case 2:
  case 4:
  case 5:
    return kind;
  default:
    return 0;
  }
}

// Builds the record, takes an id and puts the document into the table. The
// id is taken before the lock, so a poisoned table loses it.
std::expected<DocInfo, std::string> insert_new(AppState& state, std::string name,
                                               std::string path, udf_model::Document document) {
  // Name and path are passed without a move here, because info takes them over just below. The
  // layout is built before the lock, so a large document does not hold up the table.
  OpenDoc doc = make_open_doc(name, path, std::move(document), native_layout_options(false),
                              state.fonts);
  // Filled from the finished layout while doc is still whole: doc is moved into the table further
  // down and must not be read after that. The id stays 0 until the counter gives one.
  DocInfo info{.id = 0,
               .name = std::move(name),
               .path = std::move(path),
               .n_pages = doc.layout.pages.size(),
               .page_w_pt = doc.layout.page_width,
               .page_h_pt = doc.layout.page_height,
               .margin_left_pt = doc.layout.margin_left,
               .margin_right_pt = doc.layout.margin_right,
               .margin_top_pt = doc.layout.margin_top,
               .margin_bottom_pt = doc.layout.margin_bottom,
               .page_ver = doc.page_ver};
  // fetch_add gives the value before the increase, so two calls running at once get different ids.
  info.id = state.next_doc_id.fetch_add(1);
  auto table = state.docs.lock();
  if (!table) {
    return std::unexpected(std::string(kLockError));
  }
  // insert_or_assign would replace an entry with the same id, so the table relies on the counter
  // not handing out an id twice.
  table->docs().insert_or_assign(info.id, std::move(doc));
  return info;
}

// An empty text counts as blank too, since all_of holds for an empty range. The range '\t' to '\r'
// covers the codes 9 to 13; with the space these are the ASCII blanks, and a non-ASCII space does
// not count.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

} // namespace

void to_json(ipc::OrderedJson& j, const DocState& s) {
  ipc::OrderedJson caret = nullptr;
  if (s.caret) {
    caret = {{"page", s.caret->page},
             {"x_pt", s.caret->x_pt},
             {"top_pt", s.caret->top_pt},
             {"height_pt", s.caret->height_pt}};
  }
  // Started as an array, so that a state without selection rectangles sends an empty list and the
  // page can loop over it without a null check. The tab stops below follow the same rule.
  ipc::OrderedJson sel = ipc::OrderedJson::array();
  for (const SelRect& r : s.sel) {
    sel.push_back(
        {{"page", r.page}, {"x_pt", r.x_pt}, {"y_pt", r.y_pt}, {"w_pt", r.w_pt}, {"h_pt", r.h_pt}});
  }
  ipc::OrderedJson tabs = ipc::OrderedJson::array();
  for (const TabStopOut& t : s.tab_stops) {
    tabs.push_back({{"position_pt", t.position_pt}, {"align", t.align}});
  }
  // Numbers that are not finite are written as null by the answer's writer.
  j = ipc::OrderedJson{
      {"relayout", s.relayout},
      {"n_pages", s.n_pages},
      {"caret", std::move(caret)},
      {"sel", std::move(sel)},
      {"dirty", s.dirty},
      {"can_undo", s.can_undo},
      {"can_redo", s.can_redo},
      {"bold", s.bold},
      {"italic", s.italic},
      {"underline", s.underline},
      {"strike", s.strike},
      {"subscript", s.subscript},
      {"superscript", s.superscript},
      {"alignment", s.alignment},
      {"font_size_pt",
       s.font_size_pt ? ipc::OrderedJson(*s.font_size_pt) : ipc::OrderedJson(nullptr)},
      {"foreground", s.foreground},
      {"background", s.background},
      {"left_indent_pt", s.left_indent_pt},
      {"right_indent_pt", s.right_indent_pt},
      {"first_line_indent_pt", s.first_line_indent_pt},
      {"tab_stops", std::move(tabs)},
      {"page_ver", s.page_ver},
  };
}

// The path is a plain string, so a document from doc_new sends an empty text here, not null.
void to_json(ipc::OrderedJson& j, const DocInfo& d) {
  j = ipc::OrderedJson{
      {"id", d.id},
      {"name", d.name},
      {"path", d.path},
      {"n_pages", d.n_pages},
      {"page_w_pt", d.page_w_pt},
      {"page_h_pt", d.page_h_pt},
      {"margin_left_pt", d.margin_left_pt},
      {"margin_right_pt", d.margin_right_pt},
      {"margin_top_pt", d.margin_top_pt},
      {"margin_bottom_pt", d.margin_bottom_pt},
      {"page_ver", d.page_ver},
  };
}

// Both creation and doc_set_mode take the complete options from here, and only the advanced mode
// differs between them. A field changed elsewhere on an open document's options would be reset by
// the next doc_set_mode.
layout::LayoutOptions native_layout_options(bool advanced) {
  return layout::LayoutOptions{.word_spacing = 0.0f,
                               .line_height_scale = 1.0f,
                               .watermark_opacity = 0.02f,
                               .edit_region = layout::Region::Body,
                               .verification_footer = true,
                               .advanced_mode = advanced};
}

// Only reads: the flag is passed on to the page and starts no layout. Caret, selection and page
// count come from the stored layout and caret index, so after a change to the document relayout
// has to run first, as edit does.
DocState doc_state_of(const OpenDoc& doc, bool relayout) {
  const editor_core::Editor& ed = doc.editor;
  DocState s;
  s.relayout = relayout;
  s.n_pages = doc.layout.pages.size();
  if (const auto c = doc.caret_index.caret(ed.head())) {
    s.caret = CaretRect{c->page, c->x, c->top, c->height};
  }
  // Equal bounds mean a collapsed selection; its rectangle list stays empty and only the caret is
  // reported.
  const auto [lo, hi] = ed.selection_bounds();
  if (lo != hi) {
    for (const layout::SelectionRect& r : doc.caret_index.selection_rects(lo, hi)) {
      s.sel.push_back(SelRect{r.page, r.x, r.y, r.w, r.h});
    }
  }
  s.dirty = ed.is_dirty();
  s.can_undo = ed.can_undo();
  s.can_redo = ed.can_redo();
  s.bold = ed.selection_all_bold();
  s.italic = ed.selection_all_italic();
  s.underline = ed.selection_all_underline();
  s.strike = ed.selection_all_strike();
  s.subscript = ed.selection_all_subscript();
  s.superscript = ed.selection_all_superscript();
  s.alignment = static_cast<uint8_t>(ed.current_alignment());
  // A size that is not finite is left out and reaches the page as null, the same answer as for a
  // mixed selection.
  if (const auto size = ed.selection_size_pt(); size && std::isfinite(*size)) {
    s.font_size_pt = *size;
  }
  // The colours come from the caret's style alone. Unlike the bold or size fields, they do not
  // tell whether the selection is mixed.
  const udf_model::CharStyle style = ed.caret_char_style();
  s.foreground = style.foreground.rgb & kRgbMask;
  s.background = style.background.rgb & kRgbMask;
  const udf_model::ParagraphStyle para = ed.current_paragraph_style();
  s.left_indent_pt = para.left_indent;
  s.right_indent_pt = para.right_indent;
  s.first_line_indent_pt = para.first_line_indent;
  for (const udf_model::TabStop& t : para.tabs) {
    s.tab_stops.push_back(TabStopOut{t.position, reported_tab_kind(t.kind)});
  }
  s.page_ver = doc.page_ver;
  return s;
}

// Aims at the x of the caret's present rectangle, read anew on each call. No column is remembered,
// so repeated calls through a short line can drift sideways.
uint64_t caret_down(const OpenDoc& doc) {
  const uint64_t head = doc.editor.head();
  const auto rect = doc.caret_index.caret(head);
  return rect ? doc.caret_index.vertical_move(head, true, rect->x) : head;
}

std::string doc_display_name(std::string_view path) {
  std::string_view rest = path;
  // Trailing separators and "." components name no component of their own.
  for (;;) {
    // Each pass cuts one character, so mixed endings come off in turn: "/a/b.udf/./" becomes
    // "/a/b.udf/.", then "/a/b.udf/", then "/a/b.udf". A path of "/" or "." ends up empty.
    if (rest.ends_with('/')) {
      rest.remove_suffix(1);
    } else if (rest == "." || rest.ends_with("/.")) {
      rest.remove_suffix(1);
    } else {
      break;
    }
  }
  const std::size_t slash = rest.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  // "/" leaves nothing and "/a/.." leaves "..", neither of which is a usable name, so the path is
  // shown as it was given.
  if (last.empty() || last == "..") {
    return std::string(path);
  }
  return std::string(last);
}

// The empty path makes doc_save answer kNoPath until a call brings a path of its own.
std::expected<DocInfo, std::string> doc_new(AppState& state) {
  return insert_new(state, std::string(kNewDocName), "", udf_model::Document::blank());
}

// Reading, parsing and layout are done before the table is locked, so a slow or broken file does
// not block other documents. The table is not searched for the path: opening a file twice gives
// two independent documents with their own ids.
std::expected<DocInfo, std::string> open_doc(AppState& state, std::string_view path) {
  auto bytes = platform::read_whole_file(std::filesystem::path(std::string(path)));
  if (!bytes) {
    return std::unexpected(platform::os_error_text(bytes.error()));
  }
  auto document = udf_io::parse_udf(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  if (!document) {
    return std::unexpected(udf_error_diagnostic(document.error()));
  }
  return insert_new(state, doc_display_name(path), std::string(path), std::move(*document));
}

std::expected<std::string, std::string> doc_save(AppState& state, uint64_t id,
                                                 const std::optional<std::string>& path) {
  auto saved = native_internal::with_open_doc(
      state, id, [&](OpenDoc& doc) -> std::expected<std::string, std::string> {
        // A given path wins even when it is blank: an empty text does not fall back to doc.path
        // but ends in kNoPath. Only a missing path means the document's own.
        const std::string target = path.value_or(doc.path);
        if (is_blank(target)) {
          return std::unexpected(std::string(kNoPath));
        }
        auto udf = udf_io::write::write_udf(doc.editor.document());
        if (!udf) {
          return std::unexpected(udf_error_diagnostic(udf.error()));
        }
        // The optimising works on the written bytes; the document in the editor is not replaced by
        // its result.
        const imgopt::Optimized optimized = imgopt::optimize_udf(*udf);
        if (auto written = write_atomic(target, optimized.bytes); !written) {
          return std::unexpected(std::move(written.error()));
        }
        // Reached only after the write has succeeded. On an earlier error the document stays dirty
        // and keeps its old path, so the user can try again. From here on a save without a path
        // goes to the new target.
        doc.editor.mark_clean();
        doc.path = target;
        return target;
      });
  // The result is nested: the outer error is a failed lock or a closed document, the inner one
  // comes from the step itself. The last line passes on the inner result, be it path or error.
  if (!saved) {
    return std::unexpected(std::move(saved.error()));
  }
  return std::move(*saved);
}

// Reports nothing: an unknown id or a poisoned table leaves everything as it is. The dirty flag is
// not looked at, so the question about unsaved changes has to be settled before this call.
void close_doc(AppState& state, uint64_t id) {
  if (auto table = state.docs.lock()) {
    table->docs().erase(id);
  }
}

// Answers with relayout false, since nothing was laid out and the page can keep its images.
StateAnswer doc_state(AppState& state, uint64_t id) {
  return native_internal::with_open_doc(state, id,
                                        [](OpenDoc& doc) { return doc_state_of(doc, false); });
}

} // namespace norvak_app
