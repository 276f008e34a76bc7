// What the command tests build their inputs from: pictures drawn in the
// test (a photograph-like gradient with grain, a few-colour screenshot, a
// picture with transparency), content.xml documents holding them as image
// elements, and UDF zip files around them.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/services/picture.h"
#include "base/base64.h"
#include "base/zip.h"
#include "udf-pdf/tests/pdf_test_util.h"

namespace app_testing {

// Smooth colour ramps with grain: many distinct colours, as a photo has.
inline norvak_app::imgopt::Picture photo_picture(uint32_t w, uint32_t h, uint32_t seed = 1) {
  norvak_app::imgopt::Picture p{w, h, 3, std::vector<uint8_t>(std::size_t{w} * h * 3)};
  std::mt19937 random(seed);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = p.samples.data() + (std::size_t{y} * w + x) * 3;
      const uint32_t grain = random() % 24;
      px[0] = static_cast<uint8_t>((x * 200 / w + grain) % 256);
      px[1] = static_cast<uint8_t>((y * 200 / h + grain) % 256);
      px[2] = static_cast<uint8_t>(((x + y) * 120 / (w + h) + grain * 2) % 256);
    }
  }
  return p;
}

// Four flat colours in small cells: what a screenshot of a form looks like.
inline norvak_app::imgopt::Picture screenshot_picture(uint32_t w, uint32_t h) {
  norvak_app::imgopt::Picture p{w, h, 3, std::vector<uint8_t>(std::size_t{w} * h * 3)};
  static constexpr uint8_t kColours[4][3] = {
      {255, 255, 255}, {30, 60, 120}, {200, 200, 200}, {0, 0, 0}};
  static_assert(std::size(kColours) == 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Flat boxes of 24 × 16 pixels in four colours, placed at random.
      const uint32_t cell = ((x / 24) * 73856093u) ^ ((y / 16) * 19349663u);
      const auto* c = kColours[(cell >> 9) % 4];
      uint8_t* px = p.samples.data() + (std::size_t{y} * w + x) * 3;
      px[0] = c[0];
      px[1] = c[1];
      px[2] = c[2];
    }
  }
  return p;
}

// A photo with one corner see-through.
inline norvak_app::imgopt::Picture transparent_photo(uint32_t w, uint32_t h) {
  const auto rgb = photo_picture(w, h, 7);
  norvak_app::imgopt::Picture p{w, h, 4, std::vector<uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
    p.samples[4 * i] = rgb.samples[3 * i];
    p.samples[4 * i + 1] = rgb.samples[3 * i + 1];
    p.samples[4 * i + 2] = rgb.samples[3 * i + 2];
    p.samples[4 * i + 3] = i < w ? 0 : 255;
  }
  return p;
}

inline std::vector<uint8_t> png_of(const norvak_app::imgopt::Picture& p) {
  return norvak_app::imgopt::encode_png(p).value();
}
// A PNG whose data is stored, not compressed, as some screen grabbers
// write them: far larger than it needs to be.
inline std::vector<uint8_t> stored_png_of(const norvak_app::imgopt::Picture& p) {
  static constexpr uint8_t kColourType[] = {0, 0, 4, 2, 6};
  std::vector<uint8_t> raw;
  const std::size_t row = std::size_t{p.width} * p.channels;
  for (uint32_t y = 0; y < p.height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), p.samples.begin() + y * row, p.samples.begin() + (y + 1) * row);
  }
  uLongf z_size = compressBound(raw.size());
  std::vector<uint8_t> z(z_size);
  compress2(z.data(), &z_size, raw.data(), raw.size(), 0);
  z.resize(z_size);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&png](const char* type, const std::vector<uint8_t>& data) {
    const auto n = static_cast<uint32_t>(data.size());
    png.insert(png.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    const std::size_t at = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const auto crc = static_cast<uint32_t>(::crc32(0, png.data() + at, data.size() + 4));
    png.insert(png.end(), {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                           static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
  };
  chunk("IHDR", {static_cast<uint8_t>(p.width >> 24), static_cast<uint8_t>(p.width >> 16),
                 static_cast<uint8_t>(p.width >> 8), static_cast<uint8_t>(p.width),
                 static_cast<uint8_t>(p.height >> 24), static_cast<uint8_t>(p.height >> 16),
                 static_cast<uint8_t>(p.height >> 8), static_cast<uint8_t>(p.height), 8,
                 kColourType[p.channels], 0, 0, 0});
  chunk("IDAT", z);
  chunk("IEND", {});
  return png;
}

inline std::vector<uint8_t> jpeg_of(const norvak_app::imgopt::Picture& p) {
  return norvak_app::imgopt::encode_jpeg(p).value();
}

// One image element's attributes, already escaped: ` width="200"`.
struct ImageSpec {
  std::vector<uint8_t> file;
  std::string attrs;
};

// A document: a paragraph of text, then one paragraph per picture (the
// image on its placeholder character and a caption run).
inline std::string content_with_images(const std::vector<ImageSpec>& images,
                                       std::string_view text = "Bilirkişi raporu ekleri") {
  pdf_test::ContentXml c;
  c.add(c.paragraph(c.run(text)));
  for (const ImageSpec& image : images) {
    const std::string data = image.file.empty()
                                 ? std::string()
                                 : " imageData=\"" + base::base64_encode(image.file) + "\"";
    c.add(c.paragraph(c.object("image", data + image.attrs) + c.run(" Ek")));
  }
  return c.xml();
}

inline std::vector<uint8_t>
zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  base::ZipWriter zip;
  for (const auto& [name, data] : entries) {
    (void)zip.add(name, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  }
  return std::move(zip).finish().value();
}

inline std::vector<uint8_t> udf_of(const std::string& content_xml) {
  return zip_of({{"content.xml", content_xml}});
}

// The raw IPC body: the key's length (32 bits, little-endian), the key, the
// payload.
inline std::vector<uint8_t> keyed(std::string_view key, std::span<const uint8_t> payload) {
  std::string body;
  const auto n = static_cast<uint32_t>(key.size());
  for (int shift = 0; shift < 32; shift += 8) {
    body += static_cast<char>(n >> shift);
  }
  body += key;
  body.append(reinterpret_cast<const char*>(payload.data()), payload.size());
  return {body.begin(), body.end()};
}

inline std::vector<uint8_t> simple_udf(std::string_view text = "Dava dilekçesi — örnek") {
  pdf_test::ContentXml c;
  c.add(c.paragraph(c.run(text)));
  return udf_of(c.xml());
}

} // namespace app_testing
