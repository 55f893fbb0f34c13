// libFuzzer target: trackmill-inspect's reports on the fuzzer's bytes as a
// file: the census with its verdict, the CSV and the drawing of an SDIF
// file, or the check, report and drawing of a breakpoint file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "breakpoint_reader.h"
#include "breakpoint_report.h"
#include "census.h"
#include "fuzz_files.h"
#include "sdif.h"
#include "sdif_tracks.h"
#include "svg_plot.h"

using namespace inspect;

namespace {

std::string inputPath;
std::FILE *sink = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    inputPath = make_fuzz_file("trackmill-fuzz-inspect");
    std::atexit([] { std::remove(inputPath.c_str()); });
    sink = null_stream();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    write_fuzz_file(inputPath, data, size);
    SDIF_Input input;
    if (SDIF_OpenFile(inputPath.c_str(), &input) != SDIF_Ok)
        std::abort();
    SDIF_Input *file = &input;
    if (size >= 4 && std::memcmp(data, "SDIF", 4) == 0) {
        SharedInput shared;
        if (!share_input(file, &shared))
            std::abort();
        const Census census = take_census(inputPath.c_str(), shared, {"-p3"});
        print_census(census, Console{sink, sink});
        LoggedMessage failure;
        print_sdif_csv(file, "input", sink, &failure);
        failure = {};
        Drawing drawing;
        if (sdif_drawing(file, "input", -1, size % 2 == 1, &drawing, &failure))
            write_drawing(drawing, sink);
    } else {
        const std::string bytes(reinterpret_cast<const char *>(data), size);
        const breakpoint_file::Contents contents = breakpoint_file::parse(bytes);
        if (contents.offset > size)
            std::abort(); // an offset beyond the bytes
        if (contents.error.empty())
            write_svg(plot_of(contents), sink);
        print_partials("input", summarize_partials(contents), sink);
        print_csv(contents, sink);
    }
    SDIF_CloseInput(file);
    return 0;
}
