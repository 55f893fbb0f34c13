// The run sequence of trackmill, from the command line to the exit status.
#pragma once

#include "console.h"

namespace trackmill {

// Runs trackmill on argv, printing to console. Returns the exit status: 0
// for a completed conversion or an input with fewer than two usable frames,
// 1 for every error, whose message has then been printed. Every stream and
// block opened on the way is closed or released before it returns.
int run_trackmill(int argc, char **argv, const Console &console);

} // namespace trackmill
