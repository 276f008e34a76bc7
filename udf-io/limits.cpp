// Counting what the reader keeps against the reading limits.
#include "udf-io/limits.h"

#include <algorithm>
#include <string>

#include "base/utf.h"
#include "udf-model/walk.h"

namespace udf_io::limits {
namespace {

namespace lim = udf_model::limits;

// The first half of each message; exceeded() appends the limit to it.
constexpr std::string_view kTooManyCells = "belgede çok fazla tablo hücresi var";
constexpr std::string_view kTooManyInlines = "belgede çok fazla satır içi öğe var";
constexpr std::string_view kTooManyStyles = "belgede çok fazla biçem var";
constexpr std::string_view kTooManyAttributes = "belgede çok fazla öznitelik var";

// 8388608 as "8.388.608".
std::string grouped(std::size_t v) {
  std::string digits = std::to_string(v);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes in when the digits left, this one included, are a multiple of three: "8388608"
    // gets one at i = 1 (six left) and at i = 4 (three left). The test on i keeps "100000" from
    // opening with a dot.
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      out += '.';
    }
    out += digits[i];
  }
  return out;
}

std::expected<void, Error> count(std::size_t& counter, std::size_t add, std::size_t limit,
                                 std::string_view what) {
  // Compares with the room left, since counter + add could wrap for a huge `add`. The subtraction
  // cannot wrap, as a counter only advances after passing this test against the same limit. A
  // refused amount is not added.
  if (add > limit - counter) {
    return std::unexpected(exceeded(what, limit));
  }
  counter += add;
  return {};
}

void coverage(const std::vector<udf_model::Element>& elements, std::size_t text_chars,
              std::size_t& covered) {
  udf_model::walk_paragraphs(elements, [&](const udf_model::Paragraph& p) {
    for (const udf_model::Inline& item : p.inlines) {
      // The start is clamped first so that text_chars - start cannot go below zero. In a text of
      // 10 characters, an item at 8 of length 5 covers 2, and one at 12 covers none.
      const std::size_t start = std::min(item.start(), text_chars);
      covered += std::min(item.length(), text_chars - start);
    }
    // Enough to refuse: stop before the sum could overflow.
    return covered > lim::kMaxCoveredChars;
  });
}

} // namespace

Error exceeded(std::string_view what, std::size_t limit) {
  return Error::xml(std::string(what) + ": en çok " + grouped(limit) + " olabilir");
}

std::expected<void, Error> ReadBudget::add_element() {
  return count(elements_, 1, lim::kMaxElements, kTooManyElements);
}

std::expected<void, Error> ReadBudget::add_cell() {
  // A cell uses up both budgets. When both are full, the element limit is the one reported.
  if (auto ok = add_element(); !ok) {
    return ok;
  }
  return count(cells_, 1, lim::kMaxCells, kTooManyCells);
}

std::expected<void, Error> ReadBudget::add_inline() {
  return count(inlines_, 1, lim::kMaxInlines, kTooManyInlines);
}

std::expected<void, Error> ReadBudget::add_style() {
  // Styles draw on the element budget as well, although count_elements, which walks only the
  // element list, does not see them.
  if (auto ok = add_element(); !ok) {
    return ok;
  }
  return count(styles_, 1, lim::kMaxStyles, kTooManyStyles);
}

std::expected<void, Error> ReadBudget::add_attributes(std::size_t kept) {
  return count(attributes_, kept, lim::kMaxKeptAttributes, kTooManyAttributes);
}

std::size_t char_count(std::string_view utf8) {
  return base::utf8_char_count(utf8);
}

std::expected<void, Error> check_text(std::size_t chars) {
  if (chars > lim::kMaxTextChars) {
    return std::unexpected(exceeded(kTextTooLong, lim::kMaxTextChars));
  }
  return {};
}

std::expected<void, Error> check_coverage(const std::vector<udf_model::Element>& elements,
                                          std::size_t text_chars) {
  std::size_t covered = 0;
  // Overlapping items count in full each time: ten items over the same 100 characters cover 1000.
  // The walk may stop early, so past the limit `covered` is not a full total.
  coverage(elements, text_chars, covered);
  if (covered > lim::kMaxCoveredChars) {
    return std::unexpected(exceeded(kCoverageTooLarge, lim::kMaxCoveredChars));
  }
  return {};
}

std::size_t count_elements(const std::vector<udf_model::Element>& elements) {
  // The list's own size counts the tables and other blocks themselves; the loop adds what they
  // hold. A table with one row of two cells, each with one paragraph, gives 1 + (1 + 2) + 1 + 1 =
  // 6. Inline items are not counted.
  std::size_t n = elements.size();
  for (const udf_model::Element& e : elements) {
    if (const udf_model::Table* t = e.table()) {
      for (const udf_model::TableRow& row : t->rows) {
        n += 1 + row.cells.size();
        for (const udf_model::TableCell& cell : row.cells) {
          n += count_elements(cell.elements);
        }
      }
    } else if (const udf_model::OtherElement* o = e.other()) {
      n += count_elements(o->children);
    }
  }
  return n;
}

} // namespace udf_io::limits
