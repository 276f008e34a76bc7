// The webview shell on GTK 3 and WebKitGTK: one hidden, frameless window
// with one web view, on a web context of its own whose website data lives in
// the window slot's folder. The application origin norvak-app://localhost/
// serves the embedded page, the IPC (POST /ipc/<command>, answered by the
// dispatcher, and /ipc/__window/<call>, answered here under the context's
// grants) and the scheme's routes; norvak://localhost/ serves the routes
// alone. Host events reach the page through evaluated script.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/ipc/dispatcher.h"
#include "app/ipc/runtime.h"
#include "app/ipc/window.h"
#include "app/services/app_state.h"
#include "app/shell/app_context.h"
#include "app/shell/gtk_desktop.h"

namespace norvak_app::shell {

// The origin of the page and the IPC.
inline constexpr std::string_view kAppScheme = "norvak-app";
inline constexpr std::string_view kAppOrigin = "norvak-app://localhost";

struct ShellOptions {
  // Lets WebKitWebDriver drive the window (the program's --automation).
  bool automation = false;
  // The web view's website data (local storage, caches).
  std::filesystem::path website_data;
  // Called on the main thread once the window is destroyed.
  std::function<void()> on_destroyed;
};

class GtkShell;

class ShellWindow final : public Window {
public:
  ShellWindow(GtkShell& shell, GtkWindow* window, WebKitWebView* view);

  void emit(std::string_view event, std::string_view payload_json) override;
  void show() override;
  void focus() override;
  void unminimize() override;
  void maximize() override;
  std::optional<bool> is_maximized() override;
  std::optional<ScreenRect> outer_rect() override;
  std::optional<ScreenRect> work_area() override;
  void move_resize(const ScreenRect& rect) override;
  void set_restored_rect(const ScreenRect& rect) override;
  std::optional<WindowPlacement> placement() override;
  void restore_placement(const WindowPlacement& placement) override;
  void set_fullscreen(bool on) override;
  bool set_background(uint8_t red, uint8_t green, uint8_t blue) override;
  FileDialogs* file_dialogs() override { return &dialogs_; }
  Clipboard* clipboard() override { return &clipboard_; }

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // One window call of the page ("minimize", "is_maximized", ...): the JSON
  // answer text, or the refusal's text for a call not granted.
  std::expected<std::string, std::string> window_call(std::string_view call,
                                                      const nlohmann::json& args);

private:
  friend class GtkShell;
  void connect_signals();
  // Whether a drag offers files; if so, a leave queued just before is
  // cancelled, as the drag goes on.
  bool continue_file_drag(GdkDragContext* context);
  void on_state(GdkWindowState state);
  void on_configure(int width, int height);
  // Allocates the hidden window's content at this size (nothing once shown).
  void lay_out_hidden(int width, int height);
  bool on_delete();

  GtkShell& shell_;
  GtkWindow* window_;
  WebKitWebView* view_;
  GtkFileDialogs dialogs_;
  GtkClipboardAccess clipboard_;
  GtkCssProvider* css_ = nullptr;
  GdkWindowState state_ = GdkWindowState(0);
  bool maximize_requested_ = false;
  std::optional<ScreenRect> restored_;
  bool intercept_close_ = false;
  int last_width_ = 0;
  int last_height_ = 0;
  // The last press of a mouse button on the view, for a move drag.
  struct Press {
    guint button = 0;
    int x_root = 0;
    int y_root = 0;
    guint32 time = 0;
  };
  std::optional<Press> press_;
  // A drag of files over the view.
  bool drag_active_ = false;
  bool drop_pending_ = false;
  guint leave_source_ = 0;
};

class GtkShell final : public AppHandle {
public:
  // Initialises GTK (false without a display), builds the web context, the
  // view and the hidden window, and starts loading the page. The error text
  // says what failed.
  static std::expected<std::unique_ptr<GtkShell>, std::string>
  build(const AppContext& context, AppState& state, Runtime& runtime, ShellOptions options);
  ~GtkShell() override;

  void run_on_main(std::function<void()> task) override;
  void emit_all(std::string_view event, std::string_view payload_json) override;
  Window* main_window() override;

  // Presents the window when a raise request arrives on `fd`
  // (platform::install_raise_receiver).
  void watch_raise_requests(int fd);

  // Runs the event loop until quit().
  void run();
  void quit();

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  const AppContext& context() const { return context_; }
  ipc::Host& host() { return host_; }
  ShellWindow& window() { return *window_; }

private:
  GtkShell(const AppContext& context, AppState& state, Runtime& runtime, ShellOptions options);
  friend class ShellWindow;
  friend void serve_app_request(WebKitURISchemeRequest* request, GtkShell& shell);
  friend void serve_route_request(WebKitURISchemeRequest* request, GtkShell& shell);

  const AppContext& context_;
  AppState& state_;
  ShellOptions options_;
  ipc::Host host_;
  std::thread::id main_thread_;
  WebKitWebContext* web_context_ = nullptr;
  std::unique_ptr<ShellWindow> window_;
};

} // namespace norvak_app::shell
