// The reading limits of udf-model/limits.h as the reader applies them:
// counters the parser advances as it keeps elements, and the checks on the
// finished document. Each breach is an Xml error with a Turkish sentence that
// names the limit.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include "udf-io/error.h"
#include "udf-model/document.h"
#include "udf-model/limits.h"

namespace udf_io::limits {

// The message of a breached limit: "{what}: en çok {limit} olabilir", the
// limit with dots between thousands.
Error exceeded(std::string_view what, std::size_t limit);

// What the reader has kept so far.
class ReadBudget {
public:
  std::expected<void, Error> add_element();
  std::expected<void, Error> add_cell();
  std::expected<void, Error> add_inline();
  std::expected<void, Error> add_style();
  std::expected<void, Error> add_attributes(std::size_t kept);

  std::size_t elements() const { return elements_; }

private:
  std::size_t elements_ = 0;
  std::size_t cells_ = 0;
  std::size_t inlines_ = 0;
  std::size_t styles_ = 0;
  std::size_t attributes_ = 0;
};

// Characters of UTF-8 text (lead bytes; the text has been checked).
std::size_t char_count(std::string_view utf8);

// The text's characters against kMaxTextChars.
std::expected<void, Error> check_text(std::size_t chars);

// The characters the inline items cover, each item clamped to the text,
// against kMaxCoveredChars.
std::expected<void, Error> check_coverage(const std::vector<udf_model::Element>& elements,
                                          std::size_t text_chars);

// Every element kept at any depth, counted as ReadBudget counts them (rows
// and cells included).
std::size_t count_elements(const std::vector<udf_model::Element>& elements);

inline constexpr std::string_view kTextTooLong = "belge metni çok uzun (karakter sayısı)";
inline constexpr std::string_view kFilledTextTooLong =
    "şablon verisiyle doldurulan belge metni çok uzun (karakter sayısı)";
inline constexpr std::string_view kTooManyElements = "belgede çok fazla paragraf ve öğe var";
inline constexpr std::string_view kCoverageTooLarge =
    "belgedeki biçimler metni defalarca kapsıyor (kapsanan karakter sayısı)";

} // namespace udf_io::limits
