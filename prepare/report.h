// trackmill-prepare's report on standard output: what was read, what was
// cut and dropped and why, the slots, what was written.
#pragma once

#include <cstdio>

#include "analysis.h"
#include "shaping.h"
#include "written.h"

void print_read(const Analysis &analysis, std::FILE *out);
void print_shaping(const ShapingReport &report, std::FILE *out);
void print_written(const char *path, const Written &written, std::FILE *out);
