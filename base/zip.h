// Zip archives held in memory: a reader over a byte span and a writer into a
// byte vector, for the UDF container and anything else that ships zip files.
// Stored and deflated entries only; ZIP64, encryption and split archives are
// refused with a Turkish message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/deflate.h"
#include "base/error.h"

namespace base {

// Compression methods, as numbered in zip headers.
inline constexpr uint16_t kZipStored = 0;
inline constexpr uint16_t kZipDeflated = 8;

// The modification stamp of every written entry: 1980-01-01 00:00:00, the
// first moment DOS time can express. A constant, so that writing the same
// entries twice gives identical bytes.
inline constexpr uint16_t kZipFixedDosDate = 0x0021;
inline constexpr uint16_t kZipFixedDosTime = 0x0000;

// ---- Reading ----

// Limits against archives that inflate to far more than they weigh.
struct ZipReadOptions {
  // Largest inflated size of one entry; reading a larger entry fails.
  // Default 256 MiB.
  uint64_t max_entry_size = uint64_t{256} << 20;
  // Largest sum of the inflated sizes that the central directory declares for
  // all entries; opening a larger archive fails. Default 1 GiB.
  uint64_t max_total_size = uint64_t{1} << 30;
};

// One entry as the central directory describes it.
struct ZipEntry {
  // The name as UTF-8 text: the stored bytes when the UTF-8 flag is set,
  // otherwise the Info-ZIP Unicode path field when present and current, else
  // the stored bytes when they are valid UTF-8, else the bytes read as CP437.
  // ASCII names are always the stored bytes unchanged.
  std::string name;
  std::string raw_name;      // the name bytes exactly as stored
  bool utf8_flag = false;    // general purpose flag bit 11
  bool is_directory = false; // the name ends with '/'
  uint16_t method = 0;       // kZipStored, kZipDeflated, or another (refused on open_entry)
  uint16_t flags = 0;        // general purpose bit flags
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0; // declared; reading checks the real size against it
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t external_attributes = 0;
  uint64_t local_header_offset = 0;
};

// Reads an archive in place: the bytes given to open() must outlive the reader.
//
//   auto zip = base::ZipReader::open(bytes);
//   if (!zip) return error(zip.error().message);
//   if (auto i = zip->find("content.xml")) {
//     if (auto ok = zip->open_entry(*i); !ok) ...   // headers, method, encryption
//     auto data = zip->read(*i);                    // inflated, size and CRC checked
//   }
class ZipReader {
public:
  // Reads the end record and the whole central directory. Fails when the
  // bytes are not a zip archive, the directory is damaged (out-of-range or
  // overlapping entries, counts that cannot fit), two entries share a name,
  // or the declared sizes exceed options.max_total_size.
  static std::expected<ZipReader, Error> open(std::span<const uint8_t> archive,
                                              ZipReadOptions options = {});
  // The reader keeps a view of the bytes: a temporary vector would dangle.
  static std::expected<ZipReader, Error> open(std::vector<uint8_t>&&, ZipReadOptions = {}) = delete;

  std::size_t size() const { return entries_.size(); }
  const std::vector<ZipEntry>& entries() const { return entries_; }
  const ZipEntry& entry(std::size_t index) const { return entries_[index]; }
  // The archive comment, as stored.
  std::span<const uint8_t> comment() const { return comment_; }

  // Index of the entry whose name is exactly `name` (byte for byte, case
  // sensitive), if any.
  std::optional<std::size_t> find(std::string_view name) const;

  // Checks that entry `index` can be read: its local header agrees with the
  // central directory, its data lies inside its slot, it is not encrypted and
  // its method is stored or deflate. Fails for an index out of range.
  std::expected<void, Error> open_entry(std::size_t index) const;

  // The whole inflated content of entry `index` (open_entry's checks first).
  // Fails when the data is damaged, its size or CRC-32 differ from the
  // declared ones, or it is larger than options.max_entry_size.
  std::expected<std::vector<uint8_t>, Error> read(std::size_t index) const;

private:
  struct Slot {
    uint64_t end = 0; // where the next entry (or the central directory) begins
  };
  struct DataRange {
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  std::expected<DataRange, Error> locate_data(std::size_t index) const;

  std::span<const uint8_t> archive_;
  std::span<const uint8_t> comment_;
  ZipReadOptions options_;
  std::vector<ZipEntry> entries_;
  std::vector<Slot> slots_; // parallel to entries_
};

// ---- Writing ----

// How one entry is written.
struct ZipEntryOptions {
  uint16_t method = kZipDeflated; // kZipStored or kZipDeflated
  int level = kDeflateNormal;     // deflate level 0..9 (kDeflateFast for quick saves)
};

// Builds an archive in memory. Entries appear in the order they are started;
// each gets its CRC-32 and sizes in both its local header and the central
// directory (no data descriptors), the fixed date above, no comment, no
// extra fields, and the UTF-8 flag when its name is not ASCII.
//
//   base::ZipWriter zip;                        // or ZipWriter({.level = kDeflateFast})
//   if (auto ok = zip.start_entry("content.xml"); !ok) ...
//   if (auto ok = zip.write(bytes); !ok) ...
//   auto archive = std::move(zip).finish();
class ZipWriter {
public:
  // `defaults` apply to every entry started without options of its own.
  explicit ZipWriter(ZipEntryOptions defaults = {}) : defaults_(defaults) {}

  // Ends the current entry (compressing it) and starts a new one named
  // exactly `name`, no normalisation. Fails for a name already used (byte
  // for byte), a name that is not valid UTF-8 or longer than 65,535 bytes,
  // an unknown method, more than 65,534 entries or an archive beyond 4 GiB.
  std::expected<void, Error> start_entry(std::string_view name);
  std::expected<void, Error> start_entry(std::string_view name, ZipEntryOptions options);

  // Appends to the current entry's content. Fails when no entry is started
  // or the entry would exceed 4 GiB.
  std::expected<void, Error> write(std::span<const uint8_t> data);
  std::expected<void, Error> write(std::string_view text);

  // start_entry then write, in one call.
  std::expected<void, Error> add(std::string_view name, std::span<const uint8_t> data);
  std::expected<void, Error> add(std::string_view name, std::span<const uint8_t> data,
                                 ZipEntryOptions options);

  // Ends the last entry and appends the central directory and end record.
  // The writer is spent afterwards.
  std::expected<std::vector<uint8_t>, Error> finish() &&;

private:
  struct Written {
    std::string name;
    uint16_t method = 0;
    uint16_t flags = 0;
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint32_t local_header_offset = 0;
  };
  std::expected<void, Error> close_entry();

  ZipEntryOptions defaults_;
  std::vector<uint8_t> out_;
  std::vector<Written> written_;
  std::set<std::string, std::less<>> names_; // for the duplicate check
  bool open_ = false;                        // an entry is started and its content pending
  bool finished_ = false;
  std::string pending_name_;
  ZipEntryOptions pending_options_;
  std::vector<uint8_t> pending_;
};

} // namespace base
