// Hostile Word packages: small files that describe huge documents, pictures
// drawn many times, heavy metafiles, list, style and paragraph amplification,
// deep nesting. Each is imported in a child process of its own, as the window
// process would import it, and must end in a document (that the UDF reader
// takes back) or a Turkish error, within 10 s of processor time and 1 GiB of
// peak resident memory, both measured by the kernel for that child and its
// metafile-drawing children. A table of the figures is printed for the record.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/testing/limited_child.h"
#include "base/zip.h"
#include "docx-import/docx_import.h"
#include "docx-import/tests/docx_builder.h"
#include "docx-import/tests/emf_builder.h"
#include "platform/metafile.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"

namespace docx_import {
namespace {

using testing::document_xml;
using testing::EmfBuilder;
using testing::numbering_part;
using testing::picture_run;
using testing::rels_xml;

// The sanitizer's checks make the importer several times slower than the
// build users run, so its bound scales with them.
#if defined(NR_LIMITED_CHILD_SANITIZED)
constexpr double kMaxCpuSeconds = 30.0;
#else
constexpr double kMaxCpuSeconds = 10.0;
#endif
constexpr uint64_t kMaxPeakBytes = uint64_t{1} << 30;
// The safety net of a child, far beyond the bounds: a shape that breaks
// them fails with a figure instead of taking the machine. The wall clock
// only catches a child that hangs.
constexpr base::testing::ChildLimits kChildLimits{
    .cpu_seconds = 60, .wall_seconds = 600, .address_space = rlim_t{4} << 30};

struct Shape {
  const char* name;
  std::function<std::vector<uint8_t>()> package;
  // What the import must end in: "document" or a part of the error text.
  std::string expect;
  // Checked on a document: pictures placed and left out.
  std::function<void(const ImportStats&)> check_stats = {};
};

struct Figures {
  bool finished = false;
  double cpu_seconds = 0;
  uint64_t peak_bytes = 0;
  std::string report; // "document" or "error|display text", and the picture counts
};

// The import as the window process runs it: the metafile converter with
// one budget for the import, the document written as UDF and read back.
std::string import_and_write(std::span<const uint8_t> package, ImportStats& stats) {
  platform::EmfBudget budget;
  const VectorConverter emf = [&budget](std::span<const uint8_t> picture) {
    return platform::emf_to_png(picture, budget);
  };
  auto imported = import_docx(package, emf);
  if (!imported) {
    return "error|" + imported.error().display();
  }
  stats = imported->stats;
  auto udf = udf_io::write::write_udf(imported->document);
  if (!udf) {
    return "unwritable|" + udf.error().message;
  }
  auto back = udf_io::parse_udf(*udf);
  if (!back) {
    return "unreadable|" + back.error().message;
  }
  return "document";
}

Figures import_in_child(const std::vector<uint8_t>& package, ImportStats& stats) {
  const base::testing::ChildRun run = base::testing::run_limited(kChildLimits, [&] {
    ImportStats got;
    std::string line = import_and_write(package, got);
    return line + "|" + std::to_string(got.images) + "|" + std::to_string(got.lost_images.size());
  });
  Figures f;
  f.finished = run.finished;
  f.cpu_seconds = run.cpu_seconds;
  f.peak_bytes = run.peak_bytes;
  f.report = run.line;
  // The last two fields carry the picture counts back.
  const std::size_t last = f.report.rfind('|');
  const std::size_t before = last == std::string::npos ? last : f.report.rfind('|', last - 1);
  if (f.finished && before != std::string::npos) {
    stats.images = std::stoull(f.report.substr(before + 1, last - before - 1));
    stats.lost_images.resize(std::stoull(f.report.substr(last + 1)));
    f.report.resize(before);
  }
  return f;
}

std::vector<uint8_t> zipped(const std::vector<std::pair<std::string, std::string>>& parts) {
  base::ZipWriter zip;
  for (const auto& [name, data] : parts) {
    if (!zip.add(name, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()))) {
      return {};
    }
  }
  auto out = std::move(zip).finish();
  return out ? std::move(*out) : std::vector<uint8_t>{};
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    out += piece;
  }
  return out;
}

// `times` paragraphs each drawing the picture of relationship rId1, whose
// part holds `bytes` zero bytes (the import does not look into raster data).
std::vector<uint8_t> picture_drawn(std::size_t bytes, std::size_t times) {
  std::string body;
  for (std::size_t i = 0; i < times; ++i) {
    body += "<w:p>" + picture_run("rId1", 12700, 12700) + "</w:p>";
  }
  return zipped({{"word/document.xml", document_xml(body)},
                 {"word/_rels/document.xml.rels", rels_xml({{"rId1", "media/image1.png"}})},
                 {"word/media/image1.png", std::string(bytes, '\0')}});
}

// A well-formed metafile of about `records` records: filled ellipses over
// an A4 frame, each in a colour and brush of its own.
std::string heavy_metafile(std::size_t records, uint32_t seed) {
  EmfBuilder emf(210, 297);
  for (std::size_t i = 0; i < records / 3; ++i) {
    const double x = static_cast<double>((i * 37 + seed) % 200);
    const double y = static_cast<double>((i * 91 + seed) % 280);
    emf.ellipse(x, y, x + 10, y + 15, static_cast<uint32_t>(i * 2654435761u + seed) & 0xFFFFFF);
  }
  const std::vector<uint8_t> bytes = emf.build();
  return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> metafiles_drawn(std::size_t count, std::size_t records) {
  std::vector<std::pair<std::string, std::string>> rels;
  std::vector<std::pair<std::string, std::string>> parts;
  std::string body;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string id = "rId" + std::to_string(i + 1);
    const std::string target = "media/image" + std::to_string(i + 1) + ".emf";
    rels.push_back({id, target});
    parts.push_back({"word/" + target, heavy_metafile(records, static_cast<uint32_t>(i))});
    body += "<w:p>" + picture_run(id, 12700 * 100, 12700 * 100) + "</w:p>";
  }
  parts.push_back({"word/document.xml", document_xml(body)});
  parts.push_back({"word/_rels/document.xml.rels", rels_xml(rels)});
  return zipped(parts);
}

std::vector<uint8_t> body_of(const std::string& body) {
  return zipped({{"word/document.xml", document_xml(body)}});
}

// `count` list instances of one nine-level definition, and a paragraph in
// the last of them.
std::vector<uint8_t> many_lists(std::size_t count) {
  std::string levels;
  for (int i = 0; i < 9; ++i) {
    levels += R"(<w:lvl w:ilvl=")" + std::to_string(i) +
              R"("><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/>)"
              R"(<w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl>)";
  }
  std::string nums;
  nums.reserve(count * 64);
  for (std::size_t i = 1; i <= count; ++i) {
    nums += R"(<w:num w:numId=")" + std::to_string(i) + R"("><w:abstractNumId w:val="0"/></w:num>)";
  }
  const std::string body = R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val=")" +
                           std::to_string(count) + R"("/></w:numPr></w:pPr>)" +
                           "<w:r><w:t>madde</w:t></w:r></w:p>";
  return zipped({{"word/document.xml", document_xml(body)},
                 {"word/numbering.xml", numbering_part(R"(<w:abstractNum w:abstractNumId="0">)" +
                                                       levels + "</w:abstractNum>" + nums)}});
}

std::string nested_tables(std::size_t depth) {
  return repeated("<w:tbl><w:tr><w:tc>", depth) + "<w:p/>" +
         repeated("</w:tc></w:tr></w:tbl>", depth);
}

const Shape kShapes[] = {
    {"one picture drawn 40x", [] { return picture_drawn(std::size_t{250} << 20, 40); }, "document",
     [](const ImportStats& s) {
       // Far past the picture budget: refused before it is read, each time.
       EXPECT_EQ(s.images, 0u);
       EXPECT_EQ(s.lost_images.size(), 40u);
     }},
    {"1 MiB picture drawn 200x", [] { return picture_drawn(std::size_t{1} << 20, 200); },
     "document",
     [](const ImportStats& s) {
       // As many placements as the budget holds, the rest left out.
       const std::size_t text = 4 * ((std::size_t{1} << 20) + 2) / 3;
       EXPECT_EQ(s.images, kMaxPictureText / text);
       EXPECT_EQ(s.images + s.lost_images.size(), 200u);
     }},
    {"heavy metafile", [] { return metafiles_drawn(1, 499000); }, "document",
     [](const ImportStats& s) { EXPECT_EQ(s.images + s.lost_images.size(), 1u); }},
    {"20 metafiles of 20,000 records", [] { return metafiles_drawn(20, 20000); }, "document",
     [](const ImportStats& s) {
       // Each would be drawn on its own; together they pass the import's
       // processor-time budget, and the rest are left out.
       EXPECT_GE(s.images, 1u);
       EXPECT_LT(s.images, 20u);
       EXPECT_EQ(s.images + s.lost_images.size(), 20u);
     }},
    {"2,000,000 list instances", [] { return many_lists(2'000'000); },
     "belgede çok fazla liste var: en çok"},
    {"2,000,000 styles",
     [] {
       std::string styles;
       styles.reserve(2'000'000 * 96);
       for (int i = 0; i < 2'000'000; ++i) {
         styles += R"(<w:style w:type="paragraph" w:styleId="s)" + std::to_string(i) +
                   R"("><w:basedOn w:val="s)" + std::to_string(i + 1) + R"("/></w:style>)";
       }
       return zipped({{"word/document.xml", document_xml("<w:p/>")},
                      {"word/styles.xml", testing::styles_part(styles)}});
     },
     "belgede çok fazla biçem var: en çok 65.536 olabilir"},
    {"2,000,000 relationships",
     [] {
       std::vector<std::pair<std::string, std::string>> rels;
       rels.reserve(2'000'000);
       for (int i = 0; i < 2'000'000; ++i) {
         rels.push_back({"rId" + std::to_string(i), "media/image" + std::to_string(i) + ".png"});
       }
       return zipped({{"word/document.xml", document_xml("<w:p/>")},
                      {"word/_rels/document.xml.rels", rels_xml(rels)}});
     },
     "document"},
    {"5,000,000 empty paragraphs", [] { return body_of(repeated("<w:p/>", 5'000'000)); },
     "belgede çok fazla paragraf ve öğe var: en çok 1.048.576 olabilir"},
    {"3,000,000 runs",
     [] { return body_of("<w:p>" + repeated("<w:r><w:t>a</w:t></w:r>", 3'000'000) + "</w:p>"); },
     "belgede çok fazla satır içi öğe var: en çok 2.097.152 olabilir"},
    {"9 Mi characters",
     [] {
       return body_of(
           repeated("<w:p><w:r><w:t>" + std::string(1023, 'a') + "</w:t></w:r></w:p>", 9 * 1024));
     },
     "belge metni çok uzun (karakter sayısı): en çok 8.388.608 olabilir"},
    {"300,000 cells",
     [] {
       return body_of("<w:tbl>" +
                      repeated("<w:tr>" + repeated("<w:tc><w:p/></w:tc>", 10) + "</w:tr>", 30'000) +
                      "</w:tbl>");
     },
     "belgede çok fazla tablo hücresi var: en çok 262.144 olabilir"},
    {"tables 100,000 deep", [] { return body_of(nested_tables(100'000)); }, "tablo derinliği > 64"},
    {"wrappers 2,000,000 deep",
     [] { return body_of(repeated("<w:sdt>", 2'000'000) + repeated("</w:sdt>", 2'000'000)); },
     "docx xml: "},
};

TEST(HostileDocx, EachEndsInADocumentOrAnErrorWithinBounds) {
  std::printf("%-32s %7s %9s  %s\n", "shape", "cpu s", "peak MiB", "result");
  for (const Shape& shape : kShapes) {
    ImportStats stats;
    Figures f;
    {
      // Built here, so that the child inherits only the package.
      const std::vector<uint8_t> package = shape.package();
      ASSERT_FALSE(package.empty()) << shape.name;
      f = import_in_child(package, stats);
    }
    std::printf("%-32s %7.2f %9.1f  %s (pictures %zu placed, %zu left out)\n", shape.name,
                f.cpu_seconds, static_cast<double>(f.peak_bytes) / (1 << 20), f.report.c_str(),
                static_cast<std::size_t>(stats.images), stats.lost_images.size());
    std::fflush(stdout);
    EXPECT_TRUE(f.finished) << shape.name << ": " << f.report;
    if (!f.finished) {
      continue;
    }
    EXPECT_LE(f.cpu_seconds, kMaxCpuSeconds) << shape.name;
#if !defined(NR_LIMITED_CHILD_SANITIZED)
    EXPECT_LE(f.peak_bytes, kMaxPeakBytes) << shape.name;
#endif
    if (shape.expect == "document") {
      EXPECT_EQ(f.report, "document") << shape.name;
      if (shape.check_stats && f.report == "document") {
        SCOPED_TRACE(shape.name);
        shape.check_stats(stats);
      }
    } else {
      EXPECT_TRUE(f.report.starts_with("error|")) << shape.name << ": " << f.report;
      EXPECT_NE(f.report.find(shape.expect), std::string::npos) << shape.name << ": " << f.report;
    }
  }
}

} // namespace
} // namespace docx_import
