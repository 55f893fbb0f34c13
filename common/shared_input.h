// An input that several readers go through at once, each from its start: a
// regular file through its one descriptor (each reader at an offset of its
// own), anything else (a pipe) read into memory first. A regular file is
// never held in memory: the census of a file of any size takes a few MiB.
#pragma once

#include <sys/stat.h>

#include <string>

#include "sdif_read.h"

struct SharedInput {
    const SDIF_Input *file = nullptr; // the input opened, for a regular file
    std::string bytes;                // what any other input held
    struct stat before {};            // the file as it was when shared
};

// Readies input, open, for readers from its start. Returns true, or false
// when what is read into memory meets a read error (its errno in
// input->error).
bool share_input(SDIF_Input *input, SharedInput *shared);

// Opens *reader as another reader of input, at its start: a regular file
// at an offset of its own, bytes in memory where they stand. False when
// input cannot be read at two places at once (a pipe).
bool open_another(const SDIF_Input &input, SDIF_Input *reader);

// Opens *reader on the shared input, at its start.
void open_reader(const SharedInput &shared, SDIF_Input *reader);

// True when a regular file was written to, cut or replaced in its place
// since it was shared: its readers may have seen different bytes.
bool changed_since_shared(const SharedInput &shared);
