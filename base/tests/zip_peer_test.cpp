// The zip reader and writer against independent tools: archives made by
// Python's zipfile and by Info-ZIP's zip must read as Python reads them (or
// fail for the reason we refuse them), and what we write must pass unzip -t,
// list correctly in zipinfo and read back byte-exact in Python. Native only.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/peer.h"
#include "base/zip.h"

namespace {

using Bytes = std::vector<uint8_t>;

using base::testing::CommandOutput;
using base::testing::read_file;
using base::testing::write_file;

// A tool's complaints go with its output, so that a failure shows why.
CommandOutput run(const std::string& command) {
  return base::testing::run_command(command + " 2>&1");
}

// Gives two lower-case digits per byte, the same notation as Python's bytes.hex(), so the results
// can be compared with the lister's fields as plain strings. The UTF-8 bytes of "ç", C3 A7, become
// "c3a7"; an empty input gives an empty string.
std::string hex(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (char c : s) {
    // The cast must come before the shift: where char is signed, a byte such as 0xC3 is negative
    // and would index in front of the table.
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}
std::string hex(const Bytes& b) {
  return hex(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// Python's view of an archive, one line per entry: raw name, decoded name,
// content (all hex), flag bits, method, date; or one "ERR" line.
constexpr const char* kLister = R"PY(
import sys, zipfile
try:
    with zipfile.ZipFile(sys.argv[1]) as z:
        bad = z.testzip()
        if bad is not None:
            print("ERR bad entry", bad)
            sys.exit(0)
        for i in z.infolist():
            raw = i.orig_filename.encode("utf-8" if i.flag_bits & 0x800 else "cp437")
            data = z.read(i)
            print("\t".join(["OK", raw.hex(), i.filename.encode().hex(), data.hex(),
                             str(i.flag_bits), str(i.compress_type),
                             "-".join(map(str, i.date_time))]))
except Exception as e:
    print("ERR", type(e).__name__, e)
)PY";

// Archives of the cases below, made by Python's zipfile.
constexpr const char* kMaker = R"PY(
import os, sys, zipfile
d = sys.argv[1]
big = ("Mahkeme karar verdi; dava reddedildi. " * 6000).encode()
entries = [
    ("content.xml", '<?xml version="1.0" encoding="UTF-8"?><template/>'.encode()),
    ("resimler/", b""),
    ("resimler/ğüş İ.png", bytes(range(256)) * 40),
    ("büyük.txt", big),
    ("empty", b""),
]
def fill(z):
    for n, data in entries:
        z.writestr(n, data)
def make(name, **kw):
    with zipfile.ZipFile(os.path.join(d, name), "w", **kw) as z:
        fill(z)
    return z
make("py_stored.zip", compression=zipfile.ZIP_STORED)
make("py_deflated.zip", compression=zipfile.ZIP_DEFLATED)
make("py_deflated1.zip", compression=zipfile.ZIP_DEFLATED, compresslevel=1)
make("py_deflated9.zip", compression=zipfile.ZIP_DEFLATED, compresslevel=9)
with zipfile.ZipFile(os.path.join(d, "py_comment.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    fill(z)
    z.mkdir("bos_klasor")
    z.comment = b"arsiv notu"

class Unseekable:
    # Without tell/seek zipfile writes data descriptors after each entry.
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(os.path.join(d, "py_stream.zip"), "wb") as f:
    with zipfile.ZipFile(Unseekable(f), "w", zipfile.ZIP_DEFLATED) as z:
        fill(z)
with open(os.path.join(d, "py_stream_stored.zip"), "wb") as f:
    with zipfile.ZipFile(Unseekable(f), "w", zipfile.ZIP_STORED) as z:
        fill(z)

# force_zip64 adds a ZIP64 field to the local header but keeps the sizes in
# the plain fields too (zeros plus an 8-byte descriptor on a stream): small
# entries like these read without ZIP64 support.
with zipfile.ZipFile(os.path.join(d, "py_force_zip64.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("content.xml", "w", force_zip64=True) as w:
        w.write(entries[0][1])
with open(os.path.join(d, "py_force_zip64_stream.zip"), "wb") as f:
    with zipfile.ZipFile(Unseekable(f), "w", zipfile.ZIP_DEFLATED) as z:
        with z.open("content.xml", "w", force_zip64=True) as w:
            w.write(entries[0][1])
# A ZIP64 end record, as zipfile writes past 65,535 entries.
limit = zipfile.ZIP_FILECOUNT_LIMIT
zipfile.ZIP_FILECOUNT_LIMIT = 1
make("py_zip64_end.zip", compression=zipfile.ZIP_DEFLATED)
zipfile.ZIP_FILECOUNT_LIMIT = limit

# A small bomb: 3 MiB of zeros in a few KiB.
with zipfile.ZipFile(os.path.join(d, "py_bomb.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("content.xml", b"<a/>")
    z.writestr("bomb.bin", bytes(3 << 20))
)PY";

// Gives each test a temporary directory of its own, into which the scripts, the source files and
// the archives all go. A test makes its archives there, reads them back as bytes for our reader,
// and lets Python list the same files through python_lines.
class ZipPeer : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test builds its paths on a
    // directory that could not be made.
    ASSERT_FALSE(dir_.path().empty());
    write_file(path("list.py"), std::string_view(kLister));
  }

  std::string path(const std::string& name) const { return dir_.file(name); }

  // Writes all py_*.zip archives in one go, the bomb included. The result must be checked before
  // any archive is read: a Python error shows as a non-zero status with the traceback in the
  // output.
  CommandOutput make_python_archives() const {
    write_file(path("make.py"), std::string_view(kMaker));
    // The single quotes keep a path with spaces in one piece for the shell; a path that itself has
    // a single quote would end the quoting early.
    return run("/usr/bin/python3 '" + path("make.py") + "' '" + dir_.path() + "'");
  }

  // The lister reports a bad archive as an "ERR" line and still ends normally, so the exit status
  // says little and is not looked at. Callers judge by the lines: on success there is one per
  // entry in directory order, and a tool that fails to start leaves its complaint here instead.
  std::vector<std::string> python_lines(const std::string& archive) const {
    auto out = run("/usr/bin/python3 '" + path("list.py") + "' '" + path(archive) + "'");
    std::vector<std::string> lines;
    std::istringstream in(out.output);
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  // Our reading of the archive in the lister's notation (date and flags
  // left out of the comparison: they are checked where they matter).
  static std::vector<std::string> our_lines(const Bytes& archive, std::string* error) {
    // On failure the lines read so far are returned and *error holds the message. On success
    // *error is not touched, so the caller must pass in an empty string to tell the two apart.
    std::vector<std::string> lines;
    auto zip = base::ZipReader::open(archive);
    if (!zip) {
      *error = zip.error().message;
      return lines;
    }
    for (std::size_t i = 0; i < zip->size(); ++i) {
      // Some refusals come only here: an encrypted archive opens and lists normally, and its entry
      // fails when it is read.
      auto data = zip->read(i);
      if (!data) {
        *error = data.error().message;
        return lines;
      }
      // The raw name is used, not the decoded one, because the two sides may decode a name without
      // the UTF-8 flag differently while the stored bytes must agree.
      lines.push_back(hex(zip->entry(i).raw_name) + "\t" + hex(*data));
    }
    return lines;
  }

  // Raw name and content fields of Python's lines.
  static std::vector<std::string> comparable(const std::vector<std::string>& python) {
    // Splits at the tabs and keeps fields 1 and 3. For the directory "a/" the line "OK, 612f,
    // 612f, (empty), 0, ..." becomes "612f", a tab and nothing: an empty content field between two
    // tabs is still a field, so the positions hold.
    std::vector<std::string> out;
    for (const std::string& line : python) {
      std::vector<std::string> f;
      std::istringstream in(line);
      for (std::string field; std::getline(in, field, '\t');) {
        f.push_back(field);
      }
      // A line with fewer than four fields, such as "ERR ...", passes through whole. It then
      // differs from our lines, and the failed comparison prints Python's own message.
      out.push_back(f.size() >= 4 ? f[1] + "\t" + f[3] : line);
    }
    return out;
  }

  base::testing::TempDir dir_;
};

// Puts the archives from Python through both readers and compares raw names, contents and order.
// The one case with an error_part must instead fail in our reader with that text, although Python
// reads it.
TEST_F(ZipPeer, ReadsWhatPythonWritesOrRefusesZip64Records) {
  auto made = make_python_archives();
  ASSERT_EQ(made.status, 0) << made.output;
  struct Case {
    std::string archive;
    std::string error_part; // empty: must read exactly as Python does
  } cases[] = {
      {"py_stored.zip", ""},         {"py_deflated.zip", ""},    {"py_deflated1.zip", ""},
      {"py_deflated9.zip", ""},      {"py_comment.zip", ""},     {"py_stream.zip", ""},
      {"py_stream_stored.zip", ""},  {"py_force_zip64.zip", ""}, {"py_force_zip64_stream.zip", ""},
      {"py_zip64_end.zip", "ZIP64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const Bytes archive = read_file(path(c.archive));
    ASSERT_FALSE(archive.empty());
    const auto python = python_lines(c.archive);
    ASSERT_FALSE(python.empty());
    // rfind with position 0 is a "starts with" test. It proves the archive is good by Python's
    // judgement, so that a refusal below is down to our reader and not to a broken file.
    ASSERT_EQ(python[0].rfind("OK", 0), 0u) << python[0]; // Python reads them all
    std::string error;
    const auto ours = our_lines(archive, &error);
    if (!c.error_part.empty()) {
      // An archive that reads without complaint leaves error empty, and the search then fails too,
      // so this line also catches a refusal that no longer happens.
      EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
      continue;
    }
    // Checked before the lines, so that a failed read shows its reason and not just a shorter
    // list.
    EXPECT_EQ(error, "");
    EXPECT_EQ(ours, comparable(python));
  }

  // Names with the UTF-8 flag decode as Python decodes them; the data
  // descriptors really were there.
  const Bytes stream = read_file(path("py_stream.zip"));
  auto zip = base::ZipReader::open(stream);
  ASSERT_TRUE(zip.has_value());
  // The entries keep the order of the maker's list: 0 is content.xml, 1 the directory "resimler/",
  // 2 the picture with the Turkish name. The indexes below rest on that order.
  ASSERT_EQ(zip->size(), 5u);
  EXPECT_EQ(zip->entry(2).name, "resimler/ğüş İ.png");
  EXPECT_TRUE(zip->entry(2).utf8_flag);
  EXPECT_TRUE(zip->entry(1).is_directory);
  for (const auto& e : zip->entries()) {
    // Bit 3 of the flags says that the sizes and the CRC follow the data in a descriptor. Without
    // this check the stream case could pass on an archive that has none.
    EXPECT_TRUE(e.flags & 0x0008) << e.name;
  }
  const Bytes commented = read_file(path("py_comment.zip"));
  auto with_comment = base::ZipReader::open(commented);
  ASSERT_TRUE(with_comment.has_value());
  EXPECT_EQ(std::string(with_comment->comment().begin(), with_comment->comment().end()),
            std::string("arsiv notu"));
  // The five entries of fill() take 0 to 4, so the added directory is entry 5. Python's mkdir puts
  // the slash at the end of the name, and find needs it.
  EXPECT_EQ(with_comment->find("bos_klasor/"), 5u);
}

// The bomb archive holds content.xml (4 bytes) as entry 0 and 3 MiB of zeros as entry 1. The two
// caps act at different times: the entry cap when the entry is read, the total cap already in
// open.
TEST_F(ZipPeer, LoweredCapsRefuseAPythonMadeBomb) {
  auto made = make_python_archives();
  ASSERT_EQ(made.status, 0) << made.output;
  const Bytes bomb = read_file(path("py_bomb.zip"));
  ASSERT_LT(bomb.size(), 10000u);

  // 1 << 20 is 1048576, the number looked for in the message below. The archive still opens and
  // the small entry still reads; only the entry above the cap is refused.
  auto zip = base::ZipReader::open(bomb, {.max_entry_size = 1 << 20});
  ASSERT_TRUE(zip.has_value());
  EXPECT_TRUE(zip->read(0).has_value());
  auto refused = zip->read(1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message.find("1048576"), std::string::npos) << refused.error().message;

  // 2 MiB is less than the 3 MiB and 4 bytes that the entries declare together, so there is no
  // reader to work with at all.
  auto total = base::ZipReader::open(bomb, {.max_total_size = 2 << 20});
  ASSERT_FALSE(total.has_value());
  EXPECT_NE(total.error().message.find("aşıyor"), std::string::npos);

  // With the default limits the same entry must come out whole, 3145728 bytes, which shows that
  // the refusals above come from the lowered caps.
  auto defaults = base::ZipReader::open(bomb);
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(defaults->read(1)->size(), std::size_t{3} << 20);
}

TEST_F(ZipPeer, ReadsWhatInfoZipWritesAndRefusesItsEncryption) {
  std::string big;
  while (big.size() < 100000) {
    big += "Davacı vekili dilekçesinde özetle; ";
  }
  write_file(path("content.xml"), "<?xml version=\"1.0\"?><template>" + big + "</template>");
  // The && chain stops at the first command that fails. Sending zip's output through cat gives it
  // a pipe in which it cannot seek back to fill in the sizes; -fz- keeps ZIP64 out of such
  // archives, and the run without it gives the ZIP64 case. A pipeline reports the status of cat,
  // so trouble in zip there shows only when the archive is read below.
  const std::string script = "cd '" + dir_.path() +
                             "' && mkdir -p d/alt && echo dilekçe > 'd/dilekçe.txt' "
                             "&& : > d/empty && "
                             "zip -q -r zip_deflate.zip content.xml d && "
                             "zip -q -r -0 zip_stored.zip content.xml d && "
                             "zip -q -r -1 zip_fast.zip content.xml d && "
                             "zip -q -fd zip_fd.zip content.xml 'd/dilekçe.txt' && "
                             "zip -q -fz- - content.xml 'd/dilekçe.txt' | cat > zip_piped.zip && "
                             "zip -q -fz- - - < content.xml | cat > zip_stdin.zip && "
                             "zip -q - - < content.xml | cat > zip_stdin64.zip && "
                             "echo yorum | zip -q -z zip_comment.zip content.xml && "
                             "zip -q -P gizli zip_encrypted.zip content.xml";
  auto made = run(script);
  ASSERT_EQ(made.status, 0) << made.output;
  struct Case {
    std::string archive;
    std::string error_part;
  } cases[] = {
      {"zip_deflate.zip", ""}, {"zip_stored.zip", ""},       {"zip_fast.zip", ""},
      {"zip_fd.zip", ""},      {"zip_piped.zip", ""},        {"zip_stdin.zip", ""},
      {"zip_comment.zip", ""}, {"zip_stdin64.zip", "ZIP64"}, {"zip_encrypted.zip", "Şifreli"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const Bytes archive = read_file(path(c.archive));
    ASSERT_FALSE(archive.empty());
    std::string error;
    const auto ours = our_lines(archive, &error);
    // The two cases with a message fail at different points, which our_lines hides: either way the
    // text ends up in error.
    if (!c.error_part.empty()) {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(error, "");
    // Python decodes the unflagged names as CP437, and the lister encodes them back the same way.
    // The stored bytes return unchanged, so the comparison holds for the Turkish name too.
    EXPECT_EQ(ours, comparable(python_lines(c.archive)));
  }

  // Info-ZIP stores UTF-8 names without the flag; we read them as UTF-8
  // (Python would show CP437 mojibake), and the descriptors were used.
  const Bytes fd = read_file(path("zip_fd.zip"));
  auto zip = base::ZipReader::open(fd);
  ASSERT_TRUE(zip.has_value());
  ASSERT_EQ(zip->size(), 2u);
  EXPECT_EQ(zip->entry(1).name, "d/dilekçe.txt");
  EXPECT_FALSE(zip->entry(1).utf8_flag);
  EXPECT_TRUE(zip->entry(0).flags & 0x0008);
  EXPECT_EQ(zip->find("content.xml"), 0u);

  // The encrypted entry fails at open_entry already, before any data is read.
  const Bytes enc = read_file(path("zip_encrypted.zip"));
  // The directory of such an archive is not encrypted, so opening and listing work and the refusal
  // belongs to the entry.
  auto encrypted = base::ZipReader::open(enc);
  ASSERT_TRUE(encrypted.has_value());
  EXPECT_FALSE(encrypted->open_entry(0).has_value());
}

// Checks one archive from our writer with three independent tools: unzip tests the data, zipinfo
// shows method, size, date and name, and Python gives back the exact bytes and flags. Rows and
// lines are matched to the cases by index, so the writer must keep the order of the calls.
TEST_F(ZipPeer, WhatWeWritePassesUnzipZipinfoAndPython) {
  std::string big;
  while (big.size() < 300000) {
    big += "Mahkeme karar verdi; dava reddedildi. ";
  }
  Bytes binary(70000);
  for (std::size_t i = 0; i < binary.size(); ++i) {
    // Scrambled but repeatable bytes: the multiplication spreads the index over the high bits, and
    // the shift picks bits 13 to 20. For i = 1 that is 2654435761 >> 13 = 324027, whose low byte
    // is 187; i = 2 gives 119.
    binary[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  }
  // zipinfo_method is the word zipinfo prints for the method. Entries without data are expected as
  // "defN" as well, since the method follows the options and not the content.
  struct Case {
    std::string name;
    Bytes data;
    base::ZipEntryOptions options;
    std::string zipinfo_method;
  } cases[] = {
      {"content.xml", Bytes(big.begin(), big.end()), {}, "defN"},
      {"documentproperties.xml", Bytes{'<', 'p', '/', '>'}, {.level = base::kDeflateFast}, "defN"},
      {"a/", {}, {}, "defN"},
      {"a/boş.txt", {}, {}, "defN"},
      {"resimler/ğüşıöç İ.png", binary, {.method = base::kZipStored}, "stor"},
      {"binary.dat", binary, {.level = 9}, "defN"},
      {"stored.txt", Bytes(big.begin(), big.begin() + 1000), {.method = base::kZipStored}, "stor"},
  };
  base::ZipWriter writer;
  for (const Case& c : cases) {
    ASSERT_TRUE(writer.add(c.name, c.data, c.options).has_value()) << c.name;
  }
  auto archive = std::move(writer).finish();
  ASSERT_TRUE(archive.has_value());
  write_file(path("ours.zip"), *archive);

  auto tested = run("unzip -t '" + path("ours.zip") + "'");
  EXPECT_EQ(tested.status, 0) << tested.output;
  EXPECT_NE(tested.output.find("No errors detected"), std::string::npos) << tested.output;

  auto info = run("zipinfo '" + path("ours.zip") + "'");
  ASSERT_EQ(info.status, 0) << info.output;
  std::istringstream lines(info.output);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) {
    // The fixed timestamp tells the entry rows from the heading and the totals line. If the writer
    // used another date, no row would be found and the count below would fail.
    if (line.find("80-Jan-01 00:00") != std::string::npos) {
      rows.push_back(line);
    }
  }
  // Has to be fatal, because the loop uses the row index for cases as well.
  ASSERT_EQ(rows.size(), std::size(cases)) << info.output;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NE(rows[i].find(" " + cases[i].zipinfo_method + " "), std::string::npos) << rows[i];
    EXPECT_NE(rows[i].find(std::to_string(cases[i].data.size())), std::string::npos) << rows[i];
    // True only if the row ends with the name: its last occurrence must start exactly one name
    // length before the end.
    EXPECT_EQ(rows[i].rfind(cases[i].name), rows[i].size() - cases[i].name.size()) << rows[i];
  }
  EXPECT_NE(info.output.find("7 files"), std::string::npos) << info.output;

  const auto python = python_lines("ours.zip");
  ASSERT_EQ(python.size(), std::size(cases));
  for (std::size_t i = 0; i < python.size(); ++i) {
    const Case& c = cases[i];
    const bool ascii = std::all_of(c.name.begin(), c.name.end(),
                                   [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    const std::string method = c.options.method == base::kZipStored ? "0" : "8";
    // The name appears twice, as raw bytes and as decoded by Python; both are the same UTF-8 bytes
    // if the flag is right. Flag bits are 2048 (0x800, UTF-8 name) for a name with a byte of 0x80
    // or above and otherwise 0, which also rules out descriptors.
    EXPECT_EQ(python[i], "OK\t" + hex(c.name) + "\t" + hex(c.name) + "\t" + hex(c.data) + "\t" +
                             (ascii ? "0" : "2048") + "\t" + method + "\t1980-1-1-0-0-0")
        << c.name;
  }
}

} // namespace
