// Looking at a font file or collection without building a Font: how many
// faces it holds, their names and style bits, whether a face maps a set of
// characters, and one face of a collection cut out as a standalone file.
// These never fail loudly: malformed input gives nothing (or false).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace font {

struct FaceInfo {
  std::string family;    // typographic family (name ID 16), else family (ID 1)
  std::string subfamily; // ID 17, else ID 2, else empty
  std::string full_name; // ID 4, else empty
  bool bold = false;     // head.macStyle bit 0
  bool italic = false;   // head.macStyle bit 1
  bool operator==(const FaceInfo&) const = default;
};

// The three names a FaceInfo carries.
struct FaceNames {
  std::string family;
  std::string subfamily;
  std::string full_name;
  bool operator==(const FaceNames&) const = default;
};

// A name table as name_record reads it: the file bytes, the table's
// absolute offset, its record count and its string storage offset
// (relative to the table).
struct NameTable {
  std::span<const uint8_t> data;
  uint64_t offset = 0;
  uint16_t count = 0;
  uint16_t storage_offset = 0;
};

// Faces in the file: a collection's count, else 1. The declared count of a
// collection is limited to the offset entries that the file holds.
uint32_t face_count(std::span<const uint8_t> data);

// Names and style of one face; nothing for a face that does not exist, is
// not TrueType-outlined, or lacks glyf, name, head or a family name.
std::optional<FaceInfo> face_info(std::span<const uint8_t> data, uint32_t index);

// Whether a subfamily names one of the four plain styles ("Regular", "Bold",
// "Italic", "Bold Italic" and their usual synonyms), not a weight or width of
// its own such as "ExtraLight" or "Condensed", which a family's plain key must
// not take just because its file sorts first.
bool is_plain_style(std::string_view subfamily);

// Family, subfamily and full name from the name table at absolute offset
// `name_offset`; nothing when there is no family name.
std::optional<FaceNames> read_names(std::span<const uint8_t> data, std::size_t name_offset);

// The preferred string (UTF-8) for a name ID: Windows US English, then
// other Windows languages, then Unicode, then Macintosh (as Latin-1).
std::optional<std::string> name_record(const NameTable& table, uint16_t name_id);

// True when the face's character map gives every character a glyph other
// than 0 (also for an empty list); false when it cannot be read.
bool face_covers(std::span<const uint8_t> data, uint32_t index, std::span<const char32_t> chars);

// A standalone font file for one face: a copy of a plain file for index 0,
// or the face's tables of a collection written out 4-byte aligned.
std::optional<std::vector<uint8_t>> extract_face(std::span<const uint8_t> data, uint32_t index);

} // namespace font
