// Reading the UDF container: a zip archive whose "content.xml" is the
// document, or a bare content.xml in UTF-8 or UTF-16. Every zip entry other
// than content.xml and the signature is kept so that saving writes it back.
// Entries are read with the zip reader's caps (256 MiB per entry, 1 GiB in
// all): a file beyond them fails with the reader's own explanation.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf.h"
#include "base/zip.h"
#include "udf-io/parse.h"
#include "udf-model/text_rules.h"

namespace udf_io {
namespace {

constexpr std::string_view kContentXml = "content.xml";
constexpr std::string_view kSignature = "sign.sgn";  // dropped: it signs the old content
constexpr std::string_view kNoSuchEntry = "arşivde bu adda bir girdi yok";

std::string_view view_of(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(view_of(bytes)); }

std::string zip_not_opened(std::string_view why) { return "ZIP açılamadı: " + std::string(why); }

constexpr std::string_view kBadEncoding =
    "content.xml metin kodlaması geçersiz (UTF-8 ya da UTF-16 olmalı): ";

// Why bytes that are no zip archive are no bare content.xml either. Text that
// begins as XML does (a byte order mark, or "<" after blanks) but does not
// decode is a content.xml in another encoding (Windows-1254, Latin-5): the
// user is told that, not that a zip archive lacks its directory.
std::string not_readable(std::span<const uint8_t> bytes, std::string_view zip_error) {
  std::optional<std::string> decode_error;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    const std::string_view rest(reinterpret_cast<const char*>(bytes.data()) + 3, bytes.size() - 3);
    if (auto ok = base::check_utf8(rest); !ok) {
      decode_error = ok.error().message;
    }
  } else if (bytes.size() >= 2 &&
             ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    const auto order =
        bytes[0] == 0xFF ? base::ByteOrder::kLittleEndian : base::ByteOrder::kBigEndian;
    auto units = bytes.subspan(2);
    units = units.first(units.size() & ~std::size_t{1});
    if (auto text = base::decode_utf16_bytes(units, order); !text) {
      decode_error = text.error().message;
    }
  } else {
    std::size_t i = 0;
    while (i < bytes.size() &&
           (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) {
      ++i;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (i < bytes.size() && bytes[i] == '<') {
      if (auto ok = base::check_utf8(text); !ok) {
        decode_error = ok.error().message;
      }
    }
  }
  if (decode_error) {
    return std::string(kBadEncoding) + *decode_error;
  }
  return zip_not_opened(zip_error);
}

// The content.xml bytes inside an open archive, checked to be UTF-8 text.
std::expected<std::vector<uint8_t>, Error> content_bytes_from_zip(const base::ZipReader& zip) {
  const auto index = zip.find(kContentXml);
  if (!index) {
    return std::unexpected(
        Error::container(std::string(kContentXml) + " bulunamadı: " + std::string(kNoSuchEntry)));
  }
  if (auto opened = zip.open_entry(*index); !opened) {
    return std::unexpected(Error::container(std::string(kContentXml) +
                                            " bulunamadı: " + opened.error().message));
  }
  auto bytes = zip.read(*index);
  if (!bytes) {
    return std::unexpected(Error::container(std::string(kContentXml) +
                                            " okunamadı: " + bytes.error().message));
  }
  // A byte order mark here stays in the text (the XML reader skips it);
  // UTF-16 is not accepted inside a container.
  if (auto utf8 = base::check_utf8(view_of(*bytes)); !utf8) {
    return std::unexpected(Error::container(std::string(kContentXml) +
                                            " UTF-8 değil: " + utf8.error().message));
  }
  return std::move(*bytes);
}

std::expected<std::string, Error> content_from_zip(const base::ZipReader& zip) {
  auto bytes = content_bytes_from_zip(zip);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  return text_of(*bytes);
}

}  // namespace

std::optional<std::string> bare_content_xml(std::span<const uint8_t> bytes) {
  std::optional<std::string> text;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    std::string s(bytes.begin() + 3, bytes.end());
    if (base::is_valid_utf8(s)) {
      text = std::move(s);
    }
  } else if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                                   (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    const auto order = bytes[0] == 0xFF ? base::ByteOrder::kLittleEndian : base::ByteOrder::kBigEndian;
    auto units = bytes.subspan(2);
    units = units.first(units.size() & ~std::size_t{1});  // a final odd byte is ignored
    if (auto s = base::decode_utf16_bytes(units, order)) {
      text = std::move(*s);
    }
  } else {
    std::string s(bytes.begin(), bytes.end());
    if (base::is_valid_utf8(s)) {
      text = std::move(s);
    }
  }
  if (!text) {
    return std::nullopt;
  }
  const std::string_view rest = udf_model::trim_unicode_space(*text);
  if (rest.empty() || rest.front() != '<') {
    return std::nullopt;
  }
  return text;  // leading white space included
}

std::expected<std::string, Error> read_content_xml(std::span<const uint8_t> bytes) {
  auto zip = base::ZipReader::open(bytes);
  if (!zip) {
    if (auto bare = bare_content_xml(bytes)) {
      return std::move(*bare);
    }
    return std::unexpected(Error::container(not_readable(bytes, zip.error().message)));
  }
  return content_from_zip(*zip);
}

std::expected<udf_model::Document, Error> parse_udf(std::span<const uint8_t> bytes) {
  auto zip = base::ZipReader::open(bytes);
  // Parsed where it was inflated: a long document's text is not copied.
  std::vector<uint8_t> inflated;
  std::string decoded;
  std::string_view xml;
  if (zip) {
    auto content = content_bytes_from_zip(*zip);
    if (!content) {
      return std::unexpected(content.error());
    }
    inflated = std::move(*content);
    xml = view_of(inflated);
  } else if (auto bare = bare_content_xml(bytes)) {
    decoded = std::move(*bare);
    xml = decoded;
  } else {
    return std::unexpected(Error::container(not_readable(bytes, zip.error().message)));
  }

  // A broken content.xml is reported before any problem with other entries.
  auto doc = parse::parse_content_xml(xml);
  if (!doc) {
    return std::unexpected(doc.error());
  }
  doc->extra_parts.clear();
  doc->bare = !zip;
  if (!zip) {
    return doc;
  }
  for (std::size_t i = 0; i < zip->size(); ++i) {
    if (auto opened = zip->open_entry(i); !opened) {
      return std::unexpected(Error::container("ZIP entry " + std::to_string(i) +
                                              " okunamadı: " + opened.error().message));
    }
    const std::string& name = zip->entry(i).name;
    if (name == kSignature || name == kContentXml) {
      continue;
    }
    auto data = zip->read(i);
    if (!data) {
      return std::unexpected(Error::container(name + " okunamadı: " + data.error().message));
    }
    doc->extra_parts.push_back({name, udf_model::SharedBytes(std::move(*data))});
  }
  return doc;
}

}  // namespace udf_io
