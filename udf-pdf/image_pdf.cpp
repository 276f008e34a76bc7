// Page pictures as a PDF: one lossless image object per picture (the
// export's image path), then per page a page object and a content stream
// that draws the picture into its rectangle.
#include "udf-pdf/image_pdf.h"

#include <string>

#include "udf-pdf/image_object.h"

namespace udf_pdf {
namespace {

// Fixed numbers, which is why next_id_ starts at 3: pages can name the page tree as their parent
// long before finish writes it.
constexpr int32_t kCatalog = 1;
constexpr int32_t kPageTree = 2;

// Resource name of a picture, "P0" for the first. The page's content and its Resources must use
// the same string.
std::string picture_name(uint32_t image) {
  return "P" + std::to_string(image);
}

} // namespace

std::optional<uint32_t> ImagePdf::add_image(uint32_t width, uint32_t height, uint32_t channels,
                                            std::span<const uint8_t> samples) {
  // Checked before a number is taken, so a refused picture leaves the object unchanged.
  if ((channels != 1 && channels != 3) || width == 0 || height == 0 ||
      samples.size() < uint64_t{width} * height * channels || !PdfWriter::valid_id(next_id_)) {
    return std::nullopt;
  }
  const int32_t id = next_id_++;
  export_::write_lossless_xobject(writer_, id, width, height, channels,
                                  samples.first(std::size_t{width} * height * channels),
                                  export_::kPrintLossless);
  // The index in this list is the number handed out, so entries must keep their order.
  images_.push_back(id);
  return static_cast<uint32_t>(images_.size() - 1);
}

bool ImagePdf::add_page(float width, float height, uint32_t image,
                        const ImagePlacement& placement) {
  // A page takes two numbers, and the second being valid covers the first. The sum is made in 64
  // bits so that it cannot overflow.
  if (image >= images_.size() || !PdfWriter::valid_id(int64_t{next_id_} + 1)) {
    return false;
  }
  const int32_t page = next_id_;
  const int32_t content = next_id_ + 1;
  next_id_ += 2;

  const std::string name = picture_name(image);
  ContentWriter draw;
  draw.save();
  // PDF counts y upwards from the bottom edge.
  draw.transform(placement.width, 0, 0, placement.height, placement.x,
                 height - placement.y - placement.height);
  draw.draw_xobject(name);
  draw.restore();
  const std::string text = draw.take();

  writer_.object(page,
                 Dict()
                     .name("Type", "Page")
                     .ref("Parent", kPageTree)
                     .array("MediaBox", Array().integer(0).integer(0).real(width).real(height))
                     .ref("Contents", content)
                     .dict("Resources", Dict().dict("XObject", Dict().ref(name, images_[image]))));
  writer_.stream(content, Dict(),
                 std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  // The order of this list is the page order of the file.
  pages_.push_back(page);
  return true;
}

// The page tree lists every page, so it can only be written once no more are to come.
std::vector<uint8_t> ImagePdf::finish() {
  writer_.object(kCatalog, Dict().name("Type", "Catalog").ref("Pages", kPageTree));
  Array kids;
  for (const int32_t page : pages_) {
    kids.ref(page);
  }
  writer_.object(kPageTree, Dict()
                                .name("Type", "Pages")
                                .integer("Count", static_cast<int64_t>(pages_.size()))
                                .array("Kids", kids));
  // The file is taken out before the object is replaced by a fresh one. Numbering then restarts at
  // 3, and picture numbers given earlier no longer apply.
  std::vector<uint8_t> file = writer_.finish(kCatalog);
  *this = ImagePdf();
  return file;
}

} // namespace udf_pdf
