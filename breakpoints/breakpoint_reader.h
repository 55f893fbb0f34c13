// Reading breakpoint files: a check of the whole file that hands back its
// partials, or the byte offset of the first malformation and what was
// expected there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
    // When the bytes do not even begin as a breakpoint file (empty, or
    // another kind of file): what they are instead, e.g. "it starts with
    // RIFF, a WAV file?".
    std::string otherKind;
};

// Parses bytes; on a malformation, error says what was expected at offset.
// An amplitude track and a frequency track may have their own times: the
// format allows it, though trackmill always writes the same times.
Contents parse(std::string_view bytes);

// The malformation as one message: "malformed breakpoint file at byte N:
// expected ...", or for another kind of file "neither an SDIF file nor a
// breakpoint file: " and what it is.
std::string error_text(const Contents &contents);

// The value of a track at a time in milliseconds: linear between its
// breakpoints, held at its first and last value outside them (at a time
// two breakpoints share, the later one's). The track is not empty.
double value_at(const std::vector<Point> &track, double ms);

} // namespace breakpoint_file
