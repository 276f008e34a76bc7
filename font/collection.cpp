// Faces of font files and "ttcf" collections, read without building a Font:
// the face count, names and style bits for the font catalogue, character
// coverage, and one face written out as a standalone font file.
#include "font/faces.h"

#include <algorithm>
#include <string>

#include "font/font.h"
#include "font/internal.h"

namespace font {

using internal::u16_at;
using internal::u32_at;

namespace {

struct DirEntry {
  uint32_t tag = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};

// The table records of the face at `face`, each wholly inside the data.
std::optional<std::vector<DirEntry>> read_directory(std::span<const uint8_t> d, uint64_t face,
                                                    uint16_t num_tables) {
  if (!internal::fits(d, face + 12, 16 * uint64_t{num_tables}))
    return std::nullopt;
  std::vector<DirEntry> out(num_tables);
  for (uint32_t i = 0; i < num_tables; ++i) {
    const uint64_t rec = face + 12 + 16 * uint64_t{i};
    out[i] = {*u32_at(d, rec), *u32_at(d, rec + 8), *u32_at(d, rec + 12)};
  }
  return out;
}

} // namespace

uint32_t face_count(std::span<const uint8_t> d) {
  const auto first = u32_at(d, 0);
  if (!first || *first != internal::kCollectionTag || d.size() < 12)
    return 1;
  const uint32_t declared = *u32_at(d, 8);
  // A caller loops over the faces: a count beyond the offset entries that
  // the file can hold would make it try billions of faces that cannot exist.
  const uint64_t room = (d.size() - 12) / 4;
  return declared < room ? declared : static_cast<uint32_t>(room);
}

std::optional<FaceInfo> face_info(std::span<const uint8_t> d, uint32_t index) {
  const auto face = internal::locate_face(d, index);
  if (!face)
    return std::nullopt;
  const auto version = u32_at(d, *face);
  const auto num_tables = u16_at(d, *face + 4);
  if (!version || !internal::is_truetype_version(*version) || !num_tables || *num_tables == 0) {
    return std::nullopt;
  }
  const auto dir = read_directory(d, *face, *num_tables);
  if (!dir)
    return std::nullopt;
  bool has_glyf = false;
  std::optional<uint32_t> head, name;
  for (const auto& e : *dir) {
    if (e.tag == tag("glyf"))
      has_glyf = true;
    if (e.tag == tag("head"))
      head = e.offset;
    if (e.tag == tag("name"))
      name = e.offset;
  }
  if (!has_glyf || !name)
    return std::nullopt;
  auto names = read_names(d, *name);
  if (!names || !head)
    return std::nullopt;
  FaceInfo info;
  info.family = std::move(names->family);
  info.subfamily = std::move(names->subfamily);
  info.full_name = std::move(names->full_name);
  const auto style = internal::u8_at(d, uint64_t{*head} + 45);
  if (style) {
    info.bold = (*style & 1) != 0;
    info.italic = (*style & 2) != 0;
  }
  return info;
}

bool face_covers(std::span<const uint8_t> d, uint32_t index, std::span<const char32_t> chars) {
  const auto face = internal::locate_face(d, index);
  if (!face)
    return false;
  const auto num_tables = u16_at(d, *face + 4);
  if (!num_tables)
    return false;
  std::optional<uint32_t> cmap;
  for (uint32_t i = 0; i < *num_tables && !cmap; ++i) {
    const uint64_t rec = *face + 12 + 16 * uint64_t{i};
    const auto t = u32_at(d, rec);
    if (!t)
      break;
    if (*t != tag("cmap"))
      continue;
    cmap = u32_at(d, rec + 8);
  }
  if (!cmap)
    return false;
  const auto sub = select_best_cmap(d, *cmap);
  if (!sub)
    return false;
  for (char32_t c : chars) {
    const auto g = cmap_glyph(d, sub->offset, sub->format, static_cast<uint32_t>(c));
    if (!g || *g == 0)
      return false;
  }
  return true;
}

std::optional<std::vector<uint8_t>> extract_face(std::span<const uint8_t> d, uint32_t index) {
  const auto first = u32_at(d, 0);
  if (!first || *first != internal::kCollectionTag) {
    if (index != 0)
      return std::nullopt;
    return std::vector<uint8_t>(d.begin(), d.end());
  }
  const auto face = internal::locate_face(d, index);
  if (!face)
    return std::nullopt;
  const auto version = u32_at(d, *face);
  const auto num_tables = u16_at(d, *face + 4);
  if (!version || !internal::is_truetype_version(*version) || !num_tables)
    return std::nullopt;
  const auto dir = read_directory(d, *face, *num_tables);
  if (!dir)
    return std::nullopt;

  // The tables of one face never overlap in a real font, so together they
  // fit in the file; a directory that lists the whole file thousands of
  // times would otherwise ask for far more memory than exists.
  uint64_t total = 12 + 16 * uint64_t{*num_tables};
  for (const auto& e : *dir) {
    if (!internal::fits(d, e.offset, e.length))
      return std::nullopt;
    total += (uint64_t{e.length} + 3) / 4 * 4;
  }
  if (total > 12 + 16 * uint64_t{*num_tables} + d.size() + 3 * uint64_t{*num_tables} ||
      total > UINT32_MAX) {
    return std::nullopt;
  }

  std::vector<uint8_t> out;
  out.reserve(static_cast<std::size_t>(total));
  internal::put32(out, *version);
  internal::put16(out, *num_tables);
  out.insert(out.end(), 6, 0); // searchRange, entrySelector, rangeShift
  const std::size_t dir_start = out.size();
  out.insert(out.end(), 16 * std::size_t{*num_tables}, 0);
  for (std::size_t i = 0; i < dir->size(); ++i) {
    const auto& e = (*dir)[i];
    const std::size_t rec = dir_start + 16 * i;
    internal::set32(out, rec, e.tag);
    internal::set32(out, rec + 8, static_cast<uint32_t>(out.size()));
    internal::set32(out, rec + 12, e.length);
    const auto bytes = d.subspan(e.offset, e.length);
    out.insert(out.end(), bytes.begin(), bytes.end());
    internal::pad4(out);
  }
  return out;
}

bool is_plain_style(std::string_view subfamily) {
  static constexpr std::string_view kPlain[] = {"regular", "book",        "normal",
                                                "roman",   "bold",        "italic",
                                                "oblique", "bold italic", "bold oblique"};
  std::string lower(subfamily);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return std::ranges::find(kPlain, std::string_view(lower)) != std::end(kPlain);
}

} // namespace font
