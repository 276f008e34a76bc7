// The footer step of the Word import.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "docx-import/context.h"
#include "udf-model/document.h"

namespace docx_import {

// The footer element ("footer") for the bytes of "word/footer1.xml", or
// nothing; sets `footer_taken` when it gives one. A footer that cannot be
// read is left out; the only failure is a document past the UDF reader's
// limits, which a footer must not hide.
std::expected<std::optional<udf_model::Element>, DocxError>
build_footer(std::string_view footer_xml, ImportContext& ctx);

} // namespace docx_import
