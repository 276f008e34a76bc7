// The entry-by-entry copy behind signing and signature removal.
#include "udf-pkcs11/zip_copy.h"

namespace udf_pkcs11::internal {

// Reads each kept entry whole and writes it again under its old name with kEntryOptions, whatever
// options it had before. The first failure ends the copy with the matching prefix, leaving the
// entries already written in `out`.
std::expected<void, std::string> copy_without_signature(const base::ZipReader& zip,
                                                        base::ZipWriter& out,
                                                        const CopyErrorPrefixes& prefixes) {
  for (std::size_t i = 0; i < zip.size(); ++i) {
    // Opening comes before the name test, so a signature entry that cannot be opened also fails
    // the copy.
    if (auto ok = zip.open_entry(i); !ok) {
      return std::unexpected(prefixes.open + ok.error().message);
    }
    const base::ZipEntry& entry = zip.entry(i);
    if (entry.name == kSignatureEntry) {
      continue;
    }
    auto data = zip.read(i);
    if (!data) {
      return std::unexpected(prefixes.copy + data.error().message);
    }
    if (auto ok = out.start_entry(entry.name, kEntryOptions); !ok) {
      return std::unexpected(prefixes.start + ok.error().message);
    }
    if (auto ok = out.write(*data); !ok) {
      return std::unexpected(prefixes.copy + ok.error().message);
    }
  }
  return {};
}

} // namespace udf_pkcs11::internal
