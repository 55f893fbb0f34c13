// A reader of the breakpoint file format, independent of the writer: the
// count of partials, then per partial -1, (time, amplitude) pairs, 32767,
// -2, (time, frequency) pairs, 32767, every value little-endian 16-bit.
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
