// The context's fixed values.
#include "app/shell/app_context.h"

#include <stdexcept>

#include "agent-core/version.h"
#include "platform/data_folder.h"

namespace norvak_app::shell {
namespace {

std::optional<uint64_t> number(std::string_view digits) {
  // "0" is accepted but "01" is not, as semantic versioning forbids leading zeros.
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) {
    return std::nullopt;
  }
  uint64_t v = 0;
  for (char c : digits) {
    // The limit is checked before the digit is added: up to 1844674407370955160, v * 10 + 9 still
    // fits in 64 bits. The test ignores which digit follows, so the six largest values, from
    // 18446744073709551610 on, are refused although they would fit.
    if (c < '0' || c > '9' || v > (UINT64_MAX - 9) / 10) {
      return std::nullopt;
    }
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

// The dot tests ensure that no part between dots is empty: "beta.1" passes, while "beta..1", ".1"
// and "beta." fail.
bool pre_release_ok(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.' ||
      text.find("..") != std::string_view::npos) {
    return false;
  }
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-';
    if (!ok) {
      return false;
    }
  }
  return true;
}

} // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  // The pre-release is taken off first because it may contain dots and further dashes:
  // "1.2.3-rc-1.2" splits into "1.2.3" and "rc-1.2". A bare trailing dash leaves an empty
  // pre-release, which is refused.
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(text.substr(dash + 1));
    if (!pre_release_ok(v.pre_release)) {
      return std::nullopt;
    }
    text = text.substr(0, dash);
  }
  const auto first = text.find('.');
  // Without a first dot the search must not run, since npos + 1 wraps to 0. Carrying npos over
  // lets the one test below cover both missing dots.
  const auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) {
    return std::nullopt;
  }
  const auto major = number(text.substr(0, first));
  const auto minor = number(text.substr(first + 1, second - first - 1));
  const auto patch = number(text.substr(second + 1));
  if (!major || !minor || !patch) {
    return std::nullopt;
  }
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

AppContext build_context(std::vector<Asset> assets) {
  AppContext c;
  c.product_name = "Norvak Duruva";
  c.version_text = std::string(agent_core::kInstalledVersion);
  c.identifier = std::string(platform::kAppId);
  c.package_name = "norvak-app";

  c.window.label = "main";
  c.window.title = "Norvak Duruva — UDF Görüntüleyici";
  c.window.page = "index.html";
  c.window.width = 1100;
  c.window.height = 850;
  c.window.min_width = 600;
  c.window.min_height = 500;
  // The window starts hidden, and window_grants below has no entry for showing it, so the host has
  // to do that.
  c.window.visible = false;
  c.window.decorations = false;
  c.window.resizable = true;
  c.window.centered = true;
  c.window.background_rgb = 0x0e1112;
  c.window.drag_drop = true;
  c.window.keyboard_zoom = false;

  const auto version = parse_semantic_version(c.version_text);
  if (!version) {
    // The text is a constant of the program, not input, so a failure here is a programming error
    // and no context is built.
    throw std::logic_error("sürüm metni çözümlenemedi: " + c.version_text);
  }
  c.version = *version;
  c.assets = std::move(assets);
  // The read-only queries and the state changes the page's chrome needs;
  // showing and hiding belong to the host (the page's show is refused).
  c.window_grants = {"is_maximized",   "is_minimized", "is_fullscreen",   "minimize",
                     "maximize",       "unmaximize",   "toggle_maximize", "set_fullscreen",
                     "start_dragging", "close",        "destroy",         "intercept_close"};
  c.client_script = std::string(client_script());
  return c;
}

} // namespace norvak_app::shell
