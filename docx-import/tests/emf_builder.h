// Enhanced metafiles written by the tests: a header with a frame in
// hundredths of a millimetre and a reference device, then filled
// rectangles and ellipses, then EMR_EOF.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace docx_import::testing {

class EmfBuilder {
public:
  // The frame in millimetres; the logical units are pixels of a reference
  // device of 1024 x 768 pixels on 320 x 240 mm (3.2 pixels a millimetre).
  EmfBuilder(double frame_w_mm, double frame_h_mm) : w_mm_(frame_w_mm), h_mm_(frame_h_mm) {}

  static int32_t px(double mm) { return static_cast<int32_t>(mm * 3.2); }

  // A solid brush of colour 0xRRGGBB, selected, then the shape.
  EmfBuilder& rect(double l, double t, double r, double b, uint32_t rgb) {
    return shape(kRectangle, l, t, r, b, rgb);
  }
  EmfBuilder& ellipse(double l, double t, double r, double b, uint32_t rgb) {
    return shape(kEllipse, l, t, r, b, rgb);
  }
  // Raw record bytes, for damaged metafiles.
  EmfBuilder& raw(std::initializer_list<uint32_t> words) {
    for (uint32_t v : words) {
      put(body_, v);
    }
    ++records_;
    return *this;
  }

  std::vector<uint8_t> build() const {
    std::vector<uint8_t> eof;
    put(eof, 14);
    put(eof, 20);
    put(eof, 0);
    put(eof, 16);
    put(eof, 20);
    std::vector<uint8_t> out;
    const auto total = static_cast<uint32_t>(108 + body_.size() + eof.size());
    const auto frame = [](double mm) {
      return static_cast<uint32_t>(static_cast<int32_t>(mm * 100));
    };
    for (uint32_t v :
         {1u, 108u, 0u, 0u, static_cast<uint32_t>(px(w_mm_)), static_cast<uint32_t>(px(h_mm_)), 0u,
          0u, frame(w_mm_), frame(h_mm_), 0x464D4520u, 0x10000u, total, records_ + 2}) {
      put(out, v);
    }
    put16(out, 3); // handles
    put16(out, 0);
    for (uint32_t v : {0u, 0u, 0u, 1024u, 768u, 320u, 240u, 0u, 0u, 0u, 320000u, 240000u}) {
      put(out, v);
    }
    out.insert(out.end(), body_.begin(), body_.end());
    out.insert(out.end(), eof.begin(), eof.end());
    return out;
  }

private:
  static constexpr uint32_t kRectangle = 43;
  static constexpr uint32_t kEllipse = 42;

  EmfBuilder& shape(uint32_t type, double l, double t, double r, double b, uint32_t rgb) {
    const uint32_t bgr = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    raw({39, 24, 1, 0, bgr, 0}); // EMR_CREATEBRUSHINDIRECT, handle 1, solid
    raw({37, 12, 1});            // EMR_SELECTOBJECT
    raw({type, 24, static_cast<uint32_t>(px(l)), static_cast<uint32_t>(px(t)),
         static_cast<uint32_t>(px(r)), static_cast<uint32_t>(px(b))});
    return *this;
  }
  static void put(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
  }
  static void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }

  double w_mm_;
  double h_mm_;
  std::vector<uint8_t> body_;
  uint32_t records_ = 0;
};

} // namespace docx_import::testing
