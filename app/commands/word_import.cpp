// Word import as the command layer reads .docx files.
#include "app/commands/word_import.h"

#include "app/commands/doc_files.h"
#include "docx-import/docx_import.h"
#include "platform/metafile.h"

namespace norvak_app {

// Registers a callback that turns the bytes of a .docx into a document with its import counts, or
// into an error text. Each call makes its own metafile budget and converter, runs the importer
// with them, and repacks the result into the command layer's types.
void install_word_import() {
  set_word_importer([](std::span<const uint8_t> docx) -> std::expected<WordImport, std::string> {
    // One processor-time budget for all the metafiles of this import.
    platform::EmfBudget budget;
    // Holds the budget by reference so that the pictures of one document draw on the same
    // allowance; it must not be used after this call ends.
    const docx_import::VectorConverter emf = [&budget](std::span<const uint8_t> picture) {
      return platform::emf_to_png(picture, budget);
    };
    auto imported = docx_import::import_docx(docx, emf);
    if (!imported) {
      return std::unexpected(imported.error().display());
    }
    const docx_import::ImportStats& s = imported->stats;
    WordImportStats stats{.paragraphs = s.paragraphs,
                          .tables = s.tables,
                          .images = s.images,
                          .vectors_converted = s.vectors_converted,
                          .vectors_lost = s.lost_images.size(),
                          .emoji_removed = s.emoji_removed,
                          .footer_taken = s.footer_taken};
    return WordImport{std::move(imported->document), stats};
  });
}

} // namespace norvak_app
