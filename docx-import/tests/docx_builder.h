// Small .docx packages built in memory for the import tests: a zip of the
// given parts, and the wrappers that make a body, a footer or a styles part
// out of a fragment of WordprocessingML.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/zip.h"

namespace docx_import::testing {

inline constexpr std::string_view kNamespaces =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")";

using Parts = std::vector<std::pair<std::string, std::string>>;

inline std::vector<uint8_t> zip_parts(const Parts& parts) {
  base::ZipWriter zip;
  for (const auto& [name, data] : parts) {
    auto ok = zip.add(name, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    if (!ok) {
      return {};
    }
  }
  auto out = std::move(zip).finish();
  return out ? std::move(*out) : std::vector<uint8_t>{};
}

inline std::string document_xml(std::string_view body) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document)" +
         std::string(kNamespaces) + "><w:body>" + std::string(body) + "</w:body></w:document>";
}

inline std::string footer_xml(std::string_view body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><w:ftr)" + std::string(kNamespaces) + ">" +
         std::string(body) + "</w:ftr>";
}

inline std::string styles_part(std::string_view inner) {
  return "<w:styles" + std::string(kNamespaces) + ">" + std::string(inner) + "</w:styles>";
}

inline std::string numbering_part(std::string_view inner) {
  return "<w:numbering" + std::string(kNamespaces) + ">" + std::string(inner) + "</w:numbering>";
}

// Relationships: (id, target) pairs.
inline std::string rels_xml(const std::vector<std::pair<std::string, std::string>>& rels) {
  std::string out = R"(<?xml version="1.0"?><Relationships )"
                    R"(xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (const auto& [id, target] : rels) {
    out += R"(<Relationship Id=")" + id + R"(" Type="t" Target=")" + target + R"("/>)";
  }
  return out + "</Relationships>";
}

// A run holding an inline picture of the given size in EMU.
inline std::string picture_run(std::string_view rel_id, long cx, long cy) {
  return R"(<w:r><w:drawing><wp:inline><wp:extent cx=")" + std::to_string(cx) + R"(" cy=")" +
         std::to_string(cy) +
         R"("/><wp:effectExtent l="0" t="0" r="0" b="0"/><a:graphic><a:graphicData>)"
         R"(<a:blip r:embed=")" +
         std::string(rel_id) +
         R"("/><a:xfrm><a:ext cx="1" cy="1"/></a:xfrm>)"
         R"(</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
}

} // namespace docx_import::testing
