// The commands that carry whole documents between the page and the disk:
// reading a document file (a Word .docx converted on the way), saving the
// engine's UDF bytes, autosaving recovery copies, writing plain files, and
// the stash, the copy of the document that printing, preview and PDF export
// work on. Large documents arrive as a raw request body: a 32-bit
// little-endian key length, the key in UTF-8, then the document's bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ipc/command_spec.h"
#include "app/services/app_state.h"
#include "app/services/imgopt.h"
#include "udf-io/error.h"
#include "udf-model/document.h"

namespace norvak_app {

// ---- Word import ----

// What a Word import counted.
struct WordImportStats {
  uint64_t paragraphs = 0;
  uint64_t tables = 0;
  uint64_t images = 0;
  uint64_t vectors_converted = 0; // vector pictures turned into PNG
  uint64_t vectors_lost = 0;      // vector pictures that could not be
  uint64_t emoji_removed = 0;
  bool footer_taken = false;
};

struct WordImport {
  udf_model::Document document;
  WordImportStats stats;
};

// Converts the bytes of a .docx file; the error is the importer's text.
using WordImporter =
    std::function<std::expected<WordImport, std::string>(std::span<const uint8_t> docx)>;

// The importer read_file_bytes converts with; until one is set (the program
// links Word import), .docx files answer kNoWordImport.
void set_word_importer(WordImporter importer);
inline constexpr std::string_view kNoWordImport = "Word içe aktarma bu sürümde yok";

// "Word → A4 (595×842 pt) · 12 par · 1 tablo · 2 görsel" and the parts for
// converted and lost vector pictures and removed emoji, each when not 0.
std::string import_report_text(const WordImportStats& stats, uint8_t paper_code,
                               uint8_t orientation);

// The diagnostic line written to stderr after an import.
std::string import_stats_line(const WordImportStats& stats);

// ---- Texts shared with other commands ----

// A reader or writer failure in its diagnostic form: Container("…").
std::string udf_error_diagnostic(const udf_io::Error& error);

// "invalid utf-8 sequence of N bytes from index I" or "incomplete utf-8
// byte sequence from index I" for the first fault of `bytes`; nothing when
// they are valid UTF-8.
std::optional<std::string> utf8_error_description(std::string_view bytes);

// ---- The raw IPC body ----

struct KeyedBody {
  std::string key;
  std::span<const uint8_t> payload; // a view of the body's tail
};

// Errors: "IPC gövdesi çok kısa", "IPC gövdesi bozuk (anahtar uzunluğu
// taşıyor)", "anahtar UTF-8 değil: <description>".
std::expected<KeyedBody, std::string> split_keyed_body(std::span<const uint8_t> body);

// ---- Command bodies ----

// The file's bytes, or UDF bytes converted from a .docx (the import report
// stored in the state). Errors: the system's read error text alone; the
// .doc refusal; "Word dosyası okunamadı: …"; "UDF üretilemedi: …".
std::expected<std::vector<uint8_t>, std::string> read_file_bytes(AppState& state,
                                                                 std::string_view path);

// Refuses .docx and .doc targets ("WORD_HEDEF"); otherwise write_atomic.
std::expected<void, std::string> write_file_bytes(std::string_view path,
                                                  std::span<const uint8_t> bytes);

// The raw body's payload optimised and written to the key's path. An empty
// payload, or one that is no readable UDF document, is refused and the file
// left as it was.
std::expected<imgopt::OptimizeReport, std::string> save_udf_bytes(const ipc::Payload& request);

// The raw body's payload written as the recovery copy of the key. An empty
// or unreadable payload is refused and the existing copy kept.
std::expected<void, std::string> autosave(const ipc::Payload& request);

// Replaces the stash with the whole raw body; gives its length.
std::expected<uint64_t, std::string> stash_doc(AppState& state, const ipc::Payload& request);

inline constexpr std::string_view kNothingStashed = "belge saklanmadı (önce stash_doc)";

// A copy of the stash, or kNothingStashed when it holds no bytes.
std::expected<DocStash::Copy, std::string> stashed_doc(const AppState& state);

// "export_pdf_to": the stash converted to PDF and written atomically. The
// stash is emptied only once the file is written, so a failed write can be
// tried again with the same document.
std::expected<void, std::string> export_pdf_command(AppState& state, std::string_view path,
                                                    bool compress_images);

} // namespace norvak_app
