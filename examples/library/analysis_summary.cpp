// An analysis through the public library: its partials, what trackmill
// would do with it, and the breakpoint file it makes.
//
// usage: analysis_summary ANALYSIS.sdif
#include <cstdio>

#include "trackmill/analyses.h"
#include "trackmill/breakpoints.h"
#include "trackmill/census.h"
#include "trackmill/convert.h"

// Hands one source to three library calls: reading the partials, taking the census and converting.
// The converted breakpoint file is held as bytes and read back, so the last line counts the
// partials it really holds. A failed step ends the program with status 1, while a census verdict
// is only printed.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: analysis_summary ANALYSIS.sdif\n", stderr);
        return 1;
    }
    const trackmill::Source source = trackmill::file_source(argv[1]);
    trackmill::Analysis analysis;
    trackmill::Census census;
    trackmill::Failure failure;
    // The census is taken only once the read succeeds, so failure holds the text of whichever call
    // failed first.
    if (!trackmill::read_sdif(source, std::nullopt, &analysis, &failure) ||
        !trackmill::take_census(source, &census, &failure)) {
        std::fprintf(stderr, "analysis_summary: %s\n", failure.text.c_str());
        return 1;
    }
    std::size_t rows = 0;
    for (const trackmill::AnalysisPartial &partial : analysis.partials)
        rows += partial.rows.size();
    std::printf("%s stream %d: %zu partials, %zu rows\n", analysis.frameType.c_str(),
                analysis.stream, analysis.partials.size(), rows);
    std::printf("trackmill would exit %d%s%s\n", census.verdict.status,
                census.verdict.message.empty() ? "" : ": ", census.verdict.message.c_str());
    const trackmill::ConvertOutcome converted = trackmill::convert(source, nullptr, {});
    std::vector<trackmill::BreakpointPartial> partials;
    // A view, not a copy: converted must stay alive and unchanged while kvb is used.
    const std::string_view kvb(reinterpret_cast<const char *>(converted.kvb.data()),
                               converted.kvb.size());
    // The status is tested first, so bytes of a failed conversion are never parsed.
    if (converted.status != 0 ||
        !trackmill::read_breakpoints(trackmill::bytes_source(kvb), &partials, &failure)) {
        std::fputs(converted.err.c_str(), stderr);
        return 1;
    }
    std::printf("breakpoint file: %zu bytes, %zu partials\n", kvb.size(), partials.size());
    return 0;
}
