// The run sequence of trackmill, from the command line to the exit status,
// and the same run for a front end that has its settings as a struct and
// its input as a path or as bytes.
#pragma once

#include <cstddef>
#include <vector>

#include "conversion_messages.h"
#include "conversion_settings.h"

namespace trackmill {

// Runs trackmill on argv, its messages to sink. Returns the exit status: 0
// for a completed conversion or an input with fewer than two usable frames,
// 1 for every error, whose message has then been told. Every stream and
// block opened on the way is closed or released before it returns.
int run_trackmill(int argc, char **argv, const MessageSink &sink);

// What a run converts, and where to.
struct RunFiles {
    const char *input;                    // the path, or the name of bytes in the messages
    const unsigned char *bytes = nullptr; // when set, the input is these size bytes
    std::size_t size = 0;
    const char *output = nullptr;     // the path of the breakpoint file; null: into memory
    const char *outputName = nullptr; // the name messages give a file in memory
};

// trackmill's run after its banner and options: the input opened, the
// output made (a file, as trackmill makes it, or *memory; a file's bytes
// go to *memory too when it is given), the conversion and its last
// messages. Returns the exit status, as run_trackmill.
int run_conversion(const RunFiles &files, const RunSettings &settings, const MessageSink &sink,
                   std::vector<unsigned char> *memory);

// The banner and the platform check that begin a run. Returns false after
// the message of a platform the reader does not work on.
bool begin_run(const MessageSink &sink);

} // namespace trackmill
