// An output file that appears only when it is complete: written to a
// temporary file beside it and renamed over it on success, so that a
// failure leaves nothing behind and never touches an existing file. An
// output that exists and is not a regular file (a device, a FIFO) is
// written directly and never replaced.
#pragma once

#include <cstdio>
#include <string>

struct AtomicOutput {
    std::string path;
    std::string temporaryPath; // empty when written directly
    std::FILE *file = nullptr;
};

// Opens the output for path. Returns true with output->file, or false with
// errno set.
bool open_atomic_output(const char *path, AtomicOutput *output);

// Closes the output and puts it in place. Returns false, with nothing left
// behind, when a write, the close or the rename fails.
bool commit_atomic_output(AtomicOutput *output);

// Closes the output and removes what was written of it.
void abandon_atomic_output(AtomicOutput *output);
