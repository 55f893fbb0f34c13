// The census of an SDIF file: its global header, its frames counted by type
// and stream, what trackmill would convert, and where the file is damaged.
#pragma once

#include <cstdio>

// Prints the census of the SDIF file at path, opened as input, on out.
// Returns 0 for an intact file, 1 after naming the damage or the reader's
// reason for refusing the file.
int print_census(const char *path, std::FILE *input, std::FILE *out);
