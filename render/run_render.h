// The run of trackmill-render once its options are read.
#pragma once

#include "console.h"
#include "render_options.h"

// Renders the input of the options into their output, the report on
// console's standard output, errors (trackmill's too, for SDIF input) on its
// standard error. Returns the exit status: 0, or 1 after the message, with
// no output left behind.
int run_render(const Options &options, const Console &console);
