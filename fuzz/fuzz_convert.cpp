// libFuzzer target: a whole trackmill run (header, frame loop, collection,
// summary, breakpoint file) on the fuzzer's bytes as the input file, in
// process. Every path of a run returns to its caller with every stream
// closed and every block released, so a leak or a stray exit shows here.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "run.h"

namespace {

std::string inputPath;
Console sink;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "trackmill-fuzz-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        std::abort();
    close(fd);
    inputPath = pattern;
    std::atexit([] { std::remove(inputPath.c_str()); });
    std::FILE *null = std::fopen("/dev/null", "w");
    if (null == nullptr)
        std::abort();
    sink = Console{null, null};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::FILE *file = std::fopen(inputPath.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    char program[] = "trackmill", output[] = "/dev/null";
    char *argv[] = {program, inputPath.data(), output, nullptr};
    const int status = run_trackmill(3, argv, sink);
    if (status != 0 && status != 1)
        std::abort(); // the run's status is always 0 or 1
    return 0;
}
