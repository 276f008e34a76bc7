// The EMF rasteriser. The record chain is walked here first (every record
// inside the data, sizes that advance and fit), so the playback library only
// ever sees a well-formed metafile of bounded size; then, in a child process
// under processor-time and memory limits, libemf2svg turns it into SVG and
// librsvg draws that onto a white cairo surface of the size the frame gives
// at 200 dpi. Only the PNG comes back.
#include "platform/metafile.h"

#include <cairo.h>
#include <fcntl.h>
#include <librsvg/rsvg.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>

#include "base/byte_reader.h"
#include "base/numeric.h"

extern "C" {
#include <emf2svg.h>
}

#if defined(__SANITIZE_ADDRESS__)
#define NR_METAFILE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NR_METAFILE_SANITIZED 1
#endif
#endif

namespace platform {
namespace {

constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;
constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF" at offset 40
constexpr std::size_t kSignatureOffset = 40;
constexpr uint32_t kMinHeaderSize = 88;
// Fields of the header record.
constexpr std::size_t kTotalSizeOffset = 48; // nBytes
constexpr std::size_t kDescriptionCharsOffset = 60;
constexpr std::size_t kDescriptionOffset = 64;
constexpr std::size_t kPaletteEntriesOffset = 68;
constexpr std::size_t kPixelFormatSizeOffset = 88;
constexpr std::size_t kPixelFormatOffset = 92;
constexpr std::size_t kOpenGlOffset = 96;
constexpr uint32_t kHeaderWithPixelFormat = 100;
constexpr float kHundredthsPerMm = 100.0f;
constexpr float kMmPerInch = 25.4f;

struct Rect {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Header {
  Rect bounds;            // device units
  Rect frame;             // hundredths of a millimetre
  std::size_t length = 0; // through the EMR_EOF record, or the whole data
  uint32_t header_size = 0;
  std::optional<std::size_t> eof_at;
};

Rect read_rect(base::ByteReader& r) {
  Rect out;
  out.left = static_cast<int32_t>(r.u32le());
  out.top = static_cast<int32_t>(r.u32le());
  out.right = static_cast<int32_t>(r.u32le());
  out.bottom = static_cast<int32_t>(r.u32le());
  return out;
}

// The header, when the bytes are an enhanced metafile whose records all lie
// inside the data and end with EMR_EOF or at the end of the data.
std::optional<Header> check_metafile(std::span<const uint8_t> bytes) {
  if (bytes.size() <= 44 || bytes.size() > kEmfMaxBytes) {
    return std::nullopt;
  }
  base::ByteReader r(bytes);
  if (!r.seek(kSignatureOffset) || r.u32le() != kEmfSignature) {
    return std::nullopt;
  }
  r.seek(0);
  const uint32_t type = r.u32le();
  const uint32_t size = r.u32le();
  if (type != kEmrHeader || size < kMinHeaderSize || size > bytes.size() || size % 4 != 0) {
    return std::nullopt;
  }
  Header h;
  h.bounds = read_rect(r);
  h.frame = read_rect(r);
  h.header_size = size;
  std::size_t at = 0;
  std::size_t records = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8 || ++records > kEmfMaxRecords) {
      return std::nullopt;
    }
    base::ByteReader rec(bytes, at);
    const uint32_t rec_type = rec.u32le();
    const uint32_t rec_size = rec.u32le();
    if (rec_size < 8 || rec_size % 4 != 0 || rec_size > bytes.size() - at) {
      return std::nullopt;
    }
    if (rec_type == kEmrEof) {
      h.eof_at = at;
      at += rec_size;
      break;
    }
    at += rec_size;
  }
  h.length = at;
  return h;
}

uint32_t at_least_one(float v) {
  const float r = std::round(v);
  return r < 1.0f ? 1u : base::saturating_cast<uint32_t>(r);
}

EmfPixelSize natural_size(const Header& h) {
  // Divided in this order, in single precision: sizes that fall on half a
  // pixel round by it.
  const auto dots = [](int64_t hundredths_mm) {
    return static_cast<float>(hundredths_mm) / kHundredthsPerMm / kMmPerInch * kEmfDotsPerInch;
  };
  const float w = dots(h.frame.right - h.frame.left);
  const float ht = dots(h.frame.bottom - h.frame.top);
  if (std::isfinite(w) && std::isfinite(ht)) {
    return {at_least_one(w), at_least_one(ht)};
  }
  return {at_least_one(static_cast<float>(h.bounds.right - h.bounds.left)),
          at_least_one(static_cast<float>(h.bounds.bottom - h.bounds.top))};
}

EmfPixelSize scaled_size(const Header& h, uint32_t max_side) {
  const EmfPixelSize natural = natural_size(h);
  const float limit = static_cast<float>(max_side);
  const float s = base::fmin(base::fmin(limit / static_cast<float>(natural.width),
                                        limit / static_cast<float>(natural.height)),
                             1.0f);
  return {at_least_one(static_cast<float>(natural.width) * s),
          at_least_one(static_cast<float>(natural.height) * s)};
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct GObjectDeleter {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};

void put_u32(std::vector<char>& bytes, std::size_t at, uint32_t v) {
  if (at + 4 <= bytes.size()) {
    for (std::size_t i = 0; i < 4; ++i) {
      bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
  }
}

// The metafile as the playback library gets it: its total size set to the
// length the record walk found, and the fields it would follow to data that
// drawing never needs (description text, pixel format, palette) cleared, so
// that no offset or count in the file can send the library past the data.
std::vector<char> sanitized(std::span<const uint8_t> bytes, const Header& h) {
  std::vector<char> copy(bytes.begin(), bytes.end());
  put_u32(copy, kTotalSizeOffset, static_cast<uint32_t>(copy.size()));
  for (std::size_t field : {kDescriptionCharsOffset, kDescriptionOffset, kPaletteEntriesOffset}) {
    put_u32(copy, field, 0);
  }
  if (h.header_size >= kHeaderWithPixelFormat) {
    put_u32(copy, kPixelFormatSizeOffset, 0);
    put_u32(copy, kPixelFormatOffset, 0);
    put_u32(copy, kOpenGlOffset, 0);
  }
  if (h.eof_at) {
    put_u32(copy, *h.eof_at + 8, 0);  // nPalEntries of EMR_EOF
    put_u32(copy, *h.eof_at + 12, 0); // offPalEntries
  }
  return copy;
}

// Seconds of wall clock after which a drawing process is ended whatever it
// does: processor time bounds the work, this only a process that waits (on a
// lock another thread of the parent held when it was forked).
constexpr unsigned kWallSeconds = 30;

void write_all(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  auto* png = static_cast<std::vector<uint8_t>*>(closure);
  png->insert(png->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// The metafile played by libemf2svg and the SVG drawn by librsvg onto a white
// cairo surface, as PNG bytes. Runs in the drawing process only.
std::optional<std::vector<uint8_t>> draw(std::vector<char>& metafile, EmfPixelSize size) {
  generatorOptions options{};
  options.nameSpace = nullptr;
  options.verbose = false;
  options.emfplus = false; // the plain EMF records that every writer includes
  options.svgDelimiter = true;
  char* svg = nullptr;
  size_t svg_length = 0;
  if (emf2svg(metafile.data(), metafile.size(), &svg, &svg_length, &options) == 0 ||
      svg == nullptr || svg_length == 0) {
    return std::nullopt;
  }
  GError* raw_error = nullptr;
  const std::unique_ptr<RsvgHandle, GObjectDeleter> handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg), svg_length, &raw_error));
  const std::unique_ptr<GError, GErrorDeleter> error(raw_error);
  if (!handle) {
    return std::nullopt;
  }
  const auto w = static_cast<int>(size.width);
  const auto h = static_cast<int>(size.height);
  // RGB24: no alpha channel, so the PNG is 8-bit RGB without transparency.
  const std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return std::nullopt;
  }
  {
    const std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1.0, 1.0, 1.0);
    cairo_paint(cr.get());
    const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(w), static_cast<double>(h)};
    GError* render_error = nullptr;
    const bool drawn =
        rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &render_error);
    const std::unique_ptr<GError, GErrorDeleter> render_owned(render_error);
    if (!drawn || cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
      return std::nullopt;
    }
  }
  cairo_surface_flush(surface.get());
  std::vector<uint8_t> png;
  if (cairo_surface_write_to_png_stream(surface.get(), append_png, &png) != CAIRO_STATUS_SUCCESS ||
      png.empty()) {
    return std::nullopt;
  }
  return png;
}

// The address space this process has mapped, from /proc/self/statm.
std::optional<uint64_t> mapped_bytes() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  char text[64] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  uint64_t pages = 0;
  bool any = false;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    pages = pages * 10 + static_cast<uint64_t>(text[i] - '0');
    any = true;
  }
  if (!any) {
    return std::nullopt;
  }
  return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// What the drawing process sets up before it touches the metafile: its
// output, the limits, and default actions for the signals they send,
// whatever the forking thread had blocked or the parent had installed.
void limit_drawing_process(unsigned cpu_seconds) {
  // What the libraries print as they fail (a refused allocation, a bad
  // record) is not the user's business, nor the parent's log's.
  if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  for (int sig : {SIGXCPU, SIGALRM, SIGPIPE}) {
    ::signal(sig, SIG_DFL);
  }
  sigset_t unblock;
  sigemptyset(&unblock);
  for (int sig : {SIGXCPU, SIGALRM, SIGPIPE}) {
    sigaddset(&unblock, sig);
  }
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  // SIGXCPU at the soft limit, SIGKILL a second later should it be caught.
  const rlimit cpu{cpu_seconds, cpu_seconds + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
#if !defined(NR_METAFILE_SANITIZED)
  // The parent's mappings stay; what the drawing adds is bounded. (Under
  // AddressSanitizer the shadow memory makes address space no measure.)
  if (const auto mapped = mapped_bytes()) {
    const rlim_t cap = *mapped + kEmfChildMemoryBytes;
    const rlimit as{cap, cap};
    ::setrlimit(RLIMIT_AS, &as);
  }
#endif
  ::alarm(kWallSeconds);
}

double cpu_seconds_of(const rusage& usage) {
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

uint32_t be32(std::span<const uint8_t> b, std::size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

// Whether the bytes start as a PNG of exactly the size asked for.
bool is_png_of(std::span<const uint8_t> png, EmfPixelSize size) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return png.size() > 33 && std::equal(std::begin(kSignature), std::end(kSignature), png.begin()) &&
         be32(png, 12) == 0x49484452 /* IHDR */ && be32(png, 16) == size.width &&
         be32(png, 20) == size.height;
}

// The largest PNG a picture of this size can honestly be: its 8-bit RGB rows
// with their filter bytes, stored without compression, and the chunks.
std::size_t png_cap(EmfPixelSize size) {
  const std::size_t raw = std::size_t{size.height} * (1 + std::size_t{3} * size.width);
  return raw + raw / 64 + (std::size_t{64} << 10);
}

struct Drawn {
  std::optional<std::vector<uint8_t>> png;
  double cpu_seconds = 0;
};

// libemf2svg trusts more of a metafile than the record walk can vouch for,
// and librsvg's cost grows with what the SVG holds: a metafile from a Word
// file must cost at most its picture, never the program and the documents
// open in it. The whole drawing runs in a child process (which also keeps the
// libraries' global state apart), within `cpu_seconds` of processor time and
// kEmfChildMemoryBytes more memory, and only the PNG comes back, through a
// pipe, capped at the size such a picture can have.
Drawn draw_in_child(std::vector<char>& metafile, EmfPixelSize size, unsigned cpu_seconds) {
  // Registered in the parent, once: the drawing process then never takes
  // GLib's type lock to write, which another thread of the parent may have
  // held at the fork (the wall-clock limit ends a child caught so anyway).
  static std::once_flag types;
  std::call_once(types, [] { (void)rsvg_handle_get_type(); });
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return {};
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {};
  }
  if (pid == 0) {
    ::close(fds[0]);
    limit_drawing_process(cpu_seconds);
    const auto png = draw(metafile, size);
    if (!png) {
      ::_exit(1);
    }
    write_all(fds[1], png->data(), png->size());
    ::_exit(0);
  }
  ::close(fds[1]);
  const std::size_t cap = png_cap(size);
  std::vector<uint8_t> png;
  bool too_large = false;
  uint8_t buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    if (png.size() + static_cast<std::size_t>(n) > cap) {
      too_large = true;
      ::kill(pid, SIGKILL);
      break;
    }
    png.insert(png.end(), buffer, buffer + n);
  }
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  Drawn out;
  out.cpu_seconds = cpu_seconds_of(usage);
  if (!too_large && WIFEXITED(status) && WEXITSTATUS(status) == 0 && is_png_of(png, size)) {
    out.png = std::move(png);
  }
  return out;
}

} // namespace

std::optional<EmfPixelSize> emf_pixel_size(std::span<const uint8_t> metafile, uint32_t max_side) {
  const auto header = check_metafile(metafile);
  if (!header) {
    return std::nullopt;
  }
  return scaled_size(*header, max_side);
}

std::optional<std::vector<uint8_t>> emf_to_png(std::span<const uint8_t> metafile, EmfBudget& budget,
                                               uint32_t max_side) {
  const auto header = check_metafile(metafile);
  if (!header) {
    return std::nullopt;
  }
  const double left = std::floor(budget.cpu_seconds_left());
  if (left < 1.0) {
    return std::nullopt;
  }
  const unsigned cpu_seconds =
      left < static_cast<double>(kEmfCpuSeconds) ? static_cast<unsigned>(left) : kEmfCpuSeconds;
  // The library takes a mutable buffer.
  std::vector<char> copy = sanitized(metafile.first(header->length), *header);
  Drawn drawn = draw_in_child(copy, scaled_size(*header, max_side), cpu_seconds);
  budget.spend(drawn.cpu_seconds);
  return std::move(drawn.png);
}

std::optional<std::vector<uint8_t>> emf_to_png(std::span<const uint8_t> metafile,
                                               uint32_t max_side) {
  EmfBudget budget(kEmfCpuSeconds);
  return emf_to_png(metafile, budget, max_side);
}

} // namespace platform
