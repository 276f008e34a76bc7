// The save-time optimisation of a document's pictures and the preparation
// of inserted ones.
#include "app/services/imgopt.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "base/base64.h"
#include "base/numeric.h"
#include "base/zip.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"
#include "udf-model/attr_keys.h"

namespace norvak_app {

// Shrinks the pictures stored as base64 in a document, and prepares single picture files for
// insertion. A document passes through a signature test, a parse, a walk over its elements that
// re-encodes pictures in place, a write and a read-back check. Each step that fails or gains
// nothing leads back to the input bytes. One OptimizeReport is handed down the walk and collects
// the counts, and its converted count decides whether the document is written at all. Insertion
// shares the photo test, the target width and the encoder choice with that path.
void to_json(ipc::OrderedJson& j, const ImageOut& image) {
  j = ipc::OrderedJson::object();
  j["data_base64"] = image.data_base64;
  j["w_pt"] = image.w_pt;
  j["h_pt"] = image.h_pt;
}

namespace imgopt {
namespace {

using udf_model::Element;

constexpr std::string_view kImageName = "image";
constexpr std::string_view kImageData = udf_model::kImageDataKey;
constexpr std::string_view kWidth = "width";
constexpr std::string_view kHeight = "height";
constexpr std::string_view kLatexSource = "latexSource";
constexpr std::string_view kBarcodeData = "barcodeData";

// Bytes that do not open as a zip count as unsigned, and so does a zip whose sign.sgn entry is
// absent or cannot be opened.
bool is_signed_zip(std::span<const uint8_t> bytes) {
  auto zip = base::ZipReader::open(bytes);
  if (!zip) {
    return false;
  }
  const auto index = zip->find("sign.sgn");
  return index && zip->open_entry(*index).has_value();
}

// An attribute read as a 32-bit decimal number; nothing when absent or not
// a number. A leading "+" is taken, white space is not.
std::optional<float> number_attr(const udf_model::AttrMap& attrs, std::string_view key) {
  const auto it = attrs.find(key);
  if (it == attrs.end()) {
    return std::nullopt;
  }
  std::string_view text = it->second.view();
  // std::from_chars rejects a leading "+", so "+12.5" is cut to "12.5". "+-3" is left whole and
  // therefore fails instead of reading as -3.
  if (text.starts_with('+') && text.size() > 1 && text[1] != '-') {
    text.remove_prefix(1);
  }
  float value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text: "12pt" stops at "p" and gives nothing.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// The pixel size of an image's picture, when it reads and neither side is 0.
std::optional<std::pair<uint32_t, uint32_t>> picture_size(std::string_view base64) {
  const auto file = decode_base64(base64);
  const auto header = read_picture_header(file);
  // The header is enough for the size. A width of 0 must not get through, because the caller
  // divides the height by it.
  if (!header || header->decoded_bytes > kMaxPictureBytes || header->width == 0 ||
      header->height == 0) {
    return std::nullopt;
  }
  return std::pair{header->width, header->height};
}

// The document rule for one image element.
void optimize_image(udf_model::AttrMap& attrs, OptimizeReport& report) {
  const auto data = attrs.find(kImageData);
  if (data == attrs.end()) {
    return;
  }
  const uint64_t old_length = data->second.size();
  ++report.total;
  // From here on each way out adds to report.after once, the old length when the picture stays or
  // the new one when it is replaced, so before and after cover the same images.
  report.before += old_length;
  if (attrs.contains(kLatexSource) || attrs.contains(kBarcodeData)) {
    report.after += old_length;
    return;
  }
  auto width = number_attr(attrs, kWidth);
  auto height = number_attr(attrs, kHeight);
  // With neither side given there is no shown size to measure the resolution against.
  if (!width && !height) {
    report.after += old_length;
    return;
  }
  if (!width || !height) {
    const auto size = picture_size(data->second.view());
    if (!size) {
      report.after += old_length;
      return;
    }
    // Height over width: a picture of 800 × 600 pixels has ratio 0.75, so a width of 200 gives
    // height 150, and a height of 150 gives width 200.
    const float ratio = static_cast<float>(size->second) / static_cast<float>(size->first);
    if (!height) {
      height = ratio * *width;
    } else {
      // The lower bound on the ratio keeps the divisor away from zero for extremely wide pictures.
      width = *height / base::fmax(ratio, kSmallestAspectRatio);
    }
    // The completed sizes stay in the element even when the picture is then kept, but they reach
    // the returned bytes only if some picture of the document is converted.
    attrs.insert_or_assign(std::string(kWidth), format_dimension(*width));
    attrs.insert_or_assign(std::string(kHeight), format_dimension(*height));
  }
  // The data is looked up again because the inserts above may have invalidated the iterator taken
  // at the start.
  auto fresh = reencode_embedded(attrs.find(kImageData)->second.view(), *width);
  if (!fresh) {
    report.after += old_length;
    return;
  }
  report.after += fresh->size();
  ++report.converted;
  attrs.insert_or_assign(std::string(kImageData), std::move(*fresh));
}

// The pixel width for a shown width: round(width / 72 × 300), saturating.
uint32_t target_width(float width_pt) {
  // A picture shown 144 points wide gets 144 / 72 × 300 = 600 pixels.
  return base::round_to<uint32_t>(width_pt / 72.0f * kTargetDpi);
}

// PNG for transparent or drawn pictures, JPEG for photographs.
std::optional<std::vector<uint8_t>> encode_by_kind(const Picture& picture, bool transparent,
                                                   bool photo) {
  // Transparency outweighs the photo test because JPEG has no alpha channel.
  return transparent || !photo ? encode_png(picture) : encode_jpeg(picture);
}

} // namespace

std::vector<uint8_t> decode_base64(std::string_view text) {
  // Without a "=" find gives npos, and substr then keeps the whole text.
  return base::base64_decode_lenient(text.substr(0, text.find('=')));
}

std::string format_dimension(float value) {
  // Handled first because NaN fails the comparison below and would be left to printf's own
  // spelling.
  if (std::isnan(value)) {
    return "NaN";
  }
  const float whole = std::round(value);
  // 12.004 becomes "12", 12.25 stays "12.25" and 12.5 becomes "12.50".
  if (std::fabs(value - whole) < kIntegralTolerance) {
    return std::to_string(base::saturating_cast<int64_t>(whole));
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
  return buf;
}

// Counts the distinct colours among evenly spaced pixels and calls the picture a photo when they
// exceed a quarter of the samples. At 1000 × 800 pixels the step is 40, giving 20000 samples, so
// more than 5000 colours are needed.
bool looks_like_photo(const Picture& p) {
  if (p.width < 2 || p.height < 2 || p.channels == 0) {
    return false;
  }
  const uint64_t pixels = uint64_t{p.width} * p.height;
  // Small pictures divide to 0; the minimum of 1 keeps the loop moving and makes it read each
  // pixel.
  const uint64_t step = std::max<uint64_t>(1, pixels / kPhotoSamples);
  std::unordered_set<uint32_t> colours;
  uint64_t samples = 0;
  for (uint64_t i = 0; i < pixels; i += step) {
    const uint8_t* s = p.samples.data() + i * p.channels;
    // With one or two channels the first serves as red, green and blue. That allows at most 256
    // colours, so from 1024 samples on such a picture cannot pass the threshold.
    const bool grey = p.channels < 3;
    const uint32_t r = s[0];
    const uint32_t g = grey ? s[0] : s[1];
    const uint32_t b = grey ? s[0] : s[2];
    colours.insert(r * 65536 + g * 256 + b);
    ++samples;
  }
  return samples > 0 &&
         static_cast<double>(colours.size()) / static_cast<double>(samples) > kPhotoThreshold;
}

// Must visit the same places as optimize_elements, because optimize_parsed compares this count
// before and after writing. An image counts only as an inline item of a paragraph, including
// paragraphs inside table cells and the children of other elements.
uint64_t count_images(std::span<const Element> elements) {
  uint64_t n = 0;
  for (const Element& e : elements) {
    if (const auto* p = e.paragraph()) {
      for (const auto& item : p->inlines) {
        const auto* other = item.other();
        n += other != nullptr && other->name == kImageName ? 1 : 0;
      }
    } else if (const auto* t = e.table()) {
      for (const auto& row : t->rows) {
        for (const auto& cell : row.cells) {
          n += count_images(cell.elements);
        }
      }
    } else if (const auto* o = e.other()) {
      n += count_images(o->children);
    }
  }
  return n;
}

// Changes attributes in place and neither adds nor removes elements, so the image count stays the
// same.
void optimize_elements(std::vector<Element>& elements, OptimizeReport& report) {
  for (Element& e : elements) {
    if (auto* p = e.paragraph()) {
      for (auto& item : p->inlines) {
        if (auto* other = item.other(); other != nullptr && other->name == kImageName) {
          optimize_image(other->attrs, report);
        }
      }
    } else if (auto* t = e.table()) {
      for (auto& row : t->rows) {
        for (auto& cell : row.cells) {
          optimize_elements(cell.elements, report);
        }
      }
    } else if (auto* o = e.other()) {
      optimize_elements(o->children, report);
    }
  }
}

std::optional<std::string> reencode_embedded(std::string_view base64, float width_pt) {
  // 40000 base64 characters hold about 30000 bytes; shorter data is not even decoded.
  if (base64.size() < kSmallestImageChars) {
    return std::nullopt;
  }
  const std::vector<uint8_t> file = decode_base64(base64);
  auto picture = read_picture(file);
  if (!picture) {
    return std::nullopt;
  }
  // Both tests look at the original pixels, since downscaling blends neighbours and could change
  // the colour count.
  const bool transparent = any_transparent(*picture);
  const bool photo = looks_like_photo(*picture);
  // A width of 1 point or less, or NaN, rules out downscaling, but a picture that is not a JPEG
  // may still shrink through re-encoding.
  const bool usable_width = width_pt > kSmallestUsableWidthPt;
  const uint32_t target = usable_width ? target_width(width_pt) : 0;
  const bool jpeg = file.size() >= 4 && file[0] == 0xFF && file[1] == 0xD8;
  if (jpeg) {
    // A JPEG that needs no downscale is never encoded again.
    if (!usable_width || picture->width <= target) {
      return std::nullopt;
    }
    *picture = downscale_to_width(*picture, target);
  } else if (usable_width && target != 0 && picture->width > target) {
    *picture = downscale_to_width(*picture, target);
  }
  const auto encoded = encode_by_kind(*picture, transparent, photo);
  if (!encoded) {
    return std::nullopt;
  }
  std::string text = base::base64_encode(*encoded);
  // The base64 lengths are compared, and a tie keeps the old data.
  if (text.size() >= base64.size()) {
    return std::nullopt;
  }
  return text;
}

std::optional<ImageOut> prepare_inserted_image(std::span<const uint8_t> file,
                                               float largest_width_pt) {
  auto picture = read_picture(file);
  if (!picture) {
    return std::nullopt;
  }
  // Pixels are taken as 96 per inch: 1000 × 500 pixels are 750 × 375 points. With a limit of 500
  // points they are shown at 500 × 250.
  const float natural_w = static_cast<float>(picture->width) * 72.0f / 96.0f;
  const float natural_h = static_cast<float>(picture->height) * 72.0f / 96.0f;
  float shown_w = natural_w;
  float shown_h = natural_h;
  if (largest_width_pt < natural_w) {
    shown_w = largest_width_pt;
    shown_h = natural_h * largest_width_pt / natural_w;
  }
  const bool transparent = any_transparent(*picture);
  const bool photo = looks_like_photo(*picture);
  // At 500 points the target is 2083 pixels, so a picture 4000 pixels wide is reduced and one 1000
  // wide keeps its pixels.
  const uint32_t target = target_width(shown_w);
  if (target != 0 && picture->width > target) {
    *picture = downscale_to_width(*picture, target);
  }
  const auto encoded = encode_by_kind(*picture, transparent, photo);
  if (!encoded) {
    return std::nullopt;
  }
  // A view only: it refers to the encoded result or to the caller's file, and both outlive the
  // base64 call.
  const std::span<const uint8_t> chosen =
      encoded->size() < file.size() ? std::span<const uint8_t>(*encoded) : file;
  return ImageOut{base::base64_encode(chosen), shown_w, shown_h};
}

Optimized optimize_parsed(std::span<const uint8_t> bytes, udf_model::Document document) {
  const auto unchanged = [&](OptimizeReport report) {
    return Optimized{std::vector<uint8_t>(bytes.begin(), bytes.end()), report};
  };
  OptimizeReport report;
  // Repeated here because a caller with a parsed document does not pass through optimize_udf.
  if (is_signed_zip(bytes)) {
    report.skipped_signed = true;
    return unchanged(report);
  }
  // Both values must be taken before the walk, as they are what the read-back is compared with.
  const std::string text = document.text;
  const uint64_t images = count_images(document.elements);
  optimize_elements(document.elements, report);
  // Writing without a conversion could still alter the file's bytes, so the input is returned as
  // it came.
  if (report.converted == 0) {
    return unchanged(report);
  }
  auto written = udf_io::write::write_udf(document);
  if (!written) {
    report.converted = 0;
    return unchanged(report);
  }
  // The new bytes are written only when they read back as the same
  // document: the same text, as many pictures.
  const auto again = udf_io::parse_udf(*written);
  if (!again || again->text != text || count_images(again->elements) != images) {
    report.converted = 0;
    return unchanged(report);
  }
  return Optimized{std::move(*written), report};
}

Optimized optimize_udf(std::span<const uint8_t> bytes) {
  // Tested before parsing, so a signed file costs no parse.
  if (is_signed_zip(bytes)) {
    OptimizeReport report;
    report.skipped_signed = true;
    return Optimized{std::vector<uint8_t>(bytes.begin(), bytes.end()), report};
  }
  auto document = udf_io::parse_udf(bytes);
  if (!document) {
    return Optimized{std::vector<uint8_t>(bytes.begin(), bytes.end()), {}};
  }
  return optimize_parsed(bytes, std::move(*document));
}

void to_json(ipc::OrderedJson& j, const OptimizeReport& r) {
  j = ipc::OrderedJson::object();
  j["total"] = r.total;
  j["converted"] = r.converted;
  j["before"] = r.before;
  j["after"] = r.after;
  j["skipped_signed"] = r.skipped_signed;
}

} // namespace imgopt
} // namespace norvak_app
