// The home of the native editing commands (the doc_* rows of the master
// table): the document table's doc_new, open_doc, close_doc and doc_state,
// then text editing and undo, caret and selection, character and paragraph
// formatting, tables, copy and paste. Each body works on the editor of one
// OpenDoc (app/services/native_doc.h) while it holds the document table of
// AppState; the editing, caret and selection commands answer with the
// document's state. Until a row gets its body it answers "Command <name> not
// found".
#pragma once
