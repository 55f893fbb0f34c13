// The run of trackmill-inspect once its options are read: the file told by
// its content, then its census or its check, CSV and drawing.
#pragma once

#include "console.h"
#include "inspect_options.h"

namespace inspect {

// Inspects the file of the options, the reports on console's standard
// output, damage and errors on its standard error. Returns the exit status:
// 0, or 1 after the message.
int run_inspect(const Options &options, const Console &console);

} // namespace inspect
