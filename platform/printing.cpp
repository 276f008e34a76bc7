// CUPS behind the printing interface: destinations from cupsGetDests2, what
// they support from cupsCopyDestInfo, jobs through cupsCreateDestJob and the
// document calls. Each operation opens its own connection to the scheduler,
// so no state is kept between calls.
#include "platform/printing.h"

#include <cups/cups.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::printing {
namespace {

struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};
// The count must be that of the array, as CUPS frees the strings of each entry. The default of 1
// fits the single destination cupsGetNamedDest returns; list_destinations passes the count it was
// given.
struct DestFree {
  int count = 1;
  void operator()(cups_dest_t* dests) const { cupsFreeDests(count, dests); }
};
struct DestInfoFree {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
struct JobsFree {
  int count = 0;
  void operator()(cups_job_t* jobs) const { cupsFreeJobs(count, jobs); }
};
struct OptionsFree {
  int count = 0;
  void operator()(cups_option_t* options) const { cupsFreeOptions(count, options); }
};

using Http = std::unique_ptr<http_t, HttpCloser>;
using Dest = std::unique_ptr<cups_dest_t, DestFree>;
using DestInfo = std::unique_ptr<cups_dinfo_t, DestInfoFree>;

constexpr int kConnectTimeoutMs = 30000;

// Sizes are width, then length, in hundredths of a millimetre with the short side first: 8.5 x 11
// inches is 21590 x 27940. Codes and media names each occur once, so the table can be searched by
// either. The array length has to follow the rows: too large a number would leave empty entries at
// the end.
constexpr std::array<PaperCode, 25> kPaperCodes = {{
    {1, "na_letter_8.5x11in", "Letter", 21590, 27940},
    {3, "na_ledger_11x17in", "Tabloid", 27940, 43180},
    {5, "na_legal_8.5x14in", "Legal", 21590, 35560},
    {6, "na_invoice_5.5x8.5in", "Statement", 13970, 21590},
    {7, "na_executive_7.25x10.5in", "Executive", 18415, 26670},
    {8, "iso_a3_297x420mm", "A3", 29700, 42000},
    {9, "iso_a4_210x297mm", "A4", 21000, 29700},
    {11, "iso_a5_148x210mm", "A5", 14800, 21000},
    {12, "jis_b4_257x364mm", "B4 (JIS)", 25700, 36400},
    {13, "jis_b5_182x257mm", "B5 (JIS)", 18200, 25700},
    {14, "na_foolscap_8.5x13in", "Folio", 21590, 33020},
    {15, "na_quarto_8.5x10.83in", "Quarto", 21500, 27500},
    {16, "na_10x14_10x14in", "10x14", 25400, 35560},
    {19, "na_number-9_3.875x8.875in", "Envelope #9", 9843, 22543},
    {20, "na_number-10_4.125x9.5in", "Envelope #10", 10478, 24130},
    {27, "iso_dl_110x220mm", "Envelope DL", 11000, 22000},
    {28, "iso_c5_162x229mm", "Envelope C5", 16200, 22900},
    {30, "iso_c4_229x324mm", "Envelope C4", 22900, 32400},
    {31, "iso_c6_114x162mm", "Envelope C6", 11400, 16200},
    {34, "iso_b5_176x250mm", "Envelope B5", 17600, 25000},
    {37, "na_monarch_3.875x7.5in", "Envelope Monarch", 9843, 19050},
    {42, "iso_b4_250x353mm", "B4 (ISO)", 25000, 35300},
    {43, "jpn_hagaki_100x148mm", "Japanese Postcard", 10000, 14800},
    {66, "iso_a2_420x594mm", "A2", 42000, 59400},
    {70, "iso_a6_105x148mm", "A6", 10500, 14800},
}};

// CUPS keeps only its latest error, so this has to be called right after the call that failed,
// before another CUPS call replaces the text. When there is no message, the text of the status
// code stands in.
std::string last_error() {
  const char* text = cupsLastErrorString();
  return text != nullptr && *text != '\0' ? std::string(text)
                                          : std::string(ippErrorString(cupsLastError()));
}

// "queue/instance" as cupsGetNamedDest takes it.
Dest named_dest(std::string_view name) {
  // Without a slash, find gives npos and the whole name is the queue. "office/draft" asks for the
  // instance "draft" of "office"; "office" and "office/" both ask for the queue without an
  // instance.
  const std::size_t slash = name.find('/');
  const std::string queue(name.substr(0, slash));
  const std::string instance =
      slash == std::string_view::npos ? "" : std::string(name.substr(slash + 1));
  if (queue.empty()) {
    return nullptr;
  }
  return Dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(),
                               instance.empty() ? nullptr : instance.c_str()));
}

// The reverse of named_dest: what list_destinations returns can be handed back as a destination
// name.
std::string dest_name(const cups_dest_t& dest) {
  std::string name = dest.name != nullptr ? dest.name : "";
  if (dest.instance != nullptr && *dest.instance != '\0') {
    name += '/';
    name += dest.instance;
  }
  return name;
}

// The scheduler's connection (a socket path or host in CUPS_SERVER and
// client.conf): it prints on its queues and on the printers it discovered.
Http connect() {
  // The 1 asks for a blocking connection. The timeout bounds only the connecting, not the requests
  // made on it later.
  return Http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                           kConnectTimeoutMs, nullptr));
}

} // namespace

std::vector<Destination> list_destinations() {
  cups_dest_t* raw = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &raw);
  // Owns the array from here on; the loop reads it through `raw` while `dests` is alive. The names
  // are copied, so the result outlives it.
  const Dest dests(raw, DestFree{count});
  std::vector<Destination> out;
  for (int i = 0; i < count; ++i) {
    std::string name = dest_name(raw[i]);
    if (!name.empty()) {
      out.push_back({std::move(name), raw[i].is_default != 0});
    }
  }
  return out;
}

// The flag in the error tells the two kinds of failure apart: true when the name finds no
// destination, false when the destination is there but the connection or its description fails.
std::expected<Capabilities, CapabilitiesError> destination_capabilities(std::string_view name) {
  Dest dest = named_dest(name);
  if (!dest) {
    return std::unexpected(CapabilitiesError{true, last_error()});
  }
  const Http http = connect();
  if (!http) {
    return std::unexpected(CapabilitiesError{false, last_error()});
  }
  const DestInfo info(cupsCopyDestInfo(http.get(), dest.get()));
  if (!info) {
    return std::unexpected(CapabilitiesError{false, last_error()});
  }
  Capabilities caps;
  const unsigned flags = CUPS_MEDIA_FLAGS_DEFAULT;
  // `name` is the keyword the printer lists and takes back in a job's
  // "media"; the size found for it may be a variant (say, borderless) with
  // a longer name of its own.
  auto add = [&](const char* name, cups_size_t& size) {
    // The first entry of a keyword wins, so a name stands for one index in the list. Sizes without
    // a positive width and length are dropped.
    const bool seen = std::any_of(caps.media.begin(), caps.media.end(),
                                  [&](const Media& m) { return m.name == name; });
    if (seen || size.width <= 0 || size.length <= 0) {
      return;
    }
    const char* label = cupsLocalizeDestMedia(http.get(), dest.get(), info.get(), flags, &size);
    caps.media.push_back({name, label != nullptr ? label : name, size.width, size.length});
  };
  // media-supported keeps the driver's order (a PPD's, for instance); the
  // media database behind the index is sorted by size.
  if (ipp_attribute_t* supported =
          cupsFindDestSupported(http.get(), dest.get(), info.get(), CUPS_MEDIA)) {
    for (int i = 0; i < ippGetCount(supported); ++i) {
      const char* name = ippGetString(supported, i, nullptr);
      // Cleared for every keyword, so nothing is carried over from the one before. A keyword for
      // which CUPS finds no size is skipped.
      cups_size_t size{};
      if (name != nullptr &&
          cupsGetDestMediaByName(http.get(), dest.get(), info.get(), name, flags, &size)) {
        add(name, size);
      }
    }
  }
  // Reached when the printer lists no media, and also when none of the listed keywords led to a
  // usable size. The database's own name then serves as the keyword.
  if (caps.media.empty()) {
    const int count = cupsGetDestMediaCount(http.get(), dest.get(), info.get(), flags);
    for (int i = 0; i < count; ++i) {
      cups_size_t size{};
      if (cupsGetDestMediaByIndex(http.get(), dest.get(), info.get(), i, flags, &size)) {
        add(size.media, size);
      }
    }
  }
  // The user's own default (lpoptions) first, then the printer's.
  const char* chosen = cupsGetOption(CUPS_MEDIA, dest->num_options, dest->options);
  ipp_attribute_t* fallback = cupsFindDestDefault(http.get(), dest.get(), info.get(), CUPS_MEDIA);
  // The printer's default counts only when the user has chosen none. Either way `chosen` points
  // into memory held by `dest` or `info`, which both live to the end of the function.
  if (chosen == nullptr && fallback != nullptr) {
    chosen = ippGetString(fallback, 0, nullptr);
  }
  // The names must match exactly. When the chosen medium is not in the list, default_media keeps
  // its initial value.
  for (std::size_t i = 0; chosen != nullptr && i < caps.media.size(); ++i) {
    if (caps.media[i].name == chosen) {
      caps.default_media = i;
      break;
    }
  }
  // Two-sided printing is judged by the long-edge value alone.
  caps.duplex = cupsCheckDestSupported(http.get(), dest.get(), info.get(), CUPS_SIDES,
                                       CUPS_SIDES_TWO_SIDED_PORTRAIT) != 0;
  caps.color = cupsCheckDestSupported(http.get(), dest.get(), info.get(), CUPS_PRINT_COLOR_MODE,
                                      CUPS_PRINT_COLOR_MODE_COLOR) != 0;
  return caps;
}

std::span<const PaperCode> paper_codes() {
  return kPaperCodes;
}

// The pointer leads into the constant table and stays valid for the whole run; null means the code
// is not in it.
const PaperCode* paper_for_code(uint32_t code) {
  for (const PaperCode& p : kPaperCodes) {
    if (p.code == code) {
      return &p;
    }
  }
  return nullptr;
}

const PaperCode* paper_for_media(std::string_view pwg) {
  for (const PaperCode& p : kPaperCodes) {
    if (p.pwg == pwg) {
      return &p;
    }
  }
  return nullptr;
}

// A medium in the table gets its fixed code wherever it stands in the list. Others are numbered by
// position: index 3 gives kUserPaperBase + 3. The index is capped before the cast, so the code
// never passes 0xFFFF; positions beyond the cap share that last code.
uint32_t paper_code_of(const Media& media, std::size_t index) {
  if (const PaperCode* p = paper_for_media(media.name)) {
    return p->code;
  }
  return kUserPaperBase +
         static_cast<uint32_t>(std::min<std::size_t>(index, 0xFFFF - kUserPaperBase));
}

JobOptions job_options(const JobSettings& settings) {
  JobOptions options;
  options.emplace_back(CUPS_ORIENTATION,
                       settings.landscape ? CUPS_ORIENTATION_LANDSCAPE : CUPS_ORIENTATION_PORTRAIT);
  // Media and sides that are not set are left out of the options altogether, rather than sent with
  // a value chosen here.
  if (settings.media) {
    options.emplace_back(CUPS_MEDIA, *settings.media);
  }
  if (settings.sides) {
    switch (*settings.sides) {
    case Sides::one_sided:
      options.emplace_back(CUPS_SIDES, CUPS_SIDES_ONE_SIDED);
      break;
    case Sides::two_sided_long_edge:
      // In CUPS's names, PORTRAIT means turning on the long edge and LANDSCAPE on the short one.
      // The choice follows `sides` alone, not settings.landscape.
      options.emplace_back(CUPS_SIDES, CUPS_SIDES_TWO_SIDED_PORTRAIT);
      break;
    case Sides::two_sided_short_edge:
      options.emplace_back(CUPS_SIDES, CUPS_SIDES_TWO_SIDED_LANDSCAPE);
      break;
    }
  }
  options.emplace_back(CUPS_COPIES, "1");
  // Asks for the pages at their own size, without fitting them to the paper.
  options.emplace_back("print-scaling", "none");
  return options;
}

// The state of one job. job_id stays 0 until the scheduler has created the job; document_open is
// true while data may be written; done means there is nothing left to cancel. The members are
// destroyed in reverse order, so the description goes before the connection and the destination.
struct PdfJob::Handles {
  Dest dest;
  Http http;
  DestInfo info;
  int job_id = 0;
  bool document_open = false;
  bool done = false;
};

PdfJob::PdfJob(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
PdfJob::PdfJob(PdfJob&&) noexcept = default;
PdfJob& PdfJob::operator=(PdfJob&&) noexcept = default;
// A job dropped before finish() succeeded is cancelled, so a half-sent document is not left in the
// queue. After a successful finish, or on a moved-from object, this does nothing.
PdfJob::~PdfJob() {
  cancel();
}

int PdfJob::id() const {
  return handles_ ? handles_->job_id : 0;
}

std::expected<PdfJob, std::string>
PdfJob::start(std::string_view destination, std::string_view title, const JobOptions& options) {
  auto h = std::make_unique<Handles>();
  h->dest = named_dest(destination);
  if (!h->dest) {
    return std::unexpected(last_error());
  }
  h->http = connect();
  if (!h->http) {
    return std::unexpected(last_error());
  }
  h->info = DestInfo(cupsCopyDestInfo(h->http.get(), h->dest.get()));
  if (!h->info) {
    return std::unexpected(last_error());
  }
  cups_option_t* raw = nullptr;
  int count = 0;
  for (const auto& [name, value] : options) {
    // cupsAddOption copies both strings and may move the array as it grows, so `raw` and `count`
    // are taken anew each time. A name given twice replaces the earlier value and leaves the count
    // as it was.
    count = cupsAddOption(name.c_str(), value.c_str(), count, &raw);
  }
  // Ownership is taken only after the loop, once the array no longer moves.
  const std::unique_ptr<cups_option_t, OptionsFree> owned(raw, OptionsFree{count});
  const std::string job_title(title);
  // The IPP success codes form a low range ending at this constant, so anything above it is a
  // failure.
  if (cupsCreateDestJob(h->http.get(), h->dest.get(), h->info.get(), &h->job_id, job_title.c_str(),
                        count, raw) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    return std::unexpected(last_error());
  }
  // The job now exists at the scheduler. Wrapping it here, before the document is started, lets
  // the destructor cancel it on a failing return. `h` is empty afterwards, hence the reference to
  // the moved handles.
  PdfJob job(std::move(h));
  Handles& started = *job.handles_;
  if (cupsStartDestDocument(started.http.get(), started.dest.get(), started.info.get(),
                            started.job_id, job_title.c_str(), CUPS_FORMAT_PDF, 0, nullptr,
                            1) != HTTP_STATUS_CONTINUE) {
    return std::unexpected(last_error()); // the job is cancelled as it goes
  }
  // Set only once the scheduler is ready to take data, so that cancel() does not finish a request
  // that was never opened.
  started.document_open = true;
  return job;
}

// May be called repeatedly between start() and finish(); the pieces are joined in the order of the
// calls. An empty span sends nothing and succeeds. After an error the document still counts as
// open, and dropping the job cancels it.
std::expected<void, std::string> PdfJob::write(std::span<const uint8_t> bytes) {
  if (!handles_ || !handles_->document_open) {
    return std::unexpected(std::string("belge açık değil"));
  }
  // cupsWriteRequestData takes a size_t but sends in pieces of its own;
  // 1 MiB slices keep a failure close to where it happened.
  constexpr std::size_t kSlice = std::size_t{1} << 20;
  for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
    // The last slice takes what remains: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
    const std::size_t n = std::min(kSlice, bytes.size() - at);
    if (cupsWriteRequestData(handles_->http.get(), reinterpret_cast<const char*>(bytes.data() + at),
                             n) != HTTP_STATUS_CONTINUE) {
      return std::unexpected(last_error());
    }
  }
  return {};
}

std::expected<void, std::string> PdfJob::finish() {
  if (!handles_ || !handles_->document_open) {
    return std::unexpected(std::string("belge açık değil"));
  }
  // Cleared before the call, so the request is finished once whatever the outcome. If the call
  // fails, `done` stays false and the destructor still cancels the job.
  handles_->document_open = false;
  if (cupsFinishDestDocument(handles_->http.get(), handles_->dest.get(), handles_->info.get()) >
      IPP_STATUS_OK_EVENTS_COMPLETE) {
    return std::unexpected(last_error());
  }
  handles_->done = true;
  return {};
}

void PdfJob::cancel() {
  if (!handles_ || handles_->done || handles_->job_id == 0) {
    return;
  }
  // Set before any call, so a second cancel(), such as the destructor's, returns at once.
  handles_->done = true;
  if (handles_->document_open) {
    // Ends the open request; its answer does not matter, the job goes.
    cupsFinishDestDocument(handles_->http.get(), handles_->dest.get(), handles_->info.get());
    handles_->document_open = false;
  }
  cupsCancelDestJob(handles_->http.get(), handles_->dest.get(), handles_->job_id);
}

JobState job_state(std::string_view destination, int job_id) {
  const std::size_t slash = destination.find('/');
  // Jobs are listed by queue, so the instance part of the name is cut off.
  const std::string queue(destination.substr(0, slash));
  cups_job_t* raw = nullptr;
  // The 0 asks for the jobs of all users. Finished jobs must be included, or a completed one could
  // not be told from an unknown one. If the query fails, the count is not positive, the loop is
  // skipped and the state is unknown.
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &raw, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  const std::unique_ptr<cups_job_t, JobsFree> jobs(raw, JobsFree{count});
  for (int i = 0; i < count; ++i) {
    if (raw[i].id != job_id) {
      continue;
    }
    switch (raw[i].state) {
    case IPP_JSTATE_PENDING:
      return JobState::pending;
    case IPP_JSTATE_HELD:
      return JobState::held;
    case IPP_JSTATE_PROCESSING:
      return JobState::processing;
    case IPP_JSTATE_STOPPED:
      return JobState::stopped;
    case IPP_JSTATE_CANCELED:
      return JobState::canceled;
    case IPP_JSTATE_ABORTED:
      return JobState::aborted;
    case IPP_JSTATE_COMPLETED:
      return JobState::completed;
    }
  }
  return JobState::unknown;
}

} // namespace platform::printing
