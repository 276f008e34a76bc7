// The print job: the sheets as one PDF of vector pages, handed to CUPS or
// written into the output file.
#include "app/services/print_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/atomic_replace.h"
#include "platform/file_io.h"

namespace norvak_app {
namespace {

constexpr std::string_view kStartDocFailed = "StartDoc başarısız";
constexpr std::string_view kEndDocFailed =
    "Yazdırma işi yazıcıya teslim edilemedi (EndDoc başarısız). Belge yazdırılmadı.";
constexpr std::string_view kNoPages = "yazdırılacak sayfa yok";

std::string with_cause(std::string_view text, std::string_view cause) {
  return std::string(text) + ": " + std::string(cause);
}

// Writes the whole file, flushed to the disk; a file left incomplete is
// removed. The file is made new at its exact name, never through whatever
// another user planted there (a link would redirect the write), and held
// while written so that another job never takes it for a leftover. Errors
// name the step that failed.
std::expected<void, std::string> write_output_file(const std::string& path,
                                                   std::span<const uint8_t> bytes) {
  const auto fd = platform::create_held_file(path, 0666);
  if (!fd) {
    return std::unexpected(with_cause(kStartDocFailed, platform::os_error_text(fd.error())));
  }
  int err = platform::write_all(
      *fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (err == 0 && ::fsync(*fd) != 0) {
    err = errno;
  }
  if (err != 0) {
    ::unlink(path.c_str());
  }
  if (::close(*fd) != 0 && err == 0) {
    err = errno;
    ::unlink(path.c_str());
  }
  if (err != 0) {
    return std::unexpected(with_cause(kEndDocFailed, platform::os_error_text(err)));
  }
  return {};
}

std::expected<void, std::string> submit(const PrintDevice& device, std::span<const uint8_t> pdf) {
  auto job = platform::printing::PdfJob::start(device.printer, kPrintJobName, device.options);
  if (!job) {
    return std::unexpected(with_cause(kStartDocFailed, job.error()));
  }
  if (auto written = job->write(pdf); !written) {
    job->cancel();
    return std::unexpected(with_cause(kEndDocFailed, written.error()));
  }
  if (auto finished = job->finish(); !finished) {
    job->cancel();
    return std::unexpected(with_cause(kEndDocFailed, finished.error()));
  }
  return {};
}

} // namespace

udf_pdf::SheetPlacement place_on_sheet(float page_width, float page_height, float sheet_width,
                                       float sheet_height, uint32_t scale_pct) {
  if (!(page_width > 0) || !(page_height > 0)) {
    return {sheet_width / 2, sheet_height / 2, 0, 0};
  }
  float width = 0;
  float height = 0;
  if (scale_pct == 0) {
    const float f = std::fmin(sheet_width / page_width, sheet_height / page_height);
    width = page_width * f;
    height = page_height * f;
  } else {
    const float k = static_cast<float>(scale_pct) / 100.0f;
    width = page_width * k;
    height = page_height * k;
  }
  return {(sheet_width - width) / 2, (sheet_height - height) / 2, width, height};
}

std::expected<void, std::string> print_pages(const PrintDevice& device,
                                             const snapshot::PreparedDocument& doc,
                                             const std::optional<std::string>& output_file,
                                             std::span<const uint32_t> sheets, bool grayscale,
                                             uint32_t scale_pct, const PrintProgress* progress) {
  if (!output_file && device.printer == kPdfPrinterName) {
    return std::unexpected(with_cause(kStartDocFailed, "PDF yazıcısı bir çıktı dosyası ister"));
  }
  const layout::LayoutResult& layout = doc.layout;
  if (std::none_of(sheets.begin(), sheets.end(),
                   [&](uint32_t index) { return index < layout.pages.size(); })) {
    return std::unexpected(std::string(kNoPages));
  }
  const udf_pdf::SheetSetup setup{
      device.sheet_width, device.sheet_height,
      // Every page of a layout has one size, so one placement serves them all.
      place_on_sheet(layout.page_width, layout.page_height, device.sheet_width, device.sheet_height,
                     scale_pct),
      grayscale ? udf_pdf::export_::Colours::grey : udf_pdf::export_::Colours::rgb};
  const uint32_t total = static_cast<uint32_t>(std::min<std::size_t>(sheets.size(), UINT32_MAX));
  const udf_pdf::SheetProgress on_sheet = [&](std::size_t position) {
    if (progress != nullptr && *progress) {
      (*progress)(kPrintProgressEvent,
                  nlohmann::json::array({static_cast<uint32_t>(position), total}));
    }
  };
  const auto file =
      udf_pdf::write_print_pdf(layout, doc.fonts, doc.document.text, sheets, setup, on_sheet);
  if (!file) {
    return std::unexpected(with_cause(kEndDocFailed, file.error().message));
  }
  if (output_file) {
    return write_output_file(*output_file, *file);
  }
  return submit(device, *file);
}

std::optional<PrintOutput> print_temp_output(const std::optional<std::string>& out_path) {
  if (!out_path) {
    return std::nullopt;
  }
  return PrintOutput{*out_path + ".norvak_tmp", *out_path};
}

std::expected<void, std::string> move_print_output(const PrintOutput& output) {
  // No removal of the old file first: rename replaces it in one step.
  if (std::rename(output.temp.c_str(), output.target.c_str()) != 0) {
    return std::unexpected("çıktı dosyası taşınamadı: " + platform::os_error_text(errno));
  }
  const std::filesystem::path target(output.target);
  platform::sync_folder(target.has_parent_path() ? target.parent_path() : ".");
  return {};
}

} // namespace norvak_app
