// Test helper: saves one document over and over the way the program saves,
// until it is killed. Generation g of the document is `size` bytes that
// name g at both ends and depend on g throughout (crash_test checks them).
//   save_loop_helper TARGET SIZE FIRST_GEN atomic|named [once]
// atomic: write_atomic of the document, then write_recovery of its copy
//         under the document's path (the recovery folder from
//         XDG_DATA_HOME), as a save and an autosave do.
// named:  platform::replace_file with the named temporary file only, the
//         road of file systems without nameless files.
// once:   one save, then exit 0.
// Exit codes: 0 after `once`, 2 wrong usage, 3 a save failed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/services/atomic_write.h"
#include "app/services/recovery.h"
#include "app/tests/save_generation.h"
#include "platform/atomic_replace.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "kullanim: save_loop_helper HEDEF BOYUT ILK atomic|named [once]\n");
    return 2;
  }
  const std::string target = argv[1];
  const std::size_t size = std::strtoull(argv[2], nullptr, 10);
  const uint32_t first = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const std::string_view kind = argv[4];
  const bool once = argc > 5 && std::string_view(argv[5]) == "once";
  if (kind != "atomic" && kind != "named") {
    return 2;
  }
  const std::string name = std::filesystem::path(target).filename().string();
  for (uint32_t gen = first;; ++gen) {
    const std::string bytes = app_testing::generation_bytes(gen, size);
    const std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size());
    bool saved = false;
    if (kind == "atomic") {
      saved = norvak_app::write_atomic(target, view) && norvak_app::write_recovery(target, view);
    } else {
      saved = platform::replace_file(target, view, "." + name + ".", norvak_app::kTempSuffix,
                                     {platform::TempFile::named})
                  .has_value();
    }
    if (!saved) {
      return 3;
    }
    if (once) {
      return 0;
    }
  }
}
