// The scheme's path parsing and routes.
#include "app/services/scheme.h"

#include <limits>

#include "agent-core/version.h"
#include "font/faces.h"

namespace norvak_app {
namespace {

constexpr uint64_t kU32Max = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

// Never returns an empty list: "" gives one empty segment, which is why serve_scheme may read
// seg[0] unchecked. "/page/3/" gives "page", "3" and "". The segments are views into `path` and
// must not outlive its text.
std::vector<std::string_view> split_segments(std::string_view path) {
  while (path.starts_with('/')) {
    path.remove_prefix(1);
  }
  std::vector<std::string_view> segments;
  for (;;) {
    const std::size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) {
      return segments;
    }
    path.remove_prefix(slash + 1);
  }
}

SchemeResponse ok(std::string content_type, bool cross_origin, std::vector<uint8_t> body) {
  SchemeResponse r;
  r.status = 200;
  r.headers.emplace_back("Content-Type", std::move(content_type));
  if (cross_origin) {
    r.headers.emplace_back("Access-Control-Allow-Origin", "*");
  }
  r.headers.emplace_back("Cache-Control", std::string(kImmutable));
  r.body = std::move(body);
  return r;
}

// A default SchemeResponse already is the 404 answer, without headers or body.
SchemeResponse not_found() {
  return {};
}

SchemeResponse serve_font(const std::vector<std::string_view>& seg, SchemeSource& source) {
  if (seg.size() < 2) {
    return not_found();
  }
  const auto position = scheme_number(seg[1], kU64Max);
  if (!position) {
    return not_found();
  }
  const auto entry = source.font_entry(*position);
  if (!entry) {
    return not_found();
  }
  auto bytes = source.read_font_file(entry->path);
  if (!bytes) {
    return not_found();
  }
  // Face 0 is answered with the file's bytes as read; for any other index the face is extracted
  // and replaces them.
  if (entry->index != 0) {
    // Tested before the cast, which would otherwise cut an index of 4294967297 down to 1 and serve
    // another face.
    if (entry->index > kU32Max) {
      return not_found();
    }
    auto face = font::extract_face(*bytes, static_cast<uint32_t>(entry->index));
    if (!face) {
      return not_found();
    }
    bytes = std::move(face);
  }
  return ok("font/ttf", true, std::move(*bytes));
}

SchemeResponse serve_bg_module(const std::vector<std::string_view>& seg, SchemeSource& source) {
  if (seg.size() < 2) {
    return not_found();
  }
  // An id may itself contain slashes, so the segments after the route name are joined again:
  // "/bgmodule/a/b" asks for "a/b".
  std::string id(seg[1]);
  for (std::size_t i = 2; i < seg.size(); ++i) {
    id += '/';
    id += seg[i];
  }
  auto bytes = source.bg_module(id);
  if (!bytes) {
    return not_found();
  }
  // The content type follows from the id's prefix alone; the bytes are not inspected. A new PNG
  // module under another prefix would be announced as JPEG.
  const bool png = id.starts_with("yargitay");
  return ok(png ? "image/png" : "image/jpeg", true, std::move(*bytes));
}

// Answers carry kImmutable, so a client may keep one for 31536000 s (365 days) without asking
// again. A page that has changed therefore has to be requested under a different URL.
SchemeResponse serve_page(const std::vector<std::string_view>& seg, SchemeSource& source) {
  // The fifth segment, the page's version, only makes the URL differ.
  if (seg.size() < 4) {
    return not_found();
  }
  const auto doc = scheme_number(seg[1], kU64Max);
  const auto page = scheme_number(seg[2], kU64Max);
  // Bounded by 32 bits, unlike the other two numbers, so that the cast in the page_bmp call loses
  // nothing.
  const auto scale_key = scheme_number(seg[3], kU32Max);
  if (!doc || !page || !scale_key) {
    return not_found();
  }
  auto bmp = source.page_bmp(*doc, *page, static_cast<uint32_t>(*scale_key));
  if (!bmp) {
    return not_found();
  }
  // The only route answered without the cross-origin header.
  return ok("image/bmp", false, std::move(*bmp));
}

} // namespace

std::optional<uint64_t> scheme_number(std::string_view segment, uint64_t max) {
  auto value = agent_core::parse_plain_decimal(segment);
  if (!value || *value > max) {
    return std::nullopt;
  }
  return value;
}

SchemeResponse serve_scheme(std::string_view path, SchemeSource& source) {
  // Cut before splitting, or the query would stay in the last segment: "/font/3?x" must give "3",
  // which scheme_number can parse.
  if (const std::size_t cut = path.find_first_of("?#"); cut != std::string_view::npos) {
    path = path.substr(0, cut);
  }
  const std::vector<std::string_view> seg = split_segments(path);
  if (seg[0] == "wasm") {
    // The source hands out only a view of the module; the response owns its body, so each request
    // copies the bytes.
    const std::span<const uint8_t> module = source.engine_module();
    return ok("application/wasm", true, std::vector<uint8_t>(module.begin(), module.end()));
  }
  if (seg[0] == "font") {
    return serve_font(seg, source);
  }
  if (seg[0] == "bgmodule") {
    return serve_bg_module(seg, source);
  }
  if (seg[0] == "page") {
    return serve_page(seg, source);
  }
  return not_found();
}

} // namespace norvak_app
