// Analyses that travel gzip-compressed (.sdif.gz), read as the file they
// hold: known by their first two bytes, not their name, from files and pipes
// alike. The companions read them so; trackmill does not.
#pragma once

#include <string>
#include <string_view>

#include "trackmill/source.h"

#include "console.h"
#include "sdif_read.h"

// What was found at the start of an input.
struct Decompressed {
    bool compressed = false;
    std::string head;  // the first bytes as they were, for what trackmill makes of them
    std::string error; // why the bytes could not be decompressed or kept, to follow the path
    int systemError = 0; // the errno where the system failed them, not the bytes
};

// Where input, open at its start, holds gzip-compressed bytes, decompresses
// them whole into an unnamed temporary file and leaves input reading that
// file, at its start, so that it reads as a regular file does (in parts, at
// offsets of its own). Returns what it found; with error set, input is
// closed.
Decompressed open_decompressed(SDIF_Input *input);

// A companion's input: opened as open_input_not_output opens it, then read
// as the file it holds where it is compressed (what was found in *found,
// when given). Returns true, or false with the failure: those of
// open_input_not_output, or cannotRead (path, why the bytes cannot be
// decompressed).
bool open_analysis(const char *path, const char *output, SDIF_Input *input,
                   const MessageText &cannotOpen, const MessageText &sameFile,
                   const MessageText &cannotRead, LoggedMessage *failure,
                   Decompressed *found = nullptr);

// open_analysis of a source of the library: a file, or bytes.
bool open_source(const trackmill::Source &source, SDIF_Input *input, const MessageText &cannotOpen,
                 const MessageText &sameFile, const MessageText &cannotRead, LoggedMessage *failure,
                 Decompressed *found = nullptr);

// The same for the bytes of a file, which outlive the input, named path in
// the failure: cannotRead.
bool open_analysis_bytes(std::string_view bytes, const char *path, SDIF_Input *input,
                         const MessageText &cannotRead, LoggedMessage *failure,
                         Decompressed *found = nullptr);
