// The name table: the best string for a name ID and the family, subfamily
// and full name that the font catalogue shows. Strings are UTF-16BE on the
// Unicode and Windows platforms and one byte per character on Macintosh.
#include "base/utf.h"
#include "font/faces.h"
#include "font/internal.h"

namespace font {

namespace {

constexpr uint16_t kPlatformUnicode = 0;
constexpr uint16_t kPlatformMac = 1;
constexpr uint16_t kPlatformWindows = 3;
constexpr uint16_t kLanguageUsEnglish = 0x0409;

int name_priority(uint16_t platform, uint16_t language) {
  if (platform == kPlatformWindows)
    return language == kLanguageUsEnglish ? 4 : 3;
  if (platform == kPlatformUnicode)
    return 2;
  if (platform == kPlatformMac)
    return 1;
  return 0;
}

std::optional<std::string> decode_name(uint16_t platform, std::span<const uint8_t> bytes) {
  if (platform == kPlatformMac) {
    // Latin-1, not Mac Roman: the names we rely on are ASCII.
    std::string out;
    for (uint8_t b : bytes)
      base::append_utf8(out, b);
    return out;
  }
  if (bytes.size() % 2 != 0)
    return std::nullopt;
  auto text = base::decode_utf16_bytes(bytes, base::ByteOrder::kBigEndian);
  if (!text)
    return std::nullopt;
  return std::move(*text);
}

} // namespace

std::optional<std::string> name_record(const NameTable& t, uint16_t name_id) {
  const auto d = t.data;
  std::optional<std::string> best;
  int best_priority = 0;
  for (uint32_t i = 0; i < t.count; ++i) {
    const uint64_t rec = t.offset + 6 + 12 * uint64_t{i};
    if (!internal::fits(d, rec, 12))
      continue;
    const uint16_t platform = *internal::u16_at(d, rec);
    const uint16_t language = *internal::u16_at(d, rec + 4);
    const uint16_t id = *internal::u16_at(d, rec + 6);
    const uint16_t length = *internal::u16_at(d, rec + 8);
    const uint16_t offset = *internal::u16_at(d, rec + 10);
    if (id != name_id)
      continue;
    const int priority = name_priority(platform, language);
    // A candidate that cannot beat the one kept needs no decoding.
    if (priority <= best_priority)
      continue;
    const uint64_t at = t.offset + t.storage_offset + offset;
    if (!internal::fits(d, at, length))
      continue;
    auto text = decode_name(platform, d.subspan(static_cast<std::size_t>(at), length));
    if (!text)
      continue;
    best = std::move(text);
    best_priority = priority;
  }
  return best;
}

std::optional<FaceNames> read_names(std::span<const uint8_t> d, std::size_t name_offset) {
  const auto count = internal::u16_at(d, uint64_t{name_offset} + 2);
  const auto storage = internal::u16_at(d, uint64_t{name_offset} + 4);
  if (!count || !storage)
    return std::nullopt;
  const NameTable t{d, name_offset, *count, *storage};
  auto family = name_record(t, 16);
  if (!family)
    family = name_record(t, 1);
  if (!family)
    return std::nullopt;
  FaceNames names;
  names.family = std::move(*family);
  auto sub = name_record(t, 17);
  if (!sub)
    sub = name_record(t, 2);
  if (sub)
    names.subfamily = std::move(*sub);
  if (auto full = name_record(t, 4))
    names.full_name = std::move(*full);
  return names;
}

} // namespace font
