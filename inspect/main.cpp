// trackmill-inspect: shows what an SDIF file or a breakpoint file holds. The
// kind of file is told by its content: an SDIF file begins with "SDIF".
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "atomic_output.h"
#include "breakpoint_reader.h"
#include "breakpoint_report.h"
#include "census.h"
#include "inspect_messages.h"
#include "program_files.h"
#include "same_file.h"
#include "sdif.h"
#include "sdif_tracks.h"
#include "svg_plot.h"

using namespace inspect;

namespace {

const Console kConsole{stdout, stderr};

struct Options {
    bool csv = false;
    bool help = false;
    bool version = false;
    bool linear = false;
    std::int32_t stream = -1; // -1: the one trackmill would convert
    const char *svgPath = nullptr;
    const char *path = nullptr;
    std::vector<std::string> trackmillOptions; // -sN and -pN
};

bool fail_with_usage(const MessageText &message, const char *arg = nullptr) {
    if (arg != nullptr)
        say(kConsole, message, arg);
    else
        say(kConsole, message);
    say(kConsole, MSG_USAGE);
    return false;
}

// Returns true with the options, or false after the message and the usage.
bool read_options(int argc, char **argv, Options *options) {
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "--version") {
            (arg == "--help" ? options->help : options->version) = true;
            return true;
        } else if (arg == "--csv") {
            options->csv = true;
        } else if (arg == "--linear") {
            options->linear = true;
        } else if (arg == "--svg") {
            if (i + 1 == argc)
                return fail_with_usage(MSG_SVG_WITHOUT_VALUE);
            options->svgPath = argv[++i];
        } else if (arg == "--stream") {
            char *end = nullptr;
            const long id = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            if (i + 1 == argc || end == argv[i + 1] || *end != '\0' || id < INT32_MIN ||
                id > INT32_MAX)
                return fail_with_usage(MSG_BAD_STREAM);
            options->stream = static_cast<std::int32_t>(id);
            i++;
        } else if (options->path == nullptr && arg.size() > 1 &&
                   (arg.rfind("-s", 0) == 0 || arg.rfind("-p", 0) == 0)) {
            options->trackmillOptions.push_back(arg);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail_with_usage(MSG_UNRECOGNISED, argv[i]);
        } else if (options->path == nullptr) {
            options->path = argv[i];
        } else {
            return fail_with_usage(MSG_ONE_FILE);
        }
    }
    if (options->path == nullptr) {
        say(kConsole, MSG_USAGE);
        return false;
    }
    return true;
}

// Draws plot into the SVG file of the options. Returns the exit status.
int write_svg_file(const Options &options, SDIF_Input *input, Plot plot) {
    if (same_file(input->fd, options.svgPath)) {
        say(kConsole, MSG_SAME_FILE, options.svgPath);
        return 1;
    }
    AtomicOutput svg;
    if (!open_atomic_output(options.svgPath, &svg)) {
        say(kConsole, MSG_OUTFILE, options.svgPath);
        return 1;
    }
    plot.title = std::filesystem::path(options.path).filename().string();
    plot.linear = options.linear;
    if (!write_svg(plot, svg.file)) {
        abandon_atomic_output(&svg);
        say(kConsole, MSG_WRITE_FAILED);
        return 1;
    }
    if (!commit_atomic_output(&svg)) {
        say(kConsole, MSG_WRITE_FAILED);
        return 1;
    }
    return 0;
}

int inspect_breakpoints(const Options &options, SDIF_Input *input) {
    std::string bytes;
    if (!read_all(input, &bytes)) {
        say(kConsole, MSG_CANNOT_READ, options.path, std::strerror(errno));
        return 1;
    }
    const breakpoint_file::Contents contents = breakpoint_file::parse(bytes);
    if (!contents.error.empty()) {
        say(kConsole, MSG_MALFORMED, options.path, breakpoint_file::error_text(contents).c_str());
        return 1;
    }
    if (options.csv)
        print_csv(contents, stdout);
    else
        print_partials(options.path, contents, stdout);
    return options.svgPath == nullptr ? 0 : write_svg_file(options, input, plot_of(contents));
}

int report_damage(const Options &options, const Damage &damage) {
    if (damage.what.rfind("not a valid", 0) == 0)
        std::fprintf(stderr, "%s: %s\n", options.path, damage.what.c_str());
    else
        say(kConsole, MSG_DAMAGED, options.path, static_cast<long long>(damage.offset),
            damage.what.c_str());
    return 1;
}

int inspect_sdif(const Options &options, SDIF_Input *input) {
    Damage damage;
    if (options.csv)
        return print_sdif_csv(input, stdout, &damage) ? 0 : report_damage(options, damage);
    const int status = print_census(options.path, input, options.trackmillOptions, kConsole);
    if (options.svgPath == nullptr || status != 0)
        return status;
    Plot plot;
    if (!sdif_plot(input, options.stream, &plot, &damage))
        return report_damage(options, damage);
    return write_svg_file(options, input, std::move(plot));
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    if (!read_options(argc, argv, &options))
        return checked_stdout(1, kConsole, MSG_STDOUT_FAILED);
    if (print_help_or_version(options.help, options.version, MSG_USAGE, MSG_VERSION, kConsole))
        return checked_stdout(0, kConsole, MSG_STDOUT_FAILED);
    SDIF_Input file;
    if (SDIF_OpenFile(options.path, &file) != SDIF_Ok) {
        say(kConsole, MSG_CANNOT_OPEN, options.path, std::strerror(errno));
        return checked_stdout(1, kConsole, MSG_STDOUT_FAILED);
    }
    const unsigned char *magic = nullptr;
    const bool sdif = SDIF_Peek(&file, 4, &magic) == 4 && std::memcmp(magic, "SDIF", 4) == 0;
    const int status = sdif ? inspect_sdif(options, &file) : inspect_breakpoints(options, &file);
    SDIF_CloseInput(&file);
    return checked_stdout(status, kConsole, MSG_STDOUT_FAILED);
}
