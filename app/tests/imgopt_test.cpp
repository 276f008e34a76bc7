// Image optimisation: which pictures are left alone, which are shrunk and
// into what (ImageMagick's identify reads every result), the size rules of
// width and height, the verification that keeps the input when the written
// document would read back differently, and the header check that refuses
// a picture too large to decode before anything is allocated for it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <functional>

#include "app/services/imgopt.h"
#include "app/tests/command_fixtures.h"
#include "base/testing/peer.h"
#include "snapshot/canvas.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"

#if defined(__SANITIZE_ADDRESS__)
#define NR_TEST_SANITIZED 1
// A single request beyond 1 GiB is a fault here: ASan stops at it (no test
// of this program needs as much), where RLIMIT_AS cannot serve.
extern "C" const char* __asan_default_options() {
  return "max_allocation_size_mb=1024";
}
#endif

namespace {

using namespace norvak_app::imgopt;
using app_testing::ImageSpec;
using base::testing::TempDir;

// identify's "<format> <width> <height> <channels>" of a picture file.
std::string identify(const TempDir& dir, std::span<const uint8_t> file) {
  const std::string path = dir.file("picture.bin");
  base::testing::write_file(path, std::vector<uint8_t>(file.begin(), file.end()));
  auto r = base::testing::run_command("identify -format '%m %w %h %[channels]' '" + path + "'");
  return r.status == 0 ? r.output : "identify failed: " + r.output;
}

// The attribute `key` of every top-level image of a UDF file, in document
// order ("<yok>" where an image has none).
std::vector<std::string> image_attrs(std::span<const uint8_t> udf, std::string_view key) {
  auto doc = udf_io::parse_udf(udf);
  std::vector<std::string> out;
  for (const auto& e : doc ? doc->elements : std::vector<udf_model::Element>()) {
    const auto* p = e.paragraph();
    for (const auto& item : p != nullptr ? p->inlines : std::vector<udf_model::Inline>()) {
      if (const auto* o = item.other(); o != nullptr && o->name == "image") {
        const auto it = o->attrs.find(key);
        out.push_back(it == o->attrs.end() ? "<yok>" : std::string(it->second.view()));
      }
    }
  }
  return out;
}

std::vector<std::string> image_data(std::span<const uint8_t> udf) {
  return image_attrs(udf, "imageData");
}

std::string attr_of_first_image(std::span<const uint8_t> udf, std::string_view key) {
  const auto values = image_attrs(udf, key);
  return values.empty() ? "<resim yok>" : values.front();
}

// The document came back as it was, its images counted, none converted.
void expect_left_alone(const Optimized& out, const std::vector<uint8_t>& udf, uint64_t total) {
  EXPECT_EQ(out.bytes, udf);
  EXPECT_EQ(out.report.converted, 0u);
  EXPECT_EQ(out.report.total, total);
}

std::string b64(std::span<const uint8_t> file) {
  return base::base64_encode(file);
}

TEST(Optimize, ASignedDocumentComesBackByteForByte) {
  const auto photo = app_testing::jpeg_of(app_testing::photo_picture(1600, 900));
  const std::string xml = app_testing::content_with_images({{photo, " width=\"50\""}});
  const auto udf = app_testing::zip_of({{"content.xml", xml}, {"sign.sgn", "imza"}});
  const Optimized out = optimize_udf(udf);
  EXPECT_EQ(out.bytes, udf);
  EXPECT_EQ(out.report, (OptimizeReport{0, 0, 0, 0, true}));
}

TEST(Optimize, SmallFormulaBarcodeAndDatalessImagesStay) {
  // A PNG of exactly 30,000 base64 characters: padded after IEND, which
  // every decoder ignores.
  auto small = app_testing::png_of(app_testing::photo_picture(60, 40));
  ASSERT_LT(small.size(), 22500u);
  small.resize(22500, 0);
  ASSERT_EQ(b64(small).size(), 30000u);
  const auto big = app_testing::jpeg_of(app_testing::photo_picture(3000, 1500));
  const uint64_t big_len = b64(big).size();
  const auto udf = app_testing::udf_of(app_testing::content_with_images({
      {small, " width=\"10\" height=\"5\""},
      {big, " width=\"40\" height=\"20\" latexSource=\"x^2\""},
      {big, " width=\"40\" height=\"20\" barcodeData=\"12345\""},
      {{}, " width=\"40\" height=\"20\""},
  }));
  const Optimized out = optimize_udf(udf);
  EXPECT_EQ(out.bytes, udf);
  EXPECT_EQ(out.report, (OptimizeReport{3, 0, 30000 + 2 * big_len, 30000 + 2 * big_len, false}));
}

TEST(Optimize, AFourThousandPixelPhotoShownTwoHundredPointsWideBecomesA833PixelJpeg) {
  TempDir dir;
  const auto photo = app_testing::jpeg_of(app_testing::photo_picture(4000, 2250));
  const auto udf = app_testing::udf_of(app_testing::content_with_images(
      {{photo, " width=\"200\" height=\"112.5\""}, {{}, " width=\"9\" height=\"9\""}}));
  const Optimized out = optimize_udf(udf);
  ASSERT_EQ(out.report.converted, 1u);
  EXPECT_EQ(out.report.total, 1u);
  EXPECT_EQ(out.report.before, b64(photo).size());
  const auto data = image_data(out.bytes);
  ASSERT_EQ(data.size(), 2u); // the image without data is still there
  EXPECT_EQ(out.report.after, data[0].size());
  EXPECT_LT(out.report.after, out.report.before);
  EXPECT_EQ(identify(dir, decode_base64(data[0])), "JPEG 833 469 srgb");
  // The rest of the document is as it was.
  EXPECT_EQ(udf_io::parse_udf(out.bytes)->text, udf_io::parse_udf(udf)->text);
}

TEST(Optimize, AJpegWithNoMoreThan300DpiIsNeverEncodedAgain) {
  const auto photo = app_testing::jpeg_of(app_testing::photo_picture(800, 600));
  // 200 points at 300 dpi is 833 pixels: the 800 pixels need no downscale.
  const auto udf = app_testing::udf_of(
      app_testing::content_with_images({{photo, " width=\"200\" height=\"150\""}}));
  expect_left_alone(optimize_udf(udf), udf, 1);
}

TEST(Optimize, ScreenshotsStayPngAndTransparencyStaysPng) {
  TempDir dir;
  const auto shot = app_testing::stored_png_of(app_testing::screenshot_picture(1500, 1000));
  const auto clear = app_testing::png_of(app_testing::transparent_photo(1500, 1000));
  ASSERT_GE(b64(shot).size(), kSmallestImageChars);
  const auto udf = app_testing::udf_of(app_testing::content_with_images(
      {{shot, " width=\"100\" height=\"66.67\""}, {clear, " width=\"100\" height=\"66.67\""}}));
  const Optimized out = optimize_udf(udf);
  EXPECT_EQ(out.report.converted, 2u);
  const auto data = image_data(out.bytes);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(identify(dir, decode_base64(data[0])), "PNG 417 278 srgb");
  EXPECT_EQ(identify(dir, decode_base64(data[1])), "PNG 417 278 srgba");
}

// A BMP is large for what it holds: with width 0 or 1 it keeps its pixel
// size, and its PNG replaces it. The missing height is written back.
TEST(Optimize, TinyWidthsKeepThePixelsMissingSidesAreComputed) {
  TempDir dir;
  auto bmp_of = [](uint32_t w, uint32_t h) {
    const auto shot = app_testing::screenshot_picture(w, h);
    snapshot::Canvas canvas(w, h);
    for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
      canvas.pixels[i] = {shot.samples[3 * i], shot.samples[3 * i + 1], shot.samples[3 * i + 2]};
    }
    return canvas.to_bmp();
  };
  const auto bmp = bmp_of(400, 300);
  ASSERT_GT(bmp.size(), 300000u);
  for (const char* width : {"0", "1"}) {
    const auto udf = app_testing::udf_of(app_testing::content_with_images(
        {{bmp, std::string(" width=\"") + width + "\" height=\"30\""}}));
    const Optimized out = optimize_udf(udf);
    EXPECT_EQ(out.report.converted, 1u) << width;
    EXPECT_EQ(identify(dir, decode_base64(image_data(out.bytes)[0])), "PNG 400 300 srgb");
  }
  const std::pair<std::vector<uint8_t>, const char*> cases[] = {{bmp, "75"},
                                                                {bmp_of(300, 200), "66.67"}};
  for (const auto& [file, height] : cases) {
    const auto udf =
        app_testing::udf_of(app_testing::content_with_images({{file, " width=\"100\""}}));
    const Optimized out = optimize_udf(udf);
    ASSERT_EQ(out.report.converted, 1u);
    EXPECT_EQ(attr_of_first_image(out.bytes, "height"), height);
    EXPECT_EQ(attr_of_first_image(out.bytes, "width"), "100");
  }
  // Only the height given: width = height / ratio.
  const auto udf =
      app_testing::udf_of(app_testing::content_with_images({{bmp, " height=\"150\""}}));
  EXPECT_EQ(attr_of_first_image(optimize_udf(udf).bytes, "width"), "200");
  EXPECT_EQ(format_dimension(150.37f), "150.37");
  EXPECT_EQ(format_dimension(74.996f), "75");
  EXPECT_EQ(format_dimension(-2.0f), "-2");
}

// The written document must read back with the same text and as many
// pictures. Blocks nested deeper than the reader takes are written but do
// not read back: that fails the check, and the input comes back with
// nothing counted as converted.
TEST(Optimize, AResultThatDoesNotReadBackIsThrownAway) {
  const auto photo = app_testing::jpeg_of(app_testing::photo_picture(3000, 1500));
  const auto udf = app_testing::udf_of(
      app_testing::content_with_images({{photo, " width=\"100\" height=\"50\""}}));
  auto doc = udf_io::parse_udf(udf);
  ASSERT_TRUE(doc);
  ASSERT_EQ(optimize_parsed(udf, *doc).report.converted, 1u);
  for (int depth = 0; depth < 70; ++depth) {
    udf_model::OtherElement box{"kutu", {}, std::move(doc->elements)};
    doc->elements.clear();
    doc->elements.emplace_back(std::move(box));
  }
  ASSERT_EQ(count_images(doc->elements), 1u);
  const Optimized out = optimize_parsed(udf, *doc);
  expect_left_alone(out, udf, 1);
  EXPECT_EQ(out.report.before, b64(photo).size());
  EXPECT_GT(out.report.before, out.report.after); // as counted
}

// A PNG header that claims 16000 × 10000 RGBA pixels (640 MB decoded) over
// a few bytes of data: refused from the header, at once.
TEST(Pictures, ThePixelCountIsCheckedBeforeDecoding) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&png](const char* type, std::vector<uint8_t> data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    png.insert(png.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    const uint32_t crc = base::crc32(typed);
    png.insert(png.end(), typed.begin(), typed.end());
    png.insert(png.end(), {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                           static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
  };
  chunk("IHDR", {0, 0, 0x3E, 0x80, 0, 0, 0x27, 0x10, 8, 6, 0, 0, 0});
  chunk("IDAT", {0x78, 0x9C, 0x03, 0, 0, 0, 0, 1});
  chunk("IEND", {});
  const auto header = read_picture_header(png);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 16000u);
  EXPECT_EQ(header->decoded_bytes, uint64_t{16000} * 10000 * 4);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(read_picture(png));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // In a document it is counted and left as it is.
  png.resize(40000, 0);
  const auto udf = app_testing::udf_of(app_testing::content_with_images({{png, " width=\"100\""}}));
  expect_left_alone(optimize_udf(udf), udf, 1);
}

// ---- Pictures whose header asks for more than they are ----

// A little-endian TIFF of one directory (at most 14 entries) whose values all
// sit in their entries (SHORT or LONG, count 1), then zero bytes up to `size`
// (at least 300).
struct TiffField {
  uint16_t tag;
  uint16_t type; // 3 SHORT, 4 LONG
  uint32_t value;
};
std::vector<uint8_t> tiff_of(std::vector<TiffField> fields, std::size_t size = 0) {
  std::sort(fields.begin(), fields.end(),
            [](const TiffField& a, const TiffField& b) { return a.tag < b.tag; });
  std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto le = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
  };
  le(static_cast<uint32_t>(fields.size()), 2);
  for (const TiffField& f : fields) {
    le(f.tag, 2);
    le(f.type, 2);
    le(1, 4);
    le(f.value, f.type == 3 ? 2 : 4);
    le(0, f.type == 3 ? 2 : 0);
  }
  le(0, 4); // no next directory
  // Room for a strip at 200, 100 bytes long.
  out.resize(std::max<std::size_t>(size, 300), 0);
  return out;
}

constexpr uint16_t kStored = 1;
constexpr uint16_t kLzw = 5;

// A TIFF of width × height pixels in one strip with `samples` samples of
// `bits` bits (photometric 2 RGB, 1 grey, 5 CMYK); `extra` extra samples are
// alpha. The strip is the zero bytes after the directory. libtiff cuts a
// stored strip into strips of a few rows as it reads; a compressed one it
// decodes whole.
std::vector<uint8_t> strip_tiff(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits,
                                uint16_t photometric = 2, uint16_t extra = 0,
                                uint16_t compression = kStored, std::size_t size = 0) {
  std::vector<TiffField> fields = {{256, 4, width},       {257, 4, height},      {258, 3, bits},
                                   {259, 3, compression}, {262, 3, photometric}, {273, 4, 200},
                                   {277, 3, samples},     {278, 4, height},      {279, 4, 100}};
  if (extra > 0) {
    fields.push_back({338, 3, 2}); // one extra sample, unassociated alpha
  }
  return tiff_of(fields, size);
}

// The header estimate counts what libtiff holds besides its RGBA raster: a
// strip or tile in the file's own samples and bits. With more samples than
// colour and alpha need a TIFF has no header; past the budget it is refused
// from its header.
TEST(Pictures, TiffHeadersCountSamplesBitsAndTiles) {
  struct Case {
    const char* what;
    std::vector<uint8_t> tiff;
    std::optional<uint64_t> decoded_bytes; // nothing: no header
  };
  const Case cases[] = {
      {"4 x 2 RGB, 8 bits", strip_tiff(4, 2, 3, 8), 4 * 2 * 4 + 4 * 2 * 3},
      {"4 x 2 CMYK and alpha", strip_tiff(4, 2, 5, 8, 5, 1), 4 * 2 * 4 + 4 * 2 * 5},
      {"4 x 2 grey, 1 bit", strip_tiff(4, 2, 1, 1, 1), 4 * 2 * 4 + 4 * 2 * 1},
      {"4 x 2 with 5 samples, none extra", strip_tiff(4, 2, 5, 8), std::nullopt},
      {"4 x 2 with 6 samples, one extra", strip_tiff(4, 2, 6, 8, 2, 1), std::nullopt},
      // 512 MiB of raster, and a strip of 40 samples of 16 bits: 10 GiB.
      {"8192 x 16384 with 40 samples of 16 bits", strip_tiff(8192, 16384, 40, 16, 2, 0, kLzw),
       std::nullopt},
      // 256 MiB of raster and a 384 MiB strip: past the budget.
      {"8192 x 8192 RGB, 16 bits", strip_tiff(8192, 8192, 3, 16, 2, 0, kLzw),
       uint64_t{8192} * 8192 * 4 + uint64_t{8192} * 8192 * 6},
      // The same stored: its strips are a row each, so the raster and the
      // picture made from it are what counts.
      {"8192 x 8192 RGB, 16 bits, stored", strip_tiff(8192, 8192, 3, 16),
       uint64_t{8192} * 8192 * 4 + uint64_t{8192} * 8192 * 3},
      {"4096 x 4096 RGB, 16 bits", strip_tiff(4096, 4096, 3, 16, 2, 0, kLzw),
       uint64_t{4096} * 4096 * 4 + uint64_t{4096} * 4096 * 6},
      // 16 x 16 pixels in one tile of 65536 x 65536: 12 GiB, past the budget.
      {"a tile larger than the picture",
       tiff_of({{256, 4, 16},
                {257, 4, 16},
                {258, 3, 8},
                {259, 3, kLzw},
                {262, 3, 2},
                {277, 3, 3},
                {322, 4, 65536},
                {323, 4, 65536},
                {324, 4, 200},
                {325, 4, 100}}),
       16 * 16 * 4 + uint64_t{65536} * 65536 * 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto header = read_picture_header(c.tiff);
    ASSERT_EQ(header.has_value(), c.decoded_bytes.has_value());
    if (header) {
      EXPECT_EQ(header->decoded_bytes, *c.decoded_bytes);
    }
    if (!header || header->decoded_bytes > kMaxPictureBytes) {
      EXPECT_FALSE(read_picture(c.tiff));
    }
  }
  // A small one reads, its strip of zeros black.
  const auto small = read_picture(strip_tiff(4, 2, 3, 8));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->channels, 3u);
  EXPECT_EQ(small->samples, std::vector<uint8_t>(4 * 2 * 3, 0));
}

// Runs `work` in a child process whose address space may grow by `room`
// bytes at most, so that a picture that still asks for gigabytes fails
// there instead of taking the machine's memory; whether `work` returned
// true. Sanitized builds reserve terabytes of shadow memory up front: there
// ASan's largest allocation (below) bounds each request instead.
bool runs_within(uint64_t room, const std::function<bool()>& work) {
  const pid_t pid = fork();
  if (pid == 0) {
#if !defined(NR_TEST_SANITIZED)
    uint64_t pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%" SCNu64, &pages) != 1) {
        pages = 0;
      }
      std::fclose(f);
    }
    const rlim_t limit = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + room;
    const rlimit as{limit, limit};
    if (pages == 0 || setrlimit(RLIMIT_AS, &as) != 0) {
      _exit(2);
    }
#else
    (void)room;
#endif
    bool ok = false;
    try {
      ok = work();
    } catch (...) {
      ok = false;
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The TIFF that made every save ask for 10 GiB: inside a document it is
// counted and left as it was, and as an inserted picture it is no picture,
// with nothing allocated for its pixels.
TEST(Pictures, AManySampledTiffCostsNothingToRefuse) {
  // 30,000 bytes, so that its 40,000 base64 characters are worth re-encoding.
  const auto tiff = strip_tiff(8192, 16384, 40, 16, 2, 0, kLzw, 30000);
  const auto udf =
      app_testing::udf_of(app_testing::content_with_images({{tiff, " width=\"100\""}}));
  EXPECT_TRUE(runs_within(uint64_t{256} << 20, [&] {
    const Optimized out = optimize_udf(udf);
    return out.bytes == udf && out.report.total == 1 && out.report.converted == 0 &&
           !prepare_inserted_image(tiff, kLargestInsertedWidthPt);
  }));
}

// A JPEG whose Huffman table counts more than 256 codes: stb would build the
// table past its arrays (UBSan and ASan see it). Refused before stb reads
// the header, also behind a fill byte, which stb skips before the start
// marker; the same file with sound tables reads either way.
TEST(Pictures, JpegHuffmanTablesAreCheckedBeforeStbReadsThem) {
  const auto jpeg = app_testing::jpeg_of(app_testing::photo_picture(16, 8));
  std::size_t dht = 0;
  for (std::size_t i = 2; i + 4 < jpeg.size() && dht == 0; ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4) {
      dht = i;
    }
  }
  ASSERT_NE(dht, 0u);
  auto many_codes = jpeg;
  many_codes[dht + 4 + 1 + 12] = 0xF8; // codes of 13 bits: 248 more
  const std::vector<uint8_t> cut(many_codes.begin(),
                                 many_codes.begin() + static_cast<std::ptrdiff_t>(dht) + 24);
  const auto with_fill = [](std::vector<uint8_t> file) {
    file.insert(file.begin(), 0xFF);
    return file;
  };
  for (const auto& [what, file] : std::vector<std::pair<const char*, std::vector<uint8_t>>>{
           {"too many codes", many_codes},
           {"too many codes, after a fill byte", with_fill(many_codes)},
           {"a table cut short", cut}}) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(read_picture_header(file));
    EXPECT_FALSE(read_picture(file));
    EXPECT_FALSE(prepare_inserted_image(file, kLargestInsertedWidthPt));
  }
  for (const auto& file : {jpeg, with_fill(jpeg)}) {
    const auto p = read_picture(file);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 16u);
    EXPECT_EQ(p->channels, 3u);
  }
}

// The five formats read in their own channels (PIL writes the files).
TEST(Pictures, FormatsReadInTheirOwnChannels) {
  TempDir dir;
  const auto written = base::testing::run_python(dir, R"PY(
import sys
from PIL import Image
d = sys.argv[1]
Image.new('RGB', (31, 17), (10, 200, 30)).save(d + '/a.tif')
Image.new('LA', (31, 17), (90, 128)).save(d + '/b.tif')
Image.new('RGBA', (31, 17), (10, 200, 30, 100)).save(d + '/c.tif', compression='tiff_lzw')
Image.new('P', (31, 17), 3).save(d + '/d.gif')
Image.new('RGB', (31, 17), (1, 2, 3)).save(d + '/e.bmp')
Image.new('L', (31, 17), 7).save(d + '/f.png')
Image.new('RGB', (31, 17), (1, 2, 3)).save(d + '/g.jpg')
print('ok')
)PY",
                                                 "'" + dir.path() + "'");
  ASSERT_TRUE(written);
  const std::pair<const char*, uint32_t> cases[] = {{"a.tif", 3}, {"b.tif", 2}, {"c.tif", 4},
                                                    {"d.gif", 4}, {"e.bmp", 3}, {"f.png", 1},
                                                    {"g.jpg", 3}};
  for (const auto& [name, channels] : cases) {
    const auto p = read_picture(base::testing::read_file(dir.file(name)));
    ASSERT_TRUE(p) << name;
    EXPECT_EQ(p->width, 31u) << name;
    EXPECT_EQ(p->height, 17u) << name;
    // GIF is read as RGBA (opaque unless a colour is transparent).
    EXPECT_EQ(p->channels, channels) << name;
  }
  const auto c = read_picture(base::testing::read_file(dir.file("c.tif")));
  EXPECT_EQ(c->samples[3], 100);
  EXPECT_TRUE(any_transparent(*c));
}

TEST(Inserted, SizesTargetsAndTheSmallerFile) {
  TempDir dir;
  // 1200 × 800 pixels: 900 × 600 points, shown at 500 × 333.33.
  const auto png = app_testing::png_of(app_testing::photo_picture(1200, 800));
  const auto out = prepare_inserted_image(png, kLargestInsertedWidthPt);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->w_pt, 500.0f);
  EXPECT_EQ(out->h_pt, 600.0f * 500.0f / 900.0f);
  // Not downscaled (2083 pixels would be needed); a photo, so JPEG, which
  // is smaller than the PNG.
  EXPECT_EQ(identify(dir, decode_base64(out->data_base64)), "JPEG 1200 800 srgb");
  // A small picture keeps its natural size.
  const auto small = prepare_inserted_image(
      app_testing::png_of(app_testing::screenshot_picture(96, 48)), kLargestInsertedWidthPt);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->w_pt, 72.0f);
  EXPECT_EQ(small->h_pt, 36.0f);
  // A tiny GIF is smaller than any PNG of it: stored as it came.
  ASSERT_TRUE(base::testing::run_python(dir, R"PY(
import sys
from PIL import Image
Image.new('P', (2, 2), 1).save(sys.argv[1] + '/t.gif')
)PY",
                                        "'" + dir.path() + "'"));
  const auto gif = base::testing::read_file(dir.file("t.gif"));
  const auto kept = prepare_inserted_image(gif, kLargestInsertedWidthPt);
  ASSERT_TRUE(kept);
  EXPECT_EQ(decode_base64(kept->data_base64), gif);
  EXPECT_FALSE(prepare_inserted_image(std::vector<uint8_t>{1, 2, 3}, 500));
}

TEST(Photo, TheColourTest) {
  EXPECT_TRUE(looks_like_photo(app_testing::photo_picture(300, 200)));
  EXPECT_FALSE(looks_like_photo(app_testing::screenshot_picture(300, 200)));
  EXPECT_FALSE(looks_like_photo(app_testing::photo_picture(1, 500)));
  EXPECT_FALSE(looks_like_photo(app_testing::photo_picture(500, 1)));
  EXPECT_EQ(decode_base64("UEsD\nBA==QUJD"), (std::vector<uint8_t>{0x50, 0x4B, 3, 4}));
}

TEST(Report, JsonKeysInOrder) {
  EXPECT_EQ(
      norvak_app::ipc::write_json(norvak_app::ipc::OrderedJson(OptimizeReport{3, 1, 9, 4, false}))
          .value(),
      R"({"total":3,"converted":1,"before":9,"after":4,"skipped_signed":false})");
  EXPECT_EQ(norvak_app::ipc::write_json(
                norvak_app::ipc::OrderedJson(norvak_app::ImageOut{"QQ==", 500, 333.33334f}))
                .value(),
            R"({"data_base64":"QQ==","w_pt":500.0,"h_pt":333.33334})");
}

} // namespace
