// The update toast through libnotify, and the thread that serves its clicks.
#include "agent/toast.h"

#include <libnotify/notify.h>

#include <memory>
#include <mutex>
#include <thread>

#include "agent-core/log.h"
#include "agent/registration.h"
#include "platform/open_url.h"

namespace norvak_agent {
namespace {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFreeDeleter>;

// The GLib main loop of the default context, where the session bus's
// signals for our notifications (ActionInvoked, NotificationClosed) are
// dispatched. It runs for the life of the process once the first toast is
// about to show.
void start_activation_thread() {
  static std::once_flag started;
  std::call_once(started, [] {
    std::thread([] {
      GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
      g_main_loop_run(loop);
    }).detach();
  });
}

void on_action(NotifyNotification*, char* action, gpointer handler) {
  static_cast<const ToastActivationHandler*>(handler)->invoke(action != nullptr ? action : "");
}

void free_handler(gpointer handler) {
  delete static_cast<ToastActivationHandler*>(handler);
}

// The shown notification keeps itself (and its handlers) until the server
// reports it closed.
void on_closed(NotifyNotification* notification, gpointer) {
  g_object_unref(notification);
}

bool server_reads_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* c = caps; c != nullptr; c = c->next) {
    markup = markup || g_strcmp0(static_cast<const char*>(c->data), "body-markup") == 0;
  }
  g_list_free_full(caps, g_free);
  return markup;
}

std::string error_text(const GError* error) {
  if (error == nullptr) {
    return "bilinmeyen hata";
  }
  return std::string(error->message) + " (" + g_quark_to_string(error->domain) + " " +
         std::to_string(error->code) + ")";
}

} // namespace

std::string toast_body(std::string_view version, bool markup) {
  std::string body = "Yeni sürüm ";
  body += version;
  body += " yayımlandı.\nİndirme sayfasını açmak için tıklayın. Norvak Duruva’yı açtığınızda da "
          "hatırlatılır.";
  if (!markup) {
    return body;
  }
  GString_ escaped(g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())));
  return escaped.get();
}

void ToastActivationHandler::invoke(std::string_view) const {
  if (platform::is_web_address(url_)) {
    (void)platform::open_in_browser(url_);
  }
}

bool show_update_toast(const agent_core::UpdateInfo& info) {
  if (!notify_is_initted() && !notify_init(std::string(kDisplayName).c_str())) {
    agent_core::log("toast gösterilemedi: bildirim kitaplığı başlatılamadı");
    return false;
  }
  start_activation_thread();

  const std::string body = toast_body(info.version, server_reads_markup());
  GString_ icon_uri;
  if (auto icon = ensure_toast_icon()) {
    icon_uri.reset(g_filename_to_uri(icon->c_str(), nullptr, nullptr));
  }
  NotifyNotification* n = notify_notification_new(std::string(kToastTitle).c_str(), body.c_str(),
                                                  icon_uri ? icon_uri.get() : nullptr);
  notify_notification_set_hint_string(n, "desktop-entry", std::string(kAppUserModelId).c_str());
  notify_notification_set_timeout(n, kToastTimeoutMs);
  const std::string label(kToastButton);
  // The body's click ("default") and the button each hold their own copy
  // of the address.
  notify_notification_add_action(n, "default", label.c_str(), &on_action,
                                 new ToastActivationHandler(info.url), &free_handler);
  notify_notification_add_action(n, std::string(kToastAction).c_str(), label.c_str(), &on_action,
                                 new ToastActivationHandler(info.url), &free_handler);
  g_signal_connect(n, "closed", G_CALLBACK(&on_closed), nullptr);

  GError* error = nullptr;
  if (!notify_notification_show(n, &error)) {
    agent_core::log("toast gösterilemedi: " + error_text(error));
    g_clear_error(&error);
    g_object_unref(n);
    return false;
  }
  return true;
}

} // namespace norvak_agent
