// The strict DER reader and writer. Lengths are checked against the bytes
// that remain before anything is sliced, so a hostile length can neither
// read outside the input nor size an allocation.
#include "udf-pkcs11/der.h"

#include <algorithm>
#include <cstdio>

namespace udf_pkcs11::der {
namespace {

// Splits DER input into views of the caller's bytes, checks the form of primitive values, and
// encodes elements into new byte vectors. Reader, parse_single, sequence_of and set_of all take
// their elements from read_tlv, so they share its bounds checks. read_tlv judges only the header;
// the typed functions then check one element's tag and content, and check_der applies them through
// a whole tree. Decoded views own nothing, so the input must outlive them. On the writing side
// SetOf keeps its elements sorted as they arrive, which lets encode simply join them.
std::unexpected<std::string> fail(std::string_view what, std::string_view why) {
  std::string s = "DER: ";
  s += what;
  s += ": ";
  s += why;
  return std::unexpected(std::move(s));
}

std::string hex2(uint8_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v);
  return buf;
}

bool is_digit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// The caller must already have checked that the n octets at `at` exist and are ASCII digits.
// Callers pass n of 2 or 4, so the int cannot overflow.
int digits(View s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    v = v * 10 + (s[at + i] - '0');
  }
  return v;
}

bool leap_year(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m indexes the table, so it must be 1 to 12; valid_clock tests the month first for that reason.
int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

// Hour, minute and second need no lower bound because digits() cannot give a negative value. A
// leap second, written as 60, is refused.
bool valid_clock(const Time& t) {
  return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= days_in_month(t.year, t.month) &&
         t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

// Turns Unix seconds into a Gregorian UTC date without tables, counting years from 1 March so that
// a leap day falls at the end of a year. Example: 951782400 is day 11016 and comes out as
// 2000-02-29.
Time civil_from_unix(int64_t secs) {
  int64_t days = secs / 86400;
  int64_t rem = secs % 86400;
  // Division truncates toward zero, so times before 1970 need a step back: -1 gives day 0 and
  // remainder -1, which become day -1 and 86399, or 23:59:59.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  // Moves day 0 from 1970-01-01 to 0000-03-01. An era is 400 years, or 146097 days; subtracting
  // 146096 first makes the division round down for negative z.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far before dividing by 365. For day 11016, doe is 146096,
  // the last day of its era, and yoe becomes 145999 / 365 = 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March as 0, and (153 * mp + 2) / 5 is the number of days before month
  // mp: 31 for April, 61 for May. With doy 365, mp is 11 and d is 365 - 337 + 1 = 29.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  Time t;
  // January and February close the March-based year, so they belong to the next calendar year:
  // 1999 becomes 2000 in the example.
  t.year = static_cast<int>(y + (m <= 2));
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>(rem / 60 % 60);
  t.second = static_cast<int>(rem % 60);
  return t;
}

Result<void> check_depth(const Tlv& t, int depth);

// Parses one element at data[pos..]; on success advances pos.
Result<Tlv> read_tlv(View data, std::size_t& pos) {
  const std::size_t start = pos;
  const std::size_t left = data.size() - pos;
  if (left < 2) {
    return fail("öğe", left == 0 ? "veri bitti, öğe bekleniyordu" : "öğe başlığı kesik");
  }
  const uint8_t tag = data[pos];
  // Five set low bits announce a tag number in further octets, which a one-octet tag field cannot
  // hold.
  if ((tag & 0x1F) == 0x1F) {
    return fail("öğe", "çok oktetli etiket numarası desteklenmiyor (" + hex2(tag) + ")");
  }
  const uint8_t first = data[pos + 1];
  std::size_t header = 2;
  uint64_t length = 0;
  if (first < 0x80) {
    length = first;
  } else if (first == 0x80) {
    return fail("öğe", "belirsiz uzunluk (BER) DER'de yok");
  } else {
    // Long form: the low seven bits count the length octets that follow, so 82 01 00 means 256.
    // More than 8 would not fit in the 64-bit length.
    const std::size_t n = first & 0x7F;
    if (n > 8) {
      return fail("öğe", "uzunluk alanı çok uzun");
    }
    if (left < 2 + n) {
      return fail("öğe", "uzunluk alanı kesik");
    }
    if (data[pos + 2] == 0) {
      return fail("öğe", "uzunluk en kısa biçimde değil");
    }
    for (std::size_t i = 0; i < n; ++i) {
      length = (length << 8) | data[pos + 2 + i];
    }
    // A length below 128 belongs in the short form: 81 7F is refused, 81 80 accepted.
    if (length < 0x80) {
      return fail("öğe", "uzunluk en kısa biçimde değil");
    }
    header += n;
  }
  // Compared by subtraction because header + length could wrap for a huge length. The earlier
  // tests make sure header is not larger than left.
  if (length > left - header) {
    return fail("öğe", "uzunluk verinin sonunu aşıyor");
  }
  Tlv t;
  t.tag = tag;
  t.content = data.subspan(start + header, static_cast<std::size_t>(length));
  t.whole = data.subspan(start, header + static_cast<std::size_t>(length));
  pos = start + t.whole.size();
  return t;
}

Result<void> check_time_string(const Tlv& t, std::string_view what) {
  if (auto r = time(t, what); !r) {
    return std::unexpected(r.error());
  }
  return {};
}

// Called for universal tags only. The types without a case, such as the character strings, pass
// with their content unchecked.
Result<void> check_primitive(const Tlv& t) {
  switch (t.tag) {
  case kBoolean:
    if (auto r = boolean(t, "BOOLEAN"); !r)
      return std::unexpected(r.error());
    return {};
  case kInteger:
    if (auto r = integer(t, "INTEGER"); !r)
      return std::unexpected(r.error());
    return {};
  case kBitString:
    if (auto r = bit_string(t, "BIT STRING"); !r)
      return std::unexpected(r.error());
    return {};
  case kNull:
    return null(t, "NULL");
  case kOid:
    if (auto r = oid(t, "OBJECT IDENTIFIER"); !r)
      return std::unexpected(r.error());
    return {};
  case kUtcTime:
  case kGeneralizedTime:
    return check_time_string(t, "zaman");
  default:
    return {};
  }
}

// Universal types that DER always encodes primitive, and those always
// constructed.
bool must_be_primitive(uint8_t tag_number) {
  switch (tag_number) {
  case 0x01:
  case 0x02:
  case 0x03:
  case 0x04:
  case 0x05:
  case 0x06:
  case 0x0C:
  case 0x12:
  case 0x13:
  case 0x14:
  case 0x16:
  case 0x17:
  case 0x18:
  case 0x1A:
  case 0x1E:
    return true;
  default:
    return false;
  }
}

// Tag form and primitive content are judged for universal tags only, since a context tag does not
// tell its type. Constructed elements of any class are walked, and each child must itself be well
// formed.
Result<void> check_depth(const Tlv& t, int depth) {
  const bool universal = (t.tag & 0xC0) == 0;
  const uint8_t number = t.tag & 0x1F;
  if (universal) {
    if ((number == 0x10 || number == 0x11) && !t.constructed()) {
      return fail("öğe", "SEQUENCE/SET ilkel kodlanmış");
    }
    if (must_be_primitive(number) && t.constructed()) {
      return fail("öğe",
                  "DER'de ilkel olması gereken tür oluşturulmuş kodlanmış (" + hex2(t.tag) + ")");
    }
    if (number == 0 && t.tag == 0) {
      return fail("öğe", "etiket 0 (BER içerik sonu) DER'de yok");
    }
  }
  if (!t.constructed()) {
    return universal ? check_primitive(t) : Result<void>{};
  }
  // Bounds the recursion, so nested input cannot exhaust the stack. The element given to check_der
  // is at depth 0; at depth 32 a primitive element still passes, a constructed one does not.
  if (depth >= kMaxDepth) {
    return fail("öğe", "iç içe öğeler çok derin");
  }
  Reader r(t.content);
  while (!r.at_end()) {
    auto child = r.next();
    if (!child) {
      return std::unexpected(child.error());
    }
    if (auto ok = check_depth(*child, depth + 1); !ok) {
      return ok;
    }
  }
  return {};
}

// Compares unsigned octets from the left, which is the DER order of SET OF. A complete element
// cannot be the beginning of another, longer one, so the rule for prefixes does not matter there.
bool less_bytes(View a, View b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// Writes the shortest form. For 300 the buffer collects 2C 01, low octet first, and the output is
// 82 01 2C. Eight octets hold any 64-bit size.
void append_length(Bytes& out, std::size_t n) {
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
    return;
  }
  uint8_t buf[8];
  int k = 0;
  while (n > 0) {
    buf[k++] = static_cast<uint8_t>(n & 0xFF);
    n >>= 8;
  }
  out.push_back(static_cast<uint8_t>(0x80 | k));
  while (k > 0) {
    out.push_back(buf[--k]);
  }
}

} // namespace

// Looks at the tag octet alone; the element behind it may still turn out to be malformed.
std::optional<uint8_t> Reader::peek_tag() const {
  if (at_end()) {
    return std::nullopt;
  }
  return data_[pos_];
}

Result<Tlv> Reader::next() {
  // Works on a copy of the position, so that a failed read leaves the reader in place.
  std::size_t pos = pos_;
  auto t = read_tlv(data_, pos);
  if (t) {
    pos_ = pos;
  }
  return t;
}

Result<Tlv> Reader::expect(uint8_t tag, std::string_view what) {
  if (at_end()) {
    return fail(what, "eksik (veri bitti)");
  }
  // Tested before parsing, so a wrong type is reported under `what`; errors in the header itself
  // carry the general name read_tlv uses.
  if (data_[pos_] != tag) {
    return fail(what, "beklenen etiket " + hex2(tag) + ", bulunan " + hex2(data_[pos_]));
  }
  return next();
}

// Absence and damage are kept apart: another tag or the end gives an empty optional, while a
// matching tag with a bad header is an error.
Result<std::optional<Tlv>> Reader::optional(uint8_t tag) {
  if (at_end() || data_[pos_] != tag) {
    return std::optional<Tlv>{};
  }
  auto t = next();
  if (!t) {
    return std::unexpected(t.error());
  }
  return std::optional<Tlv>{*t};
}

Result<void> Reader::finish(std::string_view what) const {
  if (!at_end()) {
    return fail(what, "sonunda fazladan bayt var");
  }
  return {};
}

Result<Tlv> parse_single(View data, std::string_view what) {
  Reader r(data);
  auto t = r.next();
  if (!t) {
    return std::unexpected(t.error());
  }
  if (auto ok = r.finish(what); !ok) {
    return std::unexpected(ok.error());
  }
  return t;
}

Result<void> check_der(const Tlv& element) {
  return check_depth(element, 0);
}

Result<View> integer(const Tlv& t, std::string_view what) {
  if (t.tag != kInteger) {
    return fail(what, "INTEGER bekleniyordu, bulunan " + hex2(t.tag));
  }
  const View c = t.content;
  if (c.empty()) {
    return fail(what, "INTEGER boş");
  }
  // The first nine bits must not be all equal. 00 7F is refused because 7F says the same, but 00
  // 80 stays, as 80 alone would be -128. The returned view keeps that leading zero, and callers
  // may read its first octet without a size test.
  if (c.size() > 1 && ((c[0] == 0x00 && c[1] < 0x80) || (c[0] == 0xFF && c[1] >= 0x80))) {
    return fail(what, "INTEGER en kısa biçimde değil");
  }
  return c;
}

Result<int64_t> small_integer(const Tlv& t, std::string_view what) {
  auto c = integer(t, what);
  if (!c) {
    return std::unexpected(c.error());
  }
  if ((*c)[0] >= 0x80) {
    return fail(what, "negatif sayı");
  }
  // The four octets include any sign zero, so the largest value is 0x7FFFFFFF; 0x80000000 needs
  // five and is refused.
  if (c->size() > 4) {
    return fail(what, "sayı çok büyük");
  }
  int64_t v = 0;
  for (uint8_t b : *c) {
    v = (v << 8) | b;
  }
  return v;
}

Result<View> oid(const Tlv& t, std::string_view what) {
  if (t.tag != kOid) {
    return fail(what, "OBJECT IDENTIFIER bekleniyordu, bulunan " + hex2(t.tag));
  }
  const View c = t.content;
  if (c.empty()) {
    return fail(what, "OBJECT IDENTIFIER boş");
  }
  // arc_len counts the octets of the current arc. Nine octets carry 63 bits, so oid_text can
  // gather each arc in a uint64_t. A first octet of 0x80 would only add leading zeros.
  std::size_t arc_len = 0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (arc_len == 0 && c[i] == 0x80) {
      return fail(what, "OBJECT IDENTIFIER yayı en kısa biçimde değil");
    }
    ++arc_len;
    if (arc_len > 9) {
      return fail(what, "OBJECT IDENTIFIER yayı çok büyük");
    }
    if ((c[i] & 0x80) == 0) {
      arc_len = 0;
    }
  }
  // The last octet still had its continuation bit set, so the final arc has no end.
  if (arc_len != 0) {
    return fail(what, "OBJECT IDENTIFIER kesik");
  }
  return c;
}

std::string oid_text(View content) {
  std::string out;
  uint64_t v = 0;
  bool first = true;
  for (uint8_t b : content) {
    v = (v << 7) | (b & 0x7F);
    if (b & 0x80) {
      continue;
    }
    if (first) {
      // The first number packs two arcs as top * 40 + second: 2A is 42, giving 1.2. The top arc
      // stops at 2, so whatever is left, even above 39, goes to the second. Later arcs are plain:
      // 86 48 is 6 * 128 + 72 = 840.
      const uint64_t top = v < 40 ? 0 : v < 80 ? 1 : 2;
      out += std::to_string(top);
      out += '.';
      out += std::to_string(v - top * 40);
      first = false;
    } else {
      out += '.';
      out += std::to_string(v);
    }
    v = 0;
  }
  return out;
}

Result<bool> boolean(const Tlv& t, std::string_view what) {
  if (t.tag != kBoolean || t.content.size() != 1) {
    return fail(what, "BOOLEAN bekleniyordu");
  }
  if (t.content[0] != 0x00 && t.content[0] != 0xFF) {
    return fail(what, "BOOLEAN değeri DER'de 0x00 ya da 0xFF olmalı");
  }
  return t.content[0] == 0xFF;
}

Result<void> null(const Tlv& t, std::string_view what) {
  if (t.tag != kNull || !t.content.empty()) {
    return fail(what, "NULL bekleniyordu");
  }
  return {};
}

Result<View> octet_string(const Tlv& t, std::string_view what) {
  if (t.tag != kOctetString) {
    return fail(what, "OCTET STRING bekleniyordu, bulunan " + hex2(t.tag));
  }
  return t.content;
}

Result<BitString> bit_string(const Tlv& t, std::string_view what) {
  if (t.tag != kBitString) {
    return fail(what, "BIT STRING bekleniyordu, bulunan " + hex2(t.tag));
  }
  const View c = t.content;
  if (c.empty()) {
    return fail(what, "BIT STRING boş");
  }
  const uint8_t unused = c[0];
  // The first octet counts the padding bits at the end of the last octet, so an empty string can
  // only have 0.
  if (unused > 7 || (c.size() == 1 && unused != 0)) {
    return fail(what, "BIT STRING kullanılmayan bit sayısı geçersiz");
  }
  // The mask covers just the padding: for 3 unused bits it is 7, and those three low bits must be
  // zero.
  if (unused != 0 && (c.back() & ((1u << unused) - 1)) != 0) {
    return fail(what, "BIT STRING kullanılmayan bitleri sıfır değil");
  }
  return BitString{unused, c.subspan(1)};
}

// Each branch checks the layout of its type, reads the year and sets `at` to the month; the
// remaining fields are then read the same way for both. A fraction of a second is validated but
// not kept in the result.
Result<Time> time(const Tlv& t, std::string_view what) {
  const View s = t.content;
  Time out;
  std::size_t at = 0;
  if (t.tag == kUtcTime) {
    if (s.size() != 13) {
      return fail(what, "UTCTime YYMMDDHHMMSSZ biçiminde değil");
    }
    for (std::size_t i = 0; i < 12; ++i) {
      if (!is_digit(s[i]))
        return fail(what, "UTCTime rakam dışı karakter içeriyor");
    }
    const int yy = digits(s, 0, 2);
    // The two-digit year turns at 50: 49 is 2049 and 50 is 1950.
    out.year = yy < 50 ? 2000 + yy : 1900 + yy;
    at = 2;
  } else if (t.tag == kGeneralizedTime) {
    if (s.size() < 15) {
      return fail(what, "GeneralizedTime YYYYMMDDHHMMSSZ biçiminde değil");
    }
    for (std::size_t i = 0; i < 14; ++i) {
      if (!is_digit(s[i]))
        return fail(what, "GeneralizedTime rakam dışı karakter içeriyor");
    }
    out.year = digits(s, 0, 4);
    at = 4;
    if (s.size() > 15) {
      // DER fraction: '.', at least one digit, no trailing zero.
      if (s[14] != '.' || s.size() < 17 || s[s.size() - 2] == '0') {
        return fail(what, "GeneralizedTime kesirli saniyesi DER biçiminde değil");
      }
      // Checks the digits between the point and the closing character, which is tested for Z
      // below.
      for (std::size_t i = 15; i + 1 < s.size(); ++i) {
        if (!is_digit(s[i]))
          return fail(what, "GeneralizedTime rakam dışı karakter içeriyor");
      }
    }
  } else {
    return fail(what, "UTCTime ya da GeneralizedTime bekleniyordu, bulunan " + hex2(t.tag));
  }
  if (s.back() != 'Z') {
    return fail(what, "zaman Z (UTC) ile bitmiyor");
  }
  out.month = digits(s, at, 2);
  out.day = digits(s, at + 2, 2);
  out.hour = digits(s, at + 4, 2);
  out.minute = digits(s, at + 6, 2);
  out.second = digits(s, at + 8, 2);
  if (!valid_clock(out)) {
    return fail(what, "geçersiz tarih ya da saat");
  }
  return out;
}

std::string time_text(const Time& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

Result<std::vector<Tlv>> set_of(View content, std::string_view what) {
  auto items = sequence_of(content, what);
  if (!items) {
    return items;
  }
  // Only the Tlv records are reordered; their views still point at the input in its stored order.
  // Sorting also puts equal encodings side by side, so comparing neighbours finds every duplicate.
  std::stable_sort(items->begin(), items->end(),
                   [](const Tlv& a, const Tlv& b) { return less_bytes(a.whole, b.whole); });
  for (std::size_t i = 1; i < items->size(); ++i) {
    if (same_bytes((*items)[i - 1].whole, (*items)[i].whole)) {
      return fail(what, "SET OF içinde iki eş öğe var");
    }
  }
  return items;
}

// Accepts elements of any tag, leaving the type checks to the caller. Empty content gives an empty
// vector.
Result<std::vector<Tlv>> sequence_of(View content, std::string_view /*what*/) {
  std::vector<Tlv> items;
  Reader r(content);
  while (!r.at_end()) {
    auto t = r.next();
    if (!t) {
      return std::unexpected(t.error());
    }
    items.push_back(*t);
  }
  return items;
}

void append_tlv(Bytes& out, uint8_t tag, View content) {
  out.push_back(tag);
  append_length(out, content.size());
  out.insert(out.end(), content.begin(), content.end());
}

Bytes tlv(uint8_t tag, View content) {
  Bytes out;
  // Six more octets cover the tag and a length field of up to five; longer content only costs a
  // reallocation.
  out.reserve(content.size() + 6);
  append_tlv(out, tag, content);
  return out;
}

Bytes wrap(uint8_t tag, std::initializer_list<View> parts) {
  // The length stands before the content, so the parts are summed first and then copied once.
  std::size_t n = 0;
  for (View p : parts) {
    n += p.size();
  }
  Bytes out;
  out.reserve(n + 6);
  out.push_back(tag);
  append_length(out, n);
  for (View p : parts) {
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

// The caller must pass decimal arcs separated by single dots, as in 1.2.840; the characters are
// not checked here.
Bytes encode_oid(std::string_view dotted) {
  std::vector<uint64_t> arcs;
  uint64_t v = 0;
  for (char c : dotted) {
    if (c == '.') {
      arcs.push_back(v);
      v = 0;
    } else {
      v = v * 10 + static_cast<uint64_t>(c - '0');
    }
  }
  arcs.push_back(v);
  Bytes content;
  auto put_arc = [&](uint64_t a) {
    uint8_t buf[10];
    int k = 0;
    // Collects seven bits at a time, lowest first; the do loop makes arc 0 one octet. Ten octets
    // are enough for 64 bits.
    do {
      buf[k++] = static_cast<uint8_t>(a & 0x7F);
      a >>= 7;
    } while (a > 0);
    while (k > 0) {
      --k;
      // Every octet but the last carries the continuation bit: 840 becomes 86 48.
      content.push_back(static_cast<uint8_t>(buf[k] | (k > 0 ? 0x80 : 0)));
    }
  };
  // The first two arcs share one number, so 1.2 is written as 42, or 2A.
  put_arc(arcs[0] * 40 + (arcs.size() > 1 ? arcs[1] : 0));
  for (std::size_t i = 2; i < arcs.size(); ++i) {
    put_arc(arcs[i]);
  }
  return tlv(kOid, content);
}

Bytes encode_octet_string(View content) {
  return tlv(kOctetString, content);
}

Result<Bytes> encode_utc_time(int64_t unix_seconds) {
  if (unix_seconds < 0) {
    return std::unexpected(std::string("DER: UTCTime 1970 öncesini yazamaz"));
  }
  const Time t = civil_from_unix(unix_seconds);
  if (t.year < 1950 || t.year > 2049) {
    return std::unexpected(
        std::string("DER: UTCTime yalnız 1950–2049 yıllarını gösterebilir (yıl ") +
        std::to_string(t.year) + ")");
  }
  char buf[64];
  // The range check above makes the two-digit year unambiguous, and each field prints as two
  // digits, so the text is always the 13 octets passed on below.
  std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d%02dZ", t.year % 100, t.month, t.day, t.hour,
                t.minute, t.second);
  return tlv(kUtcTime, View(reinterpret_cast<const uint8_t*>(buf), 13));
}

Result<void> SetOf::insert(View element) {
  // Elements often arrive sorted (from a decoded set): append in O(1) then.
  if (elements_.empty() || less_bytes(elements_.back(), element)) {
    elements_.emplace_back(element.begin(), element.end());
    return {};
  }
  // An element equal to the last one also arrives here, because the test above is strict, and is
  // found as a duplicate. The binary search needs the sorted order that every insert keeps. The
  // set stores copies, so the caller's view may go away afterwards.
  auto at = std::lower_bound(elements_.begin(), elements_.end(), element,
                             [](const Bytes& a, View b) { return less_bytes(a, b); });
  if (at != elements_.end() && same_bytes(*at, element)) {
    return std::unexpected(std::string("DER: SET OF içine eş öğe eklenemez"));
  }
  elements_.insert(at, Bytes(element.begin(), element.end()));
  return {};
}

bool SetOf::contains(View element) const {
  auto at = std::lower_bound(elements_.begin(), elements_.end(), element,
                             [](const Bytes& a, View b) { return less_bytes(a, b); });
  return at != elements_.end() && same_bytes(*at, element);
}

// No sorting is needed, as insert keeps DER order. An empty set becomes the tag followed by 00.
Bytes SetOf::encode(uint8_t tag) const {
  std::size_t n = 0;
  for (const Bytes& e : elements_) {
    n += e.size();
  }
  Bytes out;
  out.reserve(n + 6);
  out.push_back(tag);
  append_length(out, n);
  for (const Bytes& e : elements_) {
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}

bool same_bytes(View a, View b) {
  // The four-iterator form also compares lengths, so a prefix does not match a longer range; two
  // empty ranges are equal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace udf_pkcs11::der
