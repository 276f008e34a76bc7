// The print job of the desktop program: every sheet of a prepared document
// drawn as the PDF export draws a page (vector text in embedded fonts,
// pictures, rules; in grey when asked), placed on a sheet of the device's
// paper as the print dialog's scale says, and sent as one PDF, to a CUPS
// queue or into a file. Our Linux printing layer sends vector pages where
// the Windows print path sends 300-dpi page pictures: the printer gets the
// same page at its own resolution, in a job a hundred times smaller that is
// made in a fraction of the time. The built-in PDF device stands for the
// print-to-PDF printer and only ever writes into a file.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/printing.h"
#include "snapshot/prepared.h"
#include "udf-pdf/print_pdf.h"

namespace norvak_app {

// The name the job carries in the printer's queue.
inline constexpr std::string_view kPrintJobName = "Norvak Belgesi";
inline constexpr std::string_view kPrintProgressEvent = "nr-print-progress";
// The built-in device that writes the printed pages into a PDF file: the
// program's own PDF output, named for what it does (the ribbon's vector PDF
// export is another road).
inline constexpr std::string_view kPdfPrinterName = "PDF dosyasına yazdır";
// The name of the print-to-PDF printer on Windows, which automation scripts
// and habits carry over: it reaches the same built-in device.
inline constexpr std::string_view kWindowsPdfPrinterName = "Microsoft Print to PDF";
constexpr bool is_pdf_printer(std::string_view name) {
  return name == kPdfPrinterName || name == kWindowsPdfPrinterName;
}

// How events reach the page: the event's name and its JSON payload (the
// dispatcher sends them as host events).
using PrintProgress = std::function<void(std::string_view event, nlohmann::json payload)>;

// What a printer device context carried for a job: the printer, the size of
// its sheet (orientation applied) and the job's IPP options.
struct PrintDevice {
  std::string printer;    // a CUPS destination, or kPdfPrinterName for the built-in device
  float sheet_width = 0;  // points
  float sheet_height = 0; // points
  platform::printing::JobOptions options;
};

// Where a page of `page_width` × `page_height` points lies on the sheet:
// with `scale_pct` 0 the largest size that fits the sheet with its
// proportions kept, else its real size times the percentage; centred either
// way, so it may stand out over the sheet's edges, where it is cut.
udf_pdf::SheetPlacement place_on_sheet(float page_width, float page_height, float sheet_width,
                                       float sheet_height, uint32_t scale_pct);

// Prints the sheets (0-based page indices in order, repeats for copies): an
// index at or beyond the page count is skipped, though it keeps its
// position; `progress`, when given, gets kPrintProgressEvent with
// [position, sheets.size()] before each printed sheet. Each distinct page is
// drawn once and stored once in the job; grey jobs store every colour and
// picture as its grey, (299 × red + 587 × green + 114 × blue) / 1000. With
// `output_file` the job's PDF is written there (made new with
// O_EXCL|O_NOFOLLOW, flushed to the disk; a dead job's leftover at the name
// is removed first, anything else there, a planted link among them, fails
// the job) and no printer is asked; without it the job goes to the CUPS
// queue, which for the built-in PDF device is an error. Errors, in the
// texts of the Windows print path, with the cause after them where there is
// one:
//   "StartDoc başarısız: <cause>"            the job or the file not started
//   "Yazdırma işi yazıcıya teslim edilemedi (EndDoc başarısız). …"
//   "yazdırılacak sayfa yok"                 no sheet names a page
// A file that could not be completed is removed.
std::expected<void, std::string> print_pages(const PrintDevice& device,
                                             const snapshot::PreparedDocument& doc,
                                             const std::optional<std::string>& output_file,
                                             std::span<const uint32_t> sheets, bool grayscale,
                                             uint32_t scale_pct, const PrintProgress* progress);

// Printing into a file: the job writes the requested path + ".norvak_tmp",
// which replaces the requested file only once it is complete.
struct PrintOutput {
  std::string temp;
  std::string target;
};
std::optional<PrintOutput> print_temp_output(const std::optional<std::string>& out_path);

// Moves the finished temporary file over the target with rename(2), which
// replaces an existing file in one step, and flushes the folder: the old
// output survives every failure. The error is "çıktı dosyası taşınamadı: <cause>", and the
// temporary file then stays where it is.
std::expected<void, std::string> move_print_output(const PrintOutput& output);

inline constexpr std::string_view kPrinterDcError = "yazıcı device context oluşturulamadı";

} // namespace norvak_app
