// The exported interface of the engine module as C functions, so that native
// code and tests call the same exports the web front end calls. Text and
// byte arguments are (address, length) pairs of engine memory; variable
// results are packed as (address << 32) | length (editor_wasm::kEmptyResult
// when empty) and released with nr_free.
#pragma once

#include <cstdint>

extern "C" {

// --- frame ---
void nr_init();
uint32_t nr_alloc(int32_t length);
void nr_free(uint32_t address, int32_t length);
#if !defined(__wasm__)
// Native builds: the bytes behind an engine address (linear memory stand-in).
uint8_t* nr_native_memory(uint32_t address, uint32_t length);
#endif

// --- fonts, lifecycle, saving, page format and background ---
void nr_add_font(uint32_t family, uint32_t family_len, int32_t bold, int32_t italic, uint32_t bytes,
                 uint32_t bytes_len);
int32_t nr_build_fonts();
int32_t nr_load_more_fonts();
uint64_t nr_font_families();
uint64_t nr_document_families();
uint64_t nr_parsed_families();
int32_t nr_font_covers(int32_t code_point);
int32_t nr_new();
int32_t nr_parse(uint32_t bytes, uint32_t bytes_len);
int32_t nr_open_parsed();
int32_t nr_open(uint32_t bytes, uint32_t bytes_len);
uint64_t nr_open_error();
int32_t nr_layout_rest();
int32_t nr_layout_pending();
uint64_t nr_save();
uint64_t nr_save_fast();
int32_t nr_is_dirty();
void nr_mark_saved();
// The document's edit generation: read with the bytes of nr_save or
// nr_save_fast, it names the state they hold.
int32_t nr_edit_generation();
// Marks the document saved when it is still at that generation: 1, or 0
// (and still dirty) when it changed since those bytes were taken.
int32_t nr_mark_saved_at(int32_t generation);
uint64_t nr_page_format();
void nr_set_page(int32_t paper, int32_t orientation, float left, float right, float top,
                 float bottom, float header_offset, float footer_offset);
float nr_page_w_pt();
float nr_page_h_pt();
float nr_margin_left_pt();
float nr_margin_right_pt();
float nr_margin_top_pt();
float nr_margin_bottom_pt();
uint64_t nr_bg_state();
void nr_set_bg_image(uint32_t spec, uint32_t spec_len);
uint64_t nr_document_bg_module();
int32_t nr_add_bg_module(uint32_t id, uint32_t id_len, uint32_t bytes, uint32_t bytes_len);

// --- scale, strips and page metrics ---
int32_t nr_strip_h_px();
void nr_set_scale(float scale);
int32_t nr_n_pages();
uint64_t nr_dirty_strips(int32_t page);
uint64_t nr_render_strip(int32_t page, int32_t strip);
// The page shift of the last relayout as {"from":F,"by":B}: old pages from
// F on are now B pages further (B 0: none); a front end that moves its page
// images so calls nr_follow_page_shift (1 when the signatures followed).
uint64_t nr_page_shift();
int32_t nr_follow_page_shift();
void nr_invalidate();
void nr_toggle_marks();
int32_t nr_state_marks();
void nr_set_mode(int32_t mode);
float nr_body_top_pt();
float nr_body_bottom_pt();
uint64_t nr_table_guides();
uint64_t nr_all_table_guides();

// --- caret, selection, regions and hit testing ---
int32_t nr_caret_valid();
int32_t nr_caret_page();
float nr_caret_x();
float nr_caret_top();
float nr_caret_h();
int32_t nr_caret_off();
int32_t nr_sel_start();
int32_t nr_has_multi_selection();
int32_t nr_region();
void nr_set_caret(int32_t offset);
void nr_set_selection(int32_t anchor, int32_t head);
void nr_extend_to(int32_t offset);
int32_t nr_click_caret(int32_t offset);
void nr_move(int32_t code, int32_t extend);
void nr_select_all();
void nr_select_word(int32_t page, float x, float y, int32_t line);
int32_t nr_hit_test(int32_t page, float x, float y);
uint64_t nr_sel_rects();
uint64_t nr_list_link_rects();
int32_t nr_image_at(float x, float y, int32_t page);
uint64_t nr_image_box(int32_t offset);
uint64_t nr_url_at(int32_t offset);
int32_t nr_enter_region(int32_t region, int32_t offset);
int32_t nr_exit_region(int32_t offset);

// --- typing (the one edit export the strip bench needs) ---
void nr_insert(uint32_t text, uint32_t text_len);

// --- formula editor and formula settings ---
void nr_math_begin(uint32_t text, uint32_t text_len);
void nr_math_end();
uint64_t nr_math_latex();
uint64_t nr_math_selected_latex();
uint64_t nr_math_render();
void nr_math_char(int32_t code_point);
void nr_math_insert(int32_t code);
void nr_math_fenced(int32_t left, int32_t right);
void nr_math_matrix(int32_t rows, int32_t columns, int32_t style);
int32_t nr_math_matrix_op(int32_t code);
void nr_math_bigop(int32_t code_point);
void nr_math_accent(int32_t kind);
void nr_math_func(uint32_t name, uint32_t name_len);
void nr_math_insert_latex(uint32_t latex, uint32_t latex_len);
void nr_math_backspace();
void nr_math_delete();
void nr_math_delete_selection();
void nr_math_nav(int32_t direction);
void nr_math_select(int32_t direction);
void nr_math_select_all();
void nr_math_vnav(int32_t direction);
void nr_math_click(float x, float y);
void nr_math_extend(float x, float y);
int32_t nr_math_has_selection();
int32_t nr_math_bold_selection();
int32_t nr_math_italic_selection();
int32_t nr_math_font_selection(int32_t family);
int32_t nr_math_undo();
int32_t nr_math_redo();
void nr_set_formula_font(uint32_t family, uint32_t family_len);
void nr_set_formula_size(float points);
void nr_set_formula_italic(int32_t mode);
void nr_set_formula_bold(int32_t bold);

} // extern "C"
