// The bodies of the printing commands: the printers and what each can do
// for the print dialog, printing the stashed document with the dialog's
// settings, the page preview, and the test print on the built-in PDF
// device. The dispatcher decodes the arguments, copies the stash under its
// lock and passes the copy in (nothing when nothing is stashed), sends the
// records as JSON and routes the progress events to the page. No body keeps
// anything between calls or changes the stash.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/services/print_pages.h"

namespace norvak_app {

// ---- Records, sent as JSON objects with their keys in this order ----

struct PrinterEntry {
  std::string name;
  bool prompt = false; // the printer writes a file: the dialog asks for one
};
struct PrinterList {
  std::vector<PrinterEntry> printers;
  std::string default_printer; // key "default"; empty when there is none
};
struct PaperSize {
  uint32_t id = 0;  // Windows paper code
  std::string name; // at most 64 characters
  float w = 0;      // millimetres
  float h = 0;
};
struct PrinterCaps {
  std::vector<PaperSize> papers;
  bool duplex = false;
  bool color = false;
  uint32_t default_paper = 9; // A4 when the printer names none
};

void to_json(nlohmann::ordered_json& value, const PrinterEntry& entry);
void to_json(nlohmann::ordered_json& value, const PrinterList& list);
void to_json(nlohmann::ordered_json& value, const PaperSize& paper);
void to_json(nlohmann::ordered_json& value, const PrinterCaps& caps);

// ---- list_printers, printer_caps ----

// The CUPS destinations in the server's order, then the built-in PDF device
// under kPdfPrinterName (prompt true; a CUPS queue under either of its
// names is left out). Never fails: a server that cannot be reached leaves
// only the built-in device.
std::expected<PrinterList, std::string> list_printers();

// Error: "yazıcı kağıt listesi alınamadı" (no such printer, no answer, or
// no paper).
std::expected<PrinterCaps, std::string> printer_caps(std::string_view printer);

// ---- print_with_settings ----

struct PrintSettings {
  std::string printer;
  uint32_t orientation = 1; // 1 portrait, 2 landscape; 0 counts as 1, above 2 as 2
  uint32_t paper = 0;       // Windows paper code; 0 keeps the printer's
  uint32_t duplex = 0;      // 1 one-sided, 2 long edge, 3 short edge; others keep the printer's
  bool grayscale = false;
  uint32_t copies = 1; // 0 counts as 1, above 99 as 99
  bool collate = true;
  uint32_t scale_pct = 0;      // 0 fits the sheet
  std::vector<uint32_t> pages; // 1-based, in print order; empty: all
  std::optional<std::string> out_path;
};

// The sheets to print as 0-based page indices: `pages` (1-based, numbers
// outside 1..page_count dropped, nothing sorted or merged; empty: every
// page) times the copies, collated or each page repeated. Errors:
// "yazdırılacak sayfa yok", "geçerli sayfa seçimi yok".
std::expected<std::vector<uint32_t>, std::string>
sheet_list(std::span<const uint32_t> pages, uint32_t copies, bool collate, std::size_t page_count);

// The device of a job: the printer's sheet for the paper and orientation,
// and the job's IPP options. A paper the printer lacks, or a two-sided mode
// it cannot print, is left to the printer, as a driver's validation of the
// device settings does. Errors: "yazıcı açılamadı: <cause>" (no such
// printer), "yazıcı DEVMODE alınamadı" (the server did not answer for it),
// kPrinterDcError (it names no paper to print on).
std::expected<PrintDevice, std::string>
open_print_device(std::string_view printer, uint32_t orientation, uint32_t paper, uint32_t duplex);

// "print_with_settings". Errors: udf_pdf::kNothingStashed; the preparation's
// ("UDF parse: …"); sheet_list's; open_print_device's; print_pages'; with
// `out_path`, move_print_output's. The checks up to the sheet list run
// before any printer is asked. With `out_path` the file there is replaced
// only by a complete new output and survives every failure.
std::expected<void, std::string>
print_with_settings(std::optional<std::span<const uint8_t>> stashed, const PrintSettings& settings,
                    const PrintProgress& progress);

// ---- render_page_preview, print_test_to_pdf ----

// The preview's scale is held to this range before anything is allocated
// (the dialog sends at most 1.2); not a number gives the smallest.
inline constexpr float kMinPreviewScale = 0.1f;
inline constexpr float kMaxPreviewScale = 4.0f;
float preview_scale(float px_per_pt);

// "render_page_preview": the PNG file of page `page` (0-based) at
// `px_per_pt`, ceil(width × scale) by ceil(height × scale) pixels. Errors:
// udf_pdf::kNothingStashed; the preparation's; "sayfa yok: <page>"; the PNG
// encoder's.
std::expected<std::vector<uint8_t>, std::string>
render_page_preview(std::optional<std::span<const uint8_t>> stashed, uint32_t page,
                    float px_per_pt);

// "print_test_to_pdf": every page once, in order, in colour, fitted to A4
// portrait, written by the built-in PDF device into `path` as printing into
// a file does (the old file is replaced only by a complete new one).
// Errors: udf_pdf::kNothingStashed; the preparation's; "sayfa yok";
// print_pages'; move_print_output's.
std::expected<void, std::string> print_test_to_pdf(std::optional<std::span<const uint8_t>> stashed,
                                                   std::string_view path);

} // namespace norvak_app
