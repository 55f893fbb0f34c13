// The files of the fuzz targets that run programs on a file: a temporary
// input, removed at exit, rewritten with each input, and a sink for output.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// A new temporary file named for the target, in memory (/dev/shm) where
// the system has it: on a busy machine a write to a disk-backed /tmp can
// stall past the fuzzer's time limit. Aborts when none can be made.
inline std::string make_fuzz_file(const char *target) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm", error) &&
                                                 access("/dev/shm", W_OK) == 0
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
    std::string pattern = (folder / (std::string(target) + "-XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        std::abort();
    close(fd);
    return pattern;
}

// Replaces the file's content with the fuzzer's bytes.
inline void write_fuzz_file(const std::string &path, const std::uint8_t *data, std::size_t size) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size))
        std::abort();
    std::fclose(file);
}

// A stream that takes everything.
inline std::FILE *null_stream() {
    std::FILE *null = std::fopen("/dev/null", "w");
    if (null == nullptr)
        std::abort();
    return null;
}
