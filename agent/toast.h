// The update toast: one desktop notification (libnotify, on the session
// bus's org.freedesktop.Notifications) under the product's name, whose body
// click and whose button both open the update's download page in the
// user's browser. Activations are served by a thread of their own running
// the GLib main loop, so a click is answered while the agent sleeps or runs
// a cycle; each holds its own copy of the address and nothing else.
#pragma once

#include <string>
#include <string_view>

#include "agent-core/update_state.h"

namespace norvak_agent {

inline constexpr std::string_view kToastTitle = "Norvak Duruva güncellemesi";
inline constexpr std::string_view kToastButton = "İndirme sayfası";
// The button's action; a click on the body invokes "default".
inline constexpr std::string_view kToastAction = "open";
// Windows' long toast duration.
inline constexpr int kToastTimeoutMs = 25000;

// "Yeni sürüm {} yayımlandı." and "İndirme sayfasını açmak için tıklayın.
// Norvak Duruva’yı açtığınızda da hatırlatılır." on two lines; with
// `markup` (a server that reads body markup) the text is escaped for it.
std::string toast_body(std::string_view version, bool markup);

// Shows the toast for the update's version and download page: true when the
// notification server took it, else false after logging "toast
// gösterilemedi: {}".
bool show_update_toast(const agent_core::UpdateInfo& info);

// What a toast's activation does with its own copy of the address.
class ToastActivationHandler {
public:
  explicit ToastActivationHandler(std::string url) : url_(std::move(url)) {}
  // Every activation (body or button, `action` is disregarded) opens the
  // page: xdg-open with the address as its one argument, when the address
  // begins with "https://" or "http://"; otherwise, and when xdg-open
  // cannot be started, nothing happens.
  void invoke(std::string_view action) const;
  const std::string& url() const { return url_; }

private:
  std::string url_;
};

} // namespace norvak_agent
