// A fixed font resolver for layout tests over font files from Debian
// packages: Liberation Serif, Sans and Mono stand for Times New Roman, Arial
// and Courier New, Caladea for Cambria, DejaVu Sans and Serif for the symbol
// fallbacks. Reads the files with fopen, which the wasm test runner allows.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "font/font.h"
#include "layout/options.h"

namespace layout_test {

// The four faces of one family, as paths.
struct FaceFiles {
  std::string regular, bold, italic, bold_italic;
  const std::string& pick(bool is_bold, bool is_italic) const;
};

extern const FaceFiles kLiberationSerif;
extern const FaceFiles kLiberationSans;
extern const FaceFiles kLiberationMono;
extern const FaceFiles kCaladea;
extern const FaceFiles kDejaVuSans;
extern const FaceFiles kDejaVuSerif;

class TestFonts : public layout::FontResolver {
public:
  struct Request {
    std::string family;
    bool bold = false;
    bool italic = false;
  };

  // The default families above; any other family gets Liberation Serif.
  TestFonts();

  const font::Font& resolve(std::string_view family, bool bold, bool italic) override;

  // Maps a family (ASCII case ignored), replacing an earlier mapping.
  void map_family(std::string_view family, FaceFiles files);
  // The file that answers (family, bold, italic).
  const std::string& file_for(std::string_view family, bool bold, bool italic) const;
  // A font file parsed once and kept; an unreadable file gives an empty face
  // and an entry in errors().
  const font::Font& load(const std::string& path);

  // Every resolve call in order, family as asked.
  const std::vector<Request>& requests() const { return requests_; }
  void clear_requests() { requests_.clear(); }
  const std::vector<std::string>& errors() const { return errors_; }

private:
  std::map<std::string, FaceFiles> families_; // key: ASCII lower case
  std::map<std::string, std::unique_ptr<font::Font>> loaded_;
  std::vector<Request> requests_;
  std::vector<std::string> errors_;
};

// The UTF-8 text as characters, as the layout receives the document text.
std::u32string chars(std::string_view utf8);

} // namespace layout_test
