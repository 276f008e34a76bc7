// Fuzzing the EMF rasteriser: metafiles come out of Word documents, so any
// bytes must give a PNG or nothing, never a crash or a hang. Inputs longer
// than the header get the metafile signature written in, so that mutations
// go past the first check into the record walk and the playback library.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/metafile.h"

// Text in a picture loads the system fonts once: fontconfig, Pango and GLib
// keep those tables for the life of the process, which LeakSanitizer would
// report at exit. The metafile libraries themselves are not excused.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() > 44) {
    bytes[40] = ' ';
    bytes[41] = 'E';
    bytes[42] = 'M';
    bytes[43] = 'F';
  }
  // A small picture keeps each run quick; the size rules are the same.
  const auto png = platform::emf_to_png(bytes, 64);
  if (png && (png->size() < 8 || (*png)[1] != 'P')) {
    std::abort();
  }
  return 0;
}
