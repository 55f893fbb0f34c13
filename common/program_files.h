// What the companion programs do alike with their files and reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atomic_output.h"
#include "breakpoint_reader.h"
#include "console.h"
#include "sdif_read.h"
#include "trackmill/failure.h"

// A companion's failure as the library's: its text without the program's
// name before it and the line end after it; without its path where the
// step read bytes the caller named (inMemory).
trackmill::Failure failure_of(const LoggedMessage &message, const char *program,
                              bool inMemory = false);

// The "s" of a plural in the reports, for a count other than 1.
inline const char *plural(std::int64_t n) {
    return n == 1 ? "" : "s";
}

// The path as one word of a shell's command line: as it is, or quoted.
std::string shell_word(const std::string &path);

// The system's text for error, or "short write" for a write that took
// fewer bytes without one.
inline const char *reason_of(int error) {
    return error != 0 ? std::strerror(error) : "short write";
}

// Writes the n bytes at data to fd, at offset (where the file stands when
// offset is -1), in as many calls as it takes: a call that takes part of
// them is followed by one for the rest, which says why it takes no more.
// Returns true, or false with errno set (0 when a call took nothing and
// gave no reason).
bool write_fully(int fd, const void *data, std::size_t n, long long offset = -1);

// An input over bytes held in memory, at their start; bytes outlive it.
inline SDIF_Input input_over(const std::string &bytes) {
    SDIF_Input input;
    SDIF_OpenMemory(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), &input);
    return input;
}

// Prints the note on frames read by their matrices past their size field
// (a known writer's float64 frames), when there are any.
void print_size_mismatches(std::int64_t frames, std::FILE *out);

// Reads the rest of input into bytes. Returns false on a read error (its
// errno in input->error).
bool read_all(SDIF_Input *input, std::string *bytes);
bool read_all(SDIF_Input *input, std::vector<unsigned char> *bytes);

// Parses the rest of input as a breakpoint file, a window of it at a time
// (no copy of the whole file is held). Returns false on a read error (its
// errno in input->error), else true with the contents or their error.
bool read_breakpoints(SDIF_Input *input, breakpoint_file::Contents *contents);

// Opens the output for path (open_atomic_output). Returns true, or false
// with the failure: cannotCreate (path, the system's reason).
bool open_output(const char *path, AtomicOutput *output, const MessageText &cannotCreate,
                 LoggedMessage *failure);

// Hands on what was written of the output when why is null, else
// abandons it. Returns true, or false with the output abandoned and the
// failure: writeFailed (its path, and why or the system's reason).
bool flush_output(AtomicOutput *output, const char *why, const MessageText &writeFailed,
                  LoggedMessage *failure);

// Whether the run's report reached console's standard output (always, for
// a console that logs).
bool report_delivered(const Console &console);

// Puts an output that is still open in place once the run's report has
// reached console's standard output, or abandons it when that failed (the
// check of standard output then says so). Returns status, or 1 after
// writeFailed.
int commit_after_report(AtomicOutput *output, int status, const Console &console,
                        const MessageText &writeFailed);

// Opens path as an input, refusing an output that names it (the same
// device and inode). Returns true with *input, or false with the failure:
// cannotOpen (path, the system's reason) or sameFile (the output).
bool open_input_not_output(const char *path, const char *output, SDIF_Input *input,
                           const MessageText &cannotOpen, const MessageText &sameFile,
                           LoggedMessage *failure);
