// trackmill's command line: its options -sN and -pN, read into the
// conversion's settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion_messages.h"
#include "conversion_settings.h"

namespace trackmill {

// The partial limit and the amplitude factor from numbers, as -pN and -sN
// set them from text: the same checks and the same messages. Return false
// after the message of a value trackmill refuses.
bool settle_partial_limit(std::int64_t limit, RunSettings *settings, const MessageSink &sink);
bool settle_scale(double factor, RunSettings *settings, const MessageSink &sink);

// read_options on options alone (-sN, -pN), as they would stand before the
// file names of trackmill, for the tools that take them on its behalf.
bool read_trackmill_options(const std::vector<std::string> &options, RunSettings *settings,
                            const MessageSink &sink);

// Reads the options from argv[1] on while arguments begin with '-'. Returns
// true with the settings and, in *firstPath, the index of the first argument
// after the options; false after the message (and the usage text where it
// belongs) for an option that ends the run with status 1.
bool read_options(int argc, char **argv, RunSettings *settings, int *firstPath,
                  const MessageSink &sink);

} // namespace trackmill
