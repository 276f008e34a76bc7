// Package access for the Word import: parts read out of the zip archive with
// a reservation cap, the relationship map of the main document, and the
// media parts its targets name; also the footer items and their texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/zip.h"

namespace docx_import {

// Relationship Id -> Target, from "word/_rels/document.xml.rels".
using RelationshipMap = std::unordered_map<std::string, std::string>;
// Target -> the bytes of the package part "word/" + Target.
using MediaParts = std::unordered_map<std::string, std::vector<uint8_t>>;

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
