// libFuzzer target: a whole trackmill run (header, frame loop, collection,
// summary, breakpoint file) on the fuzzer's bytes as the input file, in
// process. Every path of a run returns to its caller with every stream
// closed and every block released, so a leak or a stray exit shows here.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console_messages.h"
#include "fuzz_files.h"
#include "run.h"

namespace {

std::string inputPath;
Console sink;
trackmill::ConsolePrinter printer{&sink, {}};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    inputPath = make_fuzz_file("trackmill-fuzz");
    std::atexit([] { std::remove(inputPath.c_str()); });
    std::FILE *null = null_stream();
    sink = Console{null, null};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    write_fuzz_file(inputPath, data, size);
    char program[] = "trackmill", output[] = "/dev/null";
    char *argv[] = {program, inputPath.data(), output, nullptr};
    const int status = trackmill::run_trackmill(3, argv, trackmill::printer_sink(&printer));
    if (status != 0 && status != 1)
        std::abort(); // the run's status is always 0 or 1
    return 0;
}
