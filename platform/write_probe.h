// Opening an existing file for writing the way a save would, to tell why a
// save failed. Windows reports a file that another program holds without
// write sharing as a sharing or lock violation; Linux has no such mode, so
// a file counts as held when another process has a lock on it that a writer
// must respect (a record lock, or an exclusive flock: the locks office
// programs take on the files they open) or it is a running program.
#pragma once

#include <filesystem>
#include <optional>

namespace platform {

enum class WriteOpen {
  opened,        // writable: opened and closed again at once
  held,          // another process holds it (a lock, or a running program)
  access_denied, // the system refuses write access
  other_failure, // any other reason
};

// Whether another process holds a lock on the file open at `fd` that a
// writer must respect: a record lock (fcntl, lockf) of any kind, or an
// exclusive flock. A shared flock is a reader's, and the mark by which this
// program's writers keep their temporary files alive; it holds nobody up.
bool held_by_other(int fd);

// Whether the folder lets this process make and remove files in it (links
// followed; an empty path is the current folder). A replace needs that on
// Linux, where the Windows one needed write access to the file itself.
bool folder_writable(const std::filesystem::path& folder);

// Opens the existing file for writing only, neither creating nor truncating
// it, and never waiting (a FIFO without a reader does not block).
WriteOpen open_existing_for_write(const std::filesystem::path& path);

// The stand-in of the read-only attribute: no write permission bit is set
// for anyone. Nothing when the file cannot be examined (links followed).
std::optional<bool> read_only_attribute(const std::filesystem::path& path);

} // namespace platform
