// What the companion programs do alike with their files and reports.
#pragma once

#include <cstdint>
#include <string>

#include "console.h"
#include "sdif_read.h"

// The "s" of a plural in the reports, for a count other than 1.
inline const char *plural(std::int64_t n) {
    return n == 1 ? "" : "s";
}

// Reads the rest of input into bytes. Returns false on a read error.
bool read_all(SDIF_Input *input, std::string *bytes);

// Opens path as an input, refusing an output that names it (the same
// device and inode). Returns true with *input, or false with the failure:
// cannotOpen (path, the system's reason) or sameFile (the output).
bool open_input_not_output(const char *path, const char *output, SDIF_Input *input,
                           const MessageText &cannotOpen, const MessageText &sameFile,
                           LoggedMessage *failure);
