// libFuzzer target: a whole run of trackmill-prepare on the fuzzer's bytes
// as the input file, with the fades, the window, the selection and a small
// limit of slots in play; and the bytes read in parts, as a large input is,
// which must give what one walk over them gives.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "analysis.h"
#include "fuzz_files.h"
#include "prepare_messages.h"
#include "program_files.h"
#include "run_prepare.h"
#include "sdif_read.h"

using namespace prepare;

namespace {

std::string inputPath, outputPath;
Console sink;

// The analysis of bytes, read whole or in parts.
std::string read_in_memory(const std::uint8_t *data, std::size_t size, std::int64_t inPartsFrom,
                           Analysis *analysis) {
    SDIF_Input input;
    SDIF_OpenMemory(data, size, &input);
    return read_analysis(&input, false, -1, true, analysis, inPartsFrom);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    inputPath = make_fuzz_file("trackmill-fuzz-prepare");
    outputPath = inputPath + ".out";
    std::atexit([] {
        std::remove(inputPath.c_str());
        std::remove(outputPath.c_str());
    });
    std::FILE *null = null_stream();
    sink = Console{null, null};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    write_fuzz_file(inputPath, data, size);
    Options options;
    options.input = inputPath.c_str();
    options.output = outputPath.c_str();
    options.salvage = size % 2 == 0;
    options.shaping.maxPartials = 3;
    options.shaping.to = 20;
    options.shaping.minDurationMs = 1;
    Report report = run_prepare(options);
    print_report(report, sink);
    const int status = commit_after_report(&report.pending, exit_status(report), sink, MSG_WRITE_FAILED);
    if (status != 0 && status != 1)
        std::abort();
    if (status == 1 && std::filesystem::exists(outputPath))
        std::abort(); // a failure leaves nothing behind
    std::remove(outputPath.c_str());
    Analysis whole, inParts;
    if (read_in_memory(data, size, INT64_MAX, &whole) != read_in_memory(data, size, 0, &inParts) ||
        !(whole == inParts))
        std::abort();
    return 0;
}
