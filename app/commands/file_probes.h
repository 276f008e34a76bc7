// The page's questions about files outside the program: does the path still
// name a file, why can a save not replace it, what is the file's identity,
// and where did the file with that identity go after a rename in its
// folder; and the window's current file with its emptied flag.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/services/app_state.h"

namespace norvak_app {

// "", "nodir", "missing", "readonly", "locked" or "no_permission"; the last
// also for an existing file in a folder this user may not write, where the
// rename of a save fails.
std::string file_write_probe(std::string_view path);

// True when the path names a file (links followed), not a folder.
bool file_exists(std::string_view path);

// The volume form: "{volume:08x}:{index high:08x}{index low:08x}:{creation
// high:08x}{creation low:08x}", or nothing.
std::optional<std::string> win_file_identity(std::string_view path);
// "sz:{size}:{last-write nanoseconds since 1970}", or nothing.
std::optional<std::string> size_mtime_identity(std::string_view path);

// The volume form, else the size-and-time form, else nothing.
std::optional<std::string> file_identity(std::string_view path);

// The old path when it still holds the identified file, else the one file
// of its folder (extension udf or usf, any case) with that identity; the
// size-and-time form must match exactly one. Nothing otherwise.
std::optional<std::string> find_by_identity(std::string_view old_path, std::string_view identity);

void set_current_file(AppState& state, std::string path);
void close_document(AppState& state);

} // namespace norvak_app
