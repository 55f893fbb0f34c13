// trackmill-inspect: shows what an SDIF file or a breakpoint file holds. The
// kind of file is told by its content: an SDIF file begins with "SDIF".
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "breakpoint_reader.h"
#include "breakpoint_report.h"
#include "census.h"
#include "sdif.h"
#include "same_file.h"
#include "svg_plot.h"

namespace {

void print_usage(std::FILE *out) {
    std::fputs("trackmill-inspect: show what an sdif file or an Orvane tessel data file holds.\n"
               "usage: trackmill-inspect [--csv] [--svg out.svg] file\n"
               "        file.sdif : frames by type and stream, what trackmill converts,\n"
               "                    and where the file is damaged\n"
               "        file.kvb  : checks the breakpoint file and reports each partial\n"
               "        --csv     : (breakpoint file) one line per breakpoint instead\n"
               "        --svg F   : (breakpoint file) also draws the partials into F\n",
               out);
}

struct Options {
    bool csv = false;
    const char *svgPath = nullptr;
    const char *path = nullptr;
};

// Returns true with the options, or false after the message and the usage.
bool read_options(int argc, char **argv, Options *options) {
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--csv") {
            options->csv = true;
        } else if (arg == "--svg" && i + 1 < argc) {
            options->svgPath = argv[++i];
        } else if (arg == "--svg") {
            std::fputs("--svg flag requires parameter.\n", stderr);
            print_usage(stdout);
            return false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "\nunrecognised flag option %s", argv[i]);
            print_usage(stdout);
            return false;
        } else if (options->path == nullptr) {
            options->path = argv[i];
        } else {
            std::fputs("\ntrackmill-inspect: one file at a time", stderr);
            print_usage(stdout);
            return false;
        }
    }
    if (options->path == nullptr) {
        print_usage(stdout);
        return false;
    }
    return true;
}

bool read_all(std::FILE *file, std::string *bytes) {
    char chunk[1 << 16];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->append(chunk, got);
    return !std::ferror(file);
}

int inspect_breakpoints(const Options &options, std::FILE *input, const std::string &bytes) {
    const breakpoint_file::Contents contents = breakpoint_file::parse(bytes);
    if (!contents.error.empty()) {
        std::fprintf(stderr, "%s: malformed breakpoint file at byte %zu: expected %s\n",
                     options.path, contents.offset, contents.error.c_str());
        return 1;
    }
    if (options.csv)
        print_csv(contents, stdout);
    else
        print_partials(options.path, contents, stdout);
    if (options.svgPath == nullptr)
        return 0;
    if (same_file(input, options.svgPath)) {
        std::fprintf(stderr, "\noutfile %s is the same file as infile", options.svgPath);
        return 1;
    }
    std::FILE *svg = std::fopen(options.svgPath, "wb");
    if (svg == nullptr) {
        std::fprintf(stderr, "\nunable to open outfile %s", options.svgPath);
        return 1;
    }
    const std::string title = std::filesystem::path(options.path).filename().string();
    const bool written = write_svg(title, contents, svg);
    if (std::fclose(svg) != 0 || !written) {
        std::fputs("Error writing to outfile.\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    if (!read_options(argc, argv, &options))
        return 1;
    std::FILE *file = nullptr;
    if (SDIF_OpenStream(options.path, &file) != SDIF_Ok) {
        std::fprintf(stderr, "Couldn't open %s: %s\n", options.path, std::strerror(errno));
        return 1;
    }
    char magic[4];
    const std::size_t got = std::fread(magic, 1, 4, file);
    const bool sdif = got == 4 && std::memcmp(magic, "SDIF", 4) == 0;
    int status;
    if (sdif && (options.csv || options.svgPath != nullptr)) {
        std::fputs("--csv and --svg take a breakpoint file, not an sdif file.\n", stderr);
        status = 1;
    } else if (sdif) {
        status = print_census(options.path, file, stdout);
    } else {
        std::string bytes(magic, got);
        status = 1;
        if (!read_all(file, &bytes))
            std::fprintf(stderr, "Couldn't read %s: %s\n", options.path, std::strerror(errno));
        else
            status = inspect_breakpoints(options, file, bytes);
    }
    SDIF_CloseInput(file);
    return status;
}
