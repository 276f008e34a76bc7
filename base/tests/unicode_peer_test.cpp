// Checks the Unicode tables and the lossy decoders against Python's
// unicodedata and codecs (Debian's /usr/bin/python3), an implementation
// independent of ours. Python's Unicode version is older than our tables, so
// the comparison covers the code points assigned in Python's version.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/peer.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace {

namespace u = base::unicode;

namespace peer = base::testing;

// Reads a list such as "53,53", which Python gives for the upper case of U+00DF, into the two code
// points U+0053 U+0053. An empty list gives an empty string, since the first getline already
// fails; an item that is not hex makes std::stoul throw.
std::u32string parse_cps(const std::string& hex_list) {
  std::u32string out;
  std::stringstream in(hex_list);
  std::string item;
  while (std::getline(in, item, ',')) {
    out.push_back(static_cast<char32_t>(std::stoul(item, nullptr, 16)));
  }
  return out;
}

// Pads to at least four digits, so 0x1C becomes "U+001C". Even eight hex digits need only 11 bytes
// with the prefix and the terminator, so the buffer can't truncate.
std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// For every code point whose age (DerivedAge.txt) is at most Python's
// unicodedata version: hex code point, category, upper, lower, title (as
// comma-separated hex), isspace, isalpha.
constexpr const char* kPropertyScript = R"PY(
import sys, unicodedata
ucd = sys.argv[1]
ver = tuple(int(x) for x in unicodedata.unidata_version.split('.')[:2])
out = sys.stdout
print(unicodedata.unidata_version)
for line in open(ucd + '/DerivedAge.txt', encoding='utf-8'):
    line = line.split('#', 1)[0].strip()
    if not line:
        continue
    rng, age = [f.strip() for f in line.split(';')]
    if tuple(int(x) for x in age.split('.')) > ver:
        continue
    lo, _, hi = rng.partition('..')
    lo = int(lo, 16)
    hi = int(hi, 16) if hi else lo
    for cp in range(lo, hi + 1):
        ch = chr(cp)
        cps = lambda s: ','.join('%X' % ord(x) for x in s)
        out.write('%X %s %s %s %s %d %d\n' % (cp, unicodedata.category(ch), cps(ch.upper()),
                  cps(ch.lower()), cps(ch.title()), ch.isspace(), ch.isalpha()))
)PY";

// Reads the script's output as a stream: the version line first, then one row per code point.
// Disagreements are gathered during the loop and reported after it, so one wrong table entry
// doesn't hide the rest.
TEST(UnicodePeer, PropertiesAndCaseMappingsAgreeWithPython) {
  peer::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // A failed run and an empty output both end up as "", so the single check below covers the two
  // cases.
  const std::string out = peer::run_python(dir, kPropertyScript, "/usr/share/unicode").value_or("");
  ASSERT_FALSE(out.empty()) << "python3 failed";
  std::istringstream in(out);
  std::string version;
  // The version line has to be consumed here, or the loop below would parse it as a row.
  std::getline(in, version);
  std::cout << "comparing with Python's Unicode " << version << '\n';

  std::size_t compared = 0;
  // Grouping by kind keeps a systematic fault to one failure message instead of thousands.
  std::map<std::string, std::vector<std::string>> faults; // kind -> examples
  std::vector<char32_t> space_disagreements;
  // Keeps ten examples of each kind and then one "..."; at size 11 neither branch applies, so the
  // list stops growing.
  auto fault = [&](const char* kind, char32_t c, const std::string& detail) {
    auto& list = faults[kind];
    if (list.size() < 10)
      list.push_back(hex(c) + " " + detail);
    else if (list.size() == 10)
      list.push_back("...");
  };
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string cp_hex, cat, up, low, title;
    int space = 0, alpha = 0;
    // Splitting on white space works because no field is ever empty: a case mapping yields at
    // least one code point. The characters travel as hex numbers, so surrogates and white space
    // can't upset the rows.
    fields >> cp_hex >> cat >> up >> low >> title >> space >> alpha;
    const auto c = static_cast<char32_t>(std::stoul(cp_hex, nullptr, 16));
    ++compared;
    const std::string_view ours = u::category_code(u::general_category(c));
    if (ours != cat)
      fault("category", c, std::string(ours) + " vs " + cat);
    // Compares whole sequences, so a mapping that expands to several code points must match in
    // length and order too.
    if (u::to_upper(c).view() != parse_cps(up))
      fault("upper", c, up);
    if (u::to_lower(c).view() != parse_cps(low))
      fault("lower", c, low);
    if (u::to_title(c).view() != parse_cps(title))
      fault("title", c, title);
    // Python's isalpha is "category L*"; Alphabetic is that plus Nl and
    // Other_Alphabetic, so the two agree exactly on letters.
    const bool letter = !ours.empty() && ours[0] == 'L';
    // Without the letter condition, U+2160 (category Nl) would be reported: it is Alphabetic, but
    // Python's isalpha is false for it.
    if ((alpha != 0) != (u::is_alphabetic(c) && letter))
      fault("isalpha", c, std::to_string(alpha));
    if (letter && !u::is_alphabetic(c))
      fault("letter not alphabetic", c, "");
    // Lu and Ll are in Uppercase and Lowercase by definition.
    if (ours == "Lu" && !u::is_uppercase(c))
      fault("Lu not uppercase", c, "");
    if (ours == "Ll" && !u::is_lowercase(c))
      fault("Ll not lowercase", c, "");
    // Uses Python's category rather than ours, so an error in our category table can't cancel out
    // one in the numeric data.
    if (u::is_numeric(c) != (cat == "Nd" || cat == "Nl" || cat == "No"))
      fault("numeric", c, cat);
    // Collected apart from the other faults because a fixed set of differences is expected here
    // and compared at the end.
    if ((space != 0) != u::is_whitespace(c))
      space_disagreements.push_back(c);
  }
  // Output cut short would leave few rows and so few faults; the minimum keeps such a run from
  // passing.
  EXPECT_GT(compared, 280000u);
  for (const auto& [kind, list] : faults) {
    std::string all;
    for (const auto& s : list)
      all += "\n  " + s;
    ADD_FAILURE() << kind << ":" << all;
  }
  // Python's isspace also counts the bidi class B/S controls U+001C..U+001F,
  // which are not White_Space; everywhere else the two definitions coincide.
  EXPECT_EQ(space_disagreements, (std::vector<char32_t>{0x1C, 0x1D, 0x1E, 0x1F}));
}

// Decodes each hex-encoded input line (UTF-8, UTF-16-LE, UTF-16-BE) with
// errors='replace', printing the results as hex UTF-8.
constexpr const char* kDecodeScript = R"PY(
import sys
for line in open(sys.argv[1]):
    codec, data = line.split()
    data = bytes.fromhex(data) if data != '-' else b''
    print(data.decode(codec, 'replace').encode('utf-8').hex() or '-')
)PY";

// The "-" for an empty string keeps a field on the line, which the scripts turn back into empty
// bytes. The loop variable is unsigned so that bytes from 0x80 up index the digits correctly: 0xC3
// gives digits[12] and digits[3], "c3". Lower case matches Python's hex().
std::string to_hex(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : s) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out.empty() ? "-" : out;
}

// Decodes all inputs with our functions first, then hands them to a single Python run and compares
// line by line. The pairing rests on order alone, so the input file and the final loop must walk
// the same vector.
TEST(UnicodePeer, LossyDecodingAgreesWithPython) {
  // Many entries sit on either side of a limit: ED 9F BF is U+D7FF, the last code point before the
  // surrogates, and ED A0 80 is the first surrogate; F4 8F BF BF is U+10FFFF, and F4 90 80 80 lies
  // just above it.
  const std::vector<std::string> utf8_inputs = {
      "",
      "abc",
      "ağaç😀",
      "\xC0\x80",
      "\xC1\xBF",
      "\xE0\x80\x80",
      "\xE0\x9F\xBF",
      "\xE0\xA0",
      "\xF0\x80\x80\x80",
      "\xF0\x8F\xBF\xBF",
      "\xF0\x90",
      "\xF0\x90\x80",
      "\xED\xA0\x80",
      "\xED\xBF\xBF",
      "\xED\x9F\xBF",
      "\xED\xA0\x80\xED\xB0\x80",
      "\xF4\x8F\xBF\xBF",
      "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80",
      "\xF7\xBF\xBF\xBF",
      "\xF8\x88\x80\x80\x80",
      "\xFC\x84\x80\x80\x80\x80",
      "\xFE\xFF",
      "\x80",
      "\xBF\x80\xBF",
      "\xC3",
      "\xE2\x82",
      "\xF0\x9F\x98",
      "a\xF0\x9F\x98"
      "b",
      "\xE2\x82\xE2\x82\xAC",
      "\xC3\xA7\xFF\xC3",
      "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41",
      "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
      "\xEF\xBB\xBFx",
      "\xEF\xBF\xBE",
      "\xC2\xC2\x80",
      "\xE0\xE0\xA0\x80",
      "\xF1\x80\x80\x80\x80"};
  // UTF-16 inputs as little-endian unit lists; each goes in both byte orders,
  // and once more with a stray final byte.
  const std::vector<std::u16string> utf16_inputs = {u"",
                                                    u"Ağaç",
                                                    u"\U0001F600",
                                                    {0xD83D},
                                                    {0xDE00},
                                                    {0xDE00, 0xD83D},
                                                    {0xD83D, 0x41},
                                                    {0xD83D, 0xD83D, 0xDE00},
                                                    {0x41, 0xDBFF, 0xDFFF},
                                                    {0xDBFF, 0xDBFF},
                                                    {0xDC00, 0xDC00, 0x42},
                                                    {0xFEFF, 0x41},
                                                    {0xFFFE}};
  // And random short inputs drawn mostly from the bytes and units where the
  // decoders' decisions lie.
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so each run tests the same inputs. Unsigned
  // overflow wraps by definition. The shift drops the lowest bits, which repeat after very short
  // periods and would spoil the small remainders taken below.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  // Includes the limits for the byte after certain leads: 0xA0 is the lowest after E0, 0x9F the
  // highest after ED, 0x90 the lowest after F0 and 0x8F the highest after F4.
  const uint8_t edge_bytes[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
  std::vector<std::string> random_utf8(3000);
  for (auto& s : random_utf8) {
    const uint32_t len = next() % 9;
    for (uint32_t i = 0; i < len; ++i) {
      // About one byte in four comes from the full range, the others from the table. sizeof serves
      // as the element count only because the elements are single bytes; the 16-bit table below
      // needs std::size.
      s += static_cast<char>(next() % 4 == 0 ? next() & 0xFF
                                             : edge_bytes[next() % sizeof edge_bytes]);
    }
  }
  const char16_t edge_units[] = {0x41, 0xD800, 0xD83D, 0xDBFF, 0xDC00, 0xDE00, 0xDFFF, 0xFFFD};
  std::vector<std::u16string> random_utf16(1000);
  for (auto& s : random_utf16) {
    const uint32_t len = next() % 6;
    for (uint32_t i = 0; i < len; ++i)
      s += edge_units[next() % std::size(edge_units)];
  }
  struct Input {
    std::string codec;
    std::string bytes;
    std::string ours;
  };
  std::vector<Input> inputs;
  std::vector<std::string> all_utf8 = utf8_inputs;
  all_utf8.insert(all_utf8.end(), random_utf8.begin(), random_utf8.end());
  for (const auto& s : all_utf8)
    inputs.push_back({"utf-8", s, base::utf8_lossy(s)});
  std::vector<std::u16string> all_utf16 = utf16_inputs;
  all_utf16.insert(all_utf16.end(), random_utf16.begin(), random_utf16.end());
  for (const auto& units : all_utf16) {
    for (auto order : {base::ByteOrder::kLittleEndian, base::ByteOrder::kBigEndian}) {
      std::string raw;
      for (char16_t unit : units) {
        // Splitting by shifts makes the bytes independent of the host's order: 0xD83D becomes 3D
        // D8 in little-endian and D8 3D in big-endian.
        const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        raw += order == base::ByteOrder::kLittleEndian ? std::string{lo, hi} : std::string{hi, lo};
      }
      const std::string codec = order == base::ByteOrder::kLittleEndian ? "utf-16-le" : "utf-16-be";
      // The second variant has an odd length, so the decoder must deal with half a unit at the
      // end, possibly right after an unpaired high surrogate.
      for (const std::string& bytes : {raw, raw + "\x41"}) {
        const std::vector<uint8_t> v(bytes.begin(), bytes.end());
        inputs.push_back({codec, bytes, base::decode_utf16_bytes_lossy(v, order)});
      }
    }
  }
  peer::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  {
    // The enclosing block closes the stream, which flushes the file before Python opens it.
    std::ofstream list(dir.file("inputs.txt"));
    for (const auto& in : inputs)
      list << in.codec << ' ' << to_hex(in.bytes) << '\n';
  }
  const std::string out =
      peer::run_python(dir, kDecodeScript, "'" + dir.file("inputs.txt") + "'").value_or("");
  ASSERT_FALSE(out.empty()) << "python3 failed";
  std::istringstream lines(out);
  std::string line;
  for (const auto& in : inputs) {
    // Stops at the first missing line; going on would compare the remaining inputs with a stale
    // one.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(to_hex(in.ours), line) << in.codec << " " << to_hex(in.bytes);
  }
}

// Prints the offset of the first byte of the first bad sequence, or -1 for valid input. The bytes
// 61 C3 give 1, where the unfinished sequence starts.
constexpr const char* kStrictScript = R"PY(
import sys
for line in open(sys.argv[1]):
    data = line.strip()
    data = bytes.fromhex(data) if data != '-' else b''
    try:
        data.decode('utf-8')
        print(-1)
    except UnicodeDecodeError as e:
        print(e.start)
)PY";

// The strict check passes ASCII a word at a time and Turkish letters in
// line: faults anywhere in a word, after long runs and in the last bytes
// must still be found where Python's strict decoder finds them.
TEST(UnicodePeer, StrictCheckFindsTheFaultWherePythonDoes) {
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  // The valid pieces must stay in front and their number must match valid_pieces, since the
  // generator picks from that prefix for mostly valid text.
  const std::string_view pieces[] = {"a", "Z", " ", "\n", "ğ", "ş", "İ", "ı", "ç", "€", "😀",
                                     "\x80", "\xBF", "\xC0\xAF", "\xC3", "\xE2\x82",
                                     "\xED\xA0\x80", "\xF0\x9F\x98", "\xF4\x90\x80\x80",
                                     "\xF5", "\xFF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF"};
  const std::size_t valid_pieces = 11;  // the first ones
  std::vector<std::string> inputs;
  for (int k = 0; k < 4000; ++k) {
    // A run of 0 to 23 bytes shifts what follows, so faults land at varying offsets within a word.
    std::string s(next() % 24, 'x');  // an ASCII run before the rest
    const uint32_t len = next() % 12;
    for (uint32_t i = 0; i < len; ++i) {
      // Mostly valid text, now and then a broken piece.
      const std::size_t pick =
          next() % 6 == 0 ? next() % std::size(pieces) : next() % valid_pieces;
      // A broken piece doesn't always make the input invalid: C3 followed by the piece 80 joins
      // into U+00C0. The verdict therefore comes from Python, not from the pieces chosen.
      s += pieces[pick];
    }
    inputs.push_back(std::move(s));
  }
  peer::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  {
    // Hex also keeps each input on one line, although the pieces include a line feed.
    std::ofstream list(dir.file("strict.txt"));
    for (const auto& in : inputs)
      list << to_hex(in) << '\n';
  }
  const std::string out =
      peer::run_python(dir, kStrictScript, "'" + dir.file("strict.txt") + "'").value_or("");
  ASSERT_FALSE(out.empty()) << "python3 failed";
  std::istringstream lines(out);
  std::string line;
  int faults = 0;
  for (const auto& in : inputs) {
    ASSERT_TRUE(std::getline(lines, line));
    const auto ours = base::check_utf8(in);
    std::string at = "-1";
    if (!ours) {
      const std::string& m = ours.error().message;
      const auto colon = m.find(": ");
      // Takes the offset from the error text, between the first ": " and the next full stop. With
      // the colon at 5 and the stop at 9, it cuts 9 - 5 - 2 = 2 characters from index 7. Changing
      // the wording of that message can break this test.
      at = m.substr(colon + 2, m.find('.', colon) - colon - 2);
      ++faults;
    }
    EXPECT_EQ(at, line) << to_hex(in);
    // Holds the yes-or-no check to the same verdict as the one that reports a position.
    EXPECT_EQ(base::is_valid_utf8(in), line == "-1") << to_hex(in);
  }
  // Both limits guard the generator: of the 4000 inputs, a fair share must be faulty and a fair
  // share valid, or the comparison would exercise only one outcome.
  EXPECT_GT(faults, 500);
  EXPECT_LT(faults, 3500);
}

} // namespace
