// An output file that appears only when it is complete: written to a
// temporary file beside the file it replaces and renamed over it on
// success, so that a failure, or a signal that ends the program, leaves
// nothing behind and never touches an existing file.
//
// The temporary file has no name while it is written (O_TMPFILE), so that
// nothing is left of it however the program ends; it gets one only for the
// rename, with SIGINT, SIGTERM and SIGHUP held back meanwhile. Where the
// file system cannot make such a file, it is a named file beside the output
// (output.XXXXXX), which those signals remove (temporary_names.h). An
// output that exists keeps its permission bits; an output named by a
// symbolic link is written through to the link's target. An output that
// exists and is not a regular file (a device, a FIFO) is written directly
// and never replaced, and so, on request, is a file with other hard links
// and a file in a folder where no new file can be made.
#pragma once

#include <cstdio>
#include <string>

struct OutputRules {
    bool directWhenLinked = false;    // a file with other hard links is written in place
    bool directWhenNoNewFile = false; // a file whose folder takes no new file is written in place
    bool namedTemporary = false;      // a named temporary file wherever it is made (for tests)
};

struct AtomicOutput {
    std::string path;          // as named
    std::string target;        // the file that is replaced: path, or where its links lead
    std::string temporaryPath; // a named temporary file; empty for an unnamed one
    int note = -1;             // of temporaryPath, for the ending signals
    bool direct = false;       // written in place
    bool replaces = false;     // renamed over a file that exists
    std::FILE *file = nullptr;
};

// Opens the output for path. Returns true with output->file, or false with
// errno set.
bool open_atomic_output(const char *path, AtomicOutput *output, OutputRules rules = {});

// Starts writing out to the disk the bytes of file between offsets from
// and to that reached the system, without waiting for them. Meant for an
// output that replaces a file, whose data the file system writes out at
// the rename anyway (so that a crash cannot leave an empty file in place
// of the old one): started piece by piece, that work runs beside the
// writing instead of holding up the rename.
void write_out_behind(std::FILE *file, long long from, long long to);

// Closes the output and puts it in place. Returns false, with nothing left
// behind, when a write, the close or the rename fails.
bool commit_atomic_output(AtomicOutput *output);

// Closes the output and removes what was written of it.
void abandon_atomic_output(AtomicOutput *output);
