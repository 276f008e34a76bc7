// The zip writer: entries are buffered whole, so each local header carries
// its final CRC and sizes and no data descriptor is needed. The output
// depends only on the names, contents and options given: no clock, no
// environment.
#include <string>

#include "base/utf.h"
#include "base/zip.h"

namespace base {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;

constexpr uint16_t kVersionNeeded = 20;     // 2.0: deflate and directories
constexpr uint16_t kVersionMadeBy = 0x0314; // Unix host, 2.0: attributes are a mode
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint32_t kFileAttributes = 0100644u << 16;              // -rw-r--r--
constexpr uint32_t kDirectoryAttributes = (040755u << 16) | 0x10; // drwxr-xr-x, DOS directory bit

// 0xFFFF and 0xFFFFFFFF mean "see the ZIP64 record" to readers, so the
// largest plain values are one less.
constexpr uint64_t kMax32 = 0xFFFFFFFE;
constexpr std::size_t kMaxEntries = 0xFFFE;
constexpr std::size_t kMaxNameSize = 0xFFFF;

std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v));
  put16(out, static_cast<uint16_t>(v >> 16));
}
void put_bytes(std::vector<uint8_t>& out, std::string_view s) {
  out.insert(out.end(), s.begin(), s.end());
}

// The fields from "version needed" to the name's length, which a local header
// and the entry's central directory record hold alike.
template <typename Entry> void put_entry_fields(std::vector<uint8_t>& out, const Entry& w) {
  put16(out, kVersionNeeded);
  put16(out, w.flags);
  put16(out, w.method);
  put16(out, kZipFixedDosTime);
  put16(out, kZipFixedDosDate);
  put32(out, w.crc32);
  put32(out, w.compressed_size);
  put32(out, w.uncompressed_size);
  put16(out, static_cast<uint16_t>(w.name.size()));
}

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

} // namespace

std::expected<void, Error> ZipWriter::start_entry(std::string_view name) {
  return start_entry(name, defaults_);
}

std::expected<void, Error> ZipWriter::start_entry(std::string_view name, ZipEntryOptions options) {
  if (finished_) {
    return fail("ZIP arşivi kapatıldıktan sonra girdi eklenemez.");
  }
  if (auto ok = close_entry(); !ok) {
    return ok;
  }
  if (name.size() > kMaxNameSize) {
    return fail("ZIP girdi adı çok uzun (" + std::to_string(name.size()) + " bayt; en çok 65535).");
  }
  if (!is_valid_utf8(name)) {
    // The UTF-8 flag would claim what the bytes are not.
    return fail("ZIP girdi adı geçerli UTF-8 değil.");
  }
  if (options.method != kZipStored && options.method != kZipDeflated) {
    return fail("Desteklenmeyen ZIP sıkıştırma yöntemi: " + std::to_string(options.method) + ".");
  }
  if (written_.size() >= kMaxEntries) {
    return fail("ZIP arşivi en çok 65534 girdi alabilir (ZIP64 desteklenmiyor).");
  }
  if (names_.contains(name)) {
    return fail("ZIP arşivinde bu adla bir girdi zaten var: " + std::string(name));
  }
  names_.emplace(name);
  pending_name_ = std::string(name);
  pending_options_ = options;
  pending_.clear();
  open_ = true;
  return {};
}

std::expected<void, Error> ZipWriter::write(std::span<const uint8_t> data) {
  if (!open_) {
    return fail("Yazılacak açık bir ZIP girdisi yok.");
  }
  if (pending_.size() + uint64_t{data.size()} > kMax32) {
    return fail("ZIP girdisi 4 GiB sınırını aşıyor (ZIP64 desteklenmiyor).");
  }
  pending_.insert(pending_.end(), data.begin(), data.end());
  return {};
}

std::expected<void, Error> ZipWriter::write(std::string_view text) {
  return write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::expected<void, Error> ZipWriter::add(std::string_view name, std::span<const uint8_t> data) {
  return add(name, data, defaults_);
}

std::expected<void, Error> ZipWriter::add(std::string_view name, std::span<const uint8_t> data,
                                          ZipEntryOptions options) {
  if (auto ok = start_entry(name, options); !ok) {
    return ok;
  }
  return write(data);
}

std::expected<void, Error> ZipWriter::close_entry() {
  if (!open_) {
    return {};
  }
  open_ = false;
  Written w;
  w.name = std::move(pending_name_);
  w.method = pending_options_.method;
  w.flags = is_ascii(w.name) ? 0 : kFlagUtf8;
  w.crc32 = crc32(pending_);
  w.uncompressed_size = static_cast<uint32_t>(pending_.size());
  std::vector<uint8_t> packed;
  if (w.method == kZipDeflated) {
    packed = deflate_raw(pending_, pending_options_.level);
  } else {
    packed = std::move(pending_);
  }
  pending_ = {};
  if (packed.size() > kMax32) {
    return fail("Sıkıştırılmış ZIP girdisi 4 GiB sınırını aşıyor (ZIP64 desteklenmiyor).");
  }
  if (out_.size() > kMax32) {
    return fail("ZIP arşivi 4 GiB sınırını aşıyor (ZIP64 desteklenmiyor).");
  }
  w.compressed_size = static_cast<uint32_t>(packed.size());
  w.local_header_offset = static_cast<uint32_t>(out_.size());

  put32(out_, kLocalSignature);
  put_entry_fields(out_, w);
  put16(out_, 0); // no extra field
  put_bytes(out_, w.name);
  out_.insert(out_.end(), packed.begin(), packed.end());
  written_.push_back(std::move(w));
  return {};
}

std::expected<std::vector<uint8_t>, Error> ZipWriter::finish() && {
  if (finished_) {
    return fail("ZIP arşivi zaten kapatıldı.");
  }
  if (auto ok = close_entry(); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  finished_ = true;
  const uint64_t cd_offset = out_.size();
  for (const Written& w : written_) {
    const bool directory = !w.name.empty() && w.name.back() == '/';
    put32(out_, kCentralSignature);
    put16(out_, kVersionMadeBy);
    put_entry_fields(out_, w);
    put16(out_, 0); // extra field
    put16(out_, 0); // comment
    put16(out_, 0); // disk number
    put16(out_, 0); // internal attributes
    put32(out_, directory ? kDirectoryAttributes : kFileAttributes);
    put32(out_, w.local_header_offset);
    put_bytes(out_, w.name);
  }
  const uint64_t cd_size = out_.size() - cd_offset;
  if (cd_offset > kMax32 || cd_size > kMax32) {
    return fail("ZIP arşivi 4 GiB sınırını aşıyor (ZIP64 desteklenmiyor).");
  }
  const auto count = static_cast<uint16_t>(written_.size());
  put32(out_, kEndSignature);
  put16(out_, 0); // this disk
  put16(out_, 0); // disk of the central directory
  put16(out_, count);
  put16(out_, count);
  put32(out_, static_cast<uint32_t>(cd_size));
  put32(out_, static_cast<uint32_t>(cd_offset));
  put16(out_, 0); // no comment
  return std::move(out_);
}

} // namespace base
