// The window process's command line as the start-up and window commands
// read it. main resolves every argument that names a file against the
// caller's working folder before it moves to the program's folder, so a
// relative path still names the caller's file; the same rule applies to
// the arguments a second launch hands over. Options begin with "-".
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvak_app {

// Non-empty and beginning with "-".
bool is_option(std::string_view arg);

// Whether the argument names a document a window opens (lower-case ending
// ".udf" or ".docx").
bool names_document(std::string_view arg);

// The arguments with every relative non-option argument joined to
// `working_folder` (lexically normalised); the program path (first) and the
// options stay as they are.
std::vector<std::string> resolve_arguments(std::span<const std::string> args,
                                           const std::filesystem::path& working_folder);

// The process's resolved arguments, program path first: set once by main
// before any other thread starts, read-only afterwards.
void set_command_line(std::vector<std::string> args);
const std::vector<std::string>& command_line();

// The argument this window opens itself: the first argument after the
// program path that is not an option.
std::optional<std::string> startup_argument(std::span<const std::string> args);

// The further documents of a command line, for windows of their own: every
// non-option argument after the startup one that names a document, in
// order. The startup argument itself is never among them, whatever its kind,
// so "a.docx b.udf" opens a.docx here and b.udf in a new window.
std::vector<std::string> udf_args(std::span<const std::string> args);

// The documents of a second launch, in order (its program path skipped).
std::vector<std::string> launch_documents(std::span<const std::string> args);

} // namespace norvak_app
