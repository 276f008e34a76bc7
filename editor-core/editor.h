// One document under edit: the document model plus the editing state around
// it (selection, region, caret style, history, search). Every editing
// operation is a method of Editor; each group of operations lives in its own
// source file, named in the section comments below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "editor-core/case_conv.h"
#include "editor-core/doc_index.h"
#include "editor-core/media.h"
#include "editor-core/regions.h"
#include "editor-core/text_list.h"
#include "udf-model/document.h"

namespace editor_core {

using Offset = udf_model::Offset;
using Range = std::pair<Offset, Offset>; // [start, end) in characters

using udf_model::Region;

// Where a paragraph lies in the element tree.
struct TopLevelPath {
  std::size_t index = 0; // among the top-level elements
  friend bool operator==(const TopLevelPath&, const TopLevelPath&) = default;
};
// One step down into a table nested in a cell: the cell (row, cell) of the
// table at this level, and the index of the nested table in its elements.
struct CellStep {
  std::size_t row = 0;
  std::size_t cell = 0;
  std::size_t element = 0;
  friend bool operator==(const CellStep&, const CellStep&) = default;
};
// A table at any depth: the top-level index of the outermost table and the
// steps down to it (none for a top-level table).
struct TableRef {
  std::size_t table = 0;
  std::vector<CellStep> outer{};
  friend bool operator==(const TableRef&, const TableRef&) = default;
};
// A paragraph directly in a table cell. `row`, `cell` and `para` address the
// innermost table, which `table` and `outer` name.
struct CellPath {
  std::size_t table = 0; // top-level index of the outermost table
  std::size_t row = 0;
  std::size_t cell = 0;
  std::size_t para = 0;          // index in the cell's element list
  std::vector<CellStep> outer{}; // empty unless the table is nested in a cell
  TableRef table_ref() const { return {table, outer}; }
  friend bool operator==(const CellPath&, const CellPath&) = default;
};
struct HeaderFooterPath {
  std::size_t element = 0; // top-level index of the "header" or "footer" element
  std::size_t para = 0;    // index among its children
  bool header = false;
  friend bool operator==(const HeaderFooterPath&, const HeaderFooterPath&) = default;
};
// The codes the engine interface passes for these answers; the `nr_` exports
// convert to and from them at the boundary.
// Paragraph alignment as content.xml stores it (the kAlign codes).
enum class Alignment : uint8_t {
  Left = udf_model::kAlignLeft,
  Centre = udf_model::kAlignCentre,
  Right = udf_model::kAlignRight,
  Justified = udf_model::kAlignJustified,
};
// What Enter or Tab in a table cell did.
enum class CellMove : uint8_t { NotHandled = 0, Moved = 1, RowAdded = 2 };
// The typed list marker at the caret.
enum class MarkerKind : uint8_t { None = 0, Bullet = 1, Numbered = 2 };
// The caret's table width: no preferred width, a preferred one, or no table.
enum class TableWidth : uint8_t { Auto = 0, Preferred = 1, NoTable = 2 };

struct ParaPath : std::variant<TopLevelPath, CellPath, HeaderFooterPath> {
  using variant::variant;
  // Header or footer for a header/footer path, body otherwise.
  Region region() const;
};

// A paragraph's place and its character span; synthetic when the paragraph
// has no inlines and owns the one line feed at the cursor.
struct ParaSpan {
  ParaPath path;
  Offset start = 0;
  Offset end = 0;
  bool synthetic = false;
};

// A top-level element's span; `empty_paragraph` only for a paragraph
// element without inlines.
struct TopSpan {
  std::size_t index = 0;
  Offset start = 0;
  Offset end = 0;
  bool empty_paragraph = false;
};

// A styled text segment with the field identity keys removed. A segment
// that stands for a picture, barcode or formula names its inline element in
// `media` ("image" or "barcode"), holds its placeholder character as text and
// the element's attributes.
struct RunSeg {
  std::string text;
  udf_model::CharStyle style;
  udf_model::AttrMap attrs;
  std::string media{};
};

// Bytes [begin, end) of a frozen text that several snapshots share.
struct HistoryText {
  std::shared_ptr<const std::string> block;
  std::size_t begin = 0, end = 0;
};
// Elements [begin, end) of a frozen list that several snapshots share, every
// inline start in them `shift` characters further on in this snapshot.
struct HistoryElements {
  std::shared_ptr<const std::vector<udf_model::Element>> block;
  std::size_t begin = 0, end = 0;
  int64_t shift = 0;
};

// One undo or redo step: everything an edit can change. Text and elements are
// held as pieces shared with the snapshot taken before, so a step holds only
// what its edit changed (undo.cpp).
struct Snapshot {
  udf_model::PageFormat page; // includes the background attributes
  std::vector<HistoryText> text_pieces;
  std::vector<udf_model::NamedStyle> styles;
  std::vector<HistoryElements> element_pieces;
  Offset chars = 0; // characters of the text
  Offset anchor = 0;
  Offset head = 0;
  Region region = Region::Body;
  uint64_t version = 0; // the editor's doc_version_ of the state it holds

  // The whole text and the whole element list, as the document had them.
  std::string text() const;
  std::vector<udf_model::Element> elements() const;
};

// What a run of typed characters knows of the place it types at, so that the
// next keystroke needs no walk from the start of the text or over every
// paragraph (typing_hint.cpp). Set and checked only there; any other edit
// leaves it stale, and a stale hint is rebuilt or not used.
struct TypingHint {
  bool valid = false;
  Offset head = 0;            // the caret it was built or kept for
  std::size_t head_byte = 0;  // the caret's byte offset in the text
  std::size_t text_bytes = 0; // the text's size then
  std::size_t top_count = 0;  // the number of top-level elements then
  Region region = Region::Body;
  ParaPath path{TopLevelPath{}};      // the paragraph that takes the next character
  const udf_model::Paragraph* para{}; // the same paragraph, as a check on the path
  Offset owner_start = 0;             // its span's start, before the caret
  // No span of the region after it starts before these offsets: those of
  // paragraphs with inlines (which a keystroke moves on with it) and those of
  // empty ones (which may stay where they are).
  Offset later_bound = 0;
  Offset later_empty_bound = 0;
};

// The record of one editor: the document and the editing state around it.
// Editor keeps it private; editor-core's own helpers reach it through
// internal::state.
struct EditorState {
  udf_model::Document doc_;
  Offset anchor_ = 0;
  Offset head_ = 0;
  std::vector<Range> extra_ranges_;
  std::optional<Offset> cell_anchor_;
  bool cell_selection_ = false;
  std::optional<udf_model::CharStyle> pending_style_;
  Region region_ = Region::Body;
  std::deque<Snapshot> undo_;
  std::deque<std::size_t> undo_costs_;
  std::size_t undo_cost_sum_ = 0;
  std::vector<Snapshot> redo_;
  uint32_t group_depth_ = 0;
  bool group_snapshot_taken_ = false;
  bool typing_ = false;
  uint8_t last_delete_ = 0; // 0 none, 1 Backspace, 2 Delete
  // Changed since opened or marked clean, and the count of changes: a save
  // may be written while the user goes on typing, and only the state it
  // wrote may count as saved. Every change goes through mark_changed.
  bool dirty_ = false;
  uint64_t edit_generation_ = 0;
  // Advanced with every change of the document, a save's own tidying too
  // (which is no edit of the user's): what the index and the change log
  // below are kept for.
  uint64_t doc_version_ = 0;
  void mark_changed() {
    dirty_ = true;
    ++edit_generation_;
    ++doc_version_;
  }
  // Built when first asked for after a change it was not moved along with
  // (locate.cpp).
  mutable DocIndex doc_index_;
  // In a document without an index (not tidy), what walks found for one
  // state, each for the last question asked: a keystroke's queries all ask
  // them of the caret.
  struct Walked {
    uint64_t version = 0;
    std::size_t bytes = 0, top_count = 0;
    // The caret's owners in its region and in any, which the toolbar's
    // queries ask for by turns.
    struct Owners {
      Offset offset = 0;
      Region region = Region::Body;
      std::optional<ParaSpan> in_region, any;
    };
    std::optional<Owners> owners;
    std::optional<std::pair<Region, std::optional<Range>>> bounds;
    std::optional<std::pair<Offset, std::optional<udf_model::CharStyle>>> style;
  };
  mutable Walked walked_;
  // The last edits that recorded what they changed, oldest first.
  std::vector<DocChange> changes_;
  std::string search_query_;
  bool search_case_ = false;
  std::vector<Range> search_matches_;
  std::optional<std::size_t> search_current_;
  TypingHint typing_hint_;
};

class Editor;
namespace internal {
struct Blocks;
// The one way into an editor's record, for editor-core's own source files and
// for tests that set up a state no operation reaches.
EditorState& state(Editor& editor);
const EditorState& state(const Editor& editor);
} // namespace internal

class Editor : private EditorState {
public:
  Editor() : Editor(udf_model::Document::blank()) {}
  // The caret starts where typing goes into the body: with a header, offset
  // 0 is the header's text while the region says body.
  explicit Editor(udf_model::Document document) {
    doc_ = std::move(document);
    anchor_ = head_ = body_start();
  }

  // --- the record, read-only: edits go through the operations below ---
  const udf_model::Document& document() const { return doc_; }
  Offset anchor() const { return anchor_; }
  Offset head() const { return head_; }
  // The further ranges of a multi-range selection.
  const std::vector<Range>& extra_ranges() const { return extra_ranges_; }
  // A table selection: whole cells are selected, and the cell it started in.
  bool cell_selection() const { return cell_selection_; }
  std::optional<Offset> cell_anchor() const { return cell_anchor_; }
  // The style the next typed text takes at a collapsed caret.
  const std::optional<udf_model::CharStyle>& pending_style() const { return pending_style_; }
  Region region() const { return region_; }
  // True while typed characters merge into the last undo step.
  bool typing() const { return typing_; }
  // The key of the last deletion, merged alike: 0 none, 1 Backspace, 2 Delete.
  uint8_t last_delete() const { return last_delete_; }
  // Changed since it was opened or last marked clean (saved).
  bool is_dirty() const { return dirty_; }
  void mark_clean() { dirty_ = false; }
  // Advanced by every change of the document, undo and redo included; a
  // save reads it with the bytes it writes and marks clean only while it
  // has not moved on.
  uint64_t edit_generation() const { return edit_generation_; }
  // The state of the document, advanced with every change of it; and what
  // the edits since state `version` changed, when each of them recorded it
  // (none otherwise): what a relayout need not look at again.
  uint64_t doc_version() const { return doc_version_; }
  std::optional<DocChange> changes_since(uint64_t version) const;
  // The search: its query and case mode, the matches in text order, and the
  // current match's index.
  const std::string& search_query() const { return search_query_; }
  bool search_match_case() const { return search_case_; }
  const std::vector<Range>& search_matches() const { return search_matches_; }
  std::optional<std::size_t> search_current() const { return search_current_; }

  // --- state (offsets, selection) : offsets.cpp ---
  Offset text_len() const;
  std::vector<Range> selection_ranges() const;
  Range selection_bounds() const;
  std::vector<ParaSpan> region_spans() const;
  std::optional<ParaSpan> region_owner(Offset offset) const;

  // --- undo and redo : undo.cpp ---
  // History caps: at most kUndoMaxSteps snapshots, and older ones dropped
  // while the estimated cost exceeds kUndoMaxCost (the newest always stays).
  static constexpr std::size_t kUndoMaxSteps = 500;
  static constexpr std::size_t kUndoMaxCost = 0x10000000; // 256 MiB
  // Records the current state before an edit (one undo step; inside an open
  // undo group only the group's first call records).
  void snapshot();
  // Undo and redo; both do nothing on an empty history.
  void undo_step();
  void redo_step();
  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }
  // History views: the undo steps oldest first with their estimated costs
  // and the costs' sum, the redo steps newest last, the open groups' depth.
  const std::deque<Snapshot>& undo_history() const { return undo_; }
  const std::deque<std::size_t>& undo_costs() const { return undo_costs_; }
  std::size_t undo_cost_sum() const { return undo_cost_sum_; }
  const std::vector<Snapshot>& redo_history() const { return redo_; }
  uint32_t undo_group_depth() const { return group_depth_; }
  // Drops every undo and redo step (the document stays as it is).
  void clear_history();
  // Undo groups: edits between begin and the outermost end are one step.
  void begin_undo_group();
  void end_undo_group();
  // Memory estimate of a state: text bytes plus every attribute key and value
  // byte plus 64 per inline item, saturating.
  static std::size_t state_cost(std::string_view text,
                                const std::vector<udf_model::Element>& elements);

  // --- caret, selection and movement : caret.cpp ---
  // Caret bounds (first, last) of the current region and of the body; none
  // when the region has no text of its own to bound it.
  std::optional<Range> region_caret_bounds() const;
  std::optional<Range> body_caret_bounds() const;
  Offset clamp_to_region(Offset offset) const;
  // The start of the body's first paragraph (its first caret position when
  // it has none): where a new editor's caret and one leaving a header or
  // footer without an offset go.
  Offset body_start() const;
  // Moves a caret off the body's final terminator.
  Offset snap_off_terminator(Offset offset) const;
  // A caret on a page break's own line feed moves past it (may add a paragraph).
  Offset escape_page_break_slot(Offset offset);
  void clamp_caret_before_final_newline();
  // Collapse the selection; each clears the pending style and cell selection.
  void set_caret(Offset offset);
  void set_selection(Offset anchor_at, Offset head_at);
  void extend_to(Offset offset);
  // True when the click selected a typed list marker.
  bool click_caret(Offset offset);
  void move_left(bool extend);
  void move_right(bool extend);
  void move_word_left(bool extend);
  void move_word_right(bool extend);
  void move_doc_start(bool extend);
  void move_doc_end(bool extend);
  // Word boundaries over UTF-8 text, offsets in characters.
  static Offset word_left_of(std::string_view text, Offset offset);
  static Offset word_right_of(std::string_view text, Offset offset);
  void select_word_at(Offset offset);
  void select_line_at(Offset offset);

  // --- typing, insertion and deletion : typing.cpp ---
  // Public edits: each one undo step (typed characters merge).
  void insert(std::string_view text);
  void press_enter();
  void insert_page_break();
  void backspace();
  void delete_forward();
  void delete_word_back();
  void delete_word_forward();
  // Rich copy and paste of styled segments.
  std::vector<RunSeg> selected_runs() const;
  void paste_runs(const std::vector<RunSeg>& segments);

  // --- character and paragraph formatting : formatting.cpp ---
  // Mutations are in formatting.h (CharMutation, ParaMutation and makers).
  void apply_char_style(const std::function<void(udf_model::CharStyle&)>& mutation);
  void apply_paragraph_style(const std::function<void(udf_model::Paragraph&)>& mutation);
  // Both clears (character and paragraph) as one undo step.
  void clear_formatting();
  udf_model::CharStyle effective_caret_style() const;
  udf_model::CharStyle caret_char_style() const;
  bool selection_all_bold() const;
  bool selection_all_italic() const;
  bool selection_all_underline() const;
  bool selection_all_strike() const;
  bool selection_all_superscript() const;
  bool selection_all_subscript() const;
  std::optional<float> selection_size_pt() const;
  std::optional<std::string> selection_family() const;
  udf_model::ParagraphStyle current_paragraph_style() const;
  Alignment current_alignment() const;

  // --- typed list editing : text_list_edit.cpp ---
  // A typed list item: region paragraph index, marker start and length.
  struct TextListItem {
    std::size_t index = 0;
    Offset start = 0;
    Offset length = 0;
    friend bool operator==(const TextListItem&, const TextListItem&) = default;
  };
  std::size_t insert_text_list(bool numbered);
  std::size_t insert_text_list_fmt(const text_list::ListFormat& format);
  std::size_t clear_text_list();
  std::size_t apply_text_list(const std::optional<text_list::ListFormat>& format);
  std::optional<TextListItem> text_list_item_at(Offset offset) const;
  // As text_list_item_at, with the document's paragraph spans already known.
  std::optional<TextListItem> text_list_item_in(const std::vector<ParaSpan>& spans,
                                                Offset offset) const;
  std::vector<Range> linked_list_markers() const;
  bool text_list_indent(int32_t delta);
  // `spans`: the document's paragraph spans when the caller has them.
  bool list_marker_backspace(const std::vector<ParaSpan>* spans = nullptr);
  bool continue_text_list();
  std::optional<text_list::ListFormat> current_text_list_format() const;
  MarkerKind text_list_marker_kind() const;

  // --- tables : tables.cpp ---
  // Structure edits of the caret's table; each is one undo step and does
  // nothing (no step) when the caret is not in a table cell.
  void insert_table(std::size_t rows, std::size_t cols);
  void insert_row(bool above);
  void delete_row();
  void insert_column(bool left);
  void delete_column();
  bool merge_cells();
  bool split_cell();
  void delete_table();
  // Before saving: widths for merged rows without valid ones, and the cell
  // paragraph indents; no snapshot. True when anything changed.
  bool normalize_table_cells();
  // Collapses the caret at the start of a cell (indices clamped).
  void caret_into_cell(std::size_t table, std::size_t row, std::size_t cell);
  void caret_into_cell(const TableRef& table, std::size_t row, std::size_t cell);

  // --- table navigation, selection and appearance : table_nav.cpp ---
  CellMove cell_enter();
  CellMove cell_tab(bool forward);
  std::optional<Offset> cell_tab_target(bool forward) const;
  // Table selections (set cell_selection); false outside a table.
  bool select_cell();
  bool select_row();
  bool select_column();
  bool select_table();
  bool select_column_in(std::size_t table, std::size_t column);
  bool select_column_in(const TableRef& table, std::size_t column);
  // table_start: the start of the table's top-level span.
  bool select_row_at(Offset table_start, std::size_t row);
  bool select_column_at(Offset table_start, std::size_t column);
  std::optional<Offset> current_table_start() const;
  // The width kind and the preferred width's percentage.
  std::pair<TableWidth, float> table_state() const;
  void set_table_border(std::string_view mode);
  // Colours are 0xRRGGBB; widths in points.
  void set_table_border_style(bool has_color, uint32_t color, bool has_width, float width);
  void set_cell_background(bool has_color, uint32_t color);
  void set_table_column_spans(std::span<const float> weights);
  void set_table_preferred_width(bool has_width, float percent);

  // --- regions, header, footer and page numbers : regions.cpp ---
  // Makes sure the "header" (true) or "footer" block exists; creating one is
  // an undo step and keeps the caret on the same body character.
  void ensure_hf_element(bool header);
  // False when the header or footer block has no character to hold the caret
  // (the region stays body).
  bool enter_region(Region region, bool has_offset, uint32_t offset);
  // Back to the body; a given offset is clamped into the body's bounds.
  void exit_region(bool has_offset, uint32_t offset);
  void set_page_number(const PageNumberSpec& spec);
  std::optional<PageNumberSpec> page_number_config() const;
  // True when numbering is now on.
  bool toggle_page_number();
  // Before saving: a "pageNumber-spec" of "auto" becomes the fallback; no
  // undo step. True when a value was replaced.
  bool repair_page_number_spec();
  // Margins as displayed; landscape stores them turned for the portrait sheet.
  void set_page_format(uint8_t paper, uint8_t orientation, double left, double right, double top,
                       double bottom, double header_offset, double footer_offset);
  void set_bg_image(std::optional<udf_model::AttrMap> attrs);

  // --- named styles and paragraph resolvers : styles.cpp ---
  // Creates or updates a style (never creates "default" or "hvl-default");
  // false when nothing was done.
  bool add_style(std::string_view name, std::optional<std::string_view> label,
                 udf_model::AttrMap attrs);
  // False for the base styles, an empty name or an unknown style.
  bool delete_style(std::string_view name);
  // (name, label) in document order; the label falls back to the name.
  std::vector<std::pair<std::string, std::string>> style_list() const;
  std::vector<std::pair<std::string, std::string>> style_attrs(std::string_view name) const;
  // Sets (or, with none, removes) the selected paragraphs' "resolver" and
  // clears their direct paragraph and character formatting.
  void apply_paragraph_resolver(std::optional<std::string_view> name);
  std::optional<std::string> current_paragraph_resolver() const;

  // --- images, barcodes and formulas : media.cpp ---
  // Each insertion puts one placeholder character at the caret and is one
  // undo step; the caret ends after the media.
  void insert_media_paragraph(std::string_view name, udf_model::AttrMap attrs);
  void insert_image_exact(std::string_view data, float width, float height);
  // Shrinks the picture to the page's content width, or to max_width when it
  // is above 8 and smaller.
  void insert_image_max(std::string_view data, float width, float height, float max_width);
  void insert_barcode(std::string_view data);
  void insert_formula(std::string_view png, float width, float height, std::string_view latex,
                      float formula_size, float descent);
  // The setters act on the "image" inlines starting at the offset; false when
  // no paragraph holds the offset (no undo step then).
  bool set_formula(Offset offset, std::string_view png, float width, float height,
                   std::string_view latex, float formula_size, float descent);
  bool resize_image(Offset offset, float width, float height);
  bool toggle_image_border(Offset offset);
  // Puts a lone top-level image into a borderless two-column table beside an
  // empty paragraph (side 0: text column first). False when refused (also
  // while a header or footer is edited).
  bool wrap_image_in_table(Offset offset, uint8_t side);
  std::optional<std::string> formula_latex_at(Offset offset) const;
  std::optional<float> formula_size_at(Offset offset) const;
  std::vector<DollarMathSpan> dollar_math_spans() const;

  // --- case conversion : case_conv.cpp ---
  // Converts the primary selection's letter case as one undo step, keeping
  // every character's formatting.
  void change_case(CaseMode mode);

  // --- search, replace and hyperlinks : search.cpp ---
  std::size_t search(std::string_view query, bool match_case);
  void refresh_matches();
  void refresh_search();
  void clear_search();
  // Both move through the matches of the region being edited only, wrapping.
  std::optional<Range> find_next();
  std::optional<Range> find_prev();
  bool replace_current(std::string_view replacement);
  std::size_t replace_all(std::string_view replacement);
  std::string url_at(Offset offset) const;
  void apply_hyperlink(std::string_view url);
  bool autolink_at_caret();
  // Whether autolink_at_caret would make a link (nothing is changed).
  bool autolink_applies() const { return autolink_before_caret().has_value(); }

  // --- attribute lists and list conversion : attr_lists.cpp ---
  void toggle_bullet();
  void toggle_numbered();
  bool change_list_level(int32_t delta);
  void set_list_number_type(std::string_view value);
  std::string current_number_type() const;
  bool autocorrect_list_at_caret();
  // Whether autocorrect_list_at_caret would make a list (nothing is changed).
  bool autocorrect_list_applies() const { return typed_list_marker().has_value(); }
  // The paragraphs a list conversion visits: the whole region, those whose
  // span overlaps [from, to), or those starting at one of sorted offsets.
  struct ListScope {
    enum class Kind : uint8_t { WholeRegion, CharRange, Starts };
    Kind kind = Kind::WholeRegion;
    Range range{0, 0};
    std::vector<Offset> starts;
  };
  std::size_t convert_lists_scoped(bool to_typed, const ListScope& scope);
  std::size_t convert_all_lists(bool to_typed);

  // --- paste fragments and tab grids : paste.cpp ---
  // The records of a paste fragment (also named editor_core::PastePara,
  // PasteTable and PasteBlock in paste.h, which holds the free functions).
  struct PastePara {
    std::vector<RunSeg> runs; // no segment holds a line feed
    // "NUMBER_TYPE_..." value, a typed list code, "•", or "" for the default
    // numbering; none outside lists.
    std::optional<std::string> list_code;
    uint8_t level = 1;
    std::optional<udf_model::ParagraphStyle> style;
  };
  struct PasteTable {
    std::vector<std::vector<std::vector<PastePara>>> rows; // rows, cells, paragraphs
    std::vector<float> weights;                            // column weights
    std::optional<std::string> border;                     // the table's "border" value
  };
  struct PasteBlock : std::variant<PastePara, PasteTable> {
    using variant::variant;
    const PastePara* para() const { return std::get_if<PastePara>(this); }
    const PasteTable* table() const { return std::get_if<PasteTable>(this); }
  };
  // Paste modes: pasted lists become attribute lists or typed markers, or
  // stay as they come. The values are the engine interface's codes.
  enum class PasteLists : uint8_t { AsAttributes = 0, AsTyped = 1, AsTheyCome = 2 };
  static constexpr PasteLists kPasteListsAsAttributes = PasteLists::AsAttributes;
  static constexpr PasteLists kPasteListsAsTyped = PasteLists::AsTyped;
  static constexpr PasteLists kPasteListsAsTheyCome = PasteLists::AsTheyCome;
  // Inserts a fragment at the caret as one undo step.
  void insert_fragment_blocks(std::vector<PasteBlock> blocks);
  void insert_fragment_blocks_as(std::vector<PasteBlock> blocks, PasteLists mode);
  // The fragment of every selection range, in order.
  std::vector<PasteBlock> selected_blocks() const;
  // Tab grids (each one undo step when it changes something).
  bool extend_tab_grid(float step);
  bool apply_word_tab_grid();

  // --- selection export : export.cpp ---
  // Clipboard renderings of the selection. Plain text covers every range;
  // HTML (a fragment, empty when collapsed) and RTF the primary range only.
  // RTF is none for a collapsed selection, table cells or media.
  std::string selected_text() const;
  std::string selected_html() const;
  std::optional<std::string> selected_rtf() const;

private:
  // What autolink_at_caret and autocorrect_list_at_caret find before the
  // caret: the word [start, end) and its link target; the paragraph that
  // starts with a typed list marker and a space, and the list's kind.
  struct AutoLink {
    Offset start = 0, end = 0;
    std::string target;
  };
  std::optional<AutoLink> autolink_before_caret() const;
  struct TypedListMarker {
    ParaSpan owner;
    bool bullet = false;
  };
  std::optional<TypedListMarker> typed_list_marker() const;

  friend EditorState& internal::state(Editor& editor);
  friend const EditorState& internal::state(const Editor& editor);
  friend struct internal::Blocks;

  // --- building blocks: edits without an undo step, for the operations
  // above; editor-core's helpers outside the class call them through
  // internal::Blocks (editor-core/blocks.h) ---
  // typing.cpp
  // insert's general way: the text replaces the selection; `snapshot_taken`
  // when the undo step was already recorded for it.
  void insert_general(std::string_view text, bool snapshot_taken);
  void insert_raw(std::string_view text);              // at head; moves the caret past it
  void insert_plain(Offset at, std::string_view text); // no line feeds in text
  void insert_newlines(Offset at, Offset n);
  void split_paragraph(Offset at);
  void delete_selection_internal();
  // `spans`: the document's paragraph spans when the caller has them.
  void delete_range_internal(Offset a, Offset b, const std::vector<ParaSpan>* spans = nullptr);
  void remove_text_span(Offset a, Offset b);
  void splice_text(Offset start, Offset end, std::string_view text);
  // text_list_edit.cpp; chars: the document text decoded once.
  std::optional<text_list::ListFormat> resolve_list_format(const std::vector<ParaSpan>& paras,
                                                           std::size_t index,
                                                           std::u32string_view chars) const;
  std::optional<std::pair<std::size_t, std::size_t>> renumber_text_list(std::size_t index);
  void replace_list_marker(Offset at, Offset old_length, std::string_view marker);
  // tables.cpp. Paste inserts its tables through insert_table_internal_opts;
  // with_runs gives every new cell paragraph a run over its line feed. A merge
  // joins the merged cell's paragraphs into one.
  void insert_table_internal_opts(std::size_t rows, std::size_t cols, bool with_runs);
  void join_cell_paragraphs(std::size_t table, std::size_t row, std::size_t cell);
  void join_cell_paragraphs(const TableRef& table, std::size_t row, std::size_t cell);
  // paste.cpp. Paragraph starts whose lists a scoped conversion should see
  // are appended to `touched`.
  void insert_paras_at_caret(const std::vector<PastePara>& paras, bool apply_first_style,
                             std::vector<Offset>& touched);
  PastePara paste_para(const ParaPath& path, Range range, bool no_runs) const;
  // export_html.cpp: the HTML of the selected part of one paragraph and its
  // list tag ("ul", "ol", or none); the HTML of the styled segments of a range.
  std::pair<std::string, std::optional<std::string>> para_html(const ParaPath& path, Range range,
                                                               bool no_runs) const;
  std::string runs_html(Range range) const;
};

namespace internal {
inline EditorState& state(Editor& editor) {
  return editor;
}
inline const EditorState& state(const Editor& editor) {
  return editor;
}
} // namespace internal

} // namespace editor_core
