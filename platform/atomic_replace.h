// Replacing a whole file so that it is at every moment either the old file or
// the complete new one: a private temporary file beside the target, written,
// flushed to the disk, then renamed over the target, and the folder flushed.
// The temporary file has no name while it is written (O_TMPFILE), so a
// writer killed half-way leaves nothing behind; it gets a name of its own
// only for the rename. Where the file system cannot make nameless files, it
// is made under a fresh name (O_CREAT|O_EXCL|O_NOFOLLOW, never through a
// planted link). Every writer marks its temporary file alive with a shared
// flock; the next replace of the same target removes what a dead writer
// left.
#pragma once

#include <sys/types.h>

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
  replace,     // the target is read-only, held, not writable, or the rename failed
};

struct ReplaceError {
  ReplaceStep step = ReplaceStep::create_temp;
  int os_error = 0;      // errno
  std::string temp_path; // the temporary file's path (its pattern for create_temp)
};

// How the temporary file is made. `nameless_first` asks for a nameless file
// and falls back to `named` on a file system that has none; `named` alone
// serves file systems known to lack them (and the tests of that road).
enum class TempFile { nameless_first, named };

struct ReplaceOptions {
  TempFile temp = TempFile::nameless_first;
};

// "<system message> (os error <n>)", the form of every OS cause in our
// error texts.
std::string os_error_text(int os_error);

// The file a path names once symbolic links in its last component are
// followed (relative links from the link's own folder), so that a write
// through a link replaces the file it points to and keeps the link. A
// dangling link gives the path it points to; ELOOP after 40 links.
std::expected<std::filesystem::path, int> follow_links(const std::filesystem::path& path);

// Writes `bytes` to a temporary file in the target's folder ("." for a
// bare file name), fsyncs it, and renames it over `target` (a link there is
// replaced; callers that must write through links give follow_links'
// result), then fsyncs the folder (best effort: the new content is
// already in place). A temporary file that gets a name is named
// temp_prefix + six random letters or digits + temp_suffix; leftovers of
// that pattern from writers that died are removed on the way. An existing
// target is refused, as the system the program was made for refuses it,
// when it carries no write permission bit (even for root), when this
// process may not write it, or when another process holds a lock on it
// that a writer must respect (held_by_other: a record lock, lockf, or an
// exclusive flock). The temporary file is removed on every failure
// after it was made. A new target gets the mode a newly created file gets;
// an existing one keeps its mode and, where the system allows, its owner.
std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target,
                                               std::span<const uint8_t> bytes,
                                               std::string_view temp_prefix,
                                               std::string_view temp_suffix,
                                               ReplaceOptions options = {});

// A new file at exactly `path`, opened for writing with
// O_CREAT|O_EXCL|O_NOFOLLOW (`mode` less the umask), and marked alive by a
// shared flock until its descriptor is closed, so that it is never taken
// for a leftover while in use. A leftover at the name (see remove_if_abandoned) is removed
// first; anything else there, a link among them, fails with EEXIST. The
// descriptor, or errno.
std::expected<int, int> create_held_file(const std::filesystem::path& path, mode_t mode);

// Removes `path` when it is a regular file of this user that no live
// writer holds: what a writer killed before its rename left. True when
// removed.
bool remove_if_abandoned(const std::filesystem::path& path);

// fsync of a folder, after a rename into it; failures are ignored.
void sync_folder(const std::filesystem::path& folder);

} // namespace platform
