// Document files, the raw IPC body, the stash and the PDF export command.
#include "app/commands/doc_files.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "app/ipc/ipc_json.h"
#include "app/services/atomic_write.h"
#include "app/services/recovery.h"
#include "app/services/trace.h"
#include "base/utf.h"
#include "platform/atomic_replace.h"
#include "platform/file_io.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"
#include "udf-pdf/export_command.h"

namespace norvak_app {
namespace {

constexpr std::string_view kDocRefusal =
    "Eski .doc biçimi henüz desteklenmiyor. Word'de açıp .docx olarak kaydedin.";

std::mutex g_importer_mutex;
WordImporter g_importer;

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

bool is_docx_name(std::string_view lower) {
  return lower.size() >= 5 && lower.ends_with(".docx");
}
bool is_doc_name(std::string_view lower) {
  return lower.size() >= 4 && lower.ends_with(".doc");
}

struct Paper {
  const char* name;
  double short_side;
  double long_side;
};

// The UDF paper codes; only 2, 3 and 5 carry a name of their own.
Paper paper_for(uint8_t code) {
  static constexpr Paper kPapers[] = {
      {"A4", 279, 540},      {"A4", 595.28, 841.89}, {"A5", 419.53, 595.28}, {"Letter", 612, 792},
      {"A4", 515.91, 728.5}, {"Legal", 612, 1008},   {"A4", 522, 756},       {"A4", 459.21, 649.13},
      {"A4", 297, 684},      {"A4", 311.81, 623.62},
  };
  return code < std::size(kPapers) ? kPapers[code] : kPapers[1];
}

// A whole number of points, ties to even.
std::string whole_points(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

// The recovery copy and the saved file must stay readable: a payload that
// is empty or no UDF document is refused before anything is written.
std::string empty_document_text(std::string_view what, std::string_view untouched) {
  return std::string(what) + " boş; " + std::string(untouched);
}
std::string unreadable_document_text(std::string_view what, const udf_io::Error& error,
                                     std::string_view untouched) {
  return std::string(what) + " okunamadı (" + udf_error_diagnostic(error) + "); " +
         std::string(untouched);
}

std::expected<void, std::string> check_document(std::span<const uint8_t> payload,
                                                std::string_view what, std::string_view untouched) {
  if (payload.empty()) {
    return std::unexpected(empty_document_text(what, untouched));
  }
  if (auto doc = udf_io::parse_udf(payload); !doc) {
    return std::unexpected(unreadable_document_text(what, doc.error(), untouched));
  }
  return {};
}

} // namespace

void set_word_importer(WordImporter importer) {
  std::lock_guard lock(g_importer_mutex);
  g_importer = std::move(importer);
}

std::string import_report_text(const WordImportStats& s, uint8_t paper_code, uint8_t orientation) {
  const Paper paper = paper_for(paper_code);
  const bool portrait = orientation != 0;
  const double w = portrait ? paper.short_side : paper.long_side;
  const double h = portrait ? paper.long_side : paper.short_side;
  std::string out = "Word → ";
  out += paper.name;
  out += " (" + whole_points(w) + "×" + whole_points(h) + " pt) · ";
  out += std::to_string(s.paragraphs) + " par · " + std::to_string(s.tables) + " tablo · " +
         std::to_string(s.images) + " görsel";
  if (s.vectors_converted != 0) {
    out += " · " + std::to_string(s.vectors_converted) + " vektör görsel PNG'ye çevrildi";
  }
  if (s.vectors_lost != 0) {
    out += " · ⚠ " + std::to_string(s.vectors_lost) + " görsel AKTARILAMADI";
  }
  if (s.emoji_removed != 0) {
    out += " · " + std::to_string(s.emoji_removed) + " emoji aktarılmadı (UYAP gösteremez)";
  }
  return out;
}

std::string import_stats_line(const WordImportStats& s) {
  return "[docx] " + std::to_string(s.paragraphs) + " paragraf · " + std::to_string(s.tables) +
         " tablo · " + std::to_string(s.images) + " görsel (EMF→PNG " +
         std::to_string(s.vectors_converted) + ") · atlanan vektör " +
         std::to_string(s.vectors_lost) + " · altbilgi " + (s.footer_taken ? "true" : "false");
}

std::string udf_error_diagnostic(const udf_io::Error& error) {
  return std::string(udf_io::Error::kind_name(error.kind)) + "(" +
         ipc::debug_quoted(error.message) + ")";
}

std::optional<std::string> utf8_error_description(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const base::DecodedChar c = base::decode_utf8_char(bytes, at);
    if (c.valid) {
      at += c.length;
      continue;
    }
    // A fault that is the start of a sequence cut off by the end of the
    // bytes is "incomplete"; a lone byte can start one only as C2..F4.
    const auto lead = static_cast<uint8_t>(bytes[at]);
    const bool prefix = c.length >= 2 || (lead >= 0xC2 && lead <= 0xF4);
    if (prefix && at + c.length == bytes.size()) {
      return "incomplete utf-8 byte sequence from index " + std::to_string(at);
    }
    return "invalid utf-8 sequence of " + std::to_string(c.length) + " bytes from index " +
           std::to_string(at);
  }
  return std::nullopt;
}

std::expected<KeyedBody, std::string> split_keyed_body(std::span<const uint8_t> body) {
  if (body.size() < 4) {
    return std::unexpected(std::string("IPC gövdesi çok kısa"));
  }
  const uint64_t n = uint64_t{body[0]} | uint64_t{body[1]} << 8 | uint64_t{body[2]} << 16 |
                     uint64_t{body[3]} << 24;
  if (4 + n > body.size()) {
    return std::unexpected(std::string("IPC gövdesi bozuk (anahtar uzunluğu taşıyor)"));
  }
  const std::string_view key(reinterpret_cast<const char*>(body.data()) + 4,
                             static_cast<std::size_t>(n));
  if (auto fault = utf8_error_description(key)) {
    return std::unexpected("anahtar UTF-8 değil: " + *fault);
  }
  return KeyedBody{std::string(key), body.subspan(4 + static_cast<std::size_t>(n))};
}

std::expected<std::vector<uint8_t>, std::string> read_file_bytes(AppState& state,
                                                                 std::string_view path) {
  auto file = platform::read_whole_file(std::filesystem::path(std::string(path)));
  if (!file) {
    return std::unexpected(platform::os_error_text(file.error()));
  }
  const std::string lower = ascii_lower(path);
  if (!is_docx_name(lower)) {
    if (is_doc_name(lower)) {
      return std::unexpected(std::string(kDocRefusal));
    }
    return std::vector<uint8_t>(file->begin(), file->end());
  }
  WordImporter importer;
  {
    std::lock_guard lock(g_importer_mutex);
    importer = g_importer;
  }
  const std::span<const uint8_t> docx(reinterpret_cast<const uint8_t*>(file->data()), file->size());
  auto imported =
      importer
          ? importer(docx)
          : std::expected<WordImport, std::string>(std::unexpected(std::string(kNoWordImport)));
  if (!imported) {
    return std::unexpected("Word dosyası okunamadı: " + imported.error());
  }
  stderr_line(import_stats_line(imported->stats));
  const auto& page = imported->document.page;
  state.last_import_report.set(
      import_report_text(imported->stats, page.media_size, page.orientation));
  auto udf = udf_io::write::write_udf(imported->document);
  if (!udf) {
    return std::unexpected("UDF üretilemedi: " + udf_error_diagnostic(udf.error()));
  }
  return std::move(*udf);
}

std::expected<void, std::string> write_file_bytes(std::string_view path,
                                                  std::span<const uint8_t> bytes) {
  const std::string lower = ascii_lower(path);
  if (is_docx_name(lower) || is_doc_name(lower)) {
    return std::unexpected(std::string("WORD_HEDEF"));
  }
  return write_atomic(path, bytes);
}

std::expected<imgopt::OptimizeReport, std::string> save_udf_bytes(const ipc::Payload& request) {
  const auto* raw = request.raw();
  if (raw == nullptr) {
    return std::unexpected(std::string("kaydetme ham gövde bekler"));
  }
  auto body = split_keyed_body(*raw);
  if (!body) {
    return std::unexpected(std::move(body.error()));
  }
  if (body->key.empty()) {
    return std::unexpected(std::string("kaydetme yolu boş"));
  }
  constexpr std::string_view kWhat = "kaydedilecek belge";
  constexpr std::string_view kUntouched = "dosyaya dokunulmadı";
  if (body->payload.empty()) {
    return std::unexpected(empty_document_text(kWhat, kUntouched));
  }
  auto document = udf_io::parse_udf(body->payload);
  if (!document) {
    return std::unexpected(unreadable_document_text(kWhat, document.error(), kUntouched));
  }
  auto optimized = imgopt::optimize_parsed(body->payload, std::move(*document));
  if (auto written = write_atomic(body->key, optimized.bytes); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return optimized.report;
}

std::expected<void, std::string> autosave(const ipc::Payload& request) {
  const auto* raw = request.raw();
  if (raw == nullptr) {
    return std::unexpected(std::string("otomatik kaydetme ham gövde bekler"));
  }
  auto body = split_keyed_body(*raw);
  if (!body) {
    return std::unexpected(std::move(body.error()));
  }
  if (auto ok =
          check_document(body->payload, "otomatik kayıt belgesi", "kurtarma kopyasına dokunulmadı");
      !ok) {
    return ok;
  }
  return write_recovery(body->key, body->payload);
}

std::expected<uint64_t, std::string> stash_doc(AppState& state, const ipc::Payload& request) {
  const auto* raw = request.raw();
  if (raw == nullptr) {
    return std::unexpected(std::string("stash_doc ham gövde bekler"));
  }
  return state.stash.replace(*raw);
}

std::expected<DocStash::Copy, std::string> stashed_doc(const AppState& state) {
  auto copy = state.stash.copy();
  if (!copy) {
    return std::unexpected(std::string(kNothingStashed));
  }
  return std::move(*copy);
}

std::expected<void, std::string> export_pdf_command(AppState& state, std::string_view path,
                                                    bool compress_images) {
  auto stash = stashed_doc(state);
  if (!stash) {
    return std::unexpected(std::move(stash.error()));
  }
  auto done = udf_pdf::export_pdf_to(stash->bytes, path, compress_images, write_atomic);
  if (!done) {
    return done;
  }
  // Emptied after the write, never before: a failed write keeps the
  // document for another try. A stash_doc that came meanwhile stays.
  state.stash.clear_if(stash->generation);
  return {};
}

} // namespace norvak_app
