// The editing exports beside those of exports.h: typing and deletion, undo
// groups, the clipboard (own copy, plain text and the binary paste fragment),
// character and paragraph formatting with their state getters, and the
// structural exports (tables, lists, styles, media, page numbers, search,
// tab grids). Same argument conventions as exports.h.
#pragma once

#include <cstdint>

extern "C" {

// --- typing and deletion ---
void nr_enter();
void nr_backspace();
void nr_delete();
void nr_delete_word_back();
void nr_delete_word_forward();
void nr_insert_page_break();

// --- undo and redo ---
void nr_undo();
void nr_redo();
int32_t nr_can_undo();
int32_t nr_can_redo();
// The fuzz program passes 0 or 1 here at random points, so a close without an open, a second open
// and a group that is never closed all have to be survivable.
void nr_undo_group(int32_t begin);

// --- clipboard ---
uint64_t nr_copy();
// Packed as address << 32 | length: 5 bytes at address 16 come back as 0x1000000005. The caller
// owns the buffer and hands both halves to nr_free; the empty result has address 1 and length 0,
// which nr_free ignores.
uint64_t nr_selected_text();
uint64_t nr_selected_html();
uint64_t nr_selected_rtf();
// The text pair sits between the two modes. All four parameters are 32-bit integers that convert
// into each other silently, so swapped arguments still compile.
void nr_paste(int32_t rich_mode, uint32_t text, uint32_t text_len, int32_t list_mode);
// Takes binary data, not text: the fuzz program passes up to 255 arbitrary bytes, so a malformed
// or cut-off fragment must not end in a fatal error.
void nr_paste_fragment(int32_t paste_mode, uint32_t bytes, uint32_t bytes_len, int32_t list_mode);

// --- character formatting ---
void nr_format(int32_t code);
void nr_font_family(uint32_t family, uint32_t family_len);
void nr_font_size(float points);
void nr_font_size_delta(float points);
void nr_char_color(int32_t foreground, int32_t background);
void nr_change_case(int32_t code);
// The result is a buffer to free with nr_free, also when the caller only wants nr_apply_format,
// which takes no argument, to follow.
uint64_t nr_copy_format();
void nr_apply_format();

// --- state getters ---
int32_t nr_state_bold();
int32_t nr_state_italic();
int32_t nr_state_underline();
int32_t nr_state_strike();
int32_t nr_state_sub();
int32_t nr_state_sup();
uint64_t nr_state_font_family();
float nr_state_font_size();
int32_t nr_state_alignment();
uint64_t nr_para_state();

// --- paragraph formatting ---
void nr_para_spacing(float line_spacing, float space_above, float space_below);
void nr_set_indents(float left, float right, float first_line);
void nr_indent(float delta);
void nr_set_tab(float position, int32_t alignment, float old_position);
void nr_remove_tab(float position);
void nr_clear_tabs();

// --- tables ---
void nr_insert_table(int32_t rows, int32_t columns);
void nr_insert_row(int32_t above);
void nr_insert_column(int32_t left);
void nr_delete_row();
void nr_delete_column();
void nr_delete_table();
int32_t nr_merge_cells();
int32_t nr_split_cell();
int32_t nr_cell_enter();
int32_t nr_cell_tab(int32_t forward);
void nr_set_table_border(uint32_t mode, uint32_t mode_len);
void nr_set_table_border_style(int32_t color, float width);
void nr_set_table_width(float percent);
void nr_set_col_spans(uint32_t text, uint32_t text_len);
void nr_set_cell_background(int32_t color);
float nr_table_state();
int32_t nr_select_table_part(int32_t part);
int32_t nr_select_row_at(int32_t table_start, int32_t row);
int32_t nr_select_column_at(int32_t table_start, int32_t column);

// --- lists ---
void nr_toggle_bullet();
void nr_toggle_numbered();
int32_t nr_change_list_level(int32_t delta);
void nr_set_number_type(uint32_t text, uint32_t text_len);
int32_t nr_convert_lists(int32_t to_typed);
int32_t nr_text_list(int32_t numbered);
int32_t nr_text_list_fmt(uint32_t code, uint32_t code_len);
int32_t nr_text_list_clear();
int32_t nr_text_list_indent(int32_t delta);
int32_t nr_text_list_kind();
uint64_t nr_text_list_code();
int32_t nr_autocorrect_list();

// --- named styles ---
void nr_add_style(uint32_t spec, uint32_t spec_len);
void nr_apply_style(uint32_t name, uint32_t name_len);
void nr_delete_style(uint32_t name, uint32_t name_len);
uint64_t nr_style_names();
uint64_t nr_style_attrs(uint32_t name, uint32_t name_len);
uint64_t nr_current_style();

// --- images, barcodes, QR Codes and formulas in the text ---
void nr_insert_image(uint32_t data, uint32_t data_len, float width, float height);
void nr_insert_barcode(uint32_t text, uint32_t text_len);
void nr_insert_qr(uint32_t text, uint32_t text_len, float side);
int32_t nr_barcode_ok(uint32_t text, uint32_t text_len);
int32_t nr_qr_ok(uint32_t text, uint32_t text_len);
uint64_t nr_barcode_preview(uint32_t text, uint32_t text_len);
uint64_t nr_qr_preview(uint32_t text, uint32_t text_len);
void nr_resize_image(int32_t offset, float width, float height);
void nr_image_border(int32_t offset);
void nr_wrap_image(int32_t offset, int32_t image_left);
void nr_insert_formula(uint32_t latex, uint32_t latex_len);
// Returns nothing, so a caller cannot tell from the call whether a formula was replaced;
// set_formula_latex reports false when the LaTeX renders nothing or no formula stands at the
// offset.
void nr_set_formula(int32_t offset, uint32_t latex, uint32_t latex_len);
// Working from the last span back keeps the earlier offsets valid: with spans at 5 and 20,
// replacing the one at 20 first leaves 5 where it was.
int32_t nr_convert_dollar_math(int32_t word_mode);
uint64_t nr_formula_latex(int32_t offset);
float nr_formula_size(int32_t offset);

// --- page numbers ---
void nr_set_page_number(uint32_t spec, uint32_t spec_len);
uint64_t nr_page_number_state();
int32_t nr_toggle_page_number();

// --- hyperlinks, search and replace ---
void nr_apply_hyperlink(uint32_t url, uint32_t url_len);
int32_t nr_autolink();
int32_t nr_search_set(uint32_t text, uint32_t text_len, int32_t match_case);
int32_t nr_search_count();
int32_t nr_search_current();
// May come before any nr_search_set, or after edits that moved the matches; the fuzz program calls
// them in any order.
int32_t nr_search_next();
int32_t nr_search_prev();
void nr_search_refresh();
void nr_search_clear();
uint64_t nr_search_rects();
int32_t nr_replace_current(uint32_t text, uint32_t text_len);
int32_t nr_replace_all(uint32_t text, uint32_t text_len);

// --- tab grids ---
int32_t nr_word_tab_grid();
// The fuzz program passes 0, negative, tiny and NaN steps, so code that divides by the step or
// loops in steps of it must reject those first.
int32_t nr_extend_tab_grid(float step);

} // extern "C"
