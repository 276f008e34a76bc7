// Word import as the command layer reads .docx files: the importer of
// docx-import with the metafile converter, in the shape doc_files expects.
#pragma once

namespace norvak_app {

// Makes read_file_bytes convert .docx files (set_word_importer). Programs
// that link Word import call it once at start-up.
void install_word_import();

} // namespace norvak_app
