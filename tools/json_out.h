// A JSON writer that streams to an output stream as it goes, for the
// developer tools: a document of a few hundred bytes can lay out into
// millions of glyphs, and a tree of them in memory took gigabytes. Strings
// are escaped, invalid UTF-8 becomes U+FFFD, floats are written in their
// shortest form and non-finite numbers as null. Indentation by `indent`
// spaces per level (0: one line).
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/utf.h"

namespace tools {

class JsonOut {
public:
  explicit JsonOut(std::ostream& out, int indent = 1) : out_(out), indent_(indent) {}

  JsonOut& begin_object() { return open('{'); }
  JsonOut& end_object() { return close('}'); }
  JsonOut& begin_array() { return open('['); }
  JsonOut& end_array() { return close(']'); }

  JsonOut& key(std::string_view name) {
    separate();
    string_body(name);
    out_ << (indent_ > 0 ? ": " : ":");
    after_key_ = true;
    return *this;
  }
  JsonOut& string(std::string_view text) {
    separate();
    string_body(text);
    return *this;
  }
  JsonOut& boolean(bool v) {
    separate();
    out_ << (v ? "true" : "false");
    return *this;
  }
  JsonOut& null() {
    separate();
    out_ << "null";
    return *this;
  }
  JsonOut& integer(int64_t v) {
    separate();
    out_ << v;
    return *this;
  }
  JsonOut& unsigned_integer(uint64_t v) {
    separate();
    out_ << v;
    return *this;
  }
  // Floats in their shortest form that reads back as the same float.
  template <typename F>
  requires std::is_floating_point_v<F> JsonOut& number(F v) {
    separate();
    if (!std::isfinite(v)) {
      out_ << "null";
      return *this;
    }
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    out_.write(buf, end - buf);
    return *this;
  }

  // key(k) then the value, for the common one-line members.
  JsonOut& member(std::string_view k, std::string_view v) { return key(k).string(v); }
  JsonOut& member(std::string_view k, const char* v) { return key(k).string(v); }
  JsonOut& member(std::string_view k, bool v) { return key(k).boolean(v); }
  JsonOut& member(std::string_view k, float v) { return key(k).number(v); }
  JsonOut& member(std::string_view k, double v) { return key(k).number(v); }
  template <typename T>
  requires std::is_integral_v<T> JsonOut& member(std::string_view k, T v) {
    if constexpr (std::is_signed_v<T>) {
      return key(k).integer(v);
    } else {
      return key(k).unsigned_integer(v);
    }
  }

private:
  JsonOut& open(char c) {
    separate();
    out_ << c;
    first_.push_back(true);
    return *this;
  }
  JsonOut& close(char c) {
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) {
      newline();
    }
    out_ << c;
    if (first_.empty()) {
      out_ << '\n';
    }
    return *this;
  }
  // Before a value: nothing after a key, else a comma and a new line inside
  // a container.
  void separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (first_.empty()) {
      return;
    }
    if (!first_.back()) {
      out_ << ',';
    }
    first_.back() = false;
    newline();
  }
  void newline() {
    if (indent_ > 0) {
      out_ << '\n' << std::string(first_.size() * static_cast<std::size_t>(indent_), ' ');
    }
  }
  void string_body(std::string_view raw) {
    const std::string text = base::utf8_lossy(raw);
    out_ << '"';
    for (const char c : text) {
      const auto u = static_cast<unsigned char>(c);
      switch (c) {
      case '"':
        out_ << "\\\"";
        break;
      case '\\':
        out_ << "\\\\";
        break;
      case '\n':
        out_ << "\\n";
        break;
      case '\r':
        out_ << "\\r";
        break;
      case '\t':
        out_ << "\\t";
        break;
      default:
        if (u < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out_ << "\\u00" << kHex[u >> 4] << kHex[u & 15];
        } else {
          out_ << c;
        }
      }
    }
    out_ << '"';
  }

  std::ostream& out_;
  int indent_;
  std::vector<bool> first_; // per open container: nothing written in it yet
  bool after_key_ = false;
};

} // namespace tools
