// A picture of the partials of a breakpoint file as SVG: time on x,
// frequency on a logarithmic y axis, one polyline per partial.
#pragma once

#include <cstdio>
#include <string>

#include "breakpoint_reader.h"

// Writes the picture to out, with title naming the file. Returns false when
// a write fails.
bool write_svg(const std::string &title, const breakpoint_file::Contents &contents, std::FILE *out);
