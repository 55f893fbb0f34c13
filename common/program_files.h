// What the companion programs do alike with their files and reports.
#pragma once

#include <cstdint>
#include <string>

#include "atomic_output.h"
#include "console.h"
#include "sdif_read.h"

// The "s" of a plural in the reports, for a count other than 1.
inline const char *plural(std::int64_t n) {
    return n == 1 ? "" : "s";
}

// Reads the rest of input into bytes. Returns false on a read error.
bool read_all(SDIF_Input *input, std::string *bytes);

// Opens the output for path (open_atomic_output). Returns true, or false
// with the failure: cannotCreate (path, the system's reason).
bool open_output(const char *path, AtomicOutput *output, const MessageText &cannotCreate,
                 LoggedMessage *failure);

// Puts the output in place when why is null, else abandons it. Returns
// true, or false with the failure: writeFailed (its path, and why or the
// system's reason for a commit that failed).
bool finish_output(AtomicOutput *output, const char *why, const MessageText &writeFailed,
                   LoggedMessage *failure);

// Opens path as an input, refusing an output that names it (the same
// device and inode). Returns true with *input, or false with the failure:
// cannotOpen (path, the system's reason) or sameFile (the output).
bool open_input_not_output(const char *path, const char *output, SDIF_Input *input,
                           const MessageText &cannotOpen, const MessageText &sameFile,
                           LoggedMessage *failure);
