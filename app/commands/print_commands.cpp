// The printing commands over CUPS and the built-in PDF device: printers and
// papers in the print dialog's terms (Windows paper codes, millimetres),
// the dialog's device settings turned into a sheet and IPP options, and the
// stash laid out and printed, or rendered for the preview.
#include "app/commands/print_commands.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/utf.h"
#include "snapshot/render.h"
#include "udf-pdf/export_command.h"

namespace norvak_app {
namespace {

namespace printing = platform::printing;

// These texts are named as errors in print_commands.h, so a change here must be made there too.
constexpr std::string_view kNoPaperList = "yazıcı kağıt listesi alınamadı";
constexpr std::string_view kNoValidPages = "geçerli sayfa seçimi yok";
constexpr std::string_view kNothingToPrint = "yazdırılacak sayfa yok";
// Must stay one of kPdfPrinterPapers: it is the default reported for the built-in device and its
// fallback for a paper that is not listed.
constexpr uint32_t kA4 = 9;
constexpr uint32_t kMaxCopies = 99;
constexpr std::size_t kMaxPaperName = 64;
// An inch is 72 points and 2540 hundredths of a millimetre, so an A4 width of 21000 comes to about
// 595.3 points.
constexpr float kPointsPerHundredthMm = 72.0f / 2540.0f;

// The papers of the built-in PDF device, as the print-to-PDF printer of the
// system the dialog was made for lists them.
constexpr std::array<uint16_t, 10> kPdfPrinterPapers = {1, 3, 5, 6, 7, 8, 9, 11, 12, 13};

// The label is made valid UTF-8 before it is measured, so the cut falls between characters and not
// inside one. The limit counts characters, so the result can be longer than 64 bytes.
std::string paper_name(std::string_view label) {
  const std::string valid = base::utf8_lossy(label);
  const std::optional<std::size_t> cut = base::utf8_byte_offset(valid, kMaxPaperName);
  return cut ? valid.substr(0, *cut) : valid;
}

// Paper sizes are held in hundredths of a millimetre: 21000 becomes 210.
float millimetres(int32_t hundredths) {
  return static_cast<float>(hundredths) / 100.0f;
}

PrinterCaps pdf_printer_caps() {
  PrinterCaps caps;
  for (const uint16_t code : kPdfPrinterPapers) {
    // The result is used without a null check, so a code added to kPdfPrinterPapers must also be
    // known to paper_for_code.
    const printing::PaperCode* p = printing::paper_for_code(code);
    caps.papers.push_back(
        {p->code, std::string(p->name), millimetres(p->width), millimetres(p->length)});
  }
  caps.color = true;
  caps.default_paper = kA4;
  return caps;
}

// The common first step of printing, preview and test print: it turns a missing stash or a failed
// preparation into an error text. A document without pages is not refused here; both printing
// commands check for that themselves.
std::expected<snapshot::PreparedDocument, std::string>
prepare(std::optional<std::span<const uint8_t>> stashed) {
  if (!stashed) {
    return std::unexpected(std::string(udf_pdf::kNothingStashed));
  }
  auto doc = snapshot::prepare_document(*stashed);
  if (!doc) {
    return std::unexpected(std::move(doc.error().message));
  }
  // The preparation has its own error type, so the value is moved out into this function's result.
  return std::move(*doc);
}

// Nothing means "leave the sides to the printer", which is the answer for 0 and for values above
// 3.
std::optional<printing::Sides> sides_of(uint32_t duplex) {
  switch (duplex) {
  case 1:
    return printing::Sides::one_sided;
  case 2:
    return printing::Sides::two_sided_long_edge;
  case 3:
    return printing::Sides::two_sided_short_edge;
  default:
    return std::nullopt;
  }
}

// The sheet of a paper in points, turned for landscape.
void set_sheet(PrintDevice& device, int32_t width, int32_t length, bool landscape) {
  const float w = static_cast<float>(width) * kPointsPerHundredthMm;
  const float h = static_cast<float>(length) * kPointsPerHundredthMm;
  // Landscape only swaps the sides: A4 is about 595 by 842 points upright and 842 by 595 turned.
  device.sheet_width = landscape ? h : w;
  device.sheet_height = landscape ? w : h;
}

// The job, and with an output path the file dance around it: the job
// writes the temporary file, which then replaces the target in one step.
std::expected<void, std::string> print_into(const PrintDevice& device,
                                            const snapshot::PreparedDocument& doc,
                                            const std::optional<std::string>& out_path,
                                            std::span<const uint32_t> sheets, bool grayscale,
                                            uint32_t scale_pct, const PrintProgress* progress) {
  const std::optional<PrintOutput> output = print_temp_output(out_path);
  // Stays empty when there is no output file, and the job then goes to the printer itself.
  const std::optional<std::string> job_file =
      output ? std::optional<std::string>(output->temp) : std::nullopt;
  // A failed job has removed what it wrote itself; whatever else lies at
  // the temporary name (another job's file, a planted link) is not ours.
  auto printed = print_pages(device, doc, job_file, sheets, grayscale, scale_pct, progress);
  // Two cases end here: a failed job, whose error is passed on with the target file untouched, and
  // a job without an output file, which has nothing to move.
  if (!printed || !output) {
    return printed;
  }
  // The job wrote the file itself and flushed it to the disk: it is
  // complete here, with no spooler to wait for.
  return move_print_output(*output);
}

} // namespace

void to_json(nlohmann::ordered_json& value, const PrinterEntry& entry) {
  value = nlohmann::ordered_json{{"name", entry.name}, {"prompt", entry.prompt}};
}

void to_json(nlohmann::ordered_json& value, const PrinterList& list) {
  // The key is "default" although the field is default_printer; the entries are converted by the
  // overload above.
  value = nlohmann::ordered_json{{"printers", list.printers}, {"default", list.default_printer}};
}

void to_json(nlohmann::ordered_json& value, const PaperSize& paper) {
  value = nlohmann::ordered_json{
      {"id", paper.id}, {"name", paper.name}, {"w", paper.w}, {"h", paper.h}};
}

void to_json(nlohmann::ordered_json& value, const PrinterCaps& caps) {
  value = nlohmann::ordered_json{{"papers", caps.papers},
                                 {"duplex", caps.duplex},
                                 {"color", caps.color},
                                 {"default_paper", caps.default_paper}};
}

std::expected<PrinterList, std::string> list_printers() {
  PrinterList list;
  // The reference is not const because the names are moved out below.
  for (printing::Destination& dest : printing::list_destinations()) {
    // The built-in device owns its names; names that are no UTF-8 cannot
    // cross the IPC channel.
    if (is_pdf_printer(dest.name) || !base::is_valid_utf8(dest.name)) {
      // Skipped before the default is looked at, so a left-out queue is never reported as the
      // default.
      continue;
    }
    // Has to come before the push below, which moves the name away.
    if (dest.is_default) {
      list.default_printer = dest.name;
    }
    list.printers.push_back({std::move(dest.name), false});
  }
  list.printers.push_back({std::string(kPdfPrinterName), true});
  return list;
}

// The built-in device is answered from its fixed table without asking the server. For other
// printers the server's media are turned into papers, and a printer left with no usable paper is
// an error, not an empty list.
std::expected<PrinterCaps, std::string> printer_caps(std::string_view printer) {
  if (is_pdf_printer(printer)) {
    return pdf_printer_caps();
  }
  const auto found = printing::destination_capabilities(printer);
  if (!found) {
    return std::unexpected(std::string(kNoPaperList));
  }
  PrinterCaps caps;
  for (std::size_t i = 0; i < found->media.size(); ++i) {
    const printing::Media& m = found->media[i];
    // A standard paper goes by the name Windows drivers give it; the
    // server's label of those is often just the size, which the dialog
    // shows anyway.
    const printing::PaperCode* standard = printing::paper_for_media(m.name);
    // The code is made from the medium and its index in the server's list, not its place in
    // caps.papers, which shifts when a medium is skipped. open_print_device searches with the same
    // pair, so the id the dialog sends back finds the same medium.
    PaperSize paper{printing::paper_code_of(m, i),
                    paper_name(standard != nullptr ? standard->name : m.label),
                    millimetres(m.width), millimetres(m.length)};
    if (!paper.name.empty() && paper.w > 0 && paper.h > 0) {
      caps.papers.push_back(std::move(paper));
    }
  }
  if (caps.papers.empty()) {
    return std::unexpected(std::string(kNoPaperList));
  }
  caps.duplex = found->duplex;
  caps.color = found->color;
  // default_media is an index into the media list; without it default_paper keeps the A4 code set
  // in the header.
  if (found->default_media) {
    caps.default_paper =
        printing::paper_code_of(found->media[*found->default_media], *found->default_media);
  }
  return caps;
}

// With pages {3, 1, 9}, two copies and four pages, 9 is dropped and the indices are {2, 0}.
// Collated that gives {2, 0, 2, 0}, otherwise {2, 2, 0, 0}.
std::expected<std::vector<uint32_t>, std::string>
sheet_list(std::span<const uint32_t> pages, uint32_t copies, bool collate, std::size_t page_count) {
  if (page_count == 0) {
    return std::unexpected(std::string(kNothingToPrint));
  }
  std::vector<uint32_t> indices;
  if (pages.empty()) {
    for (std::size_t i = 0; i < page_count; ++i) {
      indices.push_back(static_cast<uint32_t>(i));
    }
  } else {
    for (const uint32_t p : pages) {
      // The lower bound also guards the subtraction: page 0 would wrap around to a huge index.
      if (p >= 1 && p <= page_count) {
        indices.push_back(p - 1);
      }
    }
    if (indices.empty()) {
      return std::unexpected(std::string(kNoValidPages));
    }
  }
  const uint32_t k = copies == 0 ? 1 : std::min(copies, kMaxCopies);
  std::vector<uint32_t> sheets;
  sheets.reserve(indices.size() * k);
  if (collate) {
    for (uint32_t copy = 0; copy < k; ++copy) {
      sheets.insert(sheets.end(), indices.begin(), indices.end());
    }
  } else {
    for (const uint32_t index : indices) {
      sheets.insert(sheets.end(), k, index);
    }
  }
  return sheets;
}

std::expected<PrintDevice, std::string>
open_print_device(std::string_view printer, uint32_t orientation, uint32_t paper, uint32_t duplex) {
  // The dialog's values 0 and 1 both mean portrait.
  const bool landscape = orientation >= 2;
  PrintDevice device;
  device.printer = std::string(printer);
  if (is_pdf_printer(printer)) {
    // The device has more than one accepted name; the job carries the standard one.
    device.printer = std::string(kPdfPrinterName);
    // Paper 0 is not in the list either, so "keep the printer's paper" means A4 here. `duplex` is
    // ignored and the options stay empty on this path.
    const bool listed = std::find(kPdfPrinterPapers.begin(), kPdfPrinterPapers.end(), paper) !=
                        kPdfPrinterPapers.end();
    const printing::PaperCode* p = printing::paper_for_code(listed ? paper : kA4);
    set_sheet(device, p->width, p->length, landscape);
    return device;
  }

  const auto caps = printing::destination_capabilities(printer);
  if (!caps) {
    if (caps.error().no_such_printer) {
      return std::unexpected("yazıcı açılamadı: " + caps.error().cause);
    }
    return std::unexpected(std::string("yazıcı DEVMODE alınamadı"));
  }
  printing::JobSettings settings;
  settings.landscape = landscape;
  const printing::Media* medium = nullptr;
  if (paper != 0) {
    for (std::size_t i = 0; i < caps->media.size(); ++i) {
      if (printing::paper_code_of(caps->media[i], i) == paper) {
        medium = &caps->media[i];
        // Set only for a paper that was asked for and found. The fallbacks below choose a medium
        // just to size the sheet and put no media in the job, which leaves that choice to the
        // printer.
        settings.media = medium->name;
        break;
      }
    }
  }
  if (medium == nullptr && caps->default_media) {
    medium = &caps->media[*caps->default_media];
  }
  // Last resort for a printer that names no default: the first medium in its list.
  if (medium == nullptr && !caps->media.empty()) {
    medium = &caps->media.front();
  }
  if (medium == nullptr) {
    return std::unexpected(std::string(kPrinterDcError));
  }
  const auto sides = sides_of(duplex);
  // One-sided is passed on even to a printer without duplex; the two-sided modes need
  // caps->duplex, and otherwise the setting is left out.
  if (sides && (caps->duplex || *sides == printing::Sides::one_sided)) {
    settings.sides = sides;
  }
  set_sheet(device, medium->width, medium->length, landscape);
  device.options = printing::job_options(settings);
  return device;
}

std::expected<void, std::string>
print_with_settings(std::optional<std::span<const uint8_t>> stashed, const PrintSettings& settings,
                    const PrintProgress& progress) {
  const auto doc = prepare(stashed);
  if (!doc) {
    return std::unexpected(doc.error());
  }
  const auto sheets =
      sheet_list(settings.pages, settings.copies, settings.collate, doc->layout.pages.size());
  if (!sheets) {
    return std::unexpected(sheets.error());
  }
  const auto device =
      open_print_device(settings.printer, settings.orientation, settings.paper, settings.duplex);
  if (!device) {
    return std::unexpected(device.error());
  }
  return print_into(*device, *doc, settings.out_path, *sheets, settings.grayscale,
                    settings.scale_pct, &progress);
}

// The lower bound must be applied first: NaN becomes 0.1 there and passes the upper bound
// unchanged, while 9 comes out as 4.
float preview_scale(float px_per_pt) {
  // fmax gives the bound for NaN.
  return std::fmin(std::fmax(px_per_pt, kMinPreviewScale), kMaxPreviewScale);
}

std::expected<std::vector<uint8_t>, std::string>
render_page_preview(std::optional<std::span<const uint8_t>> stashed, uint32_t page,
                    float px_per_pt) {
  const auto doc = prepare(stashed);
  if (!doc) {
    return std::unexpected(doc.error());
  }
  // Lives for this one page; nothing is kept for the next preview.
  snapshot::GlyphCache glyphs;
  auto png = snapshot::render_page_png(doc->layout, doc->fonts, page, preview_scale(px_per_pt),
                                       false, glyphs);
  if (!png) {
    return std::unexpected(std::move(png.error().message));
  }
  return std::move(*png);
}

std::expected<void, std::string> print_test_to_pdf(std::optional<std::span<const uint8_t>> stashed,
                                                   std::string_view path) {
  const auto doc = prepare(stashed);
  if (!doc) {
    return std::unexpected(doc.error());
  }
  // sheet_list, which makes this check for the normal print, is not used here.
  if (doc->layout.pages.empty()) {
    return std::unexpected(std::string("sayfa yok"));
  }
  // Orientation 1 is portrait, and paper 0 falls back to A4 on the built-in device.
  const auto device = open_print_device(kPdfPrinterName, 1, 0, 0);
  if (!device) {
    return std::unexpected(device.error());
  }
  std::vector<uint32_t> sheets(doc->layout.pages.size());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    sheets[i] = static_cast<uint32_t>(i);
  }
  // The sheets are simply 0 to n-1. The last arguments mean colour, fit to the sheet (scale 0) and
  // no progress reports.
  return print_into(*device, *doc, std::string(path), sheets, false, 0, nullptr);
}

} // namespace norvak_app
