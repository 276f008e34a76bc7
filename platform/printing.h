// Printers through CUPS, standing in for the Windows spooler: the
// destinations and the default one, what a destination can do (its media in
// hundredths of a millimetre, two-sided printing, colour), the Windows paper
// codes and device fields turned into IPP job options, and jobs of one PDF
// document each. Every CUPS handle is owned by a std::unique_ptr.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::printing {

// One printer (queue, or "queue/instance") as the CUPS server names it.
struct Destination {
  std::string name;
  bool is_default = false;
};

// The destinations in the server's order. A server that cannot be reached
// gives none: printing then offers only the built-in PDF device.
std::vector<Destination> list_destinations();

struct Media {
  std::string name;   // PWG self-describing name, e.g. "iso_a4_210x297mm"
  std::string label;  // the server's name for it, e.g. "A4" or "US Letter"
  int32_t width = 0;  // hundredths of a millimetre
  int32_t length = 0; // hundredths of a millimetre
};

struct Capabilities {
  std::vector<Media> media;                 // the server's order, each name once
  std::optional<std::size_t> default_media; // index into `media`
  bool duplex = false;
  bool color = false;
};

struct CapabilitiesError {
  bool no_such_printer = false; // else the server did not answer for it
  std::string cause;            // the server's words
};

// What the destination supports.
std::expected<Capabilities, CapabilitiesError> destination_capabilities(std::string_view name);

// The Windows paper codes (DMPAPER values) that have a PWG media name.
struct PaperCode {
  uint16_t code = 0;
  std::string_view pwg;  // PWG self-describing media name
  std::string_view name; // the name Windows drivers give it
  int32_t width = 0;     // hundredths of a millimetre, portrait
  int32_t length = 0;
};
std::span<const PaperCode> paper_codes();
const PaperCode* paper_for_code(uint32_t code);
const PaperCode* paper_for_media(std::string_view pwg);

// Where Windows drivers number papers of their own (DMPAPER_USER): a medium
// without a standard code is given this base plus its index in the
// destination's media list.
inline constexpr uint32_t kUserPaperBase = 256;

// The Windows paper code of a medium at `index` in a destination's list.
uint32_t paper_code_of(const Media& media, std::size_t index);

// The device fields of a job, as the print dialog chose them.
enum class Sides : uint8_t { one_sided, two_sided_long_edge, two_sided_short_edge };
struct JobSettings {
  bool landscape = false;
  std::optional<std::string> media; // PWG name; nothing keeps the printer's
  std::optional<Sides> sides;       // nothing keeps the printer's
};

using JobOptions = std::vector<std::pair<std::string, std::string>>;

// The IPP options of a print job: orientation-requested, media and sides as
// set; always copies=1 (the document already holds every copy, in the
// chosen collation) and print-scaling=none (each page is already the size
// of the sheet, with the document page placed on it).
JobOptions job_options(const JobSettings& settings);

// A job of one PDF document on a destination. A job that is not finished
// is cancelled on the server when the object goes.
class PdfJob {
public:
  // Creates the job and starts its document. The error is the server's
  // cause (cupsLastErrorString).
  static std::expected<PdfJob, std::string>
  start(std::string_view destination, std::string_view title, const JobOptions& options);
  PdfJob(PdfJob&&) noexcept;
  PdfJob& operator=(PdfJob&&) noexcept;
  ~PdfJob();

  int id() const;
  std::expected<void, std::string> write(std::span<const uint8_t> bytes);
  // Ends the document: the job is then the server's to print.
  std::expected<void, std::string> finish();
  // Cancels the job on the server (nothing after finish()).
  void cancel();

private:
  struct Handles;
  explicit PdfJob(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

enum class JobState : uint8_t {
  pending,
  held,
  processing,
  stopped,
  canceled,
  aborted,
  completed,
  unknown, // no such job, or the server cannot be asked
};

// The state of a job of this user on the destination.
JobState job_state(std::string_view destination, int job_id);

} // namespace platform::printing
