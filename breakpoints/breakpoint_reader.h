// Reading breakpoint files: a check of the whole file that hands back its
// partials, or the byte offset of the first malformation and what was
// expected there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace breakpoint_file {

struct Point {
    std::int16_t time;  // milliseconds
    std::int16_t value; // amplitude or frequency
};

struct Partial {
    std::vector<Point> amplitude;
    std::vector<Point> frequency;
};

struct Contents {
    std::vector<Partial> partials;
    std::string error;      // empty when the file is well formed
    std::size_t offset = 0; // byte offset of the first malformation
};

// Parses bytes; on a malformation, error says what was expected at offset.
Contents parse(const std::string &bytes);

} // namespace breakpoint_file
