// What the companion programs do alike with their command line and files.
#include "program_files.h"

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

bool read_all(SDIF_Input *input, std::string *bytes) {
    if (input->size > input->offset) // no copies on the way
        bytes->reserve(bytes->size() + static_cast<std::size_t>(input->size - input->offset));
    char chunk[1 << 16];
    std::size_t got;
    while ((got = SDIF_ReadUpTo(chunk, sizeof chunk, input)) > 0)
        bytes->append(chunk, got);
    return !input->failed;
}

bool open_input_not_output(const char *path, const char *output, SDIF_Input *input,
                           const MessageText &cannotOpen, const MessageText &sameFile,
                           const Console &console) {
    if (SDIF_OpenFile(path, input) != SDIF_Ok) {
        say(console, cannotOpen, path, std::strerror(errno));
        return false;
    }
    if (same_file(input->fd, output)) {
        SDIF_CloseInput(input);
        say(console, sameFile, output);
        return false;
    }
    return true;
}
