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

// A track whose times go back: trackmill writes one from SDIF frames out
// of time order, and the format allows it. Such a track is read in file
// order, a step back a jump, never a stretch to interpolate across.
struct StepBack {
    std::size_t partial;    // from 0
    bool frequencyTrack;    // else the amplitude track
    std::size_t breakpoint; // the first that goes back, from 0
    int time, before;       // its time, and that of the breakpoint before it
};

struct Contents {
    std::vector<Partial> partials;
    std::vector<StepBack> stepsBack; // the first of each track that has any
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

// Where the bytes of a breakpoint file come from, read as they are
// parsed: read puts up to n bytes at to and returns how many, 0 at the
// end (or at an error, which the caller's source keeps).
struct Source {
    std::size_t (*read)(void *context, char *to, std::size_t n);
    void *context;
};

// The same from a source, a window of it at a time: no copy of the whole
// file is held.
Contents parse(const Source &source);

// The malformation as one message: "malformed breakpoint file at byte N:
// expected ...", or for another kind of file "neither an SDIF file nor a
// breakpoint file: " and what it is.
std::string error_text(const Contents &contents);

// The value of a track at a time in milliseconds: linear between its
// breakpoints, held at its first and last value outside them (at a time
// two breakpoints share, the later one's). The track is not empty, and its
// times do not go back.
double value_at(const std::vector<Point> &track, double ms);

// The first breakpoint of a track whose time is before that of the one
// before it, or the track's size when its times never go back.
std::size_t first_step_back(const std::vector<Point> &track);

// A track cut where its times go back: runs of breakpoints in file order
// whose times do not.
std::vector<std::vector<Point>> runs_of(const std::vector<Point> &track);

// The frequency of a partial at each breakpoint of its amplitude track:
// the frequency track's value at that time (value_at) within its run that
// matches the breakpoint's run, or, for tracks that go back and have the
// same times (as trackmill writes them), that of the frequency breakpoint in
// the same place. The frequency track is not empty.
std::vector<double> frequencies_at_amplitude_points(const Partial &partial);

} // namespace breakpoint_file
