// Whole files in and out of file descriptors: a file read in one piece, and
// a buffer written in full, each with the OS error (errno) when it fails.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The bytes of the file, or errno (a folder where a file was expected fails
// too, with EISDIR).
std::expected<std::string, int> read_whole_file(const std::filesystem::path& path);

// Writes all of `bytes`, continuing after partial writes and retrying
// interrupted ones: 0, or the errno of the first other failure (EIO for a
// write that accepts nothing).
int write_all(int fd, std::string_view bytes);

} // namespace platform
