// Fuzzes the formula LaTeX reader: any bytes must read without a fault, and
// the writer's text for the tree must read back as the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "math/latex.h"
#include "math/parser.h"
#include "math/tests/tree_util.h"

namespace {

// Written style wrappers open up to three more lists per level, so trees
// near the reader's nesting bound need not read back whole.
constexpr std::size_t kRoundTripDepth = 60;

[[noreturn]] void fail(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n%s\n%s\n", what, a.c_str(), b.c_str());
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const math::AtomList tree = math::parse(input);
  if (math::testing::tree_depth(tree) > kRoundTripDepth) {
    return 0;
  }
  const std::string latex = math::edit::list_to_latex(tree);
  const math::AtomList back = math::parse(latex);
  const std::string want = math::testing::dump(math::testing::normalize(tree));
  const std::string got = math::testing::dump(math::testing::normalize(back));
  if (want != got) {
    fail(latex.c_str(), want, got);
  }
  // Written again, the text settles: one more read and write gives it back.
  const std::string again = math::edit::list_to_latex(back);
  const math::AtomList back2 = math::parse(again);
  if (math::testing::dump(math::testing::normalize(back2)) != got) {
    fail("second read", latex, again);
  }
  if (math::edit::list_to_latex(back2) != again) {
    fail("second write", again, math::edit::list_to_latex(back2));
  }
  return 0;
}
