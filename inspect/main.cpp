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
#include "inspect_messages.h"
#include "sdif.h"
#include "same_file.h"
#include "svg_plot.h"

using namespace inspect;

namespace {

const Console kConsole{stdout, stderr};

struct Options {
    bool csv = false;
    bool help = false;
    bool version = false;
    const char *svgPath = nullptr;
    const char *path = nullptr;
};

// Returns true with the options, or false after the message and the usage.
bool read_options(int argc, char **argv, Options *options) {
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            options->help = true;
            return true;
        } else if (arg == "--version") {
            options->version = true;
            return true;
        } else if (arg == "--csv") {
            options->csv = true;
        } else if (arg == "--svg" && i + 1 < argc) {
            options->svgPath = argv[++i];
        } else if (arg == "--svg") {
            say(kConsole, MSG_SVG_WITHOUT_VALUE);
            say(kConsole, MSG_USAGE);
            return false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            say(kConsole, MSG_UNRECOGNISED, argv[i]);
            say(kConsole, MSG_USAGE);
            return false;
        } else if (options->path == nullptr) {
            options->path = argv[i];
        } else {
            say(kConsole, MSG_ONE_FILE);
            say(kConsole, MSG_USAGE);
            return false;
        }
    }
    if (options->path == nullptr) {
        say(kConsole, MSG_USAGE);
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
        say(kConsole, MSG_MALFORMED, options.path, contents.offset, contents.error.c_str());
        return 1;
    }
    if (options.csv)
        print_csv(contents, stdout);
    else
        print_partials(options.path, contents, stdout);
    if (options.svgPath == nullptr)
        return 0;
    if (same_file(input, options.svgPath)) {
        say(kConsole, MSG_SAME_FILE, options.svgPath);
        return 1;
    }
    std::FILE *svg = std::fopen(options.svgPath, "wb");
    if (svg == nullptr) {
        say(kConsole, MSG_OUTFILE, options.svgPath);
        return 1;
    }
    const std::string title = std::filesystem::path(options.path).filename().string();
    const bool written = write_svg(title, contents, svg);
    if (std::fclose(svg) != 0 || !written) {
        say(kConsole, MSG_WRITE_FAILED);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    if (!read_options(argc, argv, &options))
        return 1;
    if (options.help) {
        say(kConsole, MSG_USAGE);
        return 0;
    }
    if (options.version) {
        say(kConsole, MSG_VERSION, TRACKMILL_VERSION);
        return 0;
    }
    std::FILE *file = nullptr;
    if (SDIF_OpenStream(options.path, &file) != SDIF_Ok) {
        say(kConsole, MSG_CANNOT_OPEN, options.path, std::strerror(errno));
        return 1;
    }
    char magic[4];
    const std::size_t got = std::fread(magic, 1, 4, file);
    const bool sdif = got == 4 && std::memcmp(magic, "SDIF", 4) == 0;
    int status;
    if (sdif && (options.csv || options.svgPath != nullptr)) {
        say(kConsole, MSG_SDIF_TO_CSV);
        status = 1;
    } else if (sdif) {
        status = print_census(options.path, file, stdout);
    } else {
        std::string bytes(magic, got);
        status = 1;
        if (!read_all(file, &bytes))
            say(kConsole, MSG_CANNOT_READ, options.path, std::strerror(errno));
        else
            status = inspect_breakpoints(options, file, bytes);
    }
    SDIF_CloseInput(file);
    return status;
}
