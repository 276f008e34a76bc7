// Checks the barcode encoders and the fingerprint hash against independent
// tools: zbarimg reads our rendered QR Code and Code 39 symbols, segno builds
// the same QR matrix at a fixed mask, CPython's bytes hash is SipHash-1-3.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/testing/peer.h"
#include "layout/code39.h"
#include "layout/qr.h"
#include "layout/siphash.h"

namespace {

using base::testing::TempDir;
using base::testing::write_file;

// Runs a shell command and returns its standard output.
std::string run(const std::string& cmd) {
  // The exit status is dropped, so a tool that is absent or fails shows up only as empty or short
  // output, which the tests have to check for.
  return base::testing::run_command(cmd).output;
}

// A binary PGM of w × h pixels, 0 black, 255 white.
void write_pgm(const std::string& path, size_t w, size_t h, const std::vector<uint8_t>& pixels) {
  // A maximum of 255 means one byte per pixel, with rows stored top down and unpadded, so `pixels`
  // must hold exactly w × h bytes.
  std::string data = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  data.append(pixels.begin(), pixels.end());
  write_file(path, data);
}

// Draws each module as a 4 × 4 pixel square inside the four-module quiet zone that QR readers
// expect. A 21-module symbol becomes (21 + 8) × 4 = 116 pixels wide.
void render_qr(const layout::qr::QrCode& code, const std::string& path) {
  constexpr size_t kScale = 4;
  constexpr size_t kQuiet = 4;
  const size_t side = (code.size + 2 * kQuiet) * kScale;
  // Everything starts white and only dark modules are painted, which leaves the quiet zone blank.
  std::vector<uint8_t> px(side * side, 255);
  for (size_t y = 0; y < code.size; ++y) {
    for (size_t x = 0; x < code.size; ++x) {
      if (!code.get(x, y)) {
        continue;
      }
      for (size_t dy = 0; dy < kScale; ++dy) {
        for (size_t dx = 0; dx < kScale; ++dx) {
          // For module (0, 0) with side 116, the first pixel is at row 16, column 16, so index 16
          // × 116 + 16 = 1872.
          px[((y + kQuiet) * kScale + dy) * side + (x + kQuiet) * kScale + dx] = 0;
        }
      }
    }
  }
  write_pgm(path, side, side, px);
}

// Builds one row of pixels and repeats it for the height of the image. The quiet zone of 12 units
// exceeds the ten narrow widths Code 39 asks for. "abc" takes 95 + 24 = 119 units, or 357 pixels.
void render_code39(const std::vector<layout::code39::Element>& elements, const std::string& path) {
  constexpr size_t kUnitPx = 3;
  constexpr size_t kQuietUnits = 12;
  constexpr size_t kHeight = 60;
  const size_t units = layout::code39::total_units(elements) + 2 * kQuietUnits;
  const size_t w = units * kUnitPx;
  std::vector<uint8_t> row(w, 255);
  size_t x = kQuietUnits * kUnitPx;
  for (const auto& e : elements) {
    // x runs on from element to element, so the writes stay inside the row only while total_units
    // equals the sum of the widths.
    for (size_t i = 0; i < e.width * kUnitPx; ++i, ++x) {
      row[x] = e.is_bar ? 0 : 255;
    }
  }
  std::vector<uint8_t> px;
  for (size_t y = 0; y < kHeight; ++y) {
    px.insert(px.end(), row.begin(), row.end());
  }
  write_pgm(path, w, kHeight, px);
}

// Every symbol zbarimg finds in the files, one output line each, in order.
std::vector<std::string> zbar_lines(const std::string& symbology,
                                    const std::vector<std::string>& files) {
  // The order of the options matters: all symbologies are switched off first, then the wanted one
  // is switched on. --raw leaves out the symbology prefix, so a line is the bare text.
  std::string cmd = "zbarimg --raw -q -Sdisable -S" + symbology + ".enable";
  for (const auto& f : files) {
    // The single quotes protect spaces in a path, but a path must not itself contain a single
    // quote.
    cmd += " '" + f + "'";
  }
  std::string out = run(cmd + " 2>/dev/null");
  std::vector<std::string> lines;
  size_t start = 0;
  // Only text ended by a newline becomes a line. A symbol whose own text held a newline would
  // count as two, so the inputs have none.
  for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(out.substr(start, nl - start));
  }
  return lines;
}

// Printable ASCII of a given length, varied so that every length differs.
std::string ascii_text(size_t n) {
  static const std::string kChars =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -./:?=&%";
  std::string s;
  // The seed depends on the length alone, so every run gets the same texts. Unsigned arithmetic
  // makes the overflow here and below well defined.
  uint32_t x = static_cast<uint32_t>(n) * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // The upper bits are used because the low bits of a generator modulo a power of two repeat
    // after short periods.
    s.push_back(kChars[(x >> 16) % kChars.size()]);
  }
  return s;
}

// Turkish text of whole UTF-8 characters, as many as fit in `max_bytes`.
std::string turkish_text(size_t max_bytes) {
  static const char* kPieces[] = {"ç", "ğ", "ı", "İ", "ö", "ş", "ü",
                                  "Ç", "Ğ", "Ö", "Ş", "Ü", "a", " "};
  std::string s;
  for (size_t i = 0;; ++i) {
    std::string piece = kPieces[(i * 7) % std::size(kPieces)];
    // The check comes before the append, so a character is never cut in half and the result may
    // fall short of the limit: 13 bytes allow only six two-byte letters, 12 bytes.
    if (s.size() + piece.size() > max_bytes) {
      return s;
    }
    s += piece;
  }
}

TEST(QrPeer, ZbarReadsEveryLengthExactly) {
  TempDir dir;
  // With an empty path the file names below would point into the root directory.
  ASSERT_FALSE(dir.path().empty());
  std::vector<std::string> texts;
  for (size_t n = 1; n <= layout::qr::kMaxInputBytes; ++n) {
    texts.push_back(ascii_text(n));
  }
  for (size_t n : {2u, 13u, 25u, 60u, 106u, 150u, 178u, 179u}) {
    texts.push_back(turkish_text(n));
  }
  texts.push_back("https://vatandas.uyap.gov.tr/dogrula?kod=Xy12-ÇĞİÖŞÜ");
  std::vector<std::string> files;
  for (size_t i = 0; i < texts.size(); ++i) {
    auto code = layout::qr::encode(texts[i]);
    ASSERT_TRUE(code) << texts[i];
    files.push_back(dir.path() + "/q" + std::to_string(i) + ".pgm");
    render_qr(*code, files.back());
  }
  const auto lines = zbar_lines("qrcode", files);
  // An unread image yields no line and would shift all later pairs, so the count must match before
  // lines are compared by index.
  ASSERT_EQ(lines.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(lines[i], texts[i]) << "input " << i << " (" << texts[i].size() << " bytes)";
  }
}

// One line of '1' and '0' per row, dark being '1', in the same form as the segno script prints.
std::string matrix_text(const layout::qr::QrCode& code) {
  std::string s;
  for (size_t y = 0; y < code.size; ++y) {
    for (size_t x = 0; x < code.size; ++x) {
      s.push_back(code.get(x, y) ? '1' : '0');
    }
    s.push_back('\n');
  }
  return s;
}

std::string hex(std::string_view bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  // Reading the bytes as unsigned keeps those from 0x80 up from becoming negative indices: 0xC3
  // gives "c3".
  for (unsigned char c : bytes) {
    s.push_back(kDigits[c >> 4]);
    s.push_back(kDigits[c & 15]);
  }
  return s;
}

TEST(QrPeer, MatrixEqualsSegnoAtEveryMask) {
  // One input per version (ASCII and Turkish), announced as UTF-8 by ECI in
  // byte mode at level M, as our encoder always writes it.
  const std::vector<std::string> texts = {"N",
                                          "Norvak Duruva",
                                          "ğ" + ascii_text(12),
                                          ascii_text(41),
                                          ascii_text(61),
                                          turkish_text(83),
                                          ascii_text(105),
                                          ascii_text(106),
                                          ascii_text(121),
                                          turkish_text(151),
                                          ascii_text(152),
                                          ascii_text(179)};
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string cases;
  std::string ours;
  for (const auto& t : texts) {
    for (uint8_t mask = 0; mask < 8; ++mask) {
      // The mask is fixed on both sides because encoders may differ in the one they choose by
      // themselves.
      auto code = layout::qr::internal::encode_with_mask(t, mask);
      ASSERT_TRUE(code);
      // segno is given the version our encoder chose, so the matrices are compared at that version
      // and the choice itself is not tested.
      cases += hex(t) + " " + std::to_string(code->version) + " " + std::to_string(mask) + "\n";
      // The extra newline leaves a blank line after each matrix, matching the script's bare
      // print(), and the comparison splits on it.
      ours += matrix_text(*code) + "\n";
    }
  }
  write_file(dir.path() + "/cases.txt", cases);
  // Without boost_error=False segno would raise the error correction level whenever the version
  // has room, and the matrices would differ.
  write_file(dir.path() + "/segno_matrix.py",
             "import sys, segno\n"
             "for line in open(sys.argv[1]):\n"
             "    h, v, m = line.split()\n"
             "    q = segno.make(bytes.fromhex(h).decode('utf-8'), version=int(v), error='M',\n"
             "                   mode='byte', eci=True, encoding='utf-8', mask=int(m),\n"
             "                   boost_error=False)\n"
             "    for row in q.matrix:\n"
             "        print(''.join('1' if b else '0' for b in row))\n"
             "    print()\n");
  const std::string theirs =
      run("/usr/bin/python3 '" + dir.path() + "/segno_matrix.py' '" + dir.path() + "/cases.txt'");
  ASSERT_FALSE(theirs.empty());
  // Compare symbol by symbol so that a failure names the input and mask.
  size_t a = 0;
  size_t b = 0;
  // Symbols follow the order of the loops above, eight masks per text: i = 13 is text 1 at mask 5.
  for (size_t i = 0; i < texts.size() * 8; ++i) {
    const size_t ea = ours.find("\n\n", a);
    const size_t eb = theirs.find("\n\n", b);
    ASSERT_NE(eb, std::string::npos) << "segno gave fewer symbols";
    EXPECT_EQ(ours.substr(a, ea - a), theirs.substr(b, eb - b))
        << "input " << texts[i / 8].size() << " bytes, mask " << i % 8;
    // The two positions advance separately, so a symbol of another size on one side does not
    // disturb the comparison of the next. The 2 skips the separator.
    a = ea + 2;
    b = eb + 2;
  }
}

TEST(Code39Peer, ZbarReadsTextAndCheckCharacter) {
  // zbarimg leaves out the asterisks but keeps the check character. For "2024/123 E." the values
  // sum to 8 + 40 + 6 + 38 + 14 + 37 = 143 = 3 × 43 + 14, and 14 is E.
  struct Case {
    const char* text;
    const char* read; // upper-cased text plus the check character
  } cases[] = {
      {"abc", "ABCX"},
      {"ABC", "ABCX"},
      {"12345", "12345F"},
      {"Z8", "Z80"},
      {"2024/123 E.", "2024/123 E.E"},
      {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", nullptr},
  };
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::vector<std::string> files;
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto elements = layout::code39::encode(cases[i].text);
    ASSERT_TRUE(elements) << cases[i].text;
    files.push_back(dir.path() + "/c" + std::to_string(i) + ".pgm");
    render_code39(*elements, files.back());
  }
  const auto lines = zbar_lines("code39", files);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].read) {
      EXPECT_EQ(lines[i], cases[i].read);
    } else {
      // The full character set: values 0 to 42 sum to 903 = 21 × 43, check "0".
      EXPECT_EQ(lines[i], std::string(cases[i].text) + "0");
    }
  }
}

TEST(SipHashPeer, EqualsCPythonBytesHashWithZeroSeed) {
  // CPython hashes bytes with SipHash-1-3 keyed by the hash seed;
  // PYTHONHASHSEED=0 makes that key zero. (It maps an empty string to 0 and
  // the value -1 to -2, so only non-empty inputs are compared.)
  std::vector<std::string> inputs;
  // SipHash reads words of eight bytes and treats the rest separately; lengths 1 to 40 cover every
  // remainder, with and without whole words before it.
  for (size_t n = 1; n <= 40; ++n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      s.push_back(static_cast<char>((i * 37 + n * 11) & 0xFF));
    }
    inputs.push_back(s);
  }
  // 1000 bytes are 125 whole words with no remainder, and 0xFF would expose a byte widened with
  // its sign.
  inputs.push_back(std::string(1000, '\xFF'));
  inputs.push_back("Norvak Duruva çğıöşü");
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string list;
  for (const auto& s : inputs) {
    list += hex(s) + "\n";
  }
  write_file(dir.path() + "/in.txt", list);
  // The seed must be in the environment before the interpreter starts. Python's hash is signed, so
  // the mask turns it into the unsigned 64-bit value: -3 becomes 2^64 - 3.
  const std::string out =
      run("PYTHONHASHSEED=0 /usr/bin/python3 -c 'import sys\n"
          "for l in open(sys.argv[1]): print(hash(bytes.fromhex(l.strip())) & (2**64-1))' '" +
          dir.path() + "/in.txt'");
  size_t start = 0;
  for (const auto& s : inputs) {
    // The script prints one hash per input line, so results are matched to inputs by order alone.
    const size_t nl = out.find('\n', start);
    ASSERT_NE(nl, std::string::npos);
    const uint64_t expected = std::strtoull(out.substr(start, nl - start).c_str(), nullptr, 10);
    start = nl + 1;
    EXPECT_EQ(layout::siphash13(
                  std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size())),
              expected)
        << s.size() << " bytes";
  }
}

// The hasher must see the fields as one run of bytes: little-endian, without padding, and with a
// 0xFF byte after the string.
TEST(SipHashPeer, TypedStreamEqualsCPythonOnItsBytes) {
  // A stream in the shape of a page record: count, string, flags, floats.
  layout::SipHasher13 h;
  h.write_u64(2);
  h.write_str("Times New Roman");
  h.write_u8(1);
  h.write_u8(0);
  // Floats go in as their bit patterns: 12.0f is 0x41400000, hence the bytes 00 00 40 41.
  h.write_f32(12.0f);
  h.write_u32(0x00FF8800);
  h.write_u32(0xFFFFFF);
  // Negative zero is hashed as 0x80000000, so it differs from 0.0f although the two compare equal.
  h.write_f32(-0.0f);
  h.write_u16(0x1234);
  static const char kBytes[] = "\x02\x00\x00\x00\x00\x00\x00\x00"
                               "Times New Roman\xFF"
                               "\x01\x00"
                               "\x00\x00\x40\x41"
                               "\x00\x88\xFF\x00"
                               "\xFF\xFF\xFF\x00"
                               "\x00\x00\x00\x80"
                               "\x34\x12";
  // The length is given explicitly because the data contains zero bytes; the 1 taken off is the
  // literal's own terminator.
  const std::string bytes(kBytes, sizeof kBytes - 1);
  const std::string out = run("PYTHONHASHSEED=0 /usr/bin/python3 -c 'print(hash(bytes.fromhex(\"" +
                              hex(bytes) + "\")) & (2**64-1))'");
  EXPECT_EQ(h.finish(), std::strtoull(out.c_str(), nullptr, 10));
}

} // namespace
