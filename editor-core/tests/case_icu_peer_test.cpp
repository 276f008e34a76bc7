// Peer check of the Turkish case mappings against ICU's full case mapping
// with the "tr" locale, for every Unicode scalar value on its own and for a
// few context-free Turkish texts.
#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/uversion.h>

#include <string>
#include <vector>

#include "base/unicode.h"
#include "base/utf.h"
#include "editor-core/case_conv.h"

namespace editor_core {
namespace {

using IcuMap = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::string icu_convert(IcuMap map, const std::string& utf8) {
  const std::u16string src = base::encode_utf16(utf8);
  std::vector<UChar> dst(src.size() * 4 + 8);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n =
      map(dst.data(), static_cast<int32_t>(dst.size()), reinterpret_cast<const UChar*>(src.data()),
          static_cast<int32_t>(src.size()), "tr", &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  return base::decode_utf16_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(dst.data()),
                                                      static_cast<std::size_t>(n)));
}

TEST(TurkishCaseIcuPeer, TablesShareTheUnicodeVersion) {
  UVersionInfo v;
  u_getUnicodeVersion(v);
  char text[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(v, text);
  // A mismatch would make the per-character comparison below meaningless.
  const std::string ours(base::unicode::unicode_version());
  EXPECT_TRUE(ours.starts_with(text) || std::string(text).starts_with(ours))
      << "ICU " << text << ", tables " << ours;
}

TEST(TurkishCaseIcuPeer, EveryScalarValue) {
  int upper_diffs = 0;
  int lower_diffs = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (!base::is_scalar_value(c) || c == 0) {
      continue;
    }
    const std::string s = base::encode_utf8(c);
    const std::string up = icu_convert(u_strToUpper, s);
    const std::string low = icu_convert(u_strToLower, s);
    if (tr_upper(s) != up && ++upper_diffs <= 10) {
      ADD_FAILURE() << "upper U+" << std::hex << uint32_t(c) << ": «" << tr_upper(s) << "» ICU «"
                    << up << "»";
    }
    if (tr_lower(s) != low && ++lower_diffs <= 10) {
      ADD_FAILURE() << "lower U+" << std::hex << uint32_t(c) << ": «" << tr_lower(s) << "» ICU «"
                    << low << "»";
    }
  }
  EXPECT_EQ(upper_diffs, 0);
  EXPECT_EQ(lower_diffs, 0);
}

TEST(TurkishCaseIcuPeer, TurkishTexts) {
  const char* texts[] = {
      "Işık ılık, İzmir'de iğdır ıhlamur; ÇĞİÖŞÜ çğıöşü",
      "Yargıtay 12. Hukuk Dairesi — Esas No: 2024/1234, Karar: KABUL",
      "straße ǈ ǉ ǋ ﬁ ﬀ ŉ",
  };
  for (const char* t : texts) {
    EXPECT_EQ(tr_upper(t), icu_convert(u_strToUpper, t)) << t;
    EXPECT_EQ(tr_lower(t), icu_convert(u_strToLower, t)) << t;
  }
}

// Toggle is upper where the upper form differs, else lower: check it per
// character against ICU's two mappings.
TEST(TurkishCaseIcuPeer, ToggleFollowsTheTwoMappings) {
  for (char32_t c = 1; c < 0x3000; ++c) {
    if (!base::is_scalar_value(c)) {
      continue;
    }
    const std::string s = base::encode_utf8(c);
    const std::string up = icu_convert(u_strToUpper, s);
    const std::string expected = up != s ? up : icu_convert(u_strToLower, s);
    ASSERT_EQ(tr_toggle(s), expected) << "U+" << std::hex << uint32_t(c);
  }
}

} // namespace
} // namespace editor_core
