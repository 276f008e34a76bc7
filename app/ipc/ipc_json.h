// JSON as the IPC channel speaks it. Payloads are read with nlohmann (the
// last of two members with one name wins, as the page's own JSON does) and
// their values decoded by declared type, integers kept apart from numbers
// with a fraction; answers are written with nlohmann except for numbers with
// a fraction, which are 32-bit floats in every answer of this program and go
// out in their shortest form ("333.33334", not the 17 digits of a double).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace norvak_app::ipc {

using Json = nlohmann::json;                // a payload as read
using OrderedJson = nlohmann::ordered_json; // an answer: keys in declaration order

// ---- Reading ----

// The payload text of a call: one JSON value; an empty text is null.
// Errors carry nlohmann's description of the syntax fault.
std::expected<Json, std::string> parse_payload(std::string_view text);

// The declared types of decoded arguments.
enum class ArgKind : uint8_t {
  text,    // a JSON string
  boolean, // true or false
  u64,     // an integer 0 .. 2^64 - 1
  u32,     // an integer 0 .. 2^32 - 1
  i64,     // an integer -2^63 .. 2^63 - 1
  f32,     // any number, narrowed to 32 bits
  texts,   // an array of strings
  bytes,   // an array of integers 0 .. 255
  u32s,    // an array of u32
};

struct ArgType {
  ArgKind kind = ArgKind::text;
  bool optional = false; // absent or null gives none
  bool operator==(const ArgType&) const = default;
};

// What a type expects, in the reader's words ("a string", "u64", ...).
std::string_view expected_text(ArgKind kind);

// What a value is, in the reader's words: `string "abc"`, "integer `5`",
// "floating point `1.5`", "boolean `true`", "null", "sequence", "map".
// With `reveal` false only the kind is named ("string", "integer", ...):
// the arguments of a command that carries a secret never reach an error text.
std::string unexpected_text(const Json& value, bool reveal);

// The reader's two mismatch messages.
std::string invalid_type(const Json& value, std::string_view expected, bool reveal);
std::string invalid_value(const Json& value, std::string_view expected, bool reveal);

// Decoders of one present, non-null value; the error is the mismatch message.
std::expected<std::string, std::string> decode_text(const Json& v, bool reveal);
std::expected<bool, std::string> decode_boolean(const Json& v, bool reveal);
std::expected<uint64_t, std::string> decode_u64(const Json& v, bool reveal);
std::expected<uint32_t, std::string> decode_u32(const Json& v, bool reveal);
std::expected<int64_t, std::string> decode_i64(const Json& v, bool reveal);
std::expected<float, std::string> decode_f32(const Json& v, bool reveal);
std::expected<std::vector<std::string>, std::string> decode_texts(const Json& v, bool reveal);
std::expected<std::vector<uint8_t>, std::string> decode_bytes(const Json& v, bool reveal);
std::expected<std::vector<uint32_t>, std::string> decode_u32s(const Json& v, bool reveal);

// The text in double quotes as the standard debug rendering writes it:
// backslash escapes for '"', '\\', tab, line feed, carriage return and NUL,
// \u{..} for every other control character; invalid UTF-8 as U+FFFD.
std::string debug_quoted(std::string_view text);

// ---- Writing ----

// The shortest decimal text that reads back as the same 32-bit float, in
// the form of the page's JSON reader: "1.0", "0.001234", "12.34", "1e30",
// "1.234e-7" (an exponent from 10^13 up and below 10^-6).
std::string shortest_f32(float value);

// Compact JSON text: nlohmann's, except every number with a fraction is
// written with shortest_f32 (null when it is not finite). Fails with the
// writer's text for a string that is not UTF-8.
std::expected<std::string, std::string> write_json(const OrderedJson& value);
std::expected<std::string, std::string> write_json(const Json& value);

} // namespace norvak_app::ipc
