// A strict DER codec for the signature structures: sign.sgn, the X.509
// certificates inside it and those read from a smart card. Every element is
// read as a view (a span) into the caller's bytes, so a well-formed element
// is written back byte for byte from its own span. Only definite, shortest
// lengths and the DER forms of the primitive types are accepted: BER, and the
// looser encodings that general decoders take and rewrite, are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace udf_pkcs11::der {

using Bytes = std::vector<uint8_t>;
using View = std::span<const uint8_t>;

// Decoder and encoder failures: a Turkish description, which callers put
// behind their own prefix ("CMS parse hatası: ", "SignedData decode: ", …).
template <class T> using Result = std::expected<T, std::string>;

// The error of a failed result, passed on unchanged.
template <class T> std::unexpected<std::string> pass(const Result<T>& r) {
  return std::unexpected(r.error());
}

// Tags in their one-octet form (class, constructed bit and number < 31).
inline constexpr uint8_t kBoolean = 0x01;
inline constexpr uint8_t kInteger = 0x02;
inline constexpr uint8_t kBitString = 0x03;
inline constexpr uint8_t kOctetString = 0x04;
inline constexpr uint8_t kNull = 0x05;
inline constexpr uint8_t kOid = 0x06;
inline constexpr uint8_t kUtf8String = 0x0C;
inline constexpr uint8_t kPrintableString = 0x13;
inline constexpr uint8_t kUtcTime = 0x17;
inline constexpr uint8_t kGeneralizedTime = 0x18;
inline constexpr uint8_t kSequence = 0x30;
inline constexpr uint8_t kSet = 0x31;
// Context-specific tags [n]: primitive 0x80 | n, constructed 0xA0 | n.
constexpr uint8_t context(uint8_t n, bool constructed) {
  return static_cast<uint8_t>((constructed ? 0xA0 : 0x80) | n);
}

// Deepest nesting accepted inside an element whose type is not known (an
// attribute value, an algorithm parameter): deeper input is refused rather
// than walked.
inline constexpr int kMaxDepth = 32;

// One element: its tag, its content octets and its whole encoding.
struct Tlv {
  uint8_t tag = 0;
  View content;
  View whole;
  bool constructed() const { return (tag & 0x20) != 0; }
};

// Reads consecutive elements from a span (a whole input or the content of a
// constructed element). A failed read leaves the reader where it was.
class Reader {
public:
  explicit Reader(View data) : data_(data) {}

  bool at_end() const { return pos_ == data_.size(); }
  // The tag of the next element, if there is one.
  std::optional<uint8_t> peek_tag() const;
  // The next element, whatever its tag.
  Result<Tlv> next();
  // The next element, which must carry `tag`; `what` names it in the error.
  Result<Tlv> expect(uint8_t tag, std::string_view what);
  // The next element when it carries `tag`; nothing (and no move) otherwise.
  Result<std::optional<Tlv>> optional(uint8_t tag);
  // Fails when bytes remain after the last element read.
  Result<void> finish(std::string_view what) const;

private:
  View data_;
  std::size_t pos_ = 0;
};

// Exactly one element covering all of `data`.
Result<Tlv> parse_single(View data, std::string_view what);

// Checks that `element` is DER all the way down: constructed contents are
// sequences of well-formed elements (at most kMaxDepth levels), and the
// primitive universal types that DER constrains (BOOLEAN, INTEGER, BIT
// STRING, NULL, OBJECT IDENTIFIER, the time types) have their DER form.
Result<void> check_der(const Tlv& element);

// ---- Primitive values ----

// The content octets of an INTEGER (at least one, shortest two's complement).
Result<View> integer(const Tlv& t, std::string_view what);
// A small non-negative INTEGER, such as a version number.
Result<int64_t> small_integer(const Tlv& t, std::string_view what);
// The content of an OBJECT IDENTIFIER (arcs in shortest base-128 form).
Result<View> oid(const Tlv& t, std::string_view what);
// Dotted text of OBJECT IDENTIFIER content checked by oid(): "1.2.840.113549".
std::string oid_text(View content);
Result<bool> boolean(const Tlv& t, std::string_view what);
Result<void> null(const Tlv& t, std::string_view what);
Result<View> octet_string(const Tlv& t, std::string_view what);

struct BitString {
  uint8_t unused_bits = 0;
  View bits; // the octets after the count of unused bits
};
Result<BitString> bit_string(const Tlv& t, std::string_view what);

// A UTCTime (two-digit years 1950 to 2049) or GeneralizedTime, always UTC.
struct Time {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
Result<Time> time(const Tlv& t, std::string_view what);
// 2024-03-05T09:07:00Z: sorts in time order as a byte string.
std::string time_text(const Time& t);

// The elements of a SET OF content, in DER order (ascending encodings), as
// DER asks of a writer. A reader accepts them in any order and sorts them;
// two equal elements are refused.
Result<std::vector<Tlv>> set_of(View content, std::string_view what);
// The elements of a SEQUENCE OF content, in stored order.
Result<std::vector<Tlv>> sequence_of(View content, std::string_view what);

// ---- Encoding ----

// tag, DER length, content.
void append_tlv(Bytes& out, uint8_t tag, View content);
Bytes tlv(uint8_t tag, View content);
// The concatenation of parts, wrapped in `tag`.
Bytes wrap(uint8_t tag, std::initializer_list<View> parts);
Bytes encode_oid(std::string_view dotted);
Bytes encode_octet_string(View content);
// UTCTime of seconds since 1970-01-01 UTC; years outside 1950 to 2049 (and
// times before 1970, which the signer never writes) fail.
Result<Bytes> encode_utc_time(int64_t unix_seconds);

// The elements of a SET OF as a writer keeps them: sorted by encoding, with
// no two alike.
class SetOf {
public:
  SetOf() = default;
  // Fails for an element equal to one already present.
  Result<void> insert(View element);
  bool contains(View element) const;
  const std::vector<Bytes>& elements() const { return elements_; }
  // The set's encoding under `tag` (kSet, or the [n] IMPLICIT forms).
  Bytes encode(uint8_t tag) const;

private:
  std::vector<Bytes> elements_;
};

// Whether two byte ranges hold the same octets.
bool same_bytes(View a, View b);

} // namespace udf_pkcs11::der
