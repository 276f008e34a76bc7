// The GTK window, its web view and the two schemes.
#include "app/shell/gtk_shell.h"

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <cstring>
#include <utility>
#include <vector>

#include "app/ipc/command_table.h"
#include "app/ipc/ipc_json.h"
#include "app/services/engine_module.h"
#include "app/services/helper_threads.h"
#include "app/services/scheme.h"
#include "app/services/scheme_source.h"
#include "app/services/trace.h"
#include "app/shell/assets.h"
#include "app/shell/drawing_path.h"
#include "app/shell/drop_paths.h"
#include "app/shell/ui_font.h"
#include "platform/window_raise.h"
#include "udf-pkcs11/secret.h"

namespace norvak_app::shell {
namespace {

// The two prefixes are taken off one after the other. "/ipc/__window/maximize" loses kIpcPrefix
// and becomes the name "__window/maximize", which then loses kWindowCallPrefix and becomes the
// call "maximize"; hence no leading slash in the second.
constexpr std::string_view kIpcPrefix = "/ipc/";
constexpr std::string_view kWindowCallPrefix = "__window/";
constexpr const char* kUriList = "text/uri-list";
// A request body larger than this is refused (the largest documents are a
// few tens of megabytes).
constexpr std::size_t kMaxBody = std::size_t{512} << 20;

// ---- Responses ----

struct Reply {
  // One answer, whatever made it: the asset, route, command and window-call paths each fill a
  // Reply, and finish() alone turns it into a WebKit response. An empty content_type sends no type
  // at all.
  int status = 200;
  std::string content_type;
  std::vector<uint8_t> body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// A status without a case reads "Not Found", so a new status used in a Reply needs its own line
// here.
const char* reason(int status) {
  switch (status) {
  case 200:
    return "OK";
  case 400:
    return "Bad Request";
  case 403:
    return "Forbidden";
  case 405:
    return "Method Not Allowed";
  case 413:
    return "Payload Too Large";
  default:
    return "Not Found";
  }
}

// Ends the request, so it may run once for each request. The body moves to the heap and is handed
// over without a copy: the GBytes points into the vector, and its free function deletes the vector
// once the last reader is done.
void finish(WebKitURISchemeRequest* request, Reply reply) {
  auto* bytes = new std::vector<uint8_t>(std::move(reply.body));
  GBytes* data = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(),
      [](gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, bytes);
  // The length is read before the local reference goes; the stream keeps its own reference to the
  // bytes.
  const auto length = static_cast<gint64>(g_bytes_get_size(data));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply.status),
                                        reason(reply.status));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Streaming compilation of the engine needs the type in the header map.
  if (!reply.content_type.empty()) {
    soup_message_headers_replace(headers, "Content-Type", reply.content_type.c_str());
    webkit_uri_scheme_response_set_content_type(response, reply.content_type.c_str());
  }
  // Replace, not append: when a name comes twice, the last value is the one sent.
  for (const auto& [name, value] : reply.headers) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

std::vector<uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// The text must already be JSON; it is sent as it stands. Plain text goes through rejection(),
// which quotes it.
Reply json_reply(int status, std::string_view json) {
  return {status, "application/json", bytes_of(json), {}};
}

// The page receives the reason as a JSON string under status 400. Invalid UTF-8 in it turns into
// replacement characters; with the default handler dump() would throw instead.
Reply rejection(std::string_view text) {
  return json_reply(
      400, ipc::Json(std::string(text)).dump(-1, ' ', false, ipc::Json::error_handler_t::replace));
}

// A failed command shows as status 400, a successful one as 200, and the content type tells the
// page whether to parse the body or take it as bytes.
Reply answer_reply(const ipc::Answer& answer) {
  switch (answer.kind) {
  case ipc::Answer::Kind::json:
    return json_reply(200, answer.text);
  case ipc::Answer::Kind::bytes:
    return {200, "application/octet-stream", answer.bytes, {}};
  case ipc::Answer::Kind::error:
    break;
  }
  return rejection(answer.text);
}

// Content-Type is pulled out of the header list because finish() sets it in two places, the header
// map and the response itself. The name is compared with exactly this spelling.
Reply scheme_reply(const SchemeResponse& answer) {
  Reply reply;
  reply.status = answer.status;
  for (const auto& [name, value] : answer.headers) {
    if (name == "Content-Type") {
      reply.content_type = value;
    } else {
      reply.headers.emplace_back(name, value);
    }
  }
  reply.body = answer.body;
  return reply;
}

// ---- Requests ----

std::optional<std::vector<uint8_t>> read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  std::vector<uint8_t> body;
  // A request without a body counts as an empty one, not as a failure.
  if (stream == nullptr) {
    return body;
  }
  // Read in pieces of 64 KiB, since the size is not known beforehand. A body of 70,000 bytes takes
  // two rounds: 65,536, then 4,464, and the short round ends the loop.
  uint8_t chunk[65536];
  bool ok = true;
  while (true) {
    gsize read = 0;
    if (!g_input_stream_read_all(stream, chunk, sizeof chunk, &read, nullptr, nullptr)) {
      ok = false;
      break;
    }
    body.insert(body.end(), chunk, chunk + read);
    // Checked after each piece, so at most one piece more than the 536,870,912 bytes allowed is
    // ever held. A read error leaves the loop the same way, and the caller answers both with 413.
    if (body.size() > kMaxBody) {
      ok = false;
      break;
    }
    // g_input_stream_read_all comes back short without an error only at the end of the stream. A
    // body that is an exact multiple of the chunk size costs one more round, which reads 0 bytes.
    if (read < sizeof chunk) {
      break;
    }
  }
  // The stream was handed over with its reference, so it is released here on success and on
  // failure alike.
  g_object_unref(stream);
  if (!ok) {
    return std::nullopt;
  }
  return body;
}

// A missing header and an empty one both give "", so callers can test the value without a null
// check.
std::string request_header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
  return value != nullptr ? value : "";
}

// GLib returns null for a malformed escape such as "%zz"; the name then is empty, which matches no
// window call and goes on to the command dispatcher.
std::string unescape(std::string_view text) {
  gchar* out = g_uri_unescape_string(std::string(text).c_str(), nullptr);
  if (out == nullptr) {
    return {};
  }
  std::string s(out);
  g_free(out);
  return s;
}

// Only the page of our own window may call the host: a request that comes
// from no view of ours, or from a view showing another origin, is refused.
bool from_own_page(WebKitURISchemeRequest* request, WebKitWebView* own) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (view != own) {
    return false;
  }
  // The address looked at is that of the page the view shows, not that of the request. The slash
  // after the origin matters: without it a longer host name that merely begins with the origin's
  // text would match too.
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && std::string_view(uri).starts_with(std::string(kAppOrigin) + "/");
}

// All leading slashes are dropped: "/font/a" and "//font/a" both give "font". Without a further
// slash find() returns npos and substr() takes the rest, so "/page" gives "page", and "/" gives an
// empty text.
std::string_view first_segment(std::string_view path) {
  while (path.starts_with('/')) {
    path.remove_prefix(1);
  }
  return path.substr(0, path.find('/'));
}

// These first segments are answered by serve_scheme() on the app's own scheme as well. They are
// tested before the assets, so a page file placed in a folder of one of these names would never be
// reached.
bool is_route(std::string_view path) {
  const std::string_view first = first_segment(path);
  return first == "wasm" || first == "font" || first == "bgmodule" || first == "page";
}

// Shared by both schemes: the app scheme comes here for the paths is_route() accepts, the other
// scheme for every path.
Reply route_reply(AppState& state, std::string_view path) {
  HostSchemeSource source(state, engine_module());
  Reply reply = scheme_reply(serve_scheme(path, source));
  if (first_segment(path) == "wasm") {
    release_engine_module_pages(); // the reply holds its own copy
  }
  return reply;
}

// A path with no asset and an asset that fails to decompress both answer 404; only the second
// leaves a trace line, which tells a damaged file from a wrong address.
Reply asset_reply(std::string_view path) {
  if (path == "/editor_wasm.wasm") {
    // The engine is carried once, for /wasm; the page's asset name serves
    // the same bytes.
    const auto module = engine_module();
    Reply reply{200, "application/wasm", {module.begin(), module.end()}, {}};
    release_engine_module_pages(); // the reply holds its own copy
    return reply;
  }
  const auto asset = find_asset(path);
  if (!asset) {
    return {404, "", {}, {}};
  }
  auto bytes = decompress(*asset);
  if (!bytes) {
    trace("sayfa dosyası açılamadı: " + std::string(path));
    return {404, "", {}, {}};
  }
  return {200, std::string(asset->content_type), std::move(*bytes), {}};
}

// ---- Drag and drop ----

bool offers_uri_list(GdkDragContext* context) {
  const GdkAtom uri_list = gdk_atom_intern_static_string(kUriList);
  // Looks only at the target names the drag source announces; no data is transferred, so it can
  // run on every motion event.
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) {
      return true;
    }
  }
  return false;
}

// When the selection holds no URI list GTK returns null; the loop is then skipped, g_strfreev
// accepts the null, and the result is empty.
std::vector<std::string> uris_of(GtkSelectionData* data) {
  std::vector<std::string> uris;
  gchar** list = gtk_selection_data_get_uris(data);
  for (gchar** u = list; u != nullptr && *u != nullptr; ++u) {
    uris.emplace_back(*u);
  }
  g_strfreev(list);
  return uris;
}

// The payload of the resize event, for instance {"width":1280,"height":720}.
std::string rect_json(int width, int height) {
  ipc::OrderedJson j = ipc::OrderedJson::object();
  j["width"] = width;
  j["height"] = height;
  return j.dump();
}

} // namespace

// ---- The schemes ----

void serve_app_request(WebKitURISchemeRequest* request, GtkShell& shell) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  // Everything outside /ipc/ is content that is only read: no method, sender or body is looked at.
  // The checks below belong to calls into the host.
  if (!path.starts_with(kIpcPrefix)) {
    if (is_route(path)) {
      finish(request, route_reply(shell.state_, path));
    } else {
      finish(request, asset_reply(path));
    }
    return;
  }
  // The sender and the method are checked before the body is read, so a refused request costs no
  // memory for its content.
  if (!from_own_page(request, shell.window_->view())) {
    finish(request, {403, "", {}, {}});
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string_view(method) != "POST") {
    finish(request, {405, "", {}, {}});
    return;
  }
  // Unescaping comes before the prefix test, so "__window%2Fclose" and "__window/close" name the
  // same call.
  const std::string name = unescape(std::string_view(path).substr(kIpcPrefix.size()));
  auto body = read_body(request);
  if (!body) {
    finish(request, {413, "", {}, {}});
    return;
  }
  // The content type chooses the form of the payload: octet-stream is handed on as bytes, anything
  // else, also a missing header, is parsed as JSON.
  const bool raw = request_header(request, "Content-Type").starts_with("application/octet-stream");

  // Window calls are answered here, on the GTK thread and within the request, without the command
  // dispatcher.
  if (name.starts_with(kWindowCallPrefix)) {
    ipc::Json args = ipc::Json::object();
    if (!raw && !body->empty()) {
      auto parsed = ipc::parse_payload(std::string(body->begin(), body->end()));
      // A body that does not parse leaves the empty object in place, so the call still runs and
      // its flags read as false. An ordinary command is refused in the same case.
      if (parsed) {
        args = std::move(*parsed);
      }
    }
    auto answer =
        shell.window_->window_call(std::string_view(name).substr(kWindowCallPrefix.size()), args);
    finish(request, answer ? json_reply(200, *answer) : rejection(answer.error()));
    return;
  }

  // From here on the call belongs to the dispatcher, which may answer at once or later and from
  // another thread; respond is the only way back to the page.
  ipc::Call call;
  call.name = name;
  call.window = shell.window_.get();
  if (raw) {
    // Moved, not copied: a raw body may be hundreds of megabytes.
    call.payload.value = std::move(*body);
  } else {
    auto json = ipc::parse_payload(std::string(body->begin(), body->end()));
    const auto* spec = ipc::find_command(name);
    // For commands marked secret the received bytes are overwritten as soon as they are parsed.
    // This stands before the parse check so that a malformed body is wiped too.
    if (spec != nullptr && spec->secret) {
      udf_pkcs11::secure_wipe(std::span<uint8_t>(*body));
    }
    if (!json) {
      finish(request, rejection("IPC gövdesi JSON değil: " + json.error()));
      return;
    }
    call.payload.value = std::move(*json);
  }
  // WebKit's reference lasts only for this handler, while the answer may come after it has
  // returned. The reference taken here is given back in respond, so respond must be called exactly
  // once: a second call would finish the request twice, a missing one would leave the page
  // waiting.
  g_object_ref(request);
  call.respond = [&shell, request](ipc::Answer answer) {
    // The reply is built on the thread that answers; only finish() and the unref have to happen on
    // the GTK thread, as WebKit objects are not to be touched elsewhere.
    auto done = [request, reply = answer_reply(answer)]() mutable {
      finish(request, std::move(reply));
      g_object_unref(request);
    };
    // Already on the GTK thread the answer goes out directly. Going through run_on_main() there
    // would cost every synchronous command a turn of the loop.
    if (shell.on_main_thread()) {
      done();
    } else {
      shell.run_on_main(std::move(done));
    }
  };
  // A false result means that the name was not taken. The same respond is used for the error, so
  // the request's reference is released on this path as well.
  if (!ipc::invoke_dispatcher(shell.host_, call)) {
    call.respond(ipc::Answer::error(ipc::not_found_text(call.name)));
  }
}

void serve_route_request(WebKitURISchemeRequest* request, GtkShell& shell) {
  finish(request, route_reply(shell.state_, webkit_uri_scheme_request_get_path(request)));
}

// ---- The window ----

ShellWindow::ShellWindow(GtkShell& shell, GtkWindow* window, WebKitWebView* view)
    : shell_(shell), window_(window), view_(view), dialogs_(window) {}

// May be called from any thread: the script text is built here and evaluated on the GTK thread.
// The payload travels as a JavaScript string holding JSON, not as an object literal, so the page's
// receiver gets text. A close request becomes __deliver("__window/close-requested","{}").
void ShellWindow::emit(std::string_view event, std::string_view payload_json) {
  const auto text = [](std::string_view s) {
    // The third argument escapes everything outside ASCII, so that no character of a file name or
    // message can end or break the script. Invalid UTF-8 is replaced instead of throwing.
    return ipc::Json(std::string(s)).dump(-1, ' ', true, ipc::Json::error_handler_t::replace);
  };
  // The guard makes the script do nothing in a page where norvakHost is not defined, for example
  // while it is still loading.
  std::string script = "globalThis.norvakHost&&globalThis.norvakHost.__deliver(" + text(event) +
                       "," + text(payload_json) + ");";
  shell_.run_on_main([this, script = std::move(script)] {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void ShellWindow::show() {
  gtk_widget_show(GTK_WIDGET(window_));
  // Once the window's first frame is drawn, what the start freed goes back.
  g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer) -> gboolean {
        trim_free_memory();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void ShellWindow::focus() {
  // Presenting maps the window: one still hidden waits for its reveal.
  if (gtk_widget_get_visible(GTK_WIDGET(window_))) {
    gtk_window_present(window_);
  }
}

void ShellWindow::unminimize() {
  gtk_window_deiconify(window_);
}

// The window manager reports the new state later, or only once a hidden window is shown. Until
// then maximize_requested_ tells set_restored_rect() that the window is on its way to being
// maximised.
void ShellWindow::maximize() {
  maximize_requested_ = true;
  gtk_window_maximize(window_);
}

// Answers from the last state event, not from the request: straight after maximize() it still
// gives the old value.
std::optional<bool> ShellWindow::is_maximized() {
  return (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0;
}

// gtk_window_get_size gives the size that gtk_window_resize takes, so a rectangle read here can be
// handed back to move_resize() unchanged.
std::optional<ScreenRect> ShellWindow::outer_rect() {
  ScreenRect r;
  gtk_window_get_position(window_, &r.x, &r.y);
  gtk_window_get_size(window_, &r.width, &r.height);
  return r;
}

std::optional<ScreenRect> ShellWindow::work_area() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (display == nullptr) {
    return std::nullopt;
  }
  // Before the window is realised it has no GdkWindow and therefore no monitor of its own. The
  // primary monitor stands in, then the first one, as a display need not name a primary; only a
  // display without monitors gives nothing.
  GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkMonitor* monitor = own != nullptr ? gdk_display_get_monitor_at_window(display, own)
                                       : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) {
    return std::nullopt;
  }
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  return ScreenRect{work.x, work.y, work.width, work.height};
}

void ShellWindow::move_resize(const ScreenRect& rect) {
  // gtk_window_resize accepts only positive sizes, so a rectangle of 0 x 0 or with negative sides
  // is raised to 1.
  const int width = std::max(rect.width, 1);
  const int height = std::max(rect.height, 1);
  gtk_window_move(window_, rect.x, rect.y);
  gtk_window_resize(window_, width, height);
  lay_out_hidden(width, height);
}

// Only for a window that is not on screen; once it is mapped, GTK does the allocation itself and a
// second one from here would interfere. The size must be measured before it is allocated, which is
// why the preferred size is asked for and its result thrown away.
void ShellWindow::lay_out_hidden(int width, int height) {
  GtkWidget* w = GTK_WIDGET(window_);
  if (gtk_widget_get_mapped(w)) {
    return;
  }
  // GTK gives an unmapped window's child no size, so the page would lay out
  // in a viewport of 0 x 0 and again, in full, once the window is shown.
  // Allocated here, the view tells the page its final size while hidden.
  gtk_widget_get_preferred_size(w, nullptr, nullptr);
  GtkAllocation area{0, 0, width, height};
  gtk_widget_size_allocate(w, &area);
}

void ShellWindow::set_restored_rect(const ScreenRect& rect) {
  // A window to be maximised keeps the work area's size, hidden or shown,
  // and takes the rectangle when it leaves that state: mapped at the size
  // it is shown at, its page is laid out once (before the reveal) and not
  // again when the window appears.
  const bool maximised = (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0 || maximize_requested_;
  // Kept for on_state(), which applies it when the maximised state ends; a later call replaces the
  // one waiting. With {100, 80, 1200, 800} set after maximize(), the window stays as large as the
  // work area and becomes 1200 x 800 only when the user restores it.
  if (maximised) {
    restored_ = rect;
  } else {
    move_resize(rect);
  }
}

// For a maximised window the rectangle is the one it fills at the moment, not the one it will
// return to. restore_placement() uses the rectangle only when the flag is false.
std::optional<WindowPlacement> ShellWindow::placement() {
  const auto rect = outer_rect();
  if (!rect) {
    return std::nullopt;
  }
  return WindowPlacement{(state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0, *rect};
}

void ShellWindow::restore_placement(const WindowPlacement& placement) {
  if (placement.maximized) {
    maximize();
  } else {
    // The request is withdrawn first. Were it left set, a later set_restored_rect() would hold its
    // rectangle back for a maximised state that is not coming.
    maximize_requested_ = false;
    gtk_window_unmaximize(window_);
    move_resize(placement.rect);
  }
}

void ShellWindow::set_fullscreen(bool on) {
  if (on) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_unfullscreen(window_);
  }
}

// Colours both layers: the GTK window, visible around or before the view, and the view itself,
// visible until the page paints. False means that the style sheet did not load, and the view is
// then left as it was.
bool ShellWindow::set_background(uint8_t red, uint8_t green, uint8_t blue) {
  char css[64];
  // The finished text is 37 characters long whatever the colour, as each channel takes exactly two
  // digits; 64 bytes hold it with its end mark.
  std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }", red, green, blue);
  // The provider is attached once and reloaded on later calls, so a new colour replaces the old
  // one instead of adding another provider to the window.
  if (css_ == nullptr) {
    css_ = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                   GTK_STYLE_PROVIDER(css_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  if (!gtk_css_provider_load_from_data(css_, css, -1, nullptr)) {
    return false;
  }
  // GdkRGBA wants channels from 0 to 1, so 255 becomes 1.0; the alpha of 1 keeps the view opaque.
  const GdkRGBA rgba{red / 255.0, green / 255.0, blue / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &rgba);
  return true;
}

// Every answer about the window's state comes from state_, which is written here and nowhere else
// in this code.
void ShellWindow::on_state(GdkWindowState state) {
  const bool was_maximised = (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  state_ = state;
  const bool maximised = (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  // Only the step from maximised to not maximised counts. A state event that arrives before the
  // window manager has carried out a maximize() passes by, and both the request and the waiting
  // rectangle stay.
  if (was_maximised && !maximised) {
    maximize_requested_ = false;
    // Exchange empties restored_ as it reads it, so the rectangle is applied once and a later
    // maximise and restore follows the window manager's own size.
    if (auto rect = std::exchange(restored_, std::nullopt)) {
      move_resize(*rect);
    }
  }
}

void ShellWindow::on_configure(int width, int height) {
  // Configure events come for moves as well; with an unchanged size the page is told nothing.
  if (width == last_width_ && height == last_height_) {
    return;
  }
  // The size is noted also while the window is hidden. When it is then mapped at that same size,
  // no resize event follows.
  last_width_ = width;
  last_height_ = height;
  if (gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    emit("__window/resized", rect_json(width, height));
  }
}

// Returning true stops GTK from destroying the window. The page has been asked and decides: to
// close after all it calls "destroy", which does not pass through here again, whereas "close"
// would.
bool ShellWindow::on_delete() {
  if (!intercept_close_) {
    return false; // closes
  }
  emit("__window/close-requested", "{}");
  return true;
}

std::expected<std::string, std::string> ShellWindow::window_call(std::string_view call,
                                                                 const nlohmann::json& args) {
  // The grant is checked before the name is looked at, so a call must be in window_grants and have
  // a branch below. One that is missing from the grants is reported as not permitted even if no
  // such call exists.
  if (!shell_.context().granted(call)) {
    return std::unexpected("window." + std::string(call) + " izinli değil");
  }
  // Only the JSON value true counts. A missing key, another type such as 1 or "true", and
  // arguments that are not an object all read as false.
  auto flag = [&](const char* key) {
    const auto it = args.is_object() ? args.find(key) : args.end();
    return it != args.end() && it->is_boolean() && it->get<bool>();
  };
  // Acting on the window inside its own request is left to the next turn
  // of the loop: closing destroys the view that waits for the answer.
  auto later = [this](std::function<void(ShellWindow&)> act) {
    shell_.run_on_main([this, act = std::move(act)] { act(*this); });
  };
  // The answer is JSON text that json_reply() sends unquoted, so these words reach the page as
  // booleans; calls without a result answer null.
  const auto answer_bool = [](bool b) { return std::string(b ? "true" : "false"); };
  if (call == "is_maximized") {
    return answer_bool((state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0);
  }
  if (call == "is_minimized") {
    return answer_bool((state_ & GDK_WINDOW_STATE_ICONIFIED) != 0);
  }
  if (call == "is_fullscreen") {
    return answer_bool((state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  }
  if (call == "minimize") {
    gtk_window_iconify(window_);
  } else if (call == "maximize") {
    maximize();
  } else if (call == "unmaximize") {
    maximize_requested_ = false;
    gtk_window_unmaximize(window_);
  } else if (call == "toggle_maximize") {
    // Decided by the state last reported, and maximize_requested_ is cleared on the way back for
    // the same reason as in restore_placement().
    if ((state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
      maximize_requested_ = false;
      gtk_window_unmaximize(window_);
    } else {
      maximize();
    }
  } else if (call == "set_fullscreen") {
    set_fullscreen(flag("on"));
  } else if (call == "start_dragging") {
    // The window manager needs the button, the screen position and the time of the press that
    // began the drag. press_ is set only while a button is held, so a call that arrives after the
    // release moves nothing and still answers null.
    if (press_) {
      gtk_window_begin_move_drag(window_, static_cast<gint>(press_->button), press_->x_root,
                                 press_->y_root, press_->time);
    }
  } else if (call == "close") {
    // Goes through delete-event and so through on_delete(), where a page that intercepts closing
    // can hold it.
    later([](ShellWindow& w) { gtk_window_close(w.window_); });
  } else if (call == "destroy") {
    // Skips delete-event: the window goes whatever intercept_close_ says.
    later([](ShellWindow& w) { gtk_widget_destroy(GTK_WIDGET(w.window_)); });
  } else if (call == "intercept_close") {
    intercept_close_ = flag("on");
  } else {
    return std::unexpected("window." + std::string(call) + " bilinmiyor");
  }
  return std::string("null");
}

// False leaves a drag without files to the view's own handling. For a drag with files any leave
// still waiting is cancelled, since motion or a drop shows that the drag is still over the view.
bool ShellWindow::continue_file_drag(GdkDragContext* context) {
  if (!offers_uri_list(context)) {
    return false;
  }
  if (leave_source_ != 0) {
    g_source_remove(leave_source_);
    leave_source_ = 0;
  }
  return true;
}

// Each handler receives this object as a bare pointer, so it must live as long as the widgets can
// emit signals. Returning FALSE lets GTK and WebKit go on with their own handling, returning TRUE
// ends it there.
void ShellWindow::connect_signals() {
  GtkWidget* w = GTK_WIDGET(window_);
  GtkWidget* v = GTK_WIDGET(view_);
  g_signal_connect(w, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer self) -> gboolean {
                     static_cast<ShellWindow*>(self)->on_state(e->new_window_state);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(w, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* e, gpointer self) -> gboolean {
                     static_cast<ShellWindow*>(self)->on_configure(e->width, e->height);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(w, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                     return static_cast<gboolean>(static_cast<ShellWindow*>(self)->on_delete());
                   }),
                   this);
  g_signal_connect(w, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* window = static_cast<ShellWindow*>(self);
                     // The owner of the shell learns here that the window is gone, whichever way
                     // it was closed.
                     if (window->shell_.options_.on_destroyed) {
                       window->shell_.options_.on_destroyed();
                     }
                   }),
                   this);
  // The page closed (window.close(), or the end of an automation session).
  g_signal_connect(v, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     gtk_widget_destroy(GTK_WIDGET(static_cast<ShellWindow*>(self)->window_));
                   }),
                   this);
  g_signal_connect(v, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     // A new page has not asked for close requests yet. Without the reset, a
                     // reload would leave the window waiting for an answer that the old page's
                     // code would have given.
                     if (event == WEBKIT_LOAD_STARTED) {
                       static_cast<ShellWindow*>(self)->intercept_close_ = false;
                     }
                   }),
                   this);
  g_signal_connect(
      v, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
        // With the web process gone nobody can answer a close request; cleared, the flag lets the
        // window close at the first attempt.
        static_cast<ShellWindow*>(self)->intercept_close_ = false;
        trace("web süreci sona erdi");
      }),
      this);
  // Only the application's own page is shown; links leave through
  // open_external, new windows are never made here.
  g_signal_connect(v, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer) -> gboolean {
                     // Handled before the address is looked at: even a page of the application's
                     // own origin gets no second window.
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     // What remains are decisions about responses, which WebKit settles by its
                     // defaults.
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                       return FALSE;
                     }
                     auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                     WebKitNavigationAction* action =
                         webkit_navigation_policy_decision_get_navigation_action(nav);
                     WebKitURIRequest* req = webkit_navigation_action_get_request(action);
                     const char* uri = webkit_uri_request_get_uri(req);
                     // The same test as in from_own_page(), slash included. A navigation elsewhere
                     // is dropped and the current page stays.
                     if (uri == nullptr ||
                         !std::string_view(uri).starts_with(std::string(kAppOrigin) + "/")) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(
      v, "permission-request",
      G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
        // Every kind of permission is refused without asking the user; TRUE tells WebKit that the
        // request has been dealt with.
        webkit_permission_request_deny(request);
        return TRUE;
      }),
      this);
  // The press that a drag region's start_dragging turns into a move.
  g_signal_connect(v, "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) -> gboolean {
                     // Kept in screen coordinates, as the move drag needs them. The view still
                     // gets the press, so the page can decide that it lies in a drag region and
                     // call start_dragging.
                     static_cast<ShellWindow*>(self)->press_ =
                         Press(e->button, static_cast<int>(e->x_root), static_cast<int>(e->y_root),
                               e->time);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(v, "button-release-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer self) -> gboolean {
                     // After the release there is no drag to begin; a start_dragging that arrives
                     // late finds press_ empty.
                     static_cast<ShellWindow*>(self)->press_.reset();
                     return FALSE;
                   }),
                   this);
  // Files dragged from outside are the shell's: the page gets their paths
  // as drag-and-drop events, never a browser drop of their contents.
  g_signal_connect(v, "drag-motion",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint, gint,
                                  guint time, gpointer p) -> gboolean {
                     auto* self = static_cast<ShellWindow*>(p);
                     if (!self->continue_file_drag(context)) {
                       return FALSE;
                     }
                     // Motion events come in a stream, but the paths are asked for only on the
                     // first. The answer arrives later in drag-data-received, which sends the one
                     // "enter" event.
                     if (!self->drag_active_) {
                       self->drag_active_ = true;
                       gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriList),
                                         time);
                     }
                     // Each motion event needs its own status, or the source would show that a
                     // drop is not accepted.
                     gdk_drag_status(context, GDK_ACTION_COPY, time);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(v, "drag-leave", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, guint, gpointer p) {
                     auto* self = static_cast<ShellWindow*>(p);
                     // Nothing to report when no file drag is under way, and one leave waiting is
                     // enough.
                     if (!self->drag_active_ || self->leave_source_ != 0) {
                       return;
                     }
                     // GTK leaves before every drop: a drop that follows at
                     // once cancels the leave.
                     self->leave_source_ = g_idle_add(
                         +[](gpointer q) -> gboolean {
                           auto* s = static_cast<ShellWindow*>(q);
                           // Cleared first: the source ends with this call, and
                           // continue_file_drag() must not remove an id that no longer exists.
                           s->leave_source_ = 0;
                           // A drop whose data is still on its way is not a leave; its own event
                           // ends the drag.
                           if (!s->drop_pending_) {
                             s->drag_active_ = false;
                             s->emit("__window/drag-drop", drag_drop_payload("leave", {}));
                           }
                           return G_SOURCE_REMOVE;
                         },
                         self);
                   }),
                   this);
  g_signal_connect(v, "drag-drop",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint, gint,
                                  guint time, gpointer p) -> gboolean {
                     auto* self = static_cast<ShellWindow*>(p);
                     if (!self->continue_file_drag(context)) {
                       return FALSE;
                     }
                     // Set before the data is requested, because the same drag-data-received
                     // handler serves the hover and the drop and tells them apart by this flag.
                     self->drop_pending_ = true;
                     gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriList),
                                       time);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(v, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint, gint,
                                  GtkSelectionData* data, guint, guint time, gpointer p) {
                     auto* self = static_cast<ShellWindow*>(p);
                     // Data that was not requested by the two handlers above belongs to the view's
                     // own drag handling and is let through.
                     if (!self->drag_active_ && !self->drop_pending_) {
                       return;
                     }
                     // The signal has no return value with which to claim it; stopping the
                     // emission keeps the view's own handler from taking the data as well.
                     g_signal_stop_emission_by_name(widget, "drag-data-received");
                     const auto uris = uris_of(data);
                     const auto paths = paths_from_uris(uris);
                     // One drag runs through here twice: first for the hover, reported as "enter",
                     // then for the drop, which resets both flags so that the next drag begins
                     // anew.
                     if (self->drop_pending_) {
                       self->drop_pending_ = false;
                       self->drag_active_ = false;
                       // Only a drop is finished; doing so during the hover would end the drag.
                       // The FALSE asks the source not to delete its files, as this is a copy.
                       gtk_drag_finish(context, TRUE, FALSE, time);
                       self->emit("__window/drag-drop", drag_drop_payload("drop", paths));
                     } else {
                       self->emit("__window/drag-drop", drag_drop_payload("enter", paths));
                     }
                   }),
                   this);
}

// ---- The shell ----

GtkShell::GtkShell(const AppContext& context, AppState& state, Runtime& runtime,
                   ShellOptions options)
    : context_(context), state_(state),
      options_(std::move(options)), host_{state, runtime, this, false},
      main_thread_(std::this_thread::get_id()) {}

// Gives back the reference build() keeps in web_context_.
GtkShell::~GtkShell() {
  if (web_context_ != nullptr) {
    g_object_unref(web_context_);
  }
}

std::expected<std::unique_ptr<GtkShell>, std::string> GtkShell::build(const AppContext& context,
                                                                      AppState& state,
                                                                      Runtime& runtime,
                                                                      ShellOptions options) {
  // The only failure build() reports. It stands before anything that needs a display, and unlike
  // gtk_init it returns instead of ending the process.
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(std::string("ekran açılamadı (DISPLAY yok)"));
  }
  // The constructor notes the current thread as the main one, so build() must run on the thread
  // that later calls run(). The handlers below keep shell.get(); that pointer stays good when the
  // unique_ptr is returned, as only the owner moves.
  std::unique_ptr<GtkShell> shell(new GtkShell(context, state, runtime, std::move(options)));

  // One web context per window slot, its website data in the slot's folder;
  // the schemes and their handlers belong to the context.
  const std::string data = shell->options_.website_data.string();
  const std::string cache = (shell->options_.website_data / "Cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  shell->web_context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  WebKitWebContext* web = shell->web_context_;
  // The model with the least caching; the page's files come from this process anyway.
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Both schemes must be registered before the page is loaded at the end, since its very first
  // request already goes through them.
  webkit_web_context_register_uri_scheme(
      web, std::string(kAppScheme).c_str(),
      [](WebKitURISchemeRequest* request, gpointer self) {
        serve_app_request(request, *static_cast<GtkShell*>(self));
      },
      shell.get(), nullptr);
  webkit_web_context_register_uri_scheme(
      web, std::string(kSchemeName).c_str(),
      [](WebKitURISchemeRequest* request, gpointer self) {
        serve_route_request(request, *static_cast<GtkShell*>(self));
      },
      shell.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  // Secure makes WebKit treat pages of the scheme like https ones, which some web interfaces
  // require; CORS-enabled lets a page of one scheme fetch from the other.
  for (std::string_view scheme : {kAppScheme, kSchemeName}) {
    const std::string s(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, s.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.c_str());
  }
  // Has to be allowed on the context and, further down, on the view; an automation session accepts
  // only a view created as controlled by automation.
  if (shell->options_.automation) {
    webkit_web_context_set_automation_allowed(web, TRUE);
    g_signal_connect(
        web, "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
          WebKitApplicationInfo* info = webkit_application_info_new();
          webkit_application_info_set_name(info, "norvak-app");
          webkit_application_info_set_version(info, 1, 0, 0);
          webkit_automation_session_set_application_info(session, info);
          webkit_application_info_unref(info);
          g_signal_connect(session, "create-web-view",
                           G_CALLBACK(+[](WebKitAutomationSession*, gpointer s) {
                             // The session is given the window's existing view, so a test drives
                             // the real page. window_ is read at the time of the call, when
                             // build() has long filled it.
                             return static_cast<GtkShell*>(s)->window_->view();
                           }),
                           self);
        }),
        shell.get());
  }

  // The client library runs at document start, ahead of the page's own scripts, and only in the
  // top frame, so embedded frames do not get it. The two null lists mean no restriction by
  // address.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* client =
      webkit_user_script_new(context.client_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, client);
  webkit_user_script_unref(client);
  // An empty style text means that there is nothing to apply, and no sheet is added.
  if (const std::string ui_font = ui_font_style(desktop_font_name()); !ui_font.empty()) {
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
        ui_font.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER,
        nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (!hardware_drawing_path(gdk_display_get_default())) {
    // Composited without a GPU, the pages' canvases go through GL run on the
    // processor: the first page comes late, the web process takes a few
    // hundred megabytes more, and its sampling drops pixel rows of the text.
    // Painted in the web process, every pixel lands where the page put it.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    trace("çizim: donanım yolu yok, sayfa yazılımla çiziliyor");
  }
  // Made through g_object_new because the context, the content manager and the automation flag can
  // be set only while the view is being constructed.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", shell->options_.automation ? TRUE : FALSE, nullptr));
  // The view holds references of its own from here on, so the local ones are dropped.
  g_object_unref(settings);
  g_object_unref(content);

  const WindowConfig& cfg = context.window;
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, cfg.title.c_str());
  gtk_window_set_default_size(window, cfg.width, cfg.height);
  GdkGeometry hints{};
  hints.min_width = cfg.min_width;
  hints.min_height = cfg.min_height;
  // The limit binds the user's resizing as well as sizes set from code, so a smaller rectangle
  // given to move_resize() ends at this minimum once GTK applies it.
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(window, cfg.decorations ? TRUE : FALSE);
  gtk_window_set_resizable(window, cfg.resizable ? TRUE : FALSE);
  if (cfg.centered) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  // The window takes over the view's floating reference; destroying the window therefore destroys
  // the view.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view)); // the page loads while the window is hidden

  // The window object, its signals and its colour all precede the load: the request handlers use
  // window_, load-changed must see the first start, and the colour shows until the page paints.
  shell->window_ = std::make_unique<ShellWindow>(*shell, window, view);
  shell->window_->connect_signals();
  // The colour is packed as 0xRRGGBB and each cast keeps the lowest eight bits: 0x1E2A3B gives
  // 0x1E, 0x2A and 0x3B.
  shell->window_->set_background(static_cast<uint8_t>(cfg.background_rgb >> 16),
                                 static_cast<uint8_t>(cfg.background_rgb >> 8),
                                 static_cast<uint8_t>(cfg.background_rgb));
  const std::string page = std::string(kAppOrigin) + "/" + cfg.page;
  webkit_web_view_load_uri(view, page.c_str());
  return shell;
}

// The way onto the GTK thread from any other, as GLib allows sources to be added from every
// thread. Tasks share one priority and run in the order they were queued, so events reach the page
// in the order they were emitted.
void GtkShell::run_on_main(std::function<void()> task) {
  // Always later, also on the main thread: a window call may not destroy
  // the view while its own request is being answered.
  auto* heap = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, +[](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// There is a single window, so all means that one.
void GtkShell::emit_all(std::string_view event, std::string_view payload_json) {
  window_->emit(event, payload_json);
}

// The shell keeps ownership; the pointer is valid only as long as the shell is.
Window* GtkShell::main_window() {
  return window_.get();
}

void GtkShell::watch_raise_requests(int fd) {
  // A negative descriptor means that there is nothing to watch, and the window works without it.
  if (fd < 0) {
    return;
  }
  g_unix_fd_add(
      fd, G_IO_IN,
      +[](gint fd, GIOCondition, gpointer self) -> gboolean {
        // Draining takes every waiting request at once, so several of them raise the window one
        // time. It is also needed for the loop's sake: bytes left unread would wake this handler
        // again and again.
        if (platform::drain_raise_requests(fd) > 0) {
          static_cast<GtkShell*>(self)->window_->focus();
        }
        return G_SOURCE_CONTINUE;
      },
      this);
}

// Returns only after quit() has been called. Until then the loop serves the schemes, the signals
// and the queued tasks.
void GtkShell::run() {
  gtk_main();
}

void GtkShell::quit() {
  gtk_main_quit();
}

} // namespace norvak_app::shell
