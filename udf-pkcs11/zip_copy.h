// Rewriting a UDF archive without its signature entry: shared by signing
// (which then appends the new sign.sgn) and by signature removal, which
// differ only in the prefixes of their error texts.
#pragma once

#include <expected>
#include <string>

#include "base/zip.h"

namespace udf_pkcs11::internal {

inline constexpr const char* kSignatureEntry = "sign.sgn";

// Every written entry: deflate at level 6 (the fixed 1980-01-01 stamp and
// the Unix mode 0644 are the zip writer's own).
inline constexpr base::ZipEntryOptions kEntryOptions{base::kZipDeflated, 6};

// Put before the zip library's text of each kind of failure.
struct CopyErrorPrefixes {
  const char* open = "";  // an entry cannot be opened
  const char* start = ""; // an entry cannot be started in the new archive
  const char* copy = "";  // its content cannot be read or written
};

// Copies every entry of `zip` but the one named exactly "sign.sgn", in the
// archive's order, into `out`.
std::expected<void, std::string> copy_without_signature(const base::ZipReader& zip,
                                                        base::ZipWriter& out,
                                                        const CopyErrorPrefixes& prefixes);

} // namespace udf_pkcs11::internal
