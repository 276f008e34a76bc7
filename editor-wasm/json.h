// A small JSON writer for the engine's results: no spaces, numbers with a
// fixed count of decimals, and strings escaped so that any document content
// (Windows paths with backslashes, quotes, control characters) still gives
// valid JSON.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/number_text.h"
#include "base/utf.h"
#include "layout/caret.h"

namespace editor_wasm {

class JsonWriter {
public:
  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }

  // An object key; the value follows with the next call.
  JsonWriter& key(std::string_view name) {
    separate();
    append_string(name);
    out_ += ':';
    after_key_ = true;
    return *this;
  }
  JsonWriter& integer(int64_t v) {
    separate();
    out_ += std::to_string(v);
    return *this;
  }
  // A number with exactly `decimals` digits after the point. JSON has no
  // NaN or infinity: a non-finite value is written as 0.
  JsonWriter& fixed(double v, int decimals) {
    separate();
    if (!std::isfinite(v)) {
      v = 0.0;
    }
    out_ += base::fixed_digits(v, decimals);
    return *this;
  }
  JsonWriter& boolean(bool v) {
    separate();
    out_ += v ? "true" : "false";
    return *this;
  }
  JsonWriter& string(std::string_view text) {
    separate();
    append_string(text);
    return *this;
  }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

  // The JSON string literal of a text (invalid UTF-8 becomes U+FFFD).
  static std::string quote(std::string_view text) {
    JsonWriter w;
    w.append_string(text);
    return w.take();
  }

private:
  JsonWriter& open(char c) {
    separate();
    out_ += c;
    first_ = true;
    return *this;
  }
  JsonWriter& close(char c) {
    out_ += c;
    first_ = false;
    return *this;
  }
  void separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!first_ && !out_.empty()) {
      out_ += ',';
    }
    first_ = false;
  }
  void append_string(std::string_view raw) {
    const std::string text = base::utf8_lossy(raw);
    out_ += '"';
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out_ += buf;
        } else {
          out_ += ch;
        }
      }
    }
    out_ += '"';
  }

  std::string out_;
  bool first_ = true;
  bool after_key_ = false;
};

// Selection or match rectangles as the page draws them: page and box.
inline void write_rects(JsonWriter& w, const std::vector<layout::SelectionRect>& rects) {
  w.begin_array();
  for (const auto& r : rects) {
    w.begin_object();
    w.key("page").integer(static_cast<int64_t>(r.page));
    w.key("x").fixed(r.x, 3);
    w.key("y").fixed(r.y, 3);
    w.key("w").fixed(r.w, 3);
    w.key("h").fixed(r.h, 3);
    w.end_object();
  }
  w.end_array();
}

inline std::string rects_json(const std::vector<layout::SelectionRect>& rects) {
  JsonWriter w;
  write_rects(w, rects);
  return w.take();
}

} // namespace editor_wasm
