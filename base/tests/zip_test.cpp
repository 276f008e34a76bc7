// The zip reader and writer on archives built in the test: round trips of
// what we write, and hand-made archives (descriptors, comments, damaged or
// hostile directories) that the reader must read or refuse without a crash.
// Runs on both targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/deflate.h"
#include "base/zip.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Makes a copy that owns its bytes, where span_of below only points into the text. Use this one
// for what is kept, such as an entry's payload.
Bytes bytes_of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}
// The span is valid only as long as the text behind it, so do not store one made from a temporary
// string.
std::span<const uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Zip fields are little-endian: the low byte goes first. Only the lower 16 bits are written, so
// 0x0314 becomes 14 03 and anything above 0xFFFF is cut off.
void put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so that 0x04034b50 comes out as 50 4B 03 04, which is "PK" followed by 3 and 4.
void put32(Bytes& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void append(Bytes& out, std::span<const uint8_t> b) {
  out.insert(out.end(), b.begin(), b.end());
}
void append(Bytes& out, std::string_view s) {
  append(out, span_of(s));
}

// Gives exactly n bytes, breaking off in mid-sentence if need be. The vector's own size is the
// running index: the sentence has 38 bytes, so byte 38 is the "M" again. Such repetition deflates
// very well, which the size checks rely on.
Bytes text_of_size(std::size_t n) {
  Bytes b;
  const std::string_view words = "Mahkeme karar verdi; dava reddedildi. ";
  while (b.size() < n) {
    b.push_back(static_cast<uint8_t>(words[b.size() % words.size()]));
  }
  return b;
}

// A zip entry laid out by hand, with every field that a writer could get
// wrong open to the test.
struct RawEntry {
  // The name in the central directory, and in the local header too unless local_name is set.
  std::string name;
  Bytes payload; // as stored: raw deflate or the plain bytes
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t crc = 0;
  // Taken as they stand by build(), which never works them out from the payload. That lets a test
  // declare sizes that are wrong, and it means that a test which replaces the payload must set
  // them itself if they are to fit.
  uint32_t csize = 0;
  uint32_t usize = 0;
  // What follows the data: nothing, or CRC and sizes with a signature, without one, or with a
  // signature and 8-byte sizes. This does not set flag bit 3; a test that wants a consistent entry
  // sets 0x0008 in flags as well.
  enum class Descriptor { None, Signed, Unsigned, Signed64 } descriptor = Descriptor::None;
  // The three local_ values change the local header only, so that it contradicts the central
  // record. Unset, both say the same.
  std::optional<std::string> local_name;
  std::optional<uint32_t> local_crc;
  std::optional<uint16_t> local_method;
  std::optional<uint32_t> offset; // central's local header offset, when not the real one
  // Extra field bytes for the central record, complete with their ids and lengths. The local
  // header has an extra length of 0 in any case.
  Bytes central_extra;
};

// Makes an entry in which everything agrees; the tests then spoil single fields. The CRC is that
// of the plain content, not of the deflated payload, and any method but deflate gets the plain
// bytes as payload.
RawEntry entry(std::string name, std::string_view content, uint16_t method = base::kZipDeflated) {
  RawEntry e;
  e.name = std::move(name);
  e.method = method;
  e.crc = base::crc32(span_of(content));
  e.usize = static_cast<uint32_t>(content.size());
  e.payload =
      method == base::kZipDeflated ? base::deflate_raw(span_of(content)) : bytes_of(content);
  e.csize = static_cast<uint32_t>(e.payload.size());
  return e;
}

// Settings for the end of the archive. Left at their defaults they give a correct record; count
// and cd_offset replace the true values when set, and disk is written to both disk fields.
struct EndRecord {
  std::string comment{};
  std::optional<uint16_t> count{};
  std::optional<uint32_t> cd_offset{};
  uint16_t disk = 0;
  bool zip64_locator = false;
  Bytes after{}; // bytes after the comment
};

// Lays the archive out in file order: local headers with their data, the central directory, the
// ZIP64 locator if asked for, the end record, its comment and then any loose bytes. Nothing is
// checked, so contradictions between the parts are passed on to the reader.
Bytes build(std::vector<RawEntry> entries, EndRecord end = {}) {
  Bytes out;
  std::vector<uint32_t> offsets;
  for (const RawEntry& e : entries) {
    // Noted before the header is written, since the central record has to point at the first byte
    // of the local header.
    offsets.push_back(static_cast<uint32_t>(out.size()));
    const bool desc = e.descriptor != RawEntry::Descriptor::None;
    const std::string& lname = e.local_name ? *e.local_name : e.name;
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, e.flags);
    put16(out, e.local_method.value_or(e.method));
    put16(out, 0);
    // A DOS date holds the years since 1980 in the top 7 bits, then 4 bits of month and 5 of day.
    // 0x21 is 0, 1, 1: the first of January 1980. A zero here would mean month 0 and day 0.
    put16(out, 0x21);
    // With a descriptor the local CRC and sizes are zero and the true values come after the data.
    // local_crc therefore has no effect on such an entry.
    put32(out, desc ? 0 : e.local_crc.value_or(e.crc));
    put32(out, desc ? 0 : e.csize);
    put32(out, desc ? 0 : e.usize);
    // The length must be that of the name actually written here, or the data would seem to start
    // at the wrong place.
    put16(out, static_cast<uint32_t>(lname.size()));
    put16(out, 0);
    append(out, lname);
    append(out, e.payload);
    switch (e.descriptor) {
    case RawEntry::Descriptor::None:
      break;
    case RawEntry::Descriptor::Signed:
      put32(out, 0x08074b50);
      // The signed form is the unsigned one with four more bytes in front, so it goes on into the
      // same three fields.
      [[fallthrough]];
    case RawEntry::Descriptor::Unsigned:
      put32(out, e.crc);
      put32(out, e.csize);
      put32(out, e.usize);
      break;
    case RawEntry::Descriptor::Signed64:
      put32(out, 0x08074b50);
      put32(out, e.crc);
      put32(out, e.csize);
      // The upper half of an 8-byte size. Low half first and then zero gives the same value as a
      // 64-bit little-endian number.
      put32(out, 0);
      put32(out, e.usize);
      put32(out, 0);
      break;
    }
  }
  const auto cd_offset = static_cast<uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RawEntry& e = entries[i];
    put32(out, 0x02014b50);
    put16(out, 0x0314);
    put16(out, 20);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, e.crc);
    put32(out, e.csize);
    put32(out, e.usize);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, static_cast<uint32_t>(e.central_extra.size()));
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    // The recorded position unless the test sets another, which is how a record comes to point
    // past the data or at another entry's header.
    put32(out, e.offset.value_or(offsets[i]));
    append(out, e.name);
    append(out, e.central_extra);
  }
  // Taken before the locator is added, because the size covers the central records alone.
  const auto cd_size = static_cast<uint32_t>(out.size() - cd_offset);
  // Only the 20-byte locator is written, with no ZIP64 end record for it to point to. Its presence
  // is enough for the refusal that the tests expect.
  if (end.zip64_locator) {
    put32(out, 0x07064b50);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 1);
  }
  const uint16_t count = end.count.value_or(static_cast<uint16_t>(entries.size()));
  put32(out, 0x06054b50);
  put16(out, end.disk);
  put16(out, end.disk);
  put16(out, count);
  put16(out, count);
  put32(out, cd_size);
  put32(out, end.cd_offset.value_or(cd_offset));
  // Counts the comment only. The bytes of end.after lie outside the declared length and are thus
  // trailing data to a reader.
  put16(out, static_cast<uint32_t>(end.comment.size()));
  append(out, end.comment);
  append(out, end.after);
  return out;
}

std::string read_text(const base::ZipReader& zip, std::size_t i) {
  auto data = zip.read(i);
  // Not an ASSERT, since those can only be used in functions that return void. After a failure the
  // caller goes on with an empty string.
  EXPECT_TRUE(data.has_value()) << (data ? "" : data.error().message);
  return data ? std::string(data->begin(), data->end()) : std::string();
}

// ---- Round trips through our own writer ----

TEST(ZipWriter, RoundTripKeepsOrderNamesMethodsAndContent) {
  const Bytes big = text_of_size(200000);
  Bytes binary(5000);
  for (std::size_t i = 0; i < binary.size(); ++i) {
    // Repeatable bytes with little to compress: i = 1 gives 7919 >> 3 = 989, of which the low byte
    // is 221.
    binary[i] = static_cast<uint8_t>((i * 7919) >> 3);
  }
  struct Case {
    std::string name;
    Bytes data;
    base::ZipEntryOptions options;
  } cases[] = {
      {"content.xml", big, {}},
      {"Content.xml", bytes_of("büyük harfle başka bir ad"), {}}, // case matters
      {"a/", {}, {}},
      {"a/empty.bin", {}, {.method = base::kZipStored}},
      {"fast.txt", big, {.level = base::kDeflateFast}},
      {"dense.txt", big, {.level = 9}},
      {"level0.txt", bytes_of("seviye sıfır"), {.level = 0}},
      {"resimler/ğüşıöç İ.png", binary, {.method = base::kZipStored}},
      {"binary.dat", binary, {}},
  };
  base::ZipWriter writer;
  // The order of the calls fixes the indexes used below, where entry i is compared with case i and
  // entries 4 and 5 are the fast and the dense text.
  for (const Case& c : cases) {
    ASSERT_TRUE(writer.add(c.name, c.data, c.options).has_value()) << c.name;
  }
  auto archive = std::move(writer).finish();
  ASSERT_TRUE(archive.has_value());

  auto zip = base::ZipReader::open(*archive);
  ASSERT_TRUE(zip.has_value()) << zip.error().message;
  ASSERT_EQ(zip->size(), std::size(cases));
  for (std::size_t i = 0; i < zip->size(); ++i) {
    const Case& c = cases[i];
    const base::ZipEntry& e = zip->entry(i);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.raw_name, c.name);
    EXPECT_EQ(e.method, c.options.method);
    // Only the name with bytes outside ASCII carries the flag; the plain names go without it.
    EXPECT_EQ(e.utf8_flag, c.name == "resimler/ğüşıöç İ.png");
    EXPECT_EQ(e.is_directory, c.name == "a/");
    EXPECT_EQ(e.dos_date, base::kZipFixedDosDate);
    EXPECT_EQ(e.dos_time, base::kZipFixedDosTime);
    EXPECT_EQ(e.uncompressed_size, c.data.size());
    EXPECT_EQ(e.crc32, base::crc32(c.data));
    EXPECT_TRUE(zip->open_entry(i).has_value());
    auto data = zip->read(i);
    ASSERT_TRUE(data.has_value()) << data.error().message;
    EXPECT_EQ(*data, c.data);
    // Each name must lead to its own index, which would fail for content.xml or Content.xml if the
    // search ignored case.
    EXPECT_EQ(zip->find(c.name), i);
  }
  EXPECT_EQ(zip->find("CONTENT.XML"), std::nullopt);
  // The fast level really is a different stream, the dense one smaller still.
  EXPECT_GT(zip->entry(4).compressed_size, zip->entry(5).compressed_size);
  // 200000 bytes of one repeated sentence must shrink to below 50000 even at the fast level.
  EXPECT_LT(zip->entry(4).compressed_size, big.size() / 4);
}

TEST(ZipWriter, OutputIsReproducibleAndStreamedWritesEqualOneAdd) {
  const Bytes body = text_of_size(30000);
  // Builds the same archive with a fresh writer each time, writing the first body either whole or
  // piece by piece. Equal results show that neither the moment of writing nor the size of the
  // pieces leaves a trace in the output.
  auto make = [&](bool in_pieces) {
    base::ZipWriter w({.level = base::kDeflateFast});
    EXPECT_TRUE(w.start_entry("content.xml").has_value());
    if (in_pieces) {
      // 30000 bytes make 38 pieces of 777 and a last one of 474; the min above all keeps that last
      // piece inside the body.
      for (std::size_t at = 0; at < body.size(); at += 777) {
        const std::size_t n = std::min<std::size_t>(777, body.size() - at);
        EXPECT_TRUE(w.write(std::span(body).subspan(at, n)).has_value());
      }
    } else {
      EXPECT_TRUE(w.write(body).has_value());
    }
    // No call ends the streamed entry: starting the next one does, and finish does it for the
    // last.
    EXPECT_TRUE(w.add("documentproperties.xml", span_of("<p/>")).has_value());
    return *std::move(w).finish();
  };
  const Bytes a = make(false);
  EXPECT_EQ(a, make(false));
  EXPECT_EQ(a, make(true));
  auto zip = base::ZipReader::open(a);
  ASSERT_TRUE(zip.has_value());
  EXPECT_EQ(zip->entry(0).method, base::kZipDeflated);
  EXPECT_EQ(*zip->read(0), body);
}

TEST(ZipWriter, EmptyArchiveIsTheEndRecordAlone) {
  auto archive = base::ZipWriter().finish();
  ASSERT_TRUE(archive.has_value());
  // The fixed part of an end record: 4 bytes of signature, four 2-byte fields, two 4-byte fields
  // and the 2-byte comment length make 22.
  EXPECT_EQ(archive->size(), 22u);
  auto zip = base::ZipReader::open(*archive);
  ASSERT_TRUE(zip.has_value());
  EXPECT_EQ(zip->size(), 0u);
}

// Each refused start_entry must leave the entries before it whole, with no half-written header
// behind. The final read shows exactly the two accepted entries.
TEST(ZipWriter, RefusesBadEntriesWithoutSpoilingTheArchive) {
  base::ZipWriter w;
  ASSERT_TRUE(w.add("content.xml", span_of("<a/>")).has_value());
  EXPECT_TRUE(w.write(span_of("")).has_value()); // the entry stays open for more

  // Four reasons for refusal: a name already used, a name that is not valid UTF-8, a name of 70000
  // bytes where the length field holds at most 65535, and a method the writer does not offer.
  struct Case {
    std::string name;
    base::ZipEntryOptions options;
    std::string message_part;
  } cases[] = {
      {"content.xml", {}, "zaten var"},
      {std::string("bad\xff.xml"), {}, "UTF-8"},
      {std::string(70000, 'a'), {}, "çok uzun"},
      {"bzip.bin", {.method = 12}, "yöntemi"},
  };
  for (const Case& c : cases) {
    auto r = w.start_entry(c.name, c.options);
    // The cut keeps the 70000-byte name from filling the failure message.
    ASSERT_FALSE(r.has_value()) << c.name.substr(0, 20);
    EXPECT_NE(r.error().message.find(c.message_part), std::string::npos) << r.error().message;
  }
  // After a refused start no entry is open.
  EXPECT_FALSE(w.write(span_of("x")).has_value());
  // After four refusals the writer still takes a good entry. The name differs from the first only
  // in case and so is no duplicate.
  ASSERT_TRUE(w.add("Content.xml", span_of("<b/>")).has_value());
  auto archive = std::move(w).finish();
  ASSERT_TRUE(archive.has_value());
  auto zip = base::ZipReader::open(*archive);
  ASSERT_TRUE(zip.has_value());
  ASSERT_EQ(zip->size(), 2u);
  EXPECT_EQ(read_text(*zip, 0), "<a/>");
  EXPECT_EQ(read_text(*zip, 1), "<b/>");
}

TEST(ZipWriter, WriteWithoutEntryFails) {
  base::ZipWriter w;
  EXPECT_FALSE(w.write(span_of("x")).has_value());
}

// ---- Archives laid out by hand ----

TEST(ZipReader, ReadsDescriptorsCommentsAndTrailingBytes) {
  const std::string text = "<?xml version=\"1.0\"?><template/>";
  // One way of ending an entry or an archive per case, all of them readable. The fake end record
  // is 4 signature bytes and 30 zeros, long enough to pass for a whole 22-byte record with an
  // empty comment, so a search from the end meets it before the real one.
  struct Case {
    const char* what;
    RawEntry::Descriptor descriptor;
    uint16_t method;
    EndRecord end;
  } cases[] = {
      {"plain", RawEntry::Descriptor::None, base::kZipDeflated, {}},
      {"stored", RawEntry::Descriptor::None, base::kZipStored, {}},
      {"descriptor with signature", RawEntry::Descriptor::Signed, base::kZipDeflated, {}},
      {"descriptor without signature", RawEntry::Descriptor::Unsigned, base::kZipDeflated, {}},
      {"descriptor with 8-byte sizes", RawEntry::Descriptor::Signed64, base::kZipDeflated, {}},
      {"stored with descriptor", RawEntry::Descriptor::Signed, base::kZipStored, {}},
      {"comment", RawEntry::Descriptor::None, base::kZipDeflated, {.comment = "arşiv notu"}},
      // A comment that itself looks like an end record must not be taken for one.
      {"fake end record in comment",
       RawEntry::Descriptor::None,
       base::kZipDeflated,
       {.comment = std::string("PK\x05\x06", 4) + std::string(30, '\0')}},
      {"bytes after the comment",
       RawEntry::Descriptor::None,
       base::kZipDeflated,
       {.comment = "c", .after = bytes_of("imza")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawEntry e = entry("content.xml", text, c.method);
    e.descriptor = c.descriptor;
    // The flag and the descriptor have to go together: build() writes the descriptor, but the flag
    // is what tells the reader about it.
    if (c.descriptor != RawEntry::Descriptor::None) {
      e.flags |= 0x0008;
    }
    // A second entry right behind the first one's descriptor; it must be found and read whichever
    // form the descriptor has.
    RawEntry dir = entry("a/", "", base::kZipStored);
    const Bytes archive = build({e, dir}, c.end);
    auto zip = base::ZipReader::open(archive);
    ASSERT_TRUE(zip.has_value()) << zip.error().message;
    ASSERT_EQ(zip->size(), 2u);
    EXPECT_EQ(read_text(*zip, 0), text);
    EXPECT_TRUE(zip->entry(1).is_directory);
    EXPECT_EQ(read_text(*zip, 1), "");
    // For the case with trailing bytes the comment must be "c" alone, without the "imza" that
    // follows it.
    EXPECT_EQ(std::string(zip->comment().begin(), zip->comment().end()), c.end.comment);
  }
}

TEST(ZipReader, DecodesNamesByFlagUnicodeFieldOrCodePage) {
  const std::string turkish = "dilekçe.xml"; // UTF-8
  // CP437 has ç at 0x87: the same name as an old DOS tool stores it.
  const std::string cp437 = "dilek\x87"
                            "e2.xml";
  // The contents "1" to "5" follow the order of the entries, so the loop below can check entry i
  // against i + 1 and would notice names given to the wrong data.
  RawEntry flagged = entry(turkish, "1");
  flagged.flags = 0x0800;
  // No flag and no extra field, but the bytes are valid UTF-8 and are read as such.
  RawEntry unflagged_utf8 = entry("ü/" + turkish, "2");
  // Here 0x87 stands alone, which is not valid UTF-8, so the name falls back to CP437. The literal
  // is split after \x87 because the escape would otherwise take the "e2" as more hex digits.
  RawEntry dos = entry(cp437, "3");
  RawEntry with_field = entry(std::string("k\x81t\x81k.txt"), "4"); // CP437 "kütük"
  {
    const std::string utf8 = "resim.png"; // what the Unicode path field says
    Bytes field;
    // A Unicode path field holds a version byte of 1, the CRC-32 of the raw header name and the
    // name in UTF-8. For "resim.png" that is 1 + 4 + 9 = 14 bytes, the length written after the id
    // 0x7075.
    field.push_back(1);
    // The CRC ties the field to the stored name. Should a tool rename the entry and leave the
    // field alone, the CRC no longer fits, which is the case of stale_field below.
    put32(field, base::crc32(span_of(with_field.name)));
    append(field, utf8);
    put16(with_field.central_extra, 0x7075);
    put16(with_field.central_extra, static_cast<uint32_t>(field.size()));
    append(with_field.central_extra, field);
  }
  RawEntry stale_field = entry(std::string("\x81.txt"), "5");
  {
    Bytes field;
    field.push_back(1);
    put32(field, 12345); // made for another name: ignored
    append(field, "yanlış.txt");
    put16(stale_field.central_extra, 0x7075);
    put16(stale_field.central_extra, static_cast<uint32_t>(field.size()));
    append(stale_field.central_extra, field);
  }
  const Bytes archive = build({flagged, unflagged_utf8, dos, with_field, stale_field});
  auto zip = base::ZipReader::open(archive);
  ASSERT_TRUE(zip.has_value()) << zip.error().message;
  const char* expected[] = {"dilekçe.xml", "ü/dilekçe.xml", "dilekçe2.xml", "resim.png", "ü.txt"};
  ASSERT_EQ(zip->size(), std::size(expected));
  for (std::size_t i = 0; i < zip->size(); ++i) {
    EXPECT_EQ(zip->entry(i).name, expected[i]) << i;
    EXPECT_EQ(read_text(*zip, i), std::to_string(i + 1));
  }
  // Decoding must not touch raw_name, which keeps the bytes as stored.
  EXPECT_EQ(zip->entry(2).raw_name, cp437);
  EXPECT_TRUE(zip->entry(0).utf8_flag);
  EXPECT_FALSE(zip->entry(2).utf8_flag);
}

// Empty means the archive opened. As no message_part is empty, a case that opens by mistake fails
// its search.
std::string open_error(const Bytes& archive) {
  auto zip = base::ZipReader::open(archive);
  return zip ? std::string() : zip.error().message;
}

// Returns an empty string if the entry reads. The "open: " in front tells a refusal of the whole
// archive from that of one entry, a difference the size limit test depends on.
std::string read_error(const Bytes& archive, std::size_t index = 0,
                       base::ZipReadOptions options = {}) {
  auto zip = base::ZipReader::open(archive, options);
  if (!zip) {
    return "open: " + zip.error().message;
  }
  auto data = zip->read(index);
  return data ? std::string() : data.error().message;
}

TEST(ZipReader, RefusesArchivesItCannotOpen) {
  const RawEntry ok = entry("content.xml", "<a/>");
  RawEntry dup = entry("content.xml", "<b/>");
  RawEntry far = entry("x", "y");
  // Far behind the end of this small archive, while the rest of the record is sound.
  far.offset = 1000000;
  RawEntry same_place = entry("y", "y");
  // Both central records now point at the first local header, so one stretch of data would serve
  // two entries.
  same_place.offset = 0;
  RawEntry zip64 = entry("big", "z");
  // The largest 32-bit value in a size field means that the real size is in a ZIP64 field.
  zip64.usize = 0xFFFFFFFF;
  // Refusals that open itself must make, before any entry is read. The message part tells the
  // reasons apart, so a case cannot pass by failing for some other reason.
  struct Case {
    const char* what;
    Bytes archive;
    std::string message_part;
  } cases[] = {
      {"empty input", {}, "bulunamadı"},
      {"plain text", bytes_of("<?xml version=\"1.0\"?><template/>"), "bulunamadı"},
      {"pdf", bytes_of("%PDF-1.4\n%%EOF\n"), "bulunamadı"},
      {"zip64 locator", build({ok}, {.zip64_locator = true}), "ZIP64"},
      {"zip64 count marker", build({ok}, {.count = 0xFFFF}), "ZIP64"},
      {"zip64 size marker", build({zip64}), "ZIP64"},
      {"split archive", build({ok}, {.disk = 1}), "parçaya"},
      {"directory beyond the end", build({ok}, {.cd_offset = 0x7FFFFFF0}), "dışını"},
      {"absurd count", build({ok}, {.count = 5000}), "sığmıyor"},
      {"count larger by one", build({ok}, {.count = 2}), "sığmıyor"},
      {"duplicate names", build({ok, dup}), "aynı adlı"},
      {"offset beyond the data", build({ok, far}), "üst üste"},
      {"two records, one local header", build({ok, same_place}), "üst üste"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(open_error(c.archive).find(c.message_part), std::string::npos)
        << c.what << ": " << open_error(c.archive);
  }
}

TEST(ZipReader, RefusesEntriesItCannotRead) {
  const std::string text = "Davacı vekili dilekçesinde özetle...";
  // Takes a sound archive of two entries and lets change spoil the first before it is laid out. A
  // field shared by both headers, such as crc or usize, is then wrong in both places, so they
  // agree and the fault shows only against the data; the local_ fields make the headers disagree.
  auto with = [&](auto change) {
    RawEntry e = entry("content.xml", text);
    change(e);
    return build({e, entry("b.txt", "b")});
  };
  struct Case {
    const char* what;
    Bytes archive;
    std::string message_part;
  } cases[] = {
      {"encrypted", with([](RawEntry& e) { e.flags |= 1; }), "Şifreli"},
      {"strong encryption", with([](RawEntry& e) { e.flags |= 0x40; }), "Şifreli"},
      {"aes", with([](RawEntry& e) { e.method = 99; }), "Şifreli"},
      {"bzip2", with([](RawEntry& e) { e.method = 12; }), "yöntemi: 12"},
      {"local name differs", with([](RawEntry& e) { e.local_name = "Content.xml"; }), "uyuşmuyor"},
      {"local method differs", with([](RawEntry& e) { e.local_method = 0; }), "uyuşmuyor"},
      {"local crc differs", with([](RawEntry& e) { e.local_crc = 7; }), "uyuşmuyor"},
      {"wrong crc in both", with([](RawEntry& e) { e.crc ^= 1; }), "CRC"},
      {"declared size too small", with([](RawEntry& e) { e.usize -= 1; }), "bayt"},
      {"declared size too large", with([](RawEntry& e) { e.usize += 1; }), "farklı"},
      {"corrupt stream", with([](RawEntry& e) { e.payload.assign(e.payload.size(), 0xFF); }),
       "bozuk"},
      {"descriptor disagrees", with([](RawEntry& e) {
         e.flags |= 8;
         e.descriptor = RawEntry::Descriptor::Signed;
         // The descriptor is looked for where csize says the data ends. There it now finds this
         // zero byte, and the signature starts one byte later.
         e.payload.push_back(0); // the data runs one byte past what csize says
       }),
       "tanımlayıcı"},
      {"stored sizes differ", with([&](RawEntry& e) {
         e.method = 0;
         e.payload = bytes_of(text);
         e.csize = static_cast<uint32_t>(text.size());
         // A stored entry has the same size before and after, so two different sizes contradict
         // each other without a look at the data.
         e.usize = e.csize + 1;
       }),
       "saklanan"},
  };
  for (const Case& c : cases) {
    const std::string message = read_error(c.archive);
    EXPECT_NE(message.find(c.message_part), std::string::npos) << c.what << ": " << message;
    // The other entry is unharmed.
    auto zip = base::ZipReader::open(c.archive);
    // Damage to one entry must not spread: if the archive opens at all, the second entry still has
    // to read.
    if (zip) {
      EXPECT_EQ(read_text(*zip, 1), "b") << c.what;
    }
  }
}

TEST(ZipReader, LimitsEntryAndTotalInflatedSize) {
  // 4 MiB of zeros deflates to a few KiB: a small bomb.
  const std::string zeros(4 << 20, '\0');
  const Bytes archive = build({entry("bomb.bin", zeros), entry("small.txt", "ok")});
  // Makes sure that the archive is small, so that a limit on the input size could not be what
  // stops it.
  ASSERT_LT(archive.size(), 20000u);

  EXPECT_EQ(read_error(archive), ""); // defaults are far above
  const std::string entry_cap = read_error(archive, 0, {.max_entry_size = 1 << 20});
  EXPECT_NE(entry_cap.find("izin verilen 1048576"), std::string::npos) << entry_cap;
  // The entry cap is applied to the entry being read, so the small neighbour of the bomb is not
  // affected.
  EXPECT_EQ(read_error(archive, 1, {.max_entry_size = 1 << 20}), "");

  // The small entry is asked for, yet the result is an "open: " error: the declared sizes add up
  // to 4 MiB and 2 bytes, above the 3 MiB allowed, and that is decided in open.
  const std::string total_cap = read_error(archive, 1, {.max_total_size = 3 << 20});
  EXPECT_NE(total_cap.find("open: ZIP arşivinin açılmış boyutu"), std::string::npos) << total_cap;

  // An entry that lies about its size is bounded by what it declares.
  RawEntry liar = entry("liar.bin", zeros);
  // Both headers now declare 1000 bytes for a stream that inflates to 4 MiB. The entry has to
  // fail, not grow past its declared size.
  liar.usize = 1000;
  const std::string lie = read_error(build({liar}));
  EXPECT_FALSE(lie.empty());
}

TEST(ZipReader, FindAndOpenEntryOutOfRange) {
  const Bytes archive = build({entry("content.xml", "x")});
  auto zip = base::ZipReader::open(archive);
  ASSERT_TRUE(zip.has_value());
  EXPECT_EQ(zip->find("content.xml"), 0u);
  EXPECT_EQ(zip->find("sign.sgn"), std::nullopt);
  // With one entry, index 1 is the first one out of range. Both calls must return an error for it
  // and not touch the list.
  EXPECT_FALSE(zip->open_entry(1).has_value());
  EXPECT_FALSE(zip->read(5).has_value());
}

// Every prefix and many single-byte changes of a valid archive: errors or
// data, never a crash (the fuzz target goes much further).
TEST(ZipReader, SurvivesTruncationAndBitFlips) {
  // An unsigned descriptor has no signature to go by, so its bytes add a further layout for the
  // cuts and flips to hit.
  RawEntry d = entry("d.txt", "descriptor");
  d.flags |= 8;
  d.descriptor = RawEntry::Descriptor::Unsigned;
  const Bytes archive = build({entry("content.xml", "<doc>" + std::string(300, 'x') + "</doc>"),
                               entry("s", "stored", base::kZipStored), d},
                              {.comment = "not"});
  // Any outcome is accepted except a crash or an error without a message. The content is not
  // compared, since a flip in a date or in the comment, say, can leave the data readable.
  auto read_all = [](const Bytes& b) {
    auto zip = base::ZipReader::open(b);
    if (!zip) {
      EXPECT_FALSE(zip.error().message.empty());
      return;
    }
    for (std::size_t i = 0; i < zip->size(); ++i) {
      auto data = zip->read(i);
      if (!data) {
        EXPECT_FALSE(data.error().message.empty());
      }
    }
  };
  for (std::size_t n = 0; n < archive.size(); ++n) {
    // The cut goes into a vector of its own rather than a view of the whole archive, so a read
    // past the end really leaves the buffer and a memory checker can see it. The lengths start at
    // 0, the empty input.
    read_all(Bytes(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(n)));
  }
  for (std::size_t at = 0; at < archive.size(); ++at) {
    // Flips the lowest bit, the highest bit and then all bits: a byte 0x50 becomes 0x51, 0xD0 and
    // 0xAF.
    for (uint8_t x : {0x01, 0x80, 0xFF}) {
      // A fresh copy each time, so that there is one damaged byte per run and the changes do not
      // add up.
      Bytes b = archive;
      b[at] ^= x;
      read_all(b);
    }
  }
}

} // namespace
