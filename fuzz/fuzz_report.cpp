// libFuzzer target: trackmill-report's whole page on the fuzzer's bytes as
// an input file, SDIF or breakpoint file: the census, trackmill's conversion
// and trackmill-prepare's in memory, the partials thinned, the sounds
// rendered (at a low rate, so that a run stays short) and the page printed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_files.h"
#include "page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const std::string input = make_fuzz_file("fuzz_report");
    static std::FILE *const sink = null_stream();
    write_fuzz_file(input, data, size);
    report::Options options;
    options.input = input.c_str();
    options.output = "/nonexistent/page.html";
    options.rate = 1000;
    options.compare = size % 2 == 1;
    report::Page page;
    LoggedMessage failure;
    if (report::make_page(options, &page, &failure) && !report::write_page(page, sink))
        std::abort();
    return 0;
}
