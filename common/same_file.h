// Whether two paths name one file, so that neither program overwrites the
// file it reads.
#pragma once

#include <filesystem>
#include <system_error>

// True when pathB names the very file at pathA (same device and inode, so a
// hard link counts too); false when either does not exist.
inline bool same_file(const char *pathA, const char *pathB) {
    std::error_code error;
    return std::filesystem::equivalent(pathA, pathB, error) && !error;
}
