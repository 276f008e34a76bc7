// The master table: every command the page can call, in one list. A row
// without a body belongs to a part of the program not built yet and answers
// "Command <name> not found" until its body is filled in.
#include "app/ipc/command_table.h"

#include <map>

#include "app/commands/desktop_commands.h"
#include "app/commands/doc_files.h"
#include "app/commands/engine_fonts.h"
#include "app/commands/file_probes.h"
#include "app/commands/integration_commands.h"
#include "app/commands/native_editing.h"
#include "app/commands/print_commands.h"
#include "app/commands/recent.h"
#include "app/commands/startup_commands.h"
#include "app/commands/update_commands.h"
#include "app/commands/window_commands.h"
#include "app/commands/window_processes.h"
#include "app/ipc/window.h"
#include "app/services/app_state.h"
#include "app/services/atomic_write.h"
#include "app/services/engine_module.h"
#include "app/services/recovery.h"
#include "udf-pkcs11/modules.h"
#include "udf-pkcs11/sign_commands.h"

// The signing records as answers: their JSON as the signing module writes it.
namespace norvak_app {
// nlohmann's JSON library converts a user type by calling a two-argument to_json(json, value).
// This overload supplies that form and forwards to the one-argument to_json, which returns
// finished JSON. The argument counts differ, so the inner call does not recurse into this
// function.
void to_json(ipc::OrderedJson& j, const CardListing& listing) {
  j = to_json(listing);
}
// Same bridge for the signature status. The assignment replaces whatever j held before, so nothing
// written to j earlier survives.
void to_json(ipc::OrderedJson& j, const SignatureStatus& status) {
  j = to_json(status);
}
} // namespace norvak_app

namespace norvak_app::ipc {
namespace {

using namespace decl;

// A call can arrive without a window, and then the result is null. The pick rows pass this pointer
// on unchecked, so the functions behind them have to cope with null themselves.
FileDialogs* dialogs_of(CallContext& c) {
  return c.window == nullptr ? nullptr : c.window->file_dialogs();
}
// Follows the same null rule as dialogs_of. The clip rows use it, and so do doc_copy and
// doc_paste, so those two can also be handed a null clipboard.
Clipboard* clipboard_of(CallContext& c) {
  return c.window == nullptr ? nullptr : c.window->clipboard();
}

// Runs a body over a copy of the stash (nothing when nothing is stashed); the
// stash itself stays as it is.
template <typename F> auto with_stash(CallContext& c, F&& f) {
  // This local owns the bytes that the span below points into, so it has to stay alive until f
  // returns. Working on a copy also means that a slow print or preview does not depend on the
  // stash staying unchanged meanwhile.
  const auto copy = c.state.stash.copy();
  // An empty optional means nothing is stashed. That differs from a stash of zero bytes, which
  // arrives as a span of length 0, so a body can tell the two apart.
  std::optional<std::span<const uint8_t>> stash;
  if (copy) {
    stash = std::span<const uint8_t>(copy->bytes);
  }
  // The body runs here, before the copy is destroyed, so its result must not keep the span or a
  // pointer into it. The auto return type also drops references, so the result leaves by value.
  return f(stash);
}

// A native command that takes the document's id alone.
CommandSpec native_row(std::string_view name, StateAnswer (*command)(AppState&, uint64_t)) {
  // The lambda captures the function pointer by value, so the finished row does not depend on this
  // call's parameters. The name arrives as a view, and the callers pass string literals, which
  // live as long as the program. A command with any further argument does not fit the pointer type
  // and needs a full row.
  return {.name = name,
          .mode = Mode::sync,
          .args = {u64("id")},
          .body = body([command](CallContext& c, uint64_t id) { return command(c.state, id); })};
}

// Each row with arguments states them twice: as keys in .args and as parameters of the body's
// lambda. Both lists must agree in order and type, which command_table_problems checks.
// CallContext& and Payload& are not arguments from the page, so .args leaves them out. Designated
// initializers must follow the field order of CommandSpec. A row that receives a secret, as
// sign_udf_file receives a pin, also sets .secret.
std::vector<CommandSpec> make_table() {
  return {
      // Start-up parameters, window readiness and shutdown.
      {.name = "app_layout", .mode = Mode::sync, .args = {}, .body = body([](CallContext& c) {
                                                               // app_layout produces no answer of its own, so the
                                                               // lambda returns std::monostate to give body a
                                                               // value. The other rows without a result do the
                                                               // same. The window pointer goes through unchecked
                                                               // and may be null.
                                                               app_layout(c.window);
                                                               return std::monostate();
                                                             })},
      {.name = "app_ready", .mode = Mode::sync, .args = {}, .body = body([](CallContext& c) {
                                                              // Readiness needs the application object as well as
                                                              // the window, so this row passes c.app too.
                                                              // open_new_window is the other row that does so.
                                                              app_ready(c.window, c.app);
                                                              return std::monostate();
                                                            })},
      {.name = "startup_file", .mode = Mode::sync, .args = {}, .body = body([](CallContext& c) {
                                                                 return startup_file(c.state);
                                                               })},
      {.name = "startup_empty", .mode = Mode::sync, .args = {}, .body = body([](CallContext& c) {
                                                                  return startup_empty(c.state);
                                                                })},
      {.name = "startup_info", .mode = Mode::sync, .args = {}, .body = body([](CallContext& c) {
                                                                 return startup_info(c.state);
                                                               })},
      {.name = "startup_page", .mode = Mode::sync, .args = {}, .body = body([] {
                                                                 // A body that needs neither the window nor the state
                                                                 // leaves out the CallContext parameter, and body
                                                                 // accepts both shapes. The rows from here to
                                                                 // startup_wasm take no input at all.
                                                                 return startup_page();
                                                               })},
      {.name = "startup_zoom", .mode = Mode::sync, .args = {}, .body = body([] {
                                                                 return startup_zoom();
                                                               })},
      {.name = "startup_tab", .mode = Mode::sync, .args = {}, .body = body([] {
                                                                return startup_tab();
                                                              })},
      {.name = "startup_new", .mode = Mode::sync, .args = {}, .body = body([] {
                                                                return startup_new();
                                                              })},
      {.name = "startup_edit", .mode = Mode::sync, .args = {}, .body = body([] {
                                                                 return startup_edit();
                                                               })},
      {.name = "startup_theme", .mode = Mode::sync, .args = {}, .body = body([] {
                                                                  return startup_theme();
                                                                })},
      {.name = "startup_wasm", .mode = Mode::sync, .args = {}, .body = body([] {
                                                                 return startup_wasm();
                                                               })},
      {.name = "post_open_info", .mode = Mode::sync, .args = {}, .body = body([](CallContext& c) {
                                                                   return post_open_info(c.state);
                                                                 })},
      // Document files and the raw IPC body.
      {.name = "read_file_bytes",
       .mode = Mode::sync,
       .args = {text("path")},
       .body = body(
           [](CallContext& c, const std::string& path) -> std::expected<RawBytes, std::string> {
             // The lambda spells out its return type because its two return statements have
             // different types, an unexpected error and a RawBytes, and deduction would fail
             // without it.
             auto bytes = read_file_bytes(c.state, path);
             if (!bytes) {
               return std::unexpected(std::move(bytes.error()));
             }
             // RawBytes gives this answer a type of its own, distinct from the plain byte vector
             // that recovery_read returns. The inner move hands over the buffer, so a large
             // document is not copied at this step.
             return RawBytes{std::move(*bytes)};
           })},
      {.name = "write_file_bytes",
       .mode = Mode::sync,
       .args = {text("path"), bytes("bytes")},
       .body = body([](const std::string& path, const std::vector<uint8_t>& bytes) {
         // This row takes its bytes as a declared argument next to the path. save_udf_bytes,
         // autosave and stash_doc below read the whole request instead. The lambda's bytes
         // parameter hides the bytes() helper used in .args.
         return write_file_bytes(path, bytes);
       })},
      {.name = "save_udf_bytes", .mode = Mode::sync, .args = {}, .body = body([](Payload& request) {
                                                                   // Payload& hands the command the whole request by
                                                                   // non-const reference, so it does its own reading. A
                                                                   // body of this kind must leave .args empty, and
                                                                   // command_table_problems reports it otherwise.
                                                                   return save_udf_bytes(request);
                                                                 })},
      {.name = "autosave", .mode = Mode::sync, .args = {}, .body = body([](Payload& request) {
                                                             return autosave(request);
                                                           })},
      {.name = "stash_doc",
       .mode = Mode::sync,
       .args = {},
       .body = body([](CallContext& c, Payload& request) { return stash_doc(c.state, request); })},
      {.name = "last_import_report",
       .mode = Mode::sync,
       .args = {},
       .body = body([](CallContext& c) { return c.state.last_import_report.take(); })},
      // File probes, the current file and the moved-file lookup.
      {.name = "file_exists",
       .mode = Mode::blocking,
       .args = {text("path")},
       .body = body([](const std::string& path) { return file_exists(path); }),
       .panic_answer = "false"},
      {.name = "file_identity",
       .mode = Mode::blocking,
       .args = {text("path")},
       .body = body([](const std::string& path) { return file_identity(path); }),
       .panic_answer = "null"},
      {.name = "locate_renamed",
       .mode = Mode::blocking,
       .args = {text("path"), text("id")},
       .body = body([](const std::string& path, const std::string& id) {
         // The command name and the function name differ here: the page calls locate_renamed and
         // find_by_identity does the work. Both arguments are text, so swapping them would compile
         // and would also pass the table check.
         return find_by_identity(path, id);
       }),
       .panic_answer = "null"},
      {.name = "file_write_probe",
       .mode = Mode::sync,
       .args = {text("path")},
       .body = body([](const std::string& path) { return file_write_probe(path); })},
      {.name = "set_current_file",
       .mode = Mode::sync,
       .args = {text("path")},
       .body = body([](CallContext& c, std::string path) {
         // The path is taken by value and moved on, so the string built for this call can be
         // reused instead of copied again.
         set_current_file(c.state, std::move(path));
         return std::monostate();
       })},
      {.name = "close_document", .mode = Mode::sync, .args = {}, .body = body([](CallContext& c) {
                                                                   // This row works on the shared state and takes no
                                                                   // id. It is a different command from close_doc
                                                                   // further down, which closes one entry by its id.
                                                                   close_document(c.state);
                                                                   return std::monostate();
                                                                 })},
      // File dialogs and remembered folders.
      {.name = "pick_file",
       .mode = Mode::sync,
       .args = {opt_boolean("word")},
       .body = body([](CallContext& c, std::optional<bool> word) {
         // Leaving out word means the same as sending false, so pick_file sees a plain bool and
         // cannot tell the two cases apart.
         return pick_file(c.state, dialogs_of(c), word.value_or(false));
       })},
      {.name = "pick_save_path",
       .mode = Mode::sync,
       .args = {opt_text("default_name")},
       .body = body([](CallContext& c, const std::optional<std::string>& name) {
         // The name stays optional all the way down, so a missing name reaches pick_save_path as
         // nullopt and an empty one as an empty string. pick_pdf_path below keeps the same
         // distinction.
         return pick_save_path(c.state, dialogs_of(c), name);
       })},
      {.name = "pick_pdf_path",
       .mode = Mode::sync,
       .args = {opt_text("default_name")},
       .body = body([](CallContext& c, const std::optional<std::string>& name) {
         return pick_pdf_path(c.state, dialogs_of(c), name);
       })},
      {.name = "pick_image", .mode = Mode::sync, .args = {}, .body = body([](CallContext& c) {
                                                               return pick_image(c.state,
                                                                                 dialogs_of(c));
                                                             })},
      // Clipboard.
      {.name = "clip_read_text", .mode = Mode::sync, .args = {}, .body = body([](CallContext& c) {
                                                                   return clip_read_text(
                                                                       clipboard_of(c));
                                                                 })},
      {.name = "clip_read_html", .mode = Mode::sync, .args = {}, .body = body([](CallContext& c) {
                                                                   return clip_read_html(
                                                                       clipboard_of(c));
                                                                 })},
      {.name = "clip_read_image", .mode = Mode::sync, .args = {}, .body = body([](CallContext& c) {
                                                                    return clip_read_image(
                                                                        clipboard_of(c));
                                                                  })},
      {.name = "clip_write_text",
       .mode = Mode::sync,
       .args = {text("text")},
       .body = body([](CallContext& c, const std::string& text) {
         // The clipboard comes first and the text second, although the page sends only the text.
         // The pointer is null when the call has no window.
         return clip_write_text(clipboard_of(c), text);
       })},
      {.name = "clip_write_html",
       .mode = Mode::sync,
       .args = {text("html"), text("plain"), text("rtf")},
       .body = body([](CallContext& c, const std::string& html, const std::string& plain,
                       const std::string& rtf) {
         // All three arguments are required and all are text. The table check compares types and
         // not names, so the order html, plain, rtf has to be kept by hand in .args, in the lambda
         // and in this call.
         return clip_write_html(clipboard_of(c), html, plain, rtf);
       })},
      // Fonts for the engine.
      {.name = "wasm_font_meta", .mode = Mode::sync, .args = {}, .body = body([] {
                                                                   return wasm_font_meta();
                                                                 })},
      {.name = "wasm_font_meta_warm",
       .mode = Mode::sync,
       .args = {},
       .body = body([] { return wasm_font_meta_warm(); })},
      {.name = "wasm_fonts_for_family",
       .mode = Mode::sync,
       .args = {text("family")},
       .body = body([](const std::string& family) { return wasm_fonts_for_family(family); })},
      {.name = "wasm_font_list", .mode = Mode::sync, .args = {}, .body = body([] {
                                                                   return wasm_font_list();
                                                                 })},
      // Recent files and thumbnails.
      {.name = "recent_info",
       .mode = Mode::sync,
       .args = {texts("paths")},
       .body = body([](const std::vector<std::string>& paths) { return recent_info(paths); })},
      {.name = "recent_thumb",
       .mode = Mode::runtime,
       .args = {text("path"), u32("width_px")},
       .body = body(
           [](const std::string& path, uint32_t width_px) { return recent_thumb(path, width_px); }),
       .panic_answer = "null"},
      // Printers, printing, print preview.
      {.name = "list_printers", .mode = Mode::sync, .args = {}, .body = body([] {
                                                                  return list_printers();
                                                                })},
      {.name = "printer_caps",
       .mode = Mode::sync,
       .args = {text("printer")},
       .body = body([](const std::string& printer) { return printer_caps(printer); })},
      {.name = "print_with_settings",
       .mode = Mode::runtime,
       .args = {text("printer"), u32("orientation"), u32("paper"), u32("duplex"),
                boolean("grayscale"), u32("copies"), boolean("collate"), u32("scale_pct"),
                u32s("pages"), opt_text("out_path")},
       .body = body([](CallContext& c, const std::string& printer, uint32_t orientation,
                       uint32_t paper, uint32_t duplex, bool grayscale, uint32_t copies,
                       bool collate, uint32_t scale_pct, const std::vector<uint32_t>& pages,
                       const std::optional<std::string>& out_path) {
         // Naming every field matters here: five of the values are uint32_t and two are bool, so a
         // positional list could mix them up without a compile error. The lambda's parameters are
         // still positional and must follow .args.
         const PrintSettings settings{.printer = printer,
                                      .orientation = orientation,
                                      .paper = paper,
                                      .duplex = duplex,
                                      .grayscale = grayscale,
                                      .copies = copies,
                                      .collate = collate,
                                      .scale_pct = scale_pct,
                                      .pages = pages,
                                      .out_path = out_path};
         // Copying the pointer into a local lets the progress callback capture only the window and
         // not the call context. The window itself must outlive every progress call.
         Window* window = c.window;
         const PrintProgress progress = [window](std::string_view event, nlohmann::json payload) {
           // Without a window the progress events are dropped and printing goes on, so a missing
           // window is no reason to fail the job.
           if (window != nullptr) {
             // emit receives the payload as JSON text, so the object is serialised here, once per
             // event.
             window->emit(event, payload.dump());
           }
         };
         // Capturing by reference is fine because with_stash calls the lambda before it returns,
         // while settings and progress are still in scope. With nothing stashed,
         // print_with_settings still runs and gets an empty optional.
         return with_stash(
             c, [&](auto stash) { return print_with_settings(stash, settings, progress); });
       })},
      {.name = "render_page_preview",
       .mode = Mode::runtime,
       .args = {u32("page"), f32("px_per_pt")},
       .body = body([](CallContext& c, uint32_t page, float px_per_pt) {
         // The page number and the scale go through as the page sent them. No range is checked
         // here, so render_page_preview receives a page 0 or a scale of 0 unchanged.
         return with_stash(c,
                           [&](auto stash) { return render_page_preview(stash, page, px_per_pt); });
       })},
      {.name = "print_test_to_pdf",
       .mode = Mode::sync,
       .args = {text("path")},
       .body = body([](CallContext& c, const std::string& path) {
         // Uses the stash like the other print rows, but in sync mode, while print_with_settings
         // and render_page_preview use runtime mode.
         return with_stash(c, [&](auto stash) { return print_test_to_pdf(stash, path); });
       })},
      // PDF export.
      {.name = "export_pdf_to",
       .mode = Mode::sync,
       .args = {text("path"), opt_boolean("compress_images")},
       .body =
           body([](CallContext& c, const std::string& path, std::optional<bool> compress_images) {
             // A missing compress_images counts as false. Unlike the print rows, this one passes
             // the whole state instead of a stash copy, so export_pdf_command decides what it
             // reads from there.
             return export_pdf_command(c.state, path, compress_images.value_or(false));
           })},
      // Signing; sign_list_cards also carries the card detection's number.
      {.name = "sign_list_cards",
       .mode = Mode::sync,
       .args = {text("dll"), opt_text("path"), opt_u64("seq")},
       .body = body([](const std::string& dll, const std::optional<std::string>& path,
                       std::optional<uint64_t> seq) {
         // A call without seq is passed on as 0, so 0 cannot be told apart from a missing number.
         // The path keeps its optional form, and nullopt reaches sign_list_cards.
         return sign_list_cards(dll, path, seq.value_or(0));
       })},
      {.name = "sign_udf_file",
       .mode = Mode::sync,
       .args = {text("path"), text("dll"), text("pin"), u64("slot")},
       .body =
           body([](const std::string& path, const std::string& dll, std::string& pin,
                   uint64_t slot) { return sign_udf_file(path, dll, pin, slot, write_atomic); }),
       .secret = true},
      // The driver row's choices: the default module, p11-kit's registrations, vendor names.
      {.name = "sign_list_modules",
       .mode = Mode::sync,
       .args = {},
       .body =
           body([]() { return udf_pkcs11::module_choices(udf_pkcs11::system_module_registry()); })},
      {.name = "verify_signature",
       .mode = Mode::sync,
       .args = {text("path")},
       .body = body([](const std::string& path) { return verify_signature(path); })},
      {.name = "remove_signature",
       .mode = Mode::sync,
       .args = {text("path")},
       .body = body([](const std::string& path) { return remove_signature(path, write_atomic); })},
      // Updates (bodies in update_commands).
      {.name = "check_update_now",
       .mode = Mode::blocking,
       .args = {},
       .body = body([]() -> std::expected<OrderedJson, std::string> {
         // The local result is an expected value. An error is moved out and returned as the
         // command's error, and only a success reaches the conversion below.
         auto status = check_update_now();
         if (!status) {
           return std::unexpected(std::move(status.error()));
         }
         // Writing the value as text and parsing it again turns it into the OrderedJson that the
         // lambda declares. The keys keep the order in which dump wrote them.
         return OrderedJson::parse(status->dump());
       })},
      // The record keeps its declaration order, which pending_update_text writes.
      {.name = "pending_update",
       .mode = Mode::sync,
       .args = {},
       .body = body([]() -> std::expected<OrderedJson, std::string> {
         auto info = pending_update();
         if (!info) {
           return std::unexpected(std::move(info.error()));
         }
         // The trip through text is what preserves the order. OrderedJson keeps keys as they are
         // read, so {"b":1,"a":2} stays b, a, while nlohmann's default json type would sort it to
         // a, b.
         return OrderedJson::parse(pending_update_text(*info));
       })},
      {.name = "dismiss_update", .mode = Mode::sync, .args = {}, .body = body([] {
                                                                   return dismiss_update();
                                                                 })},
      // System integration and windows.
      {.name = "app_info",
       .mode = Mode::sync,
       .args = {},
       .body = body([]() -> std::expected<OrderedJson, std::string> {
         auto info = app_info();
         if (!info) {
           return std::unexpected(std::move(info.error()));
         }
         // Works like pending_update: app_info_text fixes the key order and the parse keeps it.
         // The text has to be valid JSON, because parse throws on anything else.
         return OrderedJson::parse(app_info_text(*info));
       })},
      {.name = "udf_default_handler",
       .mode = Mode::sync,
       .args = {},
       .body = body([] { return udf_default_handler(); })},
      {.name = "norvak_instance_count",
       .mode = Mode::sync,
       .args = {},
       .body = body([] { return norvak_instance_count(); })},
      {.name = "open_new_window",
       .mode = Mode::sync,
       .args = {text("path")},
       .body = body([](CallContext& c, std::string path) {
         // The path is moved into the call, so it must not be read afterwards. The page gets an
         // empty answer, which says nothing about the new window.
         open_new_window(std::move(path), c.app);
         return std::monostate();
       })},
      {.name = "set_fullscreen_smooth",
       .mode = Mode::sync,
       .args = {boolean("on")},
       .body = body([](CallContext& c, bool on) { return set_fullscreen_smooth(c.window, on); })},
      {.name = "set_window_bg",
       .mode = Mode::sync,
       .args = {text("hex")},
       .body = body([](CallContext& c, const std::string& hex) {
         // The colour text is passed on as received. Nothing here checks its form, and the page
         // gets the same empty answer whatever it sent.
         set_window_bg(c.window, hex);
         return std::monostate();
       })},
      {.name = "open_external",
       .mode = Mode::sync,
       .args = {text("url")},
       .body = body([](const std::string& url) { return open_external(url); })},
      {.name = "open_default_apps_settings",
       .mode = Mode::sync,
       .args = {},
       .body = body([] { return open_default_apps_settings(); })},
      {.name = "js_log",
       .mode = Mode::sync,
       .args = {text("msg")},
       .body = body([](const std::string& msg) { return js_log(msg); })},
      {.name = "wasm_stamp", .mode = Mode::sync, .args = {}, .body = body([] {
                                                               // The command name leaves out the verb: the function
                                                               // behind wasm_stamp is compute_wasm_stamp.
                                                               return compute_wasm_stamp();
                                                             })},
      // Recovery copies.
      {.name = "recovery_find",
       .mode = Mode::sync,
       .args = {text("key")},
       .body = body([](const std::string& key) { return recovery_find(key); })},
      {.name = "recovery_read",
       .mode = Mode::sync,
       .args = {text("key")},
       .body = body([](const std::string& key) -> std::expected<std::vector<uint8_t>, std::string> {
         auto copy = recovery_read(key);
         if (!copy) {
           return std::unexpected(std::move(copy.error()));
         }
         // The bytes are copied through iterators because the lambda promises a
         // std::vector<uint8_t>, whatever container recovery_read returned. An empty copy gives an
         // empty vector, which is a success and not an error.
         return std::vector<uint8_t>(copy->begin(), copy->end());
       })},
      {.name = "recovery_clear",
       .mode = Mode::sync,
       .args = {text("key")},
       .body = body([](const std::string& key) {
         // The answer is empty whether or not a copy existed under this key, so the page cannot
         // learn from it that something was removed.
         recovery_clear(key);
         return std::monostate();
       })},
      {.name = "recovery_rename",
       .mode = Mode::sync,
       .args = {text("old"), text("new")},
       .body = body([](const std::string& old_key, const std::string& new_key) {
         // The page's keys are old and new. The parameters need other names because new is a C++
         // keyword. Both are text, so the table check would not notice if they were swapped.
         recovery_rename(old_key, new_key);
         return std::monostate();
       })},
      {.name = "recovery_orphans", .mode = Mode::sync, .args = {}, .body = body([] {
                                                                     return recovery_orphans();
                                                                   })},
      // The native editing path: the document table.
      {.name = "doc_new", .mode = Mode::sync, .args = {}, .body = body([](CallContext& c) {
                                                            return doc_new(c.state);
                                                          })},
      {.name = "open_doc",
       .mode = Mode::sync,
       .args = {text("path")},
       .body = body([](CallContext& c, const std::string& path) { return open_doc(c.state, path); })},
      {.name = "close_doc",
       .mode = Mode::sync,
       .args = {u64("id")},
       .body = body([](CallContext& c, uint64_t id) {
         // This closes one document by id, and the id comes from the page unchecked. close_doc
         // therefore has to handle an id that is unknown or already closed.
         close_doc(c.state, id);
         return std::monostate();
       })},
      {.name = "doc_state",
       .mode = Mode::sync,
       .args = {u64("id")},
       .body = body([](CallContext& c, uint64_t id) { return doc_state(c.state, id); })},
      {.name = "doc_save",
       .mode = Mode::sync,
       .args = {u64("id"), opt_text("path")},
       .body = body([](CallContext& c, uint64_t id, const std::optional<std::string>& path) {
         // A call without a path reaches doc_save as nullopt, which differs from an empty string.
         // The choice of target is therefore made in doc_save and not in this row.
         return doc_save(c.state, id, path);
       })},
      // Text editing and undo.
      {.name = "doc_insert",
       .mode = Mode::sync,
       .args = {u64("id"), text("text")},
       .body = body([](CallContext& c, uint64_t id, const std::string& text) {
         // The text argument is why this command has a full row. The editing commands after it
         // need only the id and go through native_row.
         return doc_insert(c.state, id, text);
       })},
      native_row("doc_backspace", doc_backspace),
      native_row("doc_delete", doc_delete),
      native_row("doc_delete_word_back", doc_delete_word_back),
      native_row("doc_delete_word_forward", doc_delete_word_forward),
      native_row("doc_enter", doc_enter),
      native_row("doc_insert_page_break", doc_insert_page_break),
      native_row("doc_undo", doc_undo),
      native_row("doc_redo", doc_redo),
      // Caret and selection.
      {.name = "doc_caret_set",
       .mode = Mode::sync,
       .args = {u64("id"), u64("off")},
       .body = body([](CallContext& c, uint64_t id, uint64_t off) {
         // The offset is unsigned and is not compared with the document's length here, so
         // doc_caret_set can receive a value past the end.
         return doc_caret_set(c.state, id, off);
       })},
      {.name = "doc_select",
       .mode = Mode::sync,
       .args = {u64("id"), u64("anchor"), u64("head")},
       .body = body([](CallContext& c, uint64_t id, uint64_t anchor, uint64_t head) {
         // Anchor and head keep the order the page gave them. A selection with anchor 9 and head 4
         // arrives just so, and sorting the two here would lose its direction.
         return doc_select(c.state, id, anchor, head);
       })},
      {.name = "doc_caret_point",
       .mode = Mode::sync,
       .args = {u64("id"), u64("page"), f32("x_pt"), f32("y_pt"), boolean("select")},
       .body = body([](CallContext& c, uint64_t id, uint64_t page, float x, float y, bool select) {
         // The point is given relative to a page, so the page number travels with x and y. The
         // keys end in _pt while the parameters do not, which is harmless because arguments are
         // matched by position.
         return doc_caret_point(c.state, id, page, x, y, select);
       })},
      {.name = "doc_select_word",
       .mode = Mode::sync,
       .args = {u64("id"), u64("page"), f32("x_pt"), f32("y_pt"), boolean("whole_line")},
       .body = body([](CallContext& c, uint64_t id, uint64_t page, float x, float y, bool line) {
         // The arguments have the same types as those of doc_caret_point, so exchanging the two
         // function calls would still compile. Only the meaning of the final flag differs:
         // whole_line here, select there.
         return doc_select_word(c.state, id, page, x, y, line);
       })},
      {.name = "doc_move",
       .mode = Mode::sync,
       .args = {u64("id"), text("dir"), boolean("select")},
       .body = body([](CallContext& c, uint64_t id, const std::string& dir, bool select) {
         // The direction is plain text, and the table accepts any string. Which words count is
         // settled in doc_move, so a new direction needs no change to this row.
         return doc_move(c.state, id, dir, select);
       })},
      // Character formatting.
      {.name = "doc_format",
       .mode = Mode::sync,
       .args = {u64("id"), text("kind")},
       .body = body([](CallContext& c, uint64_t id, const std::string& kind) {
         return doc_format(c.state, id, kind);
       })},
      {.name = "doc_font_size",
       .mode = Mode::sync,
       .args = {u64("id"), f32("size_pt")},
       .body = body(
           [](CallContext& c, uint64_t id, float size) { return doc_font_size(c.state, id, size); })},
      {.name = "doc_font_size_delta",
       .mode = Mode::sync,
       .args = {u64("id"), f32("delta")},
       .body = body([](CallContext& c, uint64_t id, float delta) {
         // Takes a difference where doc_font_size takes a size. Both are f32, so sending one
         // command's value to the other would raise no type error.
         return doc_font_size_delta(c.state, id, delta);
       })},
      {.name = "doc_font_family",
       .mode = Mode::sync,
       .args = {u64("id"), text("family")},
       .body = body([](CallContext& c, uint64_t id, std::string family) {
         // The family name is received by value and moved, unlike the text arguments of the
         // neighbouring rows, which are passed by const reference.
         return doc_font_family(c.state, id, std::move(family));
       })},
      {.name = "doc_char_color",
       .mode = Mode::sync,
       .args = {u64("id"), opt_u32("foreground"), opt_u32("background")},
       .body = body([](CallContext& c, uint64_t id, std::optional<uint32_t> fg,
                       std::optional<uint32_t> bg) { return doc_char_color(c.state, id, fg, bg); })},
      {.name = "doc_change_case",
       .mode = Mode::sync,
       .args = {u64("id"), text("mode")},
       .body = body([](CallContext& c, uint64_t id, const std::string& mode) {
         return doc_change_case(c.state, id, mode);
       })},
      {.name = "doc_copy_format",
       .mode = Mode::sync,
       .args = {u64("id")},
       .body = body([](CallContext& c, uint64_t id) { return doc_copy_format(c.state, id); })},
      native_row("doc_apply_format", doc_apply_format),
      // Paragraph formatting, tabs, lists and the view.
      {.name = "doc_indent",
       .mode = Mode::sync,
       .args = {u64("id"), f32("delta_pt")},
       .body = body(
           [](CallContext& c, uint64_t id, float delta) { return doc_indent(c.state, id, delta); })},
      {.name = "doc_set_indents",
       .mode = Mode::sync,
       .args = {u64("id"), opt_f32("left"), opt_f32("right"), opt_f32("first_line")},
       .body = body([](CallContext& c, uint64_t id, std::optional<float> left,
                       std::optional<float> right, std::optional<float> first_line) {
         // Each indent is optional on its own. A call with only left set to 36 arrives as 36,
         // nullopt, nullopt, and nullopt is not the same as 0, so replacing it with value_or(0)
         // here would erase the difference.
         return doc_set_indents(c.state, id, left, right, first_line);
       })},
      {.name = "doc_para_spacing",
       .mode = Mode::sync,
       .args = {u64("id"), opt_f32("line_spacing"), opt_f32("space_above"),
                opt_f32("space_below")},
       .body = body([](CallContext& c, uint64_t id, std::optional<float> line,
                       std::optional<float> above, std::optional<float> below) {
         // Three optional floats in a row look alike to the compiler and to the table check. Their
         // order, line, above, below, must match .args.
         return doc_para_spacing(c.state, id, line, above, below);
       })},
      {.name = "doc_set_tab",
       .mode = Mode::sync,
       .args = {u64("id"), f32("position_pt"), i64("align"), opt_f32("from_pt")},
       .body = body([](CallContext& c, uint64_t id, float position, int64_t align,
                       std::optional<float> from) {
         // The alignment is a signed 64-bit number and is not limited to known values here. A
         // missing from_pt stays nullopt, so a position of 0 can still be sent as a real value.
         return doc_set_tab(c.state, id, position, align, from);
       })},
      {.name = "doc_remove_tab",
       .mode = Mode::sync,
       .args = {u64("id"), f32("position_pt")},
       .body = body([](CallContext& c, uint64_t id, float position) {
         // The position is a 32-bit float, so 28.35 arrives as about 28.3500004. Keep this in mind
         // when a position is compared with one stored in a wider type.
         return doc_remove_tab(c.state, id, position);
       })},
      native_row("doc_clear_tabs", doc_clear_tabs),
      native_row("doc_toggle_bullet", doc_toggle_bullet),
      native_row("doc_toggle_numbered", doc_toggle_numbered),
      native_row("doc_toggle_marks", doc_toggle_marks),
      {.name = "doc_set_mode",
       .mode = Mode::sync,
       .args = {u64("id"), boolean("optimized")},
       .body = body([](CallContext& c, uint64_t id, bool optimized) {
         return doc_set_mode(c.state, id, optimized);
       })},
      // Tables.
      {.name = "doc_insert_table",
       .mode = Mode::sync,
       .args = {u64("id"), u64("rows"), u64("cols")},
       .body = body([](CallContext& c, uint64_t id, uint64_t rows, uint64_t cols) {
         // Rows come before columns, and both are u64, so a swap would go unnoticed. Neither zero
         // nor a very large count is stopped here.
         return doc_insert_table(c.state, id, rows, cols);
       })},
      {.name = "doc_insert_row",
       .mode = Mode::sync,
       .args = {u64("id"), boolean("above")},
       .body = body(
           [](CallContext& c, uint64_t id, bool above) { return doc_insert_row(c.state, id, above); })},
      native_row("doc_delete_row", doc_delete_row),
      {.name = "doc_insert_column",
       .mode = Mode::sync,
       .args = {u64("id"), boolean("left")},
       .body = body([](CallContext& c, uint64_t id, bool left) {
         return doc_insert_column(c.state, id, left);
       })},
      native_row("doc_delete_column", doc_delete_column),
      native_row("doc_merge_cells", doc_merge_cells),
      // Copy and paste.
      {.name = "doc_copy",
       .mode = Mode::sync,
       .args = {u64("id")},
       .body = body(
           [](CallContext& c, uint64_t id) { return doc_copy(c.state, clipboard_of(c), id); })},
      {.name = "doc_paste",
       .mode = Mode::sync,
       .args = {u64("id"), boolean("rich")},
       .body = body([](CallContext& c, uint64_t id, bool rich) {
         // The rich flag is required, so the page has to choose on each paste. The clipboard is
         // null without a window, while the id is still passed on.
         return doc_paste(c.state, clipboard_of(c), id, rich);
       })},
  };
}

std::string_view kind_name(ArgType t) {
  // The position in this list is the numeric value of the argument kind: value 2 gives "u64" and
  // value 8 gives "u32s". A new kind needs its name at the same position, because the index is not
  // checked. Static storage keeps the array alive between calls.
  static constexpr std::string_view kNames[] = {"text", "boolean", "u64",   "u32", "i64",
                                                "f32",  "texts",   "bytes", "u32s"};
  // Only the kind is named. Whether the argument is optional is left to the caller, which puts
  // "opt " in front.
  return kNames[static_cast<std::size_t>(t.kind)];
}

} // namespace

const std::vector<CommandSpec>& command_table() {
  // The table is built on the first call, and C++ guarantees that this happens once even when
  // several threads arrive together. It is const afterwards, so addresses of its rows stay valid,
  // and find_command relies on that.
  static const std::vector<CommandSpec> table = make_table();
  return table;
}

// Returns a pointer into the static table, which the caller must not free, or null for an unknown
// name. A row without a body is found like any other, so the caller has to test the body before
// running it.
const CommandSpec* find_command(std::string_view name) {
  // Both limits are inclusive. Names outside them are turned away before the map is touched, so a
  // row whose own name breaks the limits could not be reached. command_table_problems reports such
  // rows.
  if (name.size() < kShortestCommandName || name.size() > kLongestCommandName) {
    return nullptr;
  }
  // The index is built once, on the first name that passes the length test. Its keys are views of
  // the names in the table and not copies, which works because the table is static and does not
  // change.
  static const std::map<std::string_view, const CommandSpec*> by_name = [] {
    std::map<std::string_view, const CommandSpec*> m;
    for (const CommandSpec& spec : command_table()) {
      // The loop variable is a reference, so &spec is the address of the row in the table; a copy
      // would leave a dangling pointer. emplace keeps the first entry, so of two rows with the
      // same name only the earlier one can be called.
      m.emplace(spec.name, &spec);
    }
    return m;
  }();
  const auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : it->second;
}

// Checks the table against its own rules without running a command or changing a row. It returns
// one Turkish line per problem, and an empty list means that none was found. A single row can add
// several lines.
std::vector<std::string> command_table_problems() {
  std::vector<std::string> problems;
  std::map<std::string_view, int> seen;
  for (const CommandSpec& spec : command_table()) {
    const std::string name(spec.name);
    // Comparing with exactly 2 reports a repeated name once: with three rows of the same name the
    // counts are 1, 2, 3, and only the second adds a line.
    if (++seen[spec.name] == 2) {
      problems.push_back(name + ": iki kez");
    }
    // Uses the same limits as find_command, so any name reported here is one that a lookup would
    // refuse. The message carries the measured length.
    if (spec.name.size() < kShortestCommandName || spec.name.size() > kLongestCommandName) {
      problems.push_back(name + ": ad uzunluğu " + std::to_string(spec.name.size()));
    }
    // A row without a body has no parameter types to compare, so it stops here. The name checks
    // come first so that they cover these rows too.
    if (!spec.body) {
      continue;
    }
    std::vector<ArgType> declared;
    for (const ArgDecl& a : spec.args) {
      // Only the type is kept and the key is dropped. A misspelled key therefore passes this check
      // as long as the types line up.
      declared.push_back(a.type);
    }
    // The vectors are equal only with the same length and the same types in the same order.
    // Declaring u64, text for a body that takes text, u64 is reported.
    if (declared != spec.body.types) {
      std::string line = name + ": gövde (";
      for (const ArgType& t : spec.body.types) {
        // Lists what the body really takes. For a body like that of doc_save the list reads
        // "u64,opt text,", and the comma after the last entry stays.
        line += std::string(t.optional ? "opt " : "") + std::string(kind_name(t)) + ",";
      }
      problems.push_back(line + ") bildirilen bağımsız değişkenlerden farklı");
    }
    // A body that takes the raw request has no use for declared keys. This test is separate from
    // the one above, so one row can be reported by both.
    if (spec.body.raw_body && !spec.args.empty()) {
      problems.push_back(name + ": ham gövde alan komut anahtar bildiriyor");
    }
  }
  return problems;
}

} // namespace norvak_app::ipc
