// --convert: read_file_bytes, then write_atomic.
#include "app/commands/convert.h"

#include <algorithm>

#include "app/commands/doc_files.h"
#include "app/services/app_state.h"
#include "app/services/atomic_write.h"
#include "app/services/trace.h"

namespace norvak_app {

std::optional<int> run_convert(std::span<const std::string> args) {
  const auto at = std::find(args.begin(), args.end(), "--convert");
  if (at == args.end()) {
    return std::nullopt;
  }
  const auto i = static_cast<std::size_t>(at - args.begin());
  if (i + 2 >= args.size()) {
    stderr_line("kullanim: norvak-app --convert <girdi.docx> <cikti.udf>");
    return kConvertUsage;
  }
  const std::string& in = args[i + 1];
  const std::string& out = args[i + 2];
  // No fonts: the conversion lays nothing out.
  AppState state{snapshot::fontset::FontSet()};
  auto bytes = read_file_bytes(state, in);
  if (!bytes) {
    stderr_line("[convert] okunamadi: " + bytes.error());
    return kConvertFailed;
  }
  if (auto written = write_atomic(out, *bytes); !written) {
    stderr_line("[convert] yazilamadi: " + written.error());
    return kConvertFailed;
  }
  stderr_line("[convert] " + in + " -> " + out + " (" + std::to_string(bytes->size()) + " bayt)");
  return kConvertOk;
}

} // namespace norvak_app
