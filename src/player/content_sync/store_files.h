// The small file routines of the content store's two source files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace store_files {

// The set that holds what the program folder held before the first change.
inline constexpr const char* kBeforeSync = "before-sync";

// A set's file as it was verified: its size and modification time, then its
// path, one line; a set's stamps file holds one for each of its files.
std::string stampOf(const struct stat& info, const std::string& path);
// Whether anything, a dangling link too, has the name.
bool exists(const std::string& path);
// The file's bytes, "" when it cannot be read.
std::string readText(const std::string& path);
// Makes the folder unless it is there; false with `error`.
bool makeFolder(const std::string& path, std::string& error);
// Nothing for a path that is no regular file: no size a manifest gives may
// read as a file that is there.
std::optional<uint64_t> fileSize(const std::string& path);

}  // namespace store_files
