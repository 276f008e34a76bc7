// Reading (stb for PNG, JPEG, GIF and BMP; libtiff for TIFF), resizing and
// writing pictures for image optimisation.
#include "app/services/picture.h"

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "app/services/picture_stb.h"
#include "snapshot/canvas.h"
#include "udf-pdf/image_object.h"

namespace norvak_app::imgopt {
namespace {

// ---- TIFF from memory ----

struct MemoryFile {
  std::span<const uint8_t> bytes;
  uint64_t at = 0;
};

tmsize_t tiff_read(thandle_t h, void* out, tmsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  if (size <= 0 || f->at >= f->bytes.size()) {
    return 0;
  }
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), f->bytes.size() - f->at);
  std::memcpy(out, f->bytes.data() + f->at, n);
  f->at += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) {
  return 0;
}
toff_t tiff_seek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  uint64_t base = 0;
  if (whence == SEEK_CUR) {
    base = f->at;
  } else if (whence == SEEK_END) {
    base = f->bytes.size();
  }
  f->at = base + offset;
  return f->at;
}
int tiff_close(thandle_t) {
  return 0;
}
toff_t tiff_size(thandle_t h) {
  return static_cast<MemoryFile*>(h)->bytes.size();
}
int tiff_map(thandle_t, void**, toff_t*) {
  return 0;
}
void tiff_unmap(thandle_t, void*, toff_t) {}

struct TiffClose {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

bool is_tiff(std::span<const uint8_t> f) {
  return f.size() >= 4 && ((f[0] == 'I' && f[1] == 'I' && f[2] == 42 && f[3] == 0) ||
                           (f[0] == 'M' && f[1] == 'M' && f[2] == 0 && f[3] == 42));
}

// libtiff reports through global handlers; pictures from documents are
// strangers, so their complaints go nowhere.
void quiet_libtiff() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// libtiff sizes its own buffers (strips, tiles, tables, codec state) from
// fields of the file; none of them may take more than a whole picture may.
std::unique_ptr<TIFF, TiffClose> open_tiff(MemoryFile& file) {
  quiet_libtiff();
  std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) {
    return nullptr;
  }
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxPictureBytes));
  return std::unique_ptr<TIFF, TiffClose>(
      TIFFClientOpenExt("bellek", "rm", &file, tiff_read, tiff_write, tiff_seek, tiff_close,
                        tiff_size, tiff_map, tiff_unmap, options.get()));
}

// Sizes from a file's fields, which may claim any size: past 2^64 they are
// simply too large.
uint64_t saturating_mul(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}
uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? UINT64_MAX : r;
}

// Colour and alpha are all the reader gives out: four samples (CMYK), five
// with alpha. A file that claims more is no picture of ours, and its
// strips would cost as many times the pixels.
constexpr uint16_t kMaxTiffSamples = 4;

// Channels of the TIFF's own format: grey (with alpha) stays grey, anything
// else is colour; an extra sample is alpha. Nothing for a picture with more
// samples than colour and alpha need.
std::optional<PictureHeader> tiff_header(TIFF* tif) {
  uint32_t w = 0, h = 0;
  uint16_t photometric = PHOTOMETRIC_RGB, extra_count = 0, samples = 1,
           planar = PLANARCONFIG_CONTIG;
  uint16_t* extra = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) ||
      w == 0 || h == 0) {
    return std::nullopt;
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  const bool alpha = extra_count > 0;
  // libtiff names samples beyond the colour ones extra (unspecified) itself
  // when the file does not: only a declared alpha earns the fifth sample.
  const bool declared_alpha =
      extra != nullptr && std::any_of(extra, extra + extra_count, [](uint16_t kind) {
        return kind == EXTRASAMPLE_ASSOCALPHA || kind == EXTRASAMPLE_UNASSALPHA;
      });
  if (samples == 0 || samples > kMaxTiffSamples + (declared_alpha ? 1 : 0)) {
    return std::nullopt;
  }
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  const uint32_t channels = grey ? (alpha ? 2 : 1) : (alpha ? 4 : 3);
  PictureHeader header{w, h, channels, 0};
  // What the reader holds at once: libtiff's RGBA raster (4 bytes a pixel,
  // whatever the format), and either one strip or tile in the file's own
  // samples and bits (one per plane when the planes are stored apart) or
  // the picture in its own channels, made from the raster afterwards.
  const uint64_t unit = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
  if (unit == 0) {
    return std::nullopt;
  }
  const uint64_t pixels = uint64_t{w} * h;
  const uint64_t units = saturating_mul(unit, planar == PLANARCONFIG_SEPARATE ? samples : 1);
  header.decoded_bytes =
      saturating_add(saturating_mul(pixels, 4), std::max(units, saturating_mul(pixels, channels)));
  return header;
}

std::optional<Picture> tiff_decode(std::span<const uint8_t> bytes, uint64_t max_bytes) {
  MemoryFile file{bytes, 0};
  auto tif = open_tiff(file);
  if (!tif) {
    return std::nullopt;
  }
  const auto header = tiff_header(tif.get());
  if (!header || header->decoded_bytes > max_bytes) {
    return std::nullopt;
  }
  std::vector<uint32_t> raster(std::size_t{header->width} * header->height);
  if (!TIFFReadRGBAImageOriented(tif.get(), header->width, header->height, raster.data(),
                                 ORIENTATION_TOPLEFT, 0)) {
    return std::nullopt;
  }
  Picture p{header->width, header->height, header->channels, {}};
  p.samples.resize(raster.size() * p.channels);
  uint8_t* out = p.samples.data();
  for (uint32_t px : raster) {
    const uint8_t r = TIFFGetR(px), g = TIFFGetG(px), b = TIFFGetB(px), a = TIFFGetA(px);
    switch (p.channels) {
    case 1:
      *out++ = r;
      break;
    case 2:
      *out++ = r;
      *out++ = a;
      break;
    case 3:
      *out++ = r;
      *out++ = g;
      *out++ = b;
      break;
    default:
      *out++ = r;
      *out++ = g;
      *out++ = b;
      *out++ = a;
    }
  }
  return p;
}

// ---- Area averaging ----

// For each output index, the source indices it covers and their weights
// (overlap lengths, summing to the scale factor).
struct Span {
  uint32_t first = 0;
  std::vector<double> weights;
};

std::vector<Span> area_spans(uint32_t src, uint32_t dst) {
  std::vector<Span> spans(dst);
  const double scale = static_cast<double>(src) / dst;
  for (uint32_t i = 0; i < dst; ++i) {
    const double lo = i * scale;
    const double hi = std::min<double>(src, (i + 1) * scale);
    const uint32_t first = std::min(static_cast<uint32_t>(lo), src - 1);
    Span s{first, {}};
    for (uint32_t j = first; j < src && j < hi; ++j) {
      s.weights.push_back(std::min<double>(j + 1, hi) - std::max<double>(j, lo));
    }
    if (s.weights.empty()) {
      s.weights.push_back(1.0);
    }
    spans[i] = std::move(s);
  }
  return spans;
}

// The pixels as RGB (`out` 3) or RGBA (`out` 4): grey repeated, alpha
// dropped or, where there is none, opaque.
std::vector<uint8_t> with_channels(const Picture& p, uint32_t out) {
  const std::size_t n = std::size_t{p.width} * p.height;
  std::vector<uint8_t> result(n * out);
  const bool grey = p.channels < 3;
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t* s = p.samples.data() + i * p.channels;
    uint8_t* d = result.data() + i * out;
    d[0] = s[0];
    d[1] = grey ? s[0] : s[1];
    d[2] = grey ? s[0] : s[2];
    if (out == 4) {
      d[3] = p.has_alpha() ? s[p.channels - 1] : 255;
    }
  }
  return result;
}

uint8_t to_byte(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

std::optional<PictureHeader> read_picture_header(std::span<const uint8_t> file) {
  if (is_tiff(file)) {
    MemoryFile memory{file, 0};
    auto tif = open_tiff(memory);
    return tif ? tiff_header(tif.get()) : std::nullopt;
  }
  return internal::stb_header(file);
}

std::optional<Picture> read_picture(std::span<const uint8_t> file, uint64_t max_bytes) {
  if (is_tiff(file)) {
    return tiff_decode(file, max_bytes);
  }
  const auto header = internal::stb_header(file);
  if (!header || header->decoded_bytes > max_bytes) {
    return std::nullopt;
  }
  return internal::stb_decode(file);
}

std::vector<uint8_t> to_rgb(const Picture& p) {
  return with_channels(p, 3);
}

std::vector<uint8_t> to_rgba(const Picture& p) {
  return with_channels(p, 4);
}

bool any_transparent(const Picture& p) {
  if (!p.has_alpha()) {
    return false;
  }
  for (std::size_t i = p.channels - 1; i < p.samples.size(); i += p.channels) {
    if (p.samples[i] != 255) {
      return true;
    }
  }
  return false;
}

Picture downscale_to_width(const Picture& p, uint32_t width) {
  if (width == 0 || p.width == 0 || p.height == 0) {
    return p;
  }
  const double h = std::round(static_cast<double>(p.height) * width / p.width);
  const auto height = static_cast<uint32_t>(std::max(1.0, h));
  const uint32_t c = p.channels;
  const auto xs = area_spans(p.width, width);
  const auto ys = area_spans(p.height, height);
  // One source row averaged across, kept while the output rows that cover
  // it are made (a source row lies under at most two of them): memory for
  // two rows, not for the whole picture.
  std::vector<double> across(std::size_t{width} * c);
  uint32_t across_row = UINT32_MAX;
  const auto average_across = [&](uint32_t y) {
    if (y == across_row) {
      return;
    }
    across_row = y;
    const uint8_t* row = p.samples.data() + std::size_t{y} * p.width * c;
    for (uint32_t x = 0; x < width; ++x) {
      const Span& s = xs[x];
      double* out = across.data() + std::size_t{x} * c;
      std::fill(out, out + c, 0.0);
      double total = 0;
      for (std::size_t j = 0; j < s.weights.size(); ++j) {
        const uint8_t* px = row + (std::size_t{s.first} + j) * c;
        for (uint32_t k = 0; k < c; ++k) {
          out[k] += px[k] * s.weights[j];
        }
        total += s.weights[j];
      }
      for (uint32_t k = 0; k < c; ++k) {
        out[k] /= total;
      }
    }
  };
  Picture result{width, height, c, std::vector<uint8_t>(std::size_t{width} * height * c)};
  std::vector<double> acc(across.size());
  for (uint32_t y = 0; y < height; ++y) {
    const Span& s = ys[y];
    std::fill(acc.begin(), acc.end(), 0.0);
    double total = 0;
    for (std::size_t j = 0; j < s.weights.size(); ++j) {
      average_across(s.first + static_cast<uint32_t>(j));
      for (std::size_t i = 0; i < acc.size(); ++i) {
        acc[i] += across[i] * s.weights[j];
      }
      total += s.weights[j];
    }
    uint8_t* out = result.samples.data() + std::size_t{y} * width * c;
    for (std::size_t i = 0; i < acc.size(); ++i) {
      out[i] = to_byte(acc[i] / total);
    }
  }
  return result;
}

std::optional<std::vector<uint8_t>> encode_png(const Picture& p) {
  auto png = snapshot::encode_png(p.samples, p.width, p.height, p.channels);
  if (!png) {
    return std::nullopt;
  }
  return std::move(*png);
}

std::optional<std::vector<uint8_t>> encode_jpeg(const Picture& p) {
  const std::vector<uint8_t> rgb = p.channels == 3 ? p.samples : to_rgb(p);
  return udf_pdf::export_::encode_jpeg(rgb, p.width, p.height);
}

} // namespace norvak_app::imgopt
