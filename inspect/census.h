// The census of an SDIF file: its global header, its frames by type and
// stream, its partial streams, what trackmill would do with it (computed by
// trackmill's own conversion), advice where a cause has a remedy, and where
// the file is damaged.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "sdif_read.h"

// Prints the census of the SDIF file at path, opened as input, on
// console's standard output, and the damage, if any, on its standard error.
// trackmillOptions (-sN, -pN) go to the verdict. Returns 0 for an intact
// file, 1 after naming the damage or the reader's reason for refusing it.
int print_census(const char *path, SDIF_Input *input,
                 const std::vector<std::string> &trackmillOptions, const Console &console);
