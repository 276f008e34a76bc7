// Word import: a .docx package (bytes in memory) becomes a udf_model::Document
// and a record of what was converted and what was left out. The desktop
// program's file-reading command and its command-line conversion call
// import_docx; nothing here touches a file, a window or global state.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/zip.h"
#include "udf-model/document.h"

namespace docx_import {

// The base64 text of all pictures placed by one import, at most, counted
// once per placement: the UDF writer puts every placement's picture into
// content.xml, which the UDF reader takes only up to the zip reader's entry
// size; half of that is left to the text and the markup. A picture past it
// is left out and counted among the lost images.
inline constexpr std::size_t kMaxPictureText =
    static_cast<std::size_t>(base::ZipReadOptions{}.max_entry_size / 2);

// Turns the bytes of one vector picture (an ".emf" or ".wmf" part) into PNG
// bytes, or gives nothing when it cannot. An empty function means no
// converter: every vector picture is then left out.
using VectorConverter =
    std::function<std::optional<std::vector<uint8_t>>(std::span<const uint8_t> picture)>;

// A picture the import did not place: a vector picture that no converter
// turned into PNG, or a picture past kMaxPictureText.
struct LostImage {
  std::string relationship_id; // the r:embed value
  std::string target;          // the relationship's target, as written

  friend bool operator==(const LostImage&, const LostImage&) = default;
};

// What one import converted and left out.
struct ImportStats {
  std::vector<LostImage> lost_images; // one entry per placement left out
  uint64_t paragraphs = 0;            // body, table cells and a content footer
  uint64_t tables = 0;                // nested ones included
  uint64_t images = 0;                // pictures placed
  uint64_t vectors_converted = 0;     // vector pictures the converter turned into PNG
  uint64_t emoji_removed = 0;         // emoji taken out of run text
  bool footer_taken = false;          // a footer element was added
};

// The failure of an import.
struct DocxError {
  enum class Kind : uint8_t {
    Container, // the package cannot be opened, or it has no main document
    Xml,       // the main document (or the table nesting) cannot be read
  };
  Kind kind = Kind::Container;
  std::string message;

  static DocxError container(std::string message) { return {Kind::Container, std::move(message)}; }
  static DocxError xml(std::string message) { return {Kind::Xml, std::move(message)}; }

  // "docx konteyner: ..." or "docx xml: ...", the text shown to the user.
  std::string display() const;

  friend bool operator==(const DocxError&, const DocxError&) = default;
};

struct ImportedDocx {
  udf_model::Document document;
  ImportStats stats;
};

// The whole import. `vector_converter` is called once per vector picture
// part drawn in the document, however often it is drawn (the desktop program
// passes platform::emf_to_png with one budget for the import).
std::expected<ImportedDocx, DocxError> import_docx(std::span<const uint8_t> bytes,
                                                   const VectorConverter& vector_converter = {});

} // namespace docx_import
