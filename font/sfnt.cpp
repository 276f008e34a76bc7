// The sfnt container: the file header (or a collection's face entry), the
// table directory, and the head, maxp and hhea values a Font keeps. Parsing
// touches nothing else, so a face opens without copying any table.
#include <cstdio>

#include "font/font.h"
#include "font/internal.h"

namespace font {

using internal::u16_at;
using internal::u32_at;

// Takes the bytes from the highest down, so 0x68656164 gives "head". Bytes are copied as they are,
// printable or not.
std::string tag_text(uint32_t t) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) {
    s[static_cast<std::size_t>(i)] = static_cast<char>((t >> (24 - 8 * i)) & 0xFF);
  }
  return s;
}

// User-facing text in Turkish. `detail` holds the table's name for a missing table and free text
// for the invalid and I/O kinds; the other kinds ignore it.
std::string FontError::message() const {
  switch (kind) {
  case Kind::kTruncated:
    return "Yazı tipi dosyası kesik: veri beklenenden önce bitiyor.";
  case Kind::kUnsupportedVersion:
    return "Desteklenmeyen yazı tipi biçimi: yalnızca TrueType (glyf) anahatlı yazı tipleri "
           "açılabilir.";
  case Kind::kMissingTable:
    return "Yazı tipinde gerekli \"" + detail + "\" tablosu yok.";
  case Kind::kInvalid:
    return "Geçersiz yazı tipi: " + detail;
  case Kind::kIo:
    return "Yazı tipi dosyası okunamadı: " + detail;
  }
  // Reached only when `kind` holds a value outside the cases above.
  return "Geçersiz yazı tipi.";
}

namespace internal {

// Looks at the collection header only: neither the version at the returned offset nor the offset
// itself is checked against the data.
std::optional<uint64_t> locate_face(std::span<const uint8_t> d, uint32_t index) {
  const auto first = u32_at(d, 0);
  if (first && *first == kCollectionTag) {
    const auto count = u32_at(d, 8);
    if (!count || index >= *count)
      return std::nullopt;
    // Entries follow the 12-byte collection header, so face 2 is read at byte 20. The index is
    // widened first, so a large one cannot wrap.
    const auto offset = u32_at(d, 12 + 4 * static_cast<uint64_t>(index));
    if (!offset)
      return std::nullopt;
    return *offset;
  }
  if (index != 0)
    return std::nullopt;
  // Also reached when the data is too short to hold a tag, so a result of 0 does not prove that
  // there is anything to read.
  return 0;
}

} // namespace internal

// Returns the record as the directory states it. Parsing does not test offset and length against
// the data, so readers must bound their own reads.
std::optional<TableRecord> Font::table(uint32_t t) const {
  auto it = tables.find(t);
  if (it == tables.end())
    return std::nullopt;
  return it->second;
}

std::expected<Font, FontError> Font::parse(std::vector<uint8_t> data) {
  return parse_index(std::move(data), 0);
}

// Reads and checks every required value through `d` first, and fills the Font and moves the buffer
// only at the end. `index` is used only for a collection; a plain file gives its one face.
std::expected<Font, FontError> Font::parse_index(std::vector<uint8_t> bytes, uint32_t index) {
  // Returning an error drops `bytes`, so the buffer is released on failure.
  const std::span<const uint8_t> d(bytes);
  if (d.size() < 4)
    return std::unexpected(FontError::truncated());

  uint64_t face = 0;
  if (*u32_at(d, 0) == internal::kCollectionTag) {
    if (d.size() < 12)
      return std::unexpected(FontError::truncated());
    const uint32_t count = *u32_at(d, 8);
    if (index >= count) {
      char msg[80];
      std::snprintf(msg, sizeof msg, "TTC index %u >= font sayısı %u", static_cast<unsigned>(index),
                    static_cast<unsigned>(count));
      return std::unexpected(FontError::invalid(msg));
    }
    const auto entry = u32_at(d, 12 + 4 * static_cast<uint64_t>(index));
    if (!entry)
      return std::unexpected(FontError::truncated());
    face = *entry;
  }

  // `face` may point anywhere in a collection, so this read is checked even though the file's
  // first four bytes are known to exist.
  const auto version = u32_at(d, face);
  if (!version)
    return std::unexpected(FontError::truncated());
  if (!internal::is_truetype_version(*version)) {
    return std::unexpected(FontError::unsupported_version());
  }
  const auto num_tables = u16_at(d, face + 4);
  if (!num_tables)
    return std::unexpected(FontError::truncated());

  Font f;
  for (uint32_t i = 0; i < *num_tables; ++i) {
    // Records follow a 12-byte header, 16 bytes each: with the face at 0, record 2 starts at 44.
    const uint64_t rec = face + 12 + 16 * static_cast<uint64_t>(i);
    if (!internal::fits(d, rec, 16))
      return std::unexpected(FontError::truncated());
    // The checksum at rec + 4 is skipped. If a tag occurs twice, the later record replaces the
    // earlier. Offsets count from the start of the file, also in a collection, so `face` is not
    // added.
    f.tables[*u32_at(d, rec)] = TableRecord{*u32_at(d, rec + 8), *u32_at(d, rec + 12)};
  }

  const auto head = f.table(tag("head"));
  if (!head)
    return std::unexpected(FontError::missing_table("head"));
  const auto magic = u32_at(d, uint64_t{head->offset} + 12);
  if (!magic)
    return std::unexpected(FontError::truncated());
  // A wrong number here means that the directory entry does not lead to a real head table, so the
  // fields below would be meaningless.
  if (*magic != 0x5F0F3CF5)
    return std::unexpected(FontError::invalid("head magic"));
  const auto upem = u16_at(d, uint64_t{head->offset} + 18);
  const auto mac_style = u16_at(d, uint64_t{head->offset} + 44);
  const auto loca_format = u16_at(d, uint64_t{head->offset} + 50);
  if (!upem || !mac_style || !loca_format)
    return std::unexpected(FontError::truncated());
  // Every size derived from the face divides by unitsPerEm.
  if (*upem == 0)
    return std::unexpected(FontError::invalid("unitsPerEm 0"));

  const auto maxp = f.table(tag("maxp"));
  if (!maxp)
    return std::unexpected(FontError::missing_table("maxp"));
  const auto num_glyphs = u16_at(d, uint64_t{maxp->offset} + 4);
  if (!num_glyphs)
    return std::unexpected(FontError::truncated());

  const auto hhea = f.table(tag("hhea"));
  if (!hhea)
    return std::unexpected(FontError::missing_table("hhea"));
  const uint64_t h = hhea->offset;
  const auto ascender = u16_at(d, h + 4);
  const auto descender = u16_at(d, h + 6);
  const auto line_gap = u16_at(d, h + 8);
  const auto num_h_metrics = u16_at(d, h + 34);
  if (!ascender || !descender || !line_gap || !num_h_metrics) {
    return std::unexpected(FontError::truncated());
  }

  f.units_per_em = *upem;
  f.mac_style = *mac_style;
  // Any value other than 1 selects the 16-bit entries.
  f.long_loca = *loca_format == 1;
  // These three may be empty without failing the parse; glyph_range and advance report the missing
  // table when it is needed.
  f.loca_table = f.table(tag("loca"));
  f.glyf_table = f.table(tag("glyf"));
  f.hmtx_table = f.table(tag("hmtx"));
  f.num_glyphs = *num_glyphs;
  // Read as unsigned and reinterpreted: 0xFF38 becomes -200, a usual sort of value for a
  // descender.
  f.ascender = static_cast<int16_t>(*ascender);
  f.descender = static_cast<int16_t>(*descender);
  f.line_gap = static_cast<int16_t>(*line_gap);
  f.num_h_metrics = *num_h_metrics;
  // No reads through `d` may follow, as the buffer now belongs to the Font. select_cmap takes no
  // arguments and works on the Font's own state, so it runs after the tables and data are set.
  f.data = std::move(bytes);
  f.cmap = f.select_cmap();
  return f;
}

} // namespace font
