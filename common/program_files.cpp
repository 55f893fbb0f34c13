// What the companion programs do alike with their command line and files.
#include "program_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "same_file.h"
#include "sdif.h"

bool parse_number(const char *text, double *value) {
    char *end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(*value);
}

bool print_help_or_version(bool help, bool version, const MessageText &usage,
                           const MessageText &versionLine, const Console &console) {
    if (help)
        say(console, usage);
    else if (version)
        say(console, versionLine, TRACKMILL_VERSION);
    return help || version;
}

bool read_all(std::FILE *file, std::string *bytes) {
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode))
        bytes->reserve(static_cast<std::size_t>(info.st_size)); // no copies on the way
    char chunk[1 << 16];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->append(chunk, got);
    return !std::ferror(file);
}

std::FILE *open_input_not_output(const char *input, const char *output,
                                 const MessageText &cannotOpen, const MessageText &sameFile,
                                 const Console &console) {
    std::FILE *stream = nullptr;
    if (SDIF_OpenStream(input, &stream) != SDIF_Ok) {
        say(console, cannotOpen, input, std::strerror(errno));
        return nullptr;
    }
    if (same_file(stream, output)) {
        SDIF_CloseInput(stream);
        say(console, sameFile, output);
        return nullptr;
    }
    return stream;
}
