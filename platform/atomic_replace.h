// Replacing a whole file so that it is at every moment either the old file or
// the complete new one: a private temporary file beside the target, written,
// flushed to the disk, then renamed over the target, and the folder flushed.
// Every writer gets a temporary name of its own (mkstemps), so two processes
// or threads writing one target never mix their bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The step that failed; each keeps the target as it was.
enum class ReplaceStep {
  create_temp, // the temporary file could not be made (e.g. no such folder)
  write,       // writing (or closing) the temporary file
  flush,       // fsync of the temporary file
  replace,     // the target is not writable, or the rename failed
};

struct ReplaceError {
  ReplaceStep step = ReplaceStep::create_temp;
  int os_error = 0;      // errno
  std::string temp_path; // the temporary file's path (its pattern for create_temp)
};

// "<system message> (os error <n>)", the form of every OS cause in our
// error texts.
std::string os_error_text(int os_error);

// Writes `bytes` to a new file named temp_prefix + six random characters +
// temp_suffix in the target's folder ("." for a bare file name), fsyncs and
// closes it, refuses a target that exists and is not writable by this
// process (rename would replace a read-only file on Linux), renames it over
// `target`, and fsyncs the folder (best effort: the new content is already
// in place). The temporary file is removed on every failure after it was
// made. A new target gets the mode a newly created file gets (0666 less the
// umask); an existing one keeps its mode.
std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target,
                                               std::span<const uint8_t> bytes,
                                               std::string_view temp_prefix,
                                               std::string_view temp_suffix);

} // namespace platform
