// The application context: the one record the window is built from. Package
// identity, the configuration of window "main", the embedded page, the
// grants of the shell's own window calls and the client library. Built once
// per process on a thread of its own, immutable afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/assets.h"

namespace norvak_app::shell {

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre_release; // "rc.36"
};

struct WindowConfig {
  std::string label;
  std::string title;
  std::string page;
  int width = 0; // inner size, logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool visible = false;
  bool decorations = false;
  bool resizable = true;
  bool centered = true;
  uint32_t background_rgb = 0;
  bool drag_drop = true; // dropped files reach the page as the shell's event
  bool keyboard_zoom = false;
};

struct AppContext {
  std::string product_name;
  std::string version_text;
  SemanticVersion version;
  std::string identifier;
  std::string package_name;
  WindowConfig window;
  std::vector<Asset> assets;
  // The shell's window calls the page may make; every other one is refused.
  std::set<std::string, std::less<>> window_grants;
  std::string client_script;

  bool granted(std::string_view window_call) const {
    return window_grants.find(window_call) != window_grants.end();
  }
};

// "1.0.0-rc.36": three decimal numbers and an optional pre-release part of
// dot-separated letters, digits and hyphens. Nothing for any other text.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Builds the context from the embedded page. Throws when the fixed version
// text does not parse (a build error, caught by main: exit 101).
AppContext build_context(std::vector<Asset> assets);

} // namespace norvak_app::shell
