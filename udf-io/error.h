// The error of the UDF reader and writer: which stage failed (the container,
// the XML of content.xml, or its format version) and a Turkish sentence for
// the user. Callers tell the kinds apart; the engine reports them as codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace udf_io {

struct Error {
  enum class Kind : uint8_t {
    // The bytes are not a readable UDF container, or an entry of it could not
    // be read or written.
    Container,
    // content.xml is malformed or its structure is broken.
    Xml,
    // The format version is missing or not supported.
    UnsupportedFormat,
  };

  Kind kind = Kind::Container;
  std::string message;  // Turkish, shown to the user as it is

  static Error container(std::string message) { return {Kind::Container, std::move(message)}; }
  static Error xml(std::string message) { return {Kind::Xml, std::move(message)}; }
  static Error unsupported_format(std::string message) {
    return {Kind::UnsupportedFormat, std::move(message)};
  }

  bool is_container() const { return kind == Kind::Container; }
  bool is_xml() const { return kind == Kind::Xml; }
  bool is_unsupported_format() const { return kind == Kind::UnsupportedFormat; }

  // "Container(ZIP açılamadı: ...)": the kind's name, then the message in
  // parentheses.
  std::string to_string() const {
    std::string out(kind_name(kind));
    out += '(';
    out += message;
    out += ')';
    return out;
  }

  static constexpr std::string_view kind_name(Kind k) {
    switch (k) {
      case Kind::Container:
        return "Container";
      case Kind::Xml:
        return "Xml";
      case Kind::UnsupportedFormat:
        return "UnsupportedFormat";
    }
    return "Container";
  }

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace udf_io
