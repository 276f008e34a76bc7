// The zip reader: finds the end record, reads the central directory once at
// open, and checks each entry's local header and data only when it is read.
// Every field comes from strangers, so each offset and size is checked
// against the bytes before anything is sliced or allocated.
#include <algorithm>
#include <numeric>
#include <string>

#include "base/byte_reader.h"
#include "base/utf.h"
#include "base/zip.h"

namespace base {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;

constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kMaxCommentSize = 0xFFFF;

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kFlagMaskedDirectory = 0x2000; // central directory encrypted
constexpr uint16_t kMethodAes = 99;               // WinZip AES: encrypted data
constexpr uint16_t kExtraUnicodePath = 0x7075;    // Info-ZIP UTF-8 name

// Fields that hold this value point to a ZIP64 record instead.
constexpr uint16_t kZip64Marker16 = 0xFFFF;
constexpr uint32_t kZip64Marker32 = 0xFFFFFFFF;

// CP437, the code page that the zip format assumes when the UTF-8 flag is clear.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

std::string as_string(std::span<const uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string cp437_to_utf8(std::string_view raw) {
  std::string out;
  out.reserve(raw.size() * 2);
  for (char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    append_utf8(out, b < 0x80 ? char32_t{b} : char32_t{kCp437High[b - 0x80]});
  }
  return out;
}

// The Info-ZIP Unicode path field, when present and made for these name
// bytes (its CRC guards against a tool that renamed the entry without it).
std::optional<std::string> unicode_path(std::span<const uint8_t> extra, std::string_view raw) {
  ByteReader r(extra);
  while (r.remaining() >= 4) {
    const uint16_t id = r.u16le();
    const uint16_t len = r.u16le();
    auto body = r.bytes(len);
    if (!r.ok()) {
      return std::nullopt;
    }
    if (id != kExtraUnicodePath || body.size() < 5) {
      continue;
    }
    ByteReader b(body);
    const uint8_t version = b.u8();
    const uint32_t name_crc = b.u32le();
    const auto raw_bytes = std::span(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    std::string text = as_string(b.bytes(b.remaining()));
    if (version == 1 && name_crc == crc32(raw_bytes) && is_valid_utf8(text)) {
      return text;
    }
  }
  return std::nullopt;
}

std::string decode_name(std::string_view raw, bool utf8_flag, std::span<const uint8_t> extra) {
  if (is_ascii(raw)) {
    return std::string(raw);
  }
  if (utf8_flag) {
    // Flagged UTF-8 that is not: keep what can be read rather than refuse
    // the whole archive.
    return utf8_lossy(raw);
  }
  if (auto text = unicode_path(extra, raw)) {
    return *text;
  }
  // Unflagged names that are valid UTF-8 are what Info-ZIP and older Java
  // write on systems with UTF-8 file names; anything else is CP437.
  if (is_valid_utf8(raw)) {
    return std::string(raw);
  }
  return cp437_to_utf8(raw);
}

// The offset of the end of central directory record. It is the last 22
// bytes unless a comment follows; a record whose comment reaches exactly to
// the end is preferred, so a signature inside a comment is not taken for it.
std::optional<std::size_t> find_end_record(ByteReader& r) {
  if (r.size() < kEndSize) {
    return std::nullopt;
  }
  const std::size_t last = r.size() - kEndSize;
  const std::size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
  std::optional<std::size_t> fitting;
  for (std::size_t p = last + 1; p-- > first;) {
    if (r.u32le_at(p) != kEndSignature) {
      continue;
    }
    const std::size_t comment = *r.u16le_at(p + 20);
    if (p + kEndSize + comment == r.size()) {
      return p;
    }
    if (!fitting && p + kEndSize + comment <= r.size()) {
      fitting = p; // trailing bytes after the comment: accepted if nothing better
    }
  }
  return fitting;
}

std::string to_dec(uint64_t v) {
  return std::to_string(v);
}

} // namespace

std::expected<ZipReader, Error> ZipReader::open(std::span<const uint8_t> archive,
                                                ZipReadOptions options) {
  ByteReader r(archive);
  const auto end_at = find_end_record(r);
  if (!end_at) {
    return fail("ZIP arşivinin dizin sonu kaydı bulunamadı.");
  }
  if (*end_at >= kZip64LocatorSize &&
      r.u32le_at(*end_at - kZip64LocatorSize) == kZip64LocatorSignature) {
    return fail("ZIP64 arşivleri desteklenmiyor.");
  }
  r.seek(*end_at + 4);
  const uint16_t disk = r.u16le();
  const uint16_t cd_disk = r.u16le();
  const uint16_t count_here = r.u16le();
  const uint16_t count = r.u16le();
  const uint32_t cd_size = r.u32le();
  const uint32_t cd_offset = r.u32le();
  const uint16_t comment_len = r.u16le();
  if (disk == kZip64Marker16 || cd_disk == kZip64Marker16 || count_here == kZip64Marker16 ||
      count == kZip64Marker16 || cd_size == kZip64Marker32 || cd_offset == kZip64Marker32) {
    return fail("ZIP64 arşivleri desteklenmiyor.");
  }
  if (disk != 0 || cd_disk != 0 || count_here != count) {
    return fail("Birden çok parçaya bölünmüş ZIP arşivleri desteklenmiyor.");
  }
  if (uint64_t{cd_offset} + cd_size > *end_at) {
    return fail("ZIP merkez dizini dosyanın dışını gösteriyor.");
  }
  if (uint64_t{count} * kCentralSize > cd_size) {
    return fail("ZIP merkez dizinindeki girdi sayısı (" + to_dec(count) +
                ") dizinin boyutuna sığmıyor.");
  }

  ZipReader zip;
  zip.archive_ = archive;
  zip.comment_ = *r.range(*end_at + kEndSize, comment_len);
  zip.options_ = options;
  zip.entries_.reserve(count);

  ByteReader cd = *r.sub(cd_offset, cd_size);
  uint64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto broken = [&] { return fail("ZIP merkez dizin kaydı " + to_dec(i) + " bozuk."); };
    if (cd.u32le() != kCentralSignature) {
      return broken();
    }
    ZipEntry e;
    cd.skip(4); // version made by, version needed
    e.flags = cd.u16le();
    e.method = cd.u16le();
    e.dos_time = cd.u16le();
    e.dos_date = cd.u16le();
    const uint32_t crc = cd.u32le();
    const uint32_t csize = cd.u32le();
    const uint32_t usize = cd.u32le();
    const uint16_t name_len = cd.u16le();
    const uint16_t extra_len = cd.u16le();
    const uint16_t entry_comment_len = cd.u16le();
    const uint16_t start_disk = cd.u16le();
    cd.skip(2); // internal attributes
    e.external_attributes = cd.u32le();
    const uint32_t offset = cd.u32le();
    const auto name = cd.bytes(name_len);
    const auto extra = cd.bytes(extra_len);
    cd.skip(entry_comment_len);
    if (!cd.ok()) {
      return broken();
    }
    if (csize == kZip64Marker32 || usize == kZip64Marker32 || offset == kZip64Marker32 ||
        start_disk == kZip64Marker16) {
      return fail("ZIP64 arşivleri desteklenmiyor.");
    }
    if (start_disk != 0) {
      return fail("Birden çok parçaya bölünmüş ZIP arşivleri desteklenmiyor.");
    }
    if (e.flags & kFlagMaskedDirectory) {
      return fail("ZIP merkez dizini şifreli; desteklenmiyor.");
    }
    e.crc32 = crc;
    e.compressed_size = csize;
    e.uncompressed_size = usize;
    e.local_header_offset = offset;
    e.raw_name = as_string(name);
    e.utf8_flag = (e.flags & kFlagUtf8) != 0;
    e.name = decode_name(e.raw_name, e.utf8_flag, extra);
    e.is_directory = !e.raw_name.empty() && e.raw_name.back() == '/';
    total += usize;
    zip.entries_.push_back(std::move(e));
  }
  if (total > options.max_total_size) {
    return fail("ZIP arşivinin açılmış boyutu (" + to_dec(total) + " bayt) izin verilen " +
                to_dec(options.max_total_size) + " baytı aşıyor.");
  }

  // Two entries of one name would let two readers see different documents
  // in the same file; such an archive is refused rather than guessed at.
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return zip.entries_[a].name < zip.entries_[b].name;
  });
  for (std::size_t k = 1; k < order.size(); ++k) {
    if (zip.entries_[order[k]].name == zip.entries_[order[k - 1]].name) {
      return fail("ZIP arşivinde aynı adlı iki girdi var: " + zip.entries_[order[k]].name);
    }
  }

  // Each entry owns the bytes from its local header to the next entry (or
  // the central directory). An entry that cannot fit its header, name and
  // data there overlaps another: the trick of zip bombs that reuse data.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return zip.entries_[a].local_header_offset < zip.entries_[b].local_header_offset;
  });
  zip.slots_.resize(count);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const ZipEntry& e = zip.entries_[order[k]];
    const uint64_t end =
        k + 1 < order.size() ? zip.entries_[order[k + 1]].local_header_offset : uint64_t{cd_offset};
    if (e.local_header_offset + kLocalSize + e.raw_name.size() + e.compressed_size > end) {
      if (k + 1 < order.size()) {
        return fail("ZIP girdileri üst üste biniyor: " + e.name + " ve " +
                    zip.entries_[order[k + 1]].name);
      }
      return fail("ZIP girdisi merkez dizinle üst üste biniyor: " + e.name);
    }
    zip.slots_[order[k]].end = end;
  }
  return zip;
}

std::optional<std::size_t> ZipReader::find(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].name == name) {
      return i;
    }
  }
  return std::nullopt;
}

std::expected<ZipReader::DataRange, Error> ZipReader::locate_data(std::size_t index) const {
  const ZipEntry& e = entries_[index];
  const uint64_t slot_end = slots_[index].end;
  ByteReader r(archive_);
  r.seek(static_cast<std::size_t>(e.local_header_offset));
  if (r.u32le() != kLocalSignature) {
    return fail("Girdinin yerel başlığı bulunamadı.");
  }
  r.skip(2); // version needed
  const uint16_t flags = r.u16le();
  const uint16_t method = r.u16le();
  r.skip(4); // time and date: the central copy is the one reported
  const uint32_t crc = r.u32le();
  const uint32_t csize = r.u32le();
  const uint32_t usize = r.u32le();
  const uint16_t name_len = r.u16le();
  const uint16_t extra_len = r.u16le();
  const auto name = r.bytes(name_len);
  r.skip(extra_len);
  if (!r.ok()) {
    return fail("Girdinin yerel başlığı dosyanın sonunda kesiliyor.");
  }
  if (csize == kZip64Marker32 || usize == kZip64Marker32) {
    return fail("ZIP64 girdileri desteklenmiyor.");
  }
  if (flags & kFlagEncrypted) {
    return fail("Şifreli ZIP girdileri desteklenmiyor.");
  }
  if (as_string(name) != e.raw_name || method != e.method) {
    return fail("Girdinin yerel başlığı merkez diziniyle uyuşmuyor.");
  }
  const bool descriptor = (flags & kFlagDescriptor) != 0;
  if (!descriptor &&
      (crc != e.crc32 || csize != e.compressed_size || usize != e.uncompressed_size)) {
    return fail("Girdinin yerel başlığı merkez diziniyle uyuşmuyor.");
  }
  const uint64_t data_at = r.offset();
  const uint64_t data_end = data_at + e.compressed_size;
  if (data_end > slot_end) {
    return fail("Girdinin verisi kendi yerinin dışına taşıyor.");
  }
  if (descriptor) {
    // The descriptor after the data repeats CRC and sizes, with or without a
    // signature, and with 8-byte sizes from writers that planned for ZIP64.
    const auto at = static_cast<std::size_t>(data_end);
    const auto fits = [&](std::size_t len) { return data_end + len <= slot_end; };
    const auto matches32 = [&](std::size_t p) {
      return r.u32le_at(p) == e.crc32 && r.u32le_at(p + 4) == e.compressed_size &&
             r.u32le_at(p + 8) == e.uncompressed_size;
    };
    const auto matches64 = [&](std::size_t p) {
      return r.u32le_at(p) == e.crc32 && r.u32le_at(p + 4) == e.compressed_size &&
             r.u32le_at(p + 8) == 0u && r.u32le_at(p + 12) == e.uncompressed_size &&
             r.u32le_at(p + 16) == 0u;
    };
    const bool signed_ = r.u32le_at(at) == kDescriptorSignature;
    const bool ok = (signed_ && fits(16) && matches32(at + 4)) ||
                    (signed_ && fits(24) && matches64(at + 4)) || (fits(12) && matches32(at)) ||
                    (fits(20) && matches64(at));
    if (!ok) {
      return fail("Girdinin veri tanımlayıcısı merkez diziniyle uyuşmuyor.");
    }
  }
  return DataRange{static_cast<std::size_t>(data_at), static_cast<std::size_t>(e.compressed_size)};
}

std::expected<void, Error> ZipReader::open_entry(std::size_t index) const {
  if (index >= entries_.size()) {
    return fail("ZIP arşivinde " + to_dec(index) + " numaralı girdi yok.");
  }
  const ZipEntry& e = entries_[index];
  if ((e.flags & (kFlagEncrypted | kFlagStrongEncryption)) || e.method == kMethodAes) {
    return fail("Şifreli ZIP girdileri desteklenmiyor.");
  }
  if (e.method != kZipStored && e.method != kZipDeflated) {
    return fail("Desteklenmeyen ZIP sıkıştırma yöntemi: " + to_dec(e.method) + ".");
  }
  if (e.method == kZipStored && e.compressed_size != e.uncompressed_size) {
    return fail("Sıkıştırılmadan saklanan girdinin boyutları birbirini tutmuyor.");
  }
  auto located = locate_data(index);
  if (!located) {
    return std::unexpected(std::move(located.error()));
  }
  return {};
}

std::expected<std::vector<uint8_t>, Error> ZipReader::read(std::size_t index) const {
  if (auto ok = open_entry(index); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  const ZipEntry& e = entries_[index];
  if (e.uncompressed_size > options_.max_entry_size) {
    return fail("ZIP girdisi açıldığında " + to_dec(e.uncompressed_size) +
                " bayt tutuyor; izin verilen " + to_dec(options_.max_entry_size) +
                " baytı aşıyor.");
  }
  const auto range = *locate_data(index);
  const auto input = archive_.subspan(range.offset, range.length);
  const auto size = static_cast<std::size_t>(e.uncompressed_size);
  std::vector<uint8_t> data;
  if (e.method == kZipStored) {
    data.assign(input.begin(), input.end());
  } else {
    // The declared size bounds the output: the sum of declared sizes was
    // checked at open, so no stream can inflate past the limits.
    // Deflate cannot expand more than about 1032 to 1, so reserving beyond
    // that for a short stream would only trust a size field.
    const uint64_t plausible = uint64_t{input.size()} * 1032 + 1024;
    const auto hint = static_cast<std::size_t>(std::min<uint64_t>(size, plausible));
    auto inflated = inflate_raw(input, size, hint);
    if (!inflated) {
      return std::unexpected(std::move(inflated.error()));
    }
    data = std::move(inflated->data);
    if (data.size() != size) {
      return fail("ZIP girdisinin açılmış boyutu (" + to_dec(data.size()) +
                  " bayt) bildirilen boyuttan (" + to_dec(size) + " bayt) farklı.");
    }
  }
  if (crc32(data) != e.crc32) {
    return fail("ZIP girdisinin CRC-32 değeri tutmuyor; veri bozuk.");
  }
  return data;
}

} // namespace base
