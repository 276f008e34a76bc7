// Writes the hostile shapes for the Node suite: DIR/<name>.udf for each, a
// manifest (DIR/shapes.json: name, what, expectation, steps) and the font
// faces (DIR/fonts.json) that the suite loads into the module.
//   hostile_gen DIR
#include <cstdio>
#include <string>

#include "editor-wasm/json.h"
#include "editor-wasm/tests/hostile_docs.h"
#include "editor-wasm/tests/sample_doc.h"

namespace {

// Builds each shape in turn, writes its bytes to a file of its own, and collects one record per
// shape in a JSON array kept in memory. The array reaches the disk only after the last shape was
// written, so a failure on the way returns 1 before this run writes shapes.json. The font list is
// independent of the shapes and goes out last.
bool write_file(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first in the test so that the file is closed after a short write too; buffered
  // bytes may reach the disk only here, so its result counts as well.
  return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: hostile_gen DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  editor_wasm::JsonWriter shapes;
  shapes.begin_array();
  for (const hostile::Maker& maker : hostile::shape_makers()) {
    const hostile::Shape s = maker.make();
    if (!write_file(dir + "/" + s.name + ".udf", std::string(s.bytes.begin(), s.bytes.end()))) {
      std::fprintf(stderr, "cannot write %s\n", s.name.c_str());
      return 1;
    }
    shapes.begin_object();
    shapes.key("name").string(s.name);
    shapes.key("what").string(s.what);
    shapes.key("open").integer(s.expect == hostile::Expect::kOpen ? 1 : 0);
    shapes.key("message").string(s.message_part);
    // The step bits go out as one number: marks and all pages together are 1 + 4 = 5.
    shapes.key("steps").integer(s.steps);
    shapes.key("bytes").integer(static_cast<int64_t>(s.bytes.size()));
    shapes.end_object();
  }
  shapes.end_array();
  editor_wasm::JsonWriter fonts;
  fonts.begin_array();
  for (const auto& face : engine_test::kFaces) {
    fonts.begin_object();
    fonts.key("family").string(face.family);
    fonts.key("bold").integer(face.bold ? 1 : 0);
    fonts.key("italic").integer(face.italic ? 1 : 0);
    fonts.key("path").string(face.path);
    fonts.end_object();
  }
  fonts.end_array();
  const bool ok = write_file(dir + "/shapes.json", shapes.take()) &&
                  write_file(dir + "/fonts.json", fonts.take());
  return ok ? 0 : 1;
}
