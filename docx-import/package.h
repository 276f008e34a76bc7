// Package access for the Word import: parts read out of the zip archive with
// a reservation cap, the relationship map of the main document, and the
// pictures its targets name; also the footer items and their texts.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/zip.h"
#include "docx-import/docx_import.h"
#include "udf-model/shared.h"

namespace docx_import {

// Relationship Id -> Target, from "word/_rels/document.xml.rels".
using RelationshipMap = std::unordered_map<std::string, std::string>;

// The opened package: the archive and an index of its part names (a
// relationship part may name many thousands of targets; looking each up by
// a walk over the archive's directory would take quadratic time).
class Package {
public:
  explicit Package(const base::ZipReader& archive);
  const base::ZipReader& archive() const { return archive_; }
  std::optional<std::size_t> find(std::string_view name) const;

private:
  const base::ZipReader& archive_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

// The bytes of the part named exactly `name` (case included), or nothing
// when it is missing or cannot be read (encrypted, damaged, wrong CRC-32).
// A forged size field cannot force a large allocation: the archive reader
// sizes its first buffer by the smaller of the declared size and what the
// stored data could inflate to, and grows it only as data really comes.
std::optional<std::vector<uint8_t>> read_part(const Package& package, std::string_view name);

// The same, telling a missing part (nothing) from one that is there but
// cannot be read (the zip reader's explanation).
std::expected<std::optional<std::vector<uint8_t>>, std::string>
read_part_or_why(const Package& package, std::string_view name);

// The pictures the relationships name, as the import places them: each part
// read, converted (a vector picture) and encoded as base64 once, however
// often the document draws it, and every placement counted against
// kMaxPictureText before anything is read or encoded for it.
class Pictures {
public:
  // Every relationship target whose part "word/" + Target is in the package.
  Pictures(const Package& package, const RelationshipMap& relationships,
           const VectorConverter& converter);

  struct Placed {
    udf_model::SharedText base64; // shared by every placement
    bool converted = false;       // a vector picture turned into PNG
  };
  enum class Refused : uint8_t {
    NoPart,  // the package has no readable part of that name: dropped without trace
    LeftOut, // a vector picture not converted, or past the budget
  };
  // The picture of `target` placed once more.
  std::expected<Placed, Refused> place(const std::string& target);

private:
  struct Entry {
    std::size_t index = 0; // in the archive
    bool loaded = false;
    bool unreadable = false;
    bool converted = false;
    std::optional<udf_model::SharedText> base64; // nothing: left out
  };
  void load(const std::string& target, Entry& entry);

  const Package& package_;
  const VectorConverter& converter_;
  std::unordered_map<std::string, Entry> entries_;
  std::size_t budget_left_ = kMaxPictureText;
};

// Every "Relationship" with both an "Id" and a "Target"; a later Id replaces
// an earlier one. Malformed XML ends the scan with what was read.
RelationshipMap read_relationships(std::string_view rels_xml);

// One item of a footer, in document order.
struct FooterText {
  std::string text;
};
struct PageNumberMark {};
struct PageCountMark {};
using FooterItem = std::variant<FooterText, PageNumberMark, PageCountMark>;

// The texts of the FooterText items at positions [from, to), joined with
// nothing between them, emoji removed (and not counted).
std::string join_footer_text(std::span<const FooterItem> items, std::size_t from, std::size_t to);

// The text as bytes, for the XML reader (which reads any bytes).
inline std::string_view as_text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace docx_import
