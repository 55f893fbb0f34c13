// The run of trackmill-prepare once its options are read.
#pragma once

#include "console.h"
#include "prepare_options.h"

// Prepares the input of the options into their output, the report on
// console's standard output, errors on its standard error. Returns the exit
// status: 0, or 1 after the message, with no output left behind.
int run_prepare(const Options &options, const Console &console);
