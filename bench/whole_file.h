// The benchmark programs' input: a whole file in memory.
#pragma once

#include <cstdio>
#include <string>

// Reads path into *bytes. Returns false, after the system's reason on
// standard error, when it cannot be opened or read.
inline bool read_whole_file(const char *path, std::string *bytes) {
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::perror(path);
        return false;
    }
    char chunk[1 << 16];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes->append(chunk, got);
    const bool read = !std::ferror(file);
    std::fclose(file);
    if (!read)
        std::perror(path);
    return read;
}
