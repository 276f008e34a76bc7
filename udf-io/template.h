// The template data pass: a form template carries a top-level "data"
// element with a value per field name; reading fills the fields with those
// values, moves every other offset to match, and drops the data element. All
// or nothing: anything the pass cannot fill safely leaves the document as read.
//
// The namespace is template_data because "template" is a C++ keyword.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "udf-io/error.h"
#include "udf-model/document.h"

namespace udf_io::template_data {

using udf_model::Offset;

// The values read from the data element.
struct Data {
  // Field name to value, as characters; the first value read for a name wins.
  std::map<std::string, std::u32string, std::less<>> values;
  // Names whose first value held child elements: a template using one is not filled.
  std::set<std::string, std::less<>> nested;
  // Reading stopped because the values hold more characters than a document
  // text may (udf_model::limits::kMaxTextChars); the values are incomplete.
  bool over_limit = false;

  // Keeps the first value of a name, with CR LF and lone CR turned into LF.
  void record(std::string_view name, std::u32string_view value, bool had_children);
};

// A field to fill: a run that is a field and has a "fieldName".
struct TemplateField {
  Offset start = 0;
  Offset length = 0;
  std::string name;
};

// Any other inline item, by its stretch.
struct OtherItem {
  Offset start = 0;
  Offset length = 0;
};

// One filled field: where it was, where it is now, and the sum of the length
// changes of this and every earlier field.
struct RemapEntry {
  Offset old_start = 0;
  Offset old_end = 0;
  Offset new_start = 0;
  Offset new_length = 0;
  int64_t running_difference = 0;
};

// The values of a data element's source text; none when it is malformed,
// unbalanced, or uses an unknown entity. Reading stops, with `over_limit`
// set, once the values hold more characters than a document text may.
std::optional<Data> read_data(std::string_view source);

// Walks the whole tree (cells and kept blocks included, depth first, in
// document order), appending template fields and other items and raising
// `group` when a paragraph or inline item has "fieldGroupName".
void collect(const std::vector<udf_model::Element>& elements, std::vector<TemplateField>& fields,
             std::vector<OtherItem>& others, bool& group);

// Moves the offsets of every inline item and removes fields left empty.
// False when some element list would lose all its elements.
bool remap(std::vector<udf_model::Element>& elements, const std::vector<RemapEntry>& entries);

// Splits paragraphs at line feeds that inserted values brought inside them.
void split_at_value_newlines(std::vector<udf_model::Element>& elements,
                             std::u32string_view new_text, const std::set<Offset>& field_starts);

// The pass itself. Changes the three only when every check and step succeeds.
// A template that cannot be filled safely is no error; one whose values or
// filled text would break a reading limit (udf_model/limits.h) is, with the
// limit's Turkish message, and the document is then not read at all.
std::expected<void, Error> apply(std::string& text, std::vector<udf_model::Element>& elements,
                                 std::vector<udf_model::SharedText>& raw_extras);

}  // namespace udf_io::template_data
