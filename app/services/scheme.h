// The custom URI scheme "norvak": the routes that hand the web front end the
// engine module (/wasm), the system fonts (/font/<index>), the built-in
// background images (/bgmodule/<id>) and the page bitmaps of native
// documents (/page/<doc>/<page>/<scaleKey>/<ver>). serve_scheme is the whole
// behaviour, from the request's path to the complete answer; the webview
// glue only hands it the path and sends back what it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/services/font_registry.h"

namespace norvak_app {

inline constexpr std::string_view kSchemeName = "norvak";
inline constexpr std::string_view kImmutable = "public, max-age=31536000, immutable";

struct SchemeResponse {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers; // in sending order
  std::vector<uint8_t> body;
  bool operator==(const SchemeResponse&) const = default;
};

// What the routes serve, so the routes are tested without a webview.
class SchemeSource {
public:
  virtual ~SchemeSource() = default;
  // The embedded engine module.
  virtual std::span<const uint8_t> engine_module() = 0;
  // The registry entry at `position` (building the registry first), or
  // nothing at or beyond its end.
  virtual std::optional<FontEntry> font_entry(uint64_t position) = 0;
  // A font file read whole from disk, or nothing.
  virtual std::optional<std::vector<uint8_t>> read_font_file(const std::string& path) = 0;
  // The image file of a background module id, or nothing for an unknown id.
  virtual std::optional<std::vector<uint8_t>> bg_module(std::string_view id) = 0;
  // The BMP of a page of an open native document (empty for a page index at
  // or beyond the page count), or nothing when the document is not open or
  // the document table is poisoned.
  virtual std::optional<std::vector<uint8_t>> page_bmp(uint64_t doc, uint64_t page,
                                                       uint32_t scale_key) = 0;
};

// A decimal segment of a route: an optional "+" then digits, fitting `max`.
std::optional<uint64_t> scheme_number(std::string_view segment, uint64_t max);

// The answer to a request for `path` (a query or fragment after it is cut
// off). Every failure is the not-found answer: 404, no headers, no body.
SchemeResponse serve_scheme(std::string_view path, SchemeSource& source);

} // namespace norvak_app
