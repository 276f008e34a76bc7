// Printing against a real cupsd started by the test: the printer list and
// capabilities against lpstat and lpoptions, jobs as the server spools and
// files them (pdfinfo; what the queue's device received through pdftopdf
// against the preview, by pdftoppm), the device settings as the server took
// them (its page log), and job control at the platform layer.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

#include "app/commands/print_commands.h"
#include "app/tests/cups_server.h"
#include "app/tests/print_fixture.h"
#include "platform/printing.h"
#include "snapshot/image.h"
#include "udf-pdf/export.h"
#include "udf-pdf/tests/page_compare.h"

namespace {

using base::testing::run_command;
using norvak_app::PrintSettings;
using print_testing::CupsServer;
using print_testing::numbered_document;
using print_testing::pdf_info;

constexpr const char* kColour = "Norvak_Renkli";
constexpr const char* kMono = "Norvak_Mono";

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) {
    out.push_back(w);
  }
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) {
    out.push_back(l);
  }
  return out;
}

class CupsPrinting : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<CupsServer>();
    if (!server_->running()) {
      return;
    }
    for (const print_testing::QueueSpec& q :
         {print_testing::QueueSpec{kColour, true, true, "A4"},
          print_testing::QueueSpec{kMono, false, false, "Letter"}}) {
      const std::string failed = server_->add_queue(q);
      EXPECT_EQ(failed, "") << q.name;
    }
    EXPECT_EQ(run_command("lpadmin -d " + std::string(kColour) + " 2>&1").status, 0);
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    if (!server_->running()) {
      GTEST_SKIP() << "no cupsd for the printing tests: " << server_->error();
    }
  }

  static std::unique_ptr<CupsServer> server_;
};
std::unique_ptr<CupsServer> CupsPrinting::server_;

TEST_F(CupsPrinting, ListsThePrintersAsLpstatDoes) {
  const auto list = norvak_app::list_printers();
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const auto& p : list->printers) {
    names.push_back(p.name);
    EXPECT_EQ(p.prompt, p.name == "PDF dosyasına yazdır") << p.name;
  }
  std::vector<std::string> expected = lines(run_command("lpstat -e").output);
  expected.push_back("PDF dosyasına yazdır");
  EXPECT_EQ(names, expected);
  // "system default destination: NAME"
  const auto d = words(run_command("lpstat -d").output);
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(list->default_printer, d.back());
  EXPECT_EQ(list->default_printer, kColour);
}

// lpoptions lists the PPD's choices ("PageSize/Media Size: *A4 Letter …",
// the default starred) and the queue's printer-type bits.
TEST_F(CupsPrinting, CapabilitiesAreWhatLpoptionsReports) {
  const std::map<std::string, uint32_t> windows_code = {
      {"A4", 9}, {"Letter", 1}, {"Legal", 5}, {"A5", 11}, {"A3", 8}};
  const std::map<uint32_t, std::pair<float, float>> size_mm = {{9, {210, 297}},
                                                               {1, {215.9f, 279.4f}},
                                                               {5, {215.9f, 355.6f}},
                                                               {11, {148, 210}},
                                                               {8, {297, 420}}};
  for (const char* queue : {kColour, kMono}) {
    SCOPED_TRACE(queue);
    const auto caps = norvak_app::printer_caps(queue);
    ASSERT_TRUE(caps) << caps.error();

    std::map<std::string, std::vector<std::string>> options;
    for (const std::string& line :
         lines(run_command(std::string("lpoptions -p ") + queue + " -l").output)) {
      const std::size_t colon = line.find(':');
      const std::string key = line.substr(0, line.find('/'));
      options[key] = words(line.substr(colon + 1));
    }
    ASSERT_TRUE(options.count("PageSize"));
    std::vector<uint32_t> expected_ids;
    uint32_t expected_default = 0;
    for (std::string choice : options["PageSize"]) {
      const bool is_default = choice.front() == '*';
      if (is_default) {
        choice.erase(0, 1);
      }
      expected_ids.push_back(windows_code.at(choice));
      if (is_default) {
        expected_default = windows_code.at(choice);
      }
    }
    std::vector<uint32_t> ids;
    for (const auto& paper : caps->papers) {
      ids.push_back(paper.id);
      EXPECT_NEAR(paper.w, size_mm.at(paper.id).first, 0.5f) << paper.name;
      EXPECT_NEAR(paper.h, size_mm.at(paper.id).second, 0.5f) << paper.name;
      EXPECT_FALSE(paper.name.empty());
    }
    EXPECT_EQ(ids, expected_ids);
    EXPECT_EQ(caps->default_paper, expected_default);

    const bool lp_duplex =
        options.count("Duplex") != 0 &&
        std::count(options["Duplex"].begin(), options["Duplex"].end(), "DuplexNoTumble") == 1;
    EXPECT_EQ(caps->duplex, lp_duplex);
    // printer-type=N among the queue's options; 0x8 is the colour bit.
    uint32_t type = 0;
    for (const std::string& w : words(run_command(std::string("lpoptions -p ") + queue).output)) {
      if (w.rfind("printer-type=", 0) == 0) {
        type = static_cast<uint32_t>(std::stoul(w.substr(13)));
      }
    }
    EXPECT_EQ(caps->color, (type & 0x8) != 0);
  }
  EXPECT_TRUE(norvak_app::printer_caps(kColour)->color);
  EXPECT_FALSE(norvak_app::printer_caps(kMono)->color);
  EXPECT_EQ(norvak_app::printer_caps("Yok_Boyle_Yazici").error(), "yazıcı kağıt listesi alınamadı");
}

// Pages [3, 1, 3] in two collated copies: one job of six sheets, as spooled
// and as the queue's device received it after pdftopdf, with its settings
// in the server's page log.
TEST_F(CupsPrinting, PrintsTheSheetListAsOneJob) {
  const std::string before = server_->page_log();
  PrintSettings s;
  s.printer = kColour;
  s.pages = {3, 1, 3};
  s.copies = 2;
  s.collate = true;
  std::vector<std::string> events;
  const norvak_app::PrintProgress progress = [&](std::string_view event, nlohmann::json payload) {
    events.push_back(std::string(event) + payload.dump());
  };
  const auto done = norvak_app::print_with_settings(numbered_document(3), s, progress);
  ASSERT_TRUE(done) << done.error();
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events.front(), "nr-print-progress[1,6]");
  EXPECT_EQ(events.back(), "nr-print-progress[6,6]");
  ASSERT_TRUE(server_->wait_idle());

  const std::string log = server_->page_log().substr(before.size());
  const auto fields = lines(log);
  ASSERT_EQ(fields.size(), 1u) << log;
  const std::string job = fields[0].substr(0, fields[0].find('|'));
  // No media asked (paper 0): the queue's own; copies are in the document.
  EXPECT_EQ(fields[0], job + "|Norvak Belgesi|-|-|3|1|none");

  const auto spooled = pdf_info(server_->spooled(std::stoi(job)));
  ASSERT_TRUE(spooled);
  EXPECT_EQ(spooled->pages, 6);
  const auto received = pdf_info(server_->output_of(kColour));
  ASSERT_TRUE(received);
  EXPECT_EQ(received->pages, 6);
  // pdftopdf puts each page on the queue's A4 in whole points.
  for (const std::string& size : received->sizes) {
    EXPECT_EQ(size, "595 x 842 pts (A4)");
  }

  // What came out is what the preview shows: page 3, then page 1.
  for (const auto& [sheet, page] : {std::pair{1, 2u}, std::pair{2, 0u}}) {
    const std::string seen = server_->root() + "/seen" + std::to_string(sheet);
    ASSERT_EQ(run_command("pdftoppm -r 96 -png -singlefile -f " + std::to_string(sheet) + " -l " +
                          std::to_string(sheet) + " '" + server_->output_of(kColour) + "' '" +
                          seen + "'")
                  .status,
              0);
    const auto theirs = snapshot::decode_png_bytes(base::testing::read_file(seen + ".png"));
    ASSERT_TRUE(theirs);
    const auto preview = norvak_app::render_page_preview(numbered_document(3), page, 96.0f / 72.0f);
    ASSERT_TRUE(preview);
    const auto ours = snapshot::decode_png_bytes(*preview);
    ASSERT_TRUE(ours);
    snapshot::Canvas canvas(ours->width, ours->height);
    for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
      canvas.pixels[i] = {ours->rgba[i * 4], ours->rgba[i * 4 + 1], ours->rgba[i * 4 + 2]};
    }
    pdf_test::clear_frame(canvas);
    const pdf_test::PixelStats d = pdf_test::compare(*theirs, canvas);
    EXPECT_TRUE(d.same_size) << theirs->width << "x" << theirs->height;
    EXPECT_LE(d.worst, pdf_test::kMaxBlockDifference) << "sheet " << sheet;
    EXPECT_LE(d.loose_share, pdf_test::kMaxLooseShare) << "sheet " << sheet;
  }
}

TEST_F(CupsPrinting, DeviceSettingsArriveAsIppOptions) {
  const std::string before = server_->page_log();
  PrintSettings s;
  s.printer = kColour;
  s.orientation = 2;
  s.paper = 11; // A5
  s.duplex = 2;
  s.grayscale = true;
  s.pages = {2};
  ASSERT_TRUE(norvak_app::print_with_settings(numbered_document(2), s, nullptr));
  // On the one-sided queue a two-sided request is left to the queue, and a
  // paper it does not have keeps its default.
  s.printer = kMono;
  s.paper = 66; // A2
  s.orientation = 7;
  ASSERT_TRUE(norvak_app::print_with_settings(numbered_document(2), s, nullptr));
  ASSERT_TRUE(server_->wait_idle());

  const auto fields = lines(server_->page_log().substr(before.size()));
  ASSERT_EQ(fields.size(), 2u);
  auto rest = [](const std::string& line) { return line.substr(line.find('|')); };
  EXPECT_EQ(rest(fields[0]), "|Norvak Belgesi|iso_a5_148x210mm|two-sided-long-edge|4|1|none");
  EXPECT_EQ(rest(fields[1]), "|Norvak Belgesi|-|-|4|1|none");

  // The colour queue's sheet is its A5 (148.17 × 209.9 mm, from the PPD's
  // whole points) on its side; the picture in it is grey.
  const int job = std::stoi(fields[0].substr(0, fields[0].find('|')));
  const auto spooled = pdf_info(server_->spooled(job));
  ASSERT_TRUE(spooled);
  EXPECT_EQ(spooled->sizes.at(0), "594.992 x 420.009 pts (A5)");
  // The job is grey in every pixel, its red heading included.
  const std::string seen = server_->root() + "/grey";
  ASSERT_EQ(
      run_command("pdftoppm -r 30 -png -singlefile '" + server_->spooled(job) + "' '" + seen + "'")
          .status,
      0);
  const auto grey = snapshot::decode_png_bytes(base::testing::read_file(seen + ".png"));
  ASSERT_TRUE(grey);
  std::size_t coloured = 0;
  std::size_t dark = 0;
  for (std::size_t i = 0; i + 3 < grey->rgba.size(); i += 4) {
    coloured += grey->rgba[i] != grey->rgba[i + 1] || grey->rgba[i] != grey->rgba[i + 2];
    dark += grey->rgba[i] < 128;
  }
  EXPECT_EQ(coloured, 0u);
  EXPECT_GT(dark, 0u);
  // The mono queue's default paper is Letter, landscape.
  const int mono_job = std::stoi(fields[1].substr(0, fields[1].find('|')));
  EXPECT_EQ(pdf_info(server_->spooled(mono_job))->sizes.at(0), "792 x 612 pts (letter)");
}

TEST_F(CupsPrinting, ErrorsBeforeAndAtThePrinter) {
  PrintSettings s;
  s.printer = "Yok_Boyle_Yazici";
  const auto missing = norvak_app::print_with_settings(numbered_document(1), s, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind("yazıcı açılamadı: ", 0), 0u) << missing.error();
  // The selection is checked before any printer is asked.
  s.pages = {0, 7};
  EXPECT_EQ(norvak_app::print_with_settings(numbered_document(5), s, nullptr).error(),
            "geçerli sayfa seçimi yok");
  EXPECT_EQ(norvak_app::print_with_settings(std::nullopt, s, nullptr).error(),
            "belge saklanmadı (önce stash_doc)");

  // A queue that refuses jobs: the job cannot start.
  ASSERT_EQ(run_command(std::string("cupsreject ") + kMono + " 2>&1").status, 0);
  s.printer = kMono;
  s.pages = {};
  const auto refused = norvak_app::print_with_settings(numbered_document(1), s, nullptr);
  ASSERT_EQ(run_command(std::string("cupsaccept ") + kMono + " 2>&1").status, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("StartDoc başarısız: ", 0), 0u) << refused.error();
}

// The platform layer: a job is the server's once finished, and one that is
// dropped unfinished is cancelled there.
TEST_F(CupsPrinting, JobsFinishOrAreCancelled) {
  namespace printing = platform::printing;
  ASSERT_EQ(run_command(std::string("cupsdisable ") + kMono + " 2>&1").status, 0);
  int kept = 0;
  int dropped = 0;
  {
    auto job = printing::PdfJob::start(kMono, "Norvak Belgesi", printing::job_options({}));
    ASSERT_TRUE(job) << job.error();
    kept = job->id();
    const auto exported = udf_pdf::export_::export_udf_to_pdf(numbered_document(1), false);
    ASSERT_TRUE(exported);
    const std::vector<uint8_t>& pdf = *exported;
    ASSERT_TRUE(job->write(pdf));
    ASSERT_TRUE(job->finish());
    auto other = printing::PdfJob::start(kMono, "Norvak Belgesi", printing::job_options({}));
    ASSERT_TRUE(other) << other.error();
    dropped = other->id();
    ASSERT_TRUE(other->write(pdf));
  }
  // The queue is stopped, so the finished job waits.
  EXPECT_EQ(printing::job_state(kMono, kept), printing::JobState::pending);
  EXPECT_EQ(printing::job_state(kMono, dropped), printing::JobState::canceled);
  ASSERT_EQ(run_command(std::string("cupsenable ") + kMono + " 2>&1").status, 0);
  ASSERT_TRUE(server_->wait_idle());
  EXPECT_EQ(printing::job_state(kMono, kept), printing::JobState::completed);
  EXPECT_EQ(printing::job_state(kMono, 999999), printing::JobState::unknown);
}

} // namespace
