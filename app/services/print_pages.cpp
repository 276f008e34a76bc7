// The print job: sheets rendered one distinct page at a time into a PDF of
// page pictures, then handed to CUPS or written into the output file.
#include "app/services/print_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/atomic_replace.h"
#include "platform/file_io.h"
#include "snapshot/render.h"

namespace norvak_app {
namespace {

constexpr std::string_view kStartDocFailed = "StartDoc başarısız";
constexpr std::string_view kEndDocFailed =
    "Yazdırma işi yazıcıya teslim edilemedi (EndDoc başarısız). Belge yazdırılmadı.";
constexpr std::string_view kNoPages = "yazdırılacak sayfa yok";

static_assert(sizeof(snapshot::Rgb) == 3, "canvas pixels are packed RGB bytes");

std::string sheet_failed(std::size_t position) {
  return "Yazdırma " + std::to_string(position) +
         ". sayfada yarıda kesildi (yazıcı sayfayı tamamlayamadı). Belge YAZDIRILMADI; yazıcıyı "
         "kontrol edip tekrar deneyin.";
}

std::string with_cause(std::string_view text, std::string_view cause) {
  return std::string(text) + ": " + std::string(cause);
}

// The picture of one page: the canvas bytes as they are, or one grey byte a
// pixel.
uint32_t add_page_picture(udf_pdf::ImagePdf& pdf, const snapshot::Canvas& canvas, bool grayscale,
                          bool& ok) {
  const std::span<const uint8_t> rgb(reinterpret_cast<const uint8_t*>(canvas.pixels.data()),
                                     canvas.pixels.size() * 3);
  std::optional<uint32_t> image;
  if (grayscale) {
    std::vector<uint8_t> grey(canvas.pixels.size());
    for (std::size_t i = 0; i < grey.size(); ++i) {
      const snapshot::Rgb& p = canvas.pixels[i];
      grey[i] = gray_of(p.r, p.g, p.b);
    }
    image = pdf.add_image(canvas.width, canvas.height, 1, grey);
  } else {
    image = pdf.add_image(canvas.width, canvas.height, 3, rgb);
  }
  ok = image.has_value();
  return image.value_or(0);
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

udf_pdf::ImagePlacement place_on_sheet(uint32_t w, uint32_t h, float sheet_width,
                                       float sheet_height, uint32_t scale_pct) {
  if (w == 0 || h == 0) {
    return {sheet_width / 2, sheet_height / 2, 0, 0};
  }
  const float fw = static_cast<float>(w);
  const float fh = static_cast<float>(h);
  float width = 0;
  float height = 0;
  if (scale_pct == 0) {
    const float f = std::fmin(sheet_width / fw, sheet_height / fh);
    width = fw * f;
    height = fh * f;
  } else {
    // Points of a 300-dpi pixel, times the percentage.
    const float k = 72.0f / kPrintDpi * static_cast<float>(scale_pct) / 100.0f;
    width = fw * k;
    height = fh * k;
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
  const uint32_t rows = snapshot::page_rows(layout, kPrintScale);
  const uint32_t columns = snapshot::page_columns(layout, kPrintScale);
  // Every page of a layout has one size, so one placement serves them all.
  const udf_pdf::ImagePlacement at =
      place_on_sheet(columns, rows, device.sheet_width, device.sheet_height, scale_pct);
  const uint32_t total = static_cast<uint32_t>(std::min<std::size_t>(sheets.size(), UINT32_MAX));

  udf_pdf::ImagePdf pdf;
  std::map<uint32_t, uint32_t> pictures; // page index → picture of the job
  snapshot::GlyphCache glyphs;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const uint32_t index = sheets[i];
    const std::size_t position = i + 1;
    if (index >= layout.pages.size()) {
      continue;
    }
    if (progress != nullptr && *progress) {
      (*progress)(kPrintProgressEvent,
                  nlohmann::json::array({static_cast<uint32_t>(position), total}));
    }
    auto found = pictures.find(index);
    if (found == pictures.end()) {
      const snapshot::Canvas canvas = snapshot::render_page_region(
          layout.pages[index], layout, doc.fonts, kPrintScale, false, glyphs, 0, rows);
      bool ok = false;
      const uint32_t picture = add_page_picture(pdf, canvas, grayscale, ok);
      if (!ok) {
        return std::unexpected(sheet_failed(position));
      }
      found = pictures.emplace(index, picture).first;
    }
    if (!pdf.add_page(device.sheet_width, device.sheet_height, found->second, at)) {
      return std::unexpected(sheet_failed(position));
    }
  }
  if (pdf.page_count() == 0) {
    return std::unexpected(std::string(kNoPages));
  }
  const std::vector<uint8_t> file = pdf.finish();
  if (output_file) {
    return write_output_file(*output_file, file);
  }
  return submit(device, file);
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
