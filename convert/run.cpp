// The run sequence: banner and platform check; options; input opened and
// validated; output created; collection; early end below two frames; summary;
// breakpoint file; release; completion messages; input closed.
#include "run.h"

#include <cstdint>
#include <cstdio>

#include "collect.h"
#include "options.h"
#include "partial_table.h"
#include "same_file.h"
#include "sdif.h"
#include "summary.h"
#include "writer.h"

namespace {

bool close_output(std::FILE *output, const Console &console) {
    if (std::fclose(output) == 0)
        return true;
    std::fputs("Error writing to outfile.\n", console.err);
    return false;
}

// Collection, summary and output for two open files; closes output. Returns
// the exit status.
int convert_tracks(std::FILE *input, std::FILE *output, const char *outputPath,
                   const RunSettings &settings, const Console &console) {
    PartialTable table;
    CollectResult collected;
    if (!collect_tracks(input, &table, &collected, console)) {
        release_partial_table(&table);
        std::fclose(output);
        return 1;
    }
    if (collected.framesAccepted < 2) {
        release_partial_table(&table);
        return close_output(output, console) ? 0 : 1;
    }
    const RunTotals totals = summarize_partials(table, collected.lastFrameTime, console);
    std::int32_t outputCount = 0;
    const bool written =
        write_breakpoint_file(output, table, settings, totals.totalPartials, &outputCount, console);
    release_partial_table(&table);
    if (!written) {
        std::fclose(output);
        return 1;
    }
    if (!close_output(output, console))
        return 1;
    std::fputs("File conversion completed.\n", console.out);
    std::fprintf(console.out, "%d partials written to %s\n", outputCount, outputPath);
    return 0;
}

} // namespace

int run_trackmill(int argc, char **argv, const Console &console) {
    if (argc < 2) {
        print_usage(console.out);
        return 1;
    }
    print_banner(console.out);
    if (SDIF_CheckPlatform() != SDIF_Ok) {
        std::fputs("OOPS: SDIF does not work on this machine!\n", console.err);
        return 1;
    }
    RunSettings settings;
    int firstPath = 0;
    if (!read_options(argc, argv, &settings, &firstPath, console))
        return 1;
    if (argc - firstPath < 2) {
        std::fputs("\nTRACKMILL: insufficient arguments", console.err);
        print_usage(console.out);
        return 1;
    }
    const char *inputPath = argv[firstPath];
    const char *outputPath = argv[firstPath + 1];

    std::FILE *input = nullptr;
    const SdifResult opened = SDIF_OpenInput(inputPath, &input);
    if (opened != SDIF_Ok) {
        const char *text = SDIF_ErrorText(opened);
        std::fprintf(console.err, "Couldn't open %s: %s\n", inputPath, text ? text : "");
        return 1;
    }
    if (same_file(inputPath, outputPath)) {
        std::fprintf(console.err, "\noutfile %s is the same file as infile", outputPath);
        SDIF_CloseInput(input);
        return 1;
    }
    std::FILE *output = std::fopen(outputPath, "wb");
    if (output == nullptr) {
        std::fprintf(console.err, "\nunable to open outfile %s", outputPath);
        SDIF_CloseInput(input);
        return 1;
    }
    const int status = convert_tracks(input, output, outputPath, settings, console);
    SDIF_CloseInput(input);
    return status;
}
