// Reading and writing the IPC channel's JSON.
#include "app/ipc/ipc_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/number_text.h"
#include "base/utf.h"

namespace norvak_app::ipc {
namespace {

using value_t = Json::value_t;

// A double in positional notation with at least one fractional digit, as
// the reader prints a float it did not expect ("1.0", "1.5", "100.0").
std::string float_words(double d) {
  if (!std::isfinite(d)) {
    return std::isnan(d) ? "NaN" : (d < 0 ? "-inf" : "inf");
  }
  std::string out = base::shortest_fixed(d);
  if (out.find('.') == std::string::npos) {
    out += ".0";
  }
  return out;
}

template <typename J> void write_value(const J& v, std::string& out) {
  // Objects and arrays are walked by hand instead of being dumped whole, because dump() would
  // write the numbers nested in them as doubles. Members come out in the container's own order:
  // insertion order for OrderedJson, sorted by key for Json.
  switch (v.type()) {
  case value_t::object: {
    out += '{';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!first) {
        out += ',';
      }
      first = false;
      // Wrapping the key in a JSON value gives it quotes and escapes. A key that is not UTF-8
      // makes dump() throw, which write_any turns into an error.
      out += J(it.key()).dump();
      out += ':';
      write_value(it.value(), out);
    }
    out += '}';
    return;
  }
  case value_t::array: {
    out += '[';
    bool first = true;
    for (const auto& item : v) {
      if (!first) {
        out += ',';
      }
      first = false;
      write_value(item, out);
    }
    out += ']';
    return;
  }
  case value_t::number_float: {
    // Finiteness is tested after narrowing: 1e300 is finite as a double but infinite as a float,
    // and so becomes null.
    const float f = static_cast<float>(v.template get<double>());
    out += std::isfinite(f) ? shortest_f32(f) : std::string("null");
    return;
  }
  default:
    out += v.dump();
    return;
  }
}

template <typename J> std::expected<std::string, std::string> write_any(const J& value) {
  std::string out;
  // Text already gathered is discarded when the writer throws, so a caller never receives half a
  // document.
  try {
    write_value(value, out);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  return out;
}

// Decodes item by item and stops at the first bad one, whose message becomes the error of the
// whole list, without its position. An empty array gives an empty vector.
template <typename T, typename Decode>
std::expected<std::vector<T>, std::string> decode_list(const Json& v, bool reveal, Decode decode) {
  if (!v.is_array()) {
    return std::unexpected(invalid_type(v, "a sequence", reveal));
  }
  std::vector<T> out;
  out.reserve(v.size());
  for (const Json& item : v) {
    auto one = decode(item, reveal);
    if (!one) {
      return std::unexpected(std::move(one.error()));
    }
    out.push_back(std::move(*one));
  }
  return out;
}

// An unsigned integer within `max`, or the reader's message for `expected`.
std::expected<uint64_t, std::string> decode_unsigned(const Json& v, uint64_t max,
                                                     std::string_view expected, bool reveal) {
  // The parser stores integers without a minus sign as unsigned and negative ones as signed. For a
  // maximum of 255, 300 is an invalid value, while 300.0 is an invalid type: a float is refused
  // even when it is whole.
  switch (v.type()) {
  case value_t::number_unsigned: {
    const uint64_t n = v.get<uint64_t>();
    if (n > max) {
      return std::unexpected(invalid_value(v, expected, reveal));
    }
    return n;
  }
  case value_t::number_integer:
    // Parsed text brings only negative numbers here; a non-negative signed integer comes from a
    // value built in code and is held to the same maximum.
    if (v.get<int64_t>() >= 0) {
      const auto n = static_cast<uint64_t>(v.get<int64_t>());
      if (n <= max) {
        return n;
      }
    }
    return std::unexpected(invalid_value(v, expected, reveal));
  default:
    return std::unexpected(invalid_type(v, expected, reveal));
  }
}

} // namespace

std::expected<Json, std::string> parse_payload(std::string_view text) {
  // The parser would report an empty text as a syntax error, so it is answered beforehand with a
  // default-constructed value, which is null.
  if (text.empty()) {
    return Json();
  }
  try {
    return Json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

// These words match the ones the decoders below put in their messages, so a change on one side
// needs the same change on the other. The three list kinds share one text because it describes the
// container; a bad item is reported in the words of its own type.
std::string_view expected_text(ArgKind kind) {
  switch (kind) {
  case ArgKind::text:
    return "a string";
  case ArgKind::boolean:
    return "a boolean";
  case ArgKind::u64:
    return "u64";
  case ArgKind::u32:
    return "u32";
  case ArgKind::i64:
    return "i64";
  case ArgKind::f32:
    return "f32";
  case ArgKind::texts:
  case ArgKind::bytes:
  case ArgKind::u32s:
    return "a sequence";
  }
  return "a value";
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char32_t c : base::utf8_chars(text)) {
    switch (c) {
    case U'"':
      out += "\\\"";
      break;
    case U'\\':
      out += "\\\\";
      break;
    case U'\t':
      out += "\\t";
      break;
    case U'\n':
      out += "\\n";
      break;
    case U'\r':
      out += "\\r";
      break;
    case U'\0':
      out += "\\0";
      break;
    default:
      if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
        out += buf;
      } else {
        base::append_utf8(out, c);
      }
    }
  }
  out += '"';
  return out;
}

std::string unexpected_text(const Json& value, bool reveal) {
  // Scalars other than strings are shown in backticks; strings go through debug_quoted instead,
  // and sequences and maps never show their content.
  const auto with = [reveal](std::string kind, const std::string& shown) {
    return reveal ? kind + " `" + shown + "`" : kind;
  };
  switch (value.type()) {
  case value_t::string:
    return reveal ? "string " + debug_quoted(value.get_ref<const std::string&>()) : "string";
  case value_t::number_unsigned:
    return with("integer", std::to_string(value.get<uint64_t>()));
  case value_t::number_integer:
    return with("integer", std::to_string(value.get<int64_t>()));
  case value_t::number_float:
    return with("floating point", float_words(value.get<double>()));
  case value_t::boolean:
    return with("boolean", value.get<bool>() ? "true" : "false");
  case value_t::null:
  case value_t::discarded:
    return "null";
  case value_t::array:
    return "sequence";
  case value_t::object:
    return "map";
  case value_t::binary:
    return "byte array";
  }
  return "value";
}

// For a value of the wrong JSON kind; invalid_value is for the right kind outside its range. For a
// u32, "5" gives this message and -5 the other.
std::string invalid_type(const Json& value, std::string_view expected, bool reveal) {
  return "invalid type: " + unexpected_text(value, reveal) + ", expected " + std::string(expected);
}

std::string invalid_value(const Json& value, std::string_view expected, bool reveal) {
  return "invalid value: " + unexpected_text(value, reveal) + ", expected " + std::string(expected);
}

std::expected<std::string, std::string> decode_text(const Json& v, bool reveal) {
  if (!v.is_string()) {
    return std::unexpected(invalid_type(v, "a string", reveal));
  }
  return v.get<std::string>();
}

std::expected<bool, std::string> decode_boolean(const Json& v, bool reveal) {
  if (!v.is_boolean()) {
    return std::unexpected(invalid_type(v, "a boolean", reveal));
  }
  return v.get<bool>();
}

std::expected<uint64_t, std::string> decode_u64(const Json& v, bool reveal) {
  // With the full 64-bit maximum no unsigned value can be too large, so a negative integer is the
  // one range error left.
  return decode_unsigned(v, std::numeric_limits<uint64_t>::max(), "u64", reveal);
}

std::expected<uint32_t, std::string> decode_u32(const Json& v, bool reveal) {
  auto n = decode_unsigned(v, std::numeric_limits<uint32_t>::max(), "u32", reveal);
  if (!n) {
    return std::unexpected(std::move(n.error()));
  }
  return static_cast<uint32_t>(*n);
}

std::expected<int64_t, std::string> decode_i64(const Json& v, bool reveal) {
  switch (v.type()) {
  case value_t::number_integer:
    return v.get<int64_t>();
  case value_t::number_unsigned:
    // The comparison is made unsigned, before the cast: 9223372036854775807 passes, and
    // 9223372036854775808 is refused instead of turning negative.
    if (v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return static_cast<int64_t>(v.get<uint64_t>());
    }
    return std::unexpected(invalid_value(v, "i64", reveal));
  default:
    return std::unexpected(invalid_type(v, "i64", reveal));
  }
}

std::expected<float, std::string> decode_f32(const Json& v, bool reveal) {
  // Integers are converted and every number narrowed to the nearest float
  // (beyond the float range: infinity), as the page's numbers are read.
  switch (v.type()) {
  case value_t::number_unsigned:
    // Large integers lose precision here without an error: 16777217 becomes 16777216.
    return static_cast<float>(v.get<uint64_t>());
  case value_t::number_integer:
    return static_cast<float>(v.get<int64_t>());
  case value_t::number_float:
    return static_cast<float>(v.get<double>());
  default:
    return std::unexpected(invalid_type(v, "f32", reveal));
  }
}

std::expected<std::vector<std::string>, std::string> decode_texts(const Json& v, bool reveal) {
  return decode_list<std::string>(v, reveal, decode_text);
}

std::expected<std::vector<uint8_t>, std::string> decode_bytes(const Json& v, bool reveal) {
  return decode_list<uint8_t>(v, reveal,
                              [](const Json& item, bool r) -> std::expected<uint8_t, std::string> {
                                // The bound is checked before the cast below, so 256 is an error
                                // and does not wrap to 0.
                                auto n = decode_unsigned(item, 255, "u8", r);
                                if (!n) {
                                  return std::unexpected(std::move(n.error()));
                                }
                                return static_cast<uint8_t>(*n);
                              });
}

std::expected<std::vector<uint32_t>, std::string> decode_u32s(const Json& v, bool reveal) {
  return decode_list<uint32_t>(v, reveal, decode_u32);
}

std::string shortest_f32(float value) {
  if (!std::isfinite(value)) {
    return "null";
  }
  // Zero has no leading non-zero digit, so the bounds on kk further down do not describe it. The
  // sign bit is read because -0.0 compares equal to 0.0.
  if (value == 0.0f) {
    return std::signbit(value) ? "-0.0" : "0.0";
  }
  // The shortest digits and their exponent: d.ddd e±x.
  char buf[32];
  // Without a precision argument to_chars gives the fewest digits that read back as the same
  // float. It writes no terminator, hence the view bounded by `end`.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  const bool negative = sci.front() == '-';
  const std::size_t e_at = sci.find('e');
  std::string digits;
  // Drops the sign and the point: 333.33334 arrives as 3.3333334e+02 and leaves the digits
  // 33333334.
  for (char c : sci.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0))) {
    if (c != '.') {
      digits += c;
    }
  }
  int exp10 = 0;
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over; the padded "02"
  // reads as 2.
  std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exp10);
  // For 12.34 the digits are 1234 and exp10 is 1, so length is 4, kk is 2 (digits before the
  // point) and k is -2.
  const int length = static_cast<int>(digits.size());
  const int kk = exp10 + 1;  // 10^(kk-1) <= |value| < 10^kk
  const int k = kk - length; // the exponent of the last digit
  std::string out = negative ? "-" : "";
  // Whole numbers: 1500 has digits 15, kk 4 and k 2, giving 1500.0. The limit of 13 keeps 1e12
  // positional, as 1000000000000.0, while 1e13 has kk 14 and takes the exponent form.
  if (k >= 0 && kk <= 13) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 13) {
    // k is negative here, so there are more digits than kk and the part after the point is never
    // empty: 333.33334 splits after three digits.
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -6 && kk <= 0) {
    // -kk zeros follow the point: 0.001234 has exp10 -3 and kk -2, so two. At the lower edge 1e-6
    // has kk -5 and is written 0.000001; 1e-7 has kk -6 and falls through to the exponent form.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    // A single digit gets no point, as in 1e30. The exponent is written without a plus sign or
    // padding, and kk - 1 is exp10 again.
    out += digits.front();
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

std::expected<std::string, std::string> write_json(const OrderedJson& value) {
  return write_any(value);
}

std::expected<std::string, std::string> write_json(const Json& value) {
  return write_any(value);
}

} // namespace norvak_app::ipc
