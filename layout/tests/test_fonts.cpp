// The test font resolver: files opened on first use and parsed with the font
// library, so every layout test measures with real metrics.
#include "layout/tests/test_fonts.h"

#include <cstdio>

#include "base/utf.h"

namespace layout_test {
namespace {

// Each directory ends in a slash because the file name is joined to it as an adjacent string
// literal, with nothing put between them.
#define NR_LIBERATION "/usr/share/fonts/truetype/liberation2/"
#define NR_CROSEXTRA "/usr/share/fonts/truetype/crosextra/"
#define NR_DEJAVU "/usr/share/fonts/truetype/dejavu/"

// Shifts only the bytes A to Z by 32, so 'A' (65) becomes 'a' (97). The bytes of multi-byte UTF-8
// characters fall outside that range and pass unchanged, whatever the locale.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
  }
  return out;
}

// An empty file is a success here: ok is true with no bytes, and load leaves the verdict to the
// parser. When ok is false the result may hold the part read before the error, so callers must
// test ok first.
std::vector<uint8_t> read_file(const std::string& path, bool& ok) {
  std::vector<uint8_t> bytes;
  ok = false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    return bytes;
  }
  uint8_t buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must be
  // asked while the file is still open.
  ok = std::ferror(f) == 0;
  std::fclose(f);
  return bytes;
}

} // namespace

// The initialisers fill FaceFiles by position: regular, bold, italic, bold italic. Swapping two
// paths still compiles, but pick then answers with the wrong face.
const FaceFiles kLiberationSerif{
    NR_LIBERATION "LiberationSerif-Regular.ttf", NR_LIBERATION "LiberationSerif-Bold.ttf",
    NR_LIBERATION "LiberationSerif-Italic.ttf", NR_LIBERATION "LiberationSerif-BoldItalic.ttf"};
const FaceFiles kLiberationSans{
    NR_LIBERATION "LiberationSans-Regular.ttf", NR_LIBERATION "LiberationSans-Bold.ttf",
    NR_LIBERATION "LiberationSans-Italic.ttf", NR_LIBERATION "LiberationSans-BoldItalic.ttf"};
const FaceFiles kLiberationMono{
    NR_LIBERATION "LiberationMono-Regular.ttf", NR_LIBERATION "LiberationMono-Bold.ttf",
    NR_LIBERATION "LiberationMono-Italic.ttf", NR_LIBERATION "LiberationMono-BoldItalic.ttf"};
const FaceFiles kCaladea{NR_CROSEXTRA "Caladea-Regular.ttf", NR_CROSEXTRA "Caladea-Bold.ttf",
                         NR_CROSEXTRA "Caladea-Italic.ttf", NR_CROSEXTRA "Caladea-BoldItalic.ttf"};
const FaceFiles kDejaVuSans{NR_DEJAVU "DejaVuSans.ttf", NR_DEJAVU "DejaVuSans-Bold.ttf",
                            NR_DEJAVU "DejaVuSans-Oblique.ttf",
                            NR_DEJAVU "DejaVuSans-BoldOblique.ttf"};
const FaceFiles kDejaVuSerif{NR_DEJAVU "DejaVuSerif.ttf", NR_DEJAVU "DejaVuSerif-Bold.ttf",
                             NR_DEJAVU "DejaVuSerif-Italic.ttf",
                             NR_DEJAVU "DejaVuSerif-BoldItalic.ttf"};

const std::string& FaceFiles::pick(bool is_bold, bool is_italic) const {
  if (is_bold) {
    return is_italic ? bold_italic : bold;
  }
  return is_italic ? italic : regular;
}

TestFonts::TestFonts() {
  map_family("Times New Roman", kLiberationSerif);
  map_family("Arial", kLiberationSans);
  map_family("Courier New", kLiberationMono);
  map_family("Cambria", kCaladea);
  map_family("Segoe UI Symbol", kDejaVuSans);
  map_family("Arial Unicode MS", kDejaVuSerif);
}

void TestFonts::map_family(std::string_view family, FaceFiles files) {
  families_[ascii_lower(family)] = std::move(files);
}

// Lowers the name just as map_family does, or the keys would not match. An unmapped name such as
// "Consolas" gets the serif files. Both arms of the choice are const lvalues, so nothing is copied
// and the returned reference does not point into a temporary.
const std::string& TestFonts::file_for(std::string_view family, bool bold, bool italic) const {
  const auto it = families_.find(ascii_lower(family));
  return (it != families_.end() ? it->second : kLiberationSerif).pick(bold, italic);
}

const font::Font& TestFonts::load(const std::string& path) {
  // The slot is a reference into the map, and every path below fills it. A failed file is
  // therefore kept as an empty font, is not read again, and adds a single entry to errors_.
  // Returned fonts stay at the same address while other files are loaded.
  auto& slot = loaded_[path];
  if (slot) {
    return *slot;
  }
  bool ok = false;
  auto bytes = read_file(path, ok);
  if (!ok) {
    errors_.push_back("unreadable: " + path);
    slot = std::make_unique<font::Font>();
    return *slot;
  }
  auto parsed = font::Font::parse(std::move(bytes));
  if (!parsed) {
    errors_.push_back("unparsable: " + path);
    slot = std::make_unique<font::Font>();
    return *slot;
  }
  slot = std::make_unique<font::Font>(std::move(*parsed));
  return *slot;
}

// Notes the request before loading, so it is listed even when the file fails. The family is copied
// because the view may not outlive the call.
const font::Font& TestFonts::resolve(std::string_view family, bool bold, bool italic) {
  requests_.push_back({std::string(family), bold, italic});
  return load(file_for(family, bold, italic));
}

std::u32string chars(std::string_view utf8) {
  return base::decode_utf8_lossy(utf8);
}

} // namespace layout_test
