// Reading breakpoint files.
#include "breakpoint_reader.h"

#include "breakpoint_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace breakpoint_file {

namespace {

struct Cursor {
    std::string_view bytes;
    std::size_t offset = 0;

    bool next(std::int16_t *value) {
        if (bytes.size() - offset < 2)
            return false;
        *value = load_breakpoint_value(reinterpret_cast<const unsigned char *>(bytes.data()) + offset);
        offset += 2;
        return true;
    }
};

Contents fail(Contents contents, std::size_t offset, const std::string &error) {
    contents.error = error;
    contents.offset = offset;
    return contents;
}

// Reads pairs up to the end mark. An end mark in a time position ends the
// track; one in a value position is an ordinary value (an amplitude of 1.0).
// The pairs are counted first, then taken at once: on a little-endian host
// a pair in the file is a Point in memory.
bool read_track(Cursor &cursor, std::vector<Point> *points, std::string *error) {
    static_assert(sizeof(Point) == 4, "a Point is the two values of a pair");
    const auto *bytes = reinterpret_cast<const unsigned char *>(cursor.bytes.data());
    const std::size_t size = cursor.bytes.size();
    std::size_t at = cursor.offset;
    while (size - at >= 2 && load_breakpoint_value(bytes + at) != END_OF_TRACK && size - at >= 4)
        at += 4;
    const std::size_t pairs = (at - cursor.offset) / 4;
    if constexpr (std::endian::native == std::endian::little) {
        points->resize(pairs);
        if (pairs > 0)
            std::memcpy(points->data(), bytes + cursor.offset, pairs * sizeof(Point));
    } else {
        points->reserve(pairs);
        for (std::size_t i = 0; i < pairs; i++)
            points->push_back({load_breakpoint_value(bytes + cursor.offset + 4 * i),
                               load_breakpoint_value(bytes + cursor.offset + 4 * i + 2)});
    }
    cursor.offset = at;
    if (size - at < 2) {
        *error = "a time or the end mark " + std::to_string(END_OF_TRACK);
        return false;
    }
    if (load_breakpoint_value(bytes + at) != END_OF_TRACK) {
        cursor.offset = at + 2;
        *error = "the value of a pair";
        return false;
    }
    cursor.offset = at + 2;
    return true;
}

// What bytes that do not begin as a breakpoint file are instead, or ""
// when they may be one damaged.
std::string other_kind(std::string_view bytes) {
    if (bytes.empty())
        return "it is empty";
    const struct {
        std::string_view signature, kind;
    } kinds[] = {{"RIFF", "RIFF, a WAV file?"}, {"RF64", "RF64, a WAV file?"},
                 {"FORM", "FORM, an AIFF file?"}, {"fLaC", "fLaC, a FLAC file?"},
                 {"OggS", "OggS, an Ogg file?"},  {"ID3", "ID3, an MP3 file?"}};
    for (const auto &k : kinds) {
        if (bytes.starts_with(k.signature))
            return "it starts with " + std::string(k.kind);
    }
    const std::string_view head = bytes.substr(0, std::min<std::size_t>(bytes.size(), 40));
    for (const char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t') || byte >= 0x7F)
            return "";
    }
    std::string line(head.substr(0, head.find_first_of("\r\n")));
    return "it starts with text, \"" + line + "\"";
}

Contents fail_start(Contents &contents, std::string_view bytes, std::size_t at,
                    const std::string &expected) {
    contents.otherKind = other_kind(bytes);
    return fail(contents, at, expected);
}

} // namespace

Contents parse(std::string_view bytes) {
    Contents contents;
    Cursor cursor{bytes};
    std::int16_t count;
    if (!cursor.next(&count))
        return fail_start(contents, bytes, 0, "the count of partials");
    if (count < 0)
        return fail_start(contents, bytes, 0, "a count of partials of at least 0");
    for (int p = 0; p < count; p++) {
        Partial partial;
        std::string error;
        std::int16_t mark;
        std::size_t at = cursor.offset;
        if (!cursor.next(&mark) || mark != AMPLITUDE_TRACK)
            return p == 0 ? fail_start(contents, bytes, at, "-1, the start of an amplitude track")
                          : fail(contents, at, "-1, the start of an amplitude track");
        if (!read_track(cursor, &partial.amplitude, &error))
            return fail(contents, cursor.offset, error);
        at = cursor.offset;
        if (!cursor.next(&mark) || mark != FREQUENCY_TRACK)
            return fail(contents, at, "-2, the start of a frequency track");
        if (!read_track(cursor, &partial.frequency, &error))
            return fail(contents, cursor.offset, error);
        for (const bool frequency : {false, true}) {
            const std::vector<Point> &track = frequency ? partial.frequency : partial.amplitude;
            const std::size_t i = first_step_back(track);
            if (i < track.size())
                contents.stepsBack.push_back({contents.partials.size(), frequency, i,
                                              track[i].time, track[i - 1].time});
        }
        contents.partials.push_back(std::move(partial));
    }
    if (cursor.offset != bytes.size())
        return fail(contents, cursor.offset, "the end of the file");
    return contents;
}

std::string error_text(const Contents &contents) {
    if (!contents.otherKind.empty())
        return "neither an SDIF file nor a breakpoint file: " + contents.otherKind;
    return "malformed breakpoint file at byte " + std::to_string(contents.offset) + ": expected " +
           contents.error;
}

std::size_t first_step_back(const std::vector<Point> &track) {
    const auto before = std::adjacent_find(track.begin(), track.end(),
                                           [](const Point &a, const Point &b) { return b.time < a.time; });
    return before == track.end() ? track.size() : static_cast<std::size_t>(before - track.begin()) + 1;
}

std::vector<std::vector<Point>> runs_of(const std::vector<Point> &track) {
    std::vector<std::vector<Point>> runs;
    for (std::size_t i = 0; i < track.size(); i++) {
        if (i == 0 || track[i].time < track[i - 1].time)
            runs.emplace_back();
        runs.back().push_back(track[i]);
    }
    return runs;
}

std::vector<double> frequencies_at_amplitude_points(const Partial &partial) {
    const std::vector<Point> &amp = partial.amplitude, &freq = partial.frequency;
    std::vector<double> values;
    values.reserve(amp.size());
    if (first_step_back(amp) == amp.size() && first_step_back(freq) == freq.size()) {
        for (const Point &a : amp)
            values.push_back(value_at(freq, a.time));
        return values;
    }
    const bool sameTimes =
        amp.size() == freq.size() &&
        std::equal(amp.begin(), amp.end(), freq.begin(),
                   [](const Point &a, const Point &f) { return a.time == f.time; });
    if (sameTimes) {
        for (const Point &f : freq)
            values.push_back(f.value);
        return values;
    }
    const std::vector<std::vector<Point>> runs = runs_of(freq);
    std::size_t run = 0; // the run of the amplitude track that holds breakpoint i
    for (std::size_t i = 0; i < amp.size(); i++) {
        run += i > 0 && amp[i].time < amp[i - 1].time;
        values.push_back(value_at(runs[std::min(run, runs.size() - 1)], amp[i].time));
    }
    return values;
}

double value_at(const std::vector<Point> &track, double ms) {
    const auto after = std::upper_bound(track.begin(), track.end(), ms,
                                        [](double t, const Point &p) { return t < p.time; });
    if (after == track.begin())
        return track.front().value;
    if (after == track.end())
        return track.back().value;
    const Point &a = *(after - 1), &b = *after;
    return a.value + (static_cast<double>(b.value) - a.value) * (ms - a.time) / (b.time - a.time);
}

} // namespace breakpoint_file
