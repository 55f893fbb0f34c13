// Reading breakpoint files.
#include "breakpoint_reader.h"

#include "breakpoint_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

namespace breakpoint_file {

namespace {

// Where the parser stands: a window of the bytes, all of them in memory or
// the part of a source read so far, refilled as it is taken; the offset of
// the window in the whole; the whole's first bytes, which tell what else it
// may be.
struct Cursor {
    std::string_view window;
    std::size_t pos = 0;  // of the next byte in the window
    std::size_t base = 0; // of the window in the whole
    const Source *source = nullptr;
    std::vector<char> buffer; // the window of a source
    std::string head;         // the first kHead bytes of the whole, or all of it

    static constexpr std::size_t kHead = 40;
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    std::size_t offset() const { return base + pos; }
    std::size_t left() const { return window.size() - pos; }
    const unsigned char *here() const {
        return reinterpret_cast<const unsigned char *>(window.data()) + pos;
    }
    // Makes n bytes (at most 4) readable at here(), reading on from the
    // source. Returns false when the whole has fewer left (as many as it
    // has are readable then).
    bool need(std::size_t n) {
        if (left() >= n)
            return true;
        if (source == nullptr)
            return false;
        const std::size_t kept = left();
        if (buffer.size() < kChunk)
            buffer.resize(kChunk);
        if (kept > 0)
            std::memmove(buffer.data(), window.data() + pos, kept);
        const bool first = base + pos == 0; // the head comes with the first bytes
        const std::size_t wanted = first ? std::max(n, kHead) : n;
        std::size_t have = kept;
        for (std::size_t got = 1; have < wanted && got > 0; have += got)
            got = source->read(source->context, buffer.data() + have, buffer.size() - have);
        base += pos;
        pos = 0;
        window = std::string_view(buffer.data(), have);
        if (first)
            head.assign(window.substr(0, kHead));
        return have >= n;
    }
    bool next(std::int16_t *value) {
        if (!need(2))
            return false;
        *value = load_breakpoint_value(here());
        pos += 2;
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
    for (;;) {
        const unsigned char *bytes = cursor.here();
        const std::size_t left = cursor.left();
        std::size_t at = 0;
        while (left - at >= 4 && load_breakpoint_value(bytes + at) != END_OF_TRACK)
            at += 4;
        const std::size_t pairs = at / 4, had = points->size();
        if constexpr (std::endian::native == std::endian::little) {
            points->resize(had + pairs);
            if (pairs > 0)
                std::memcpy(points->data() + had, bytes, pairs * sizeof(Point));
        } else {
            points->reserve(had + pairs);
            for (std::size_t i = 0; i < pairs; i++)
                points->push_back({load_breakpoint_value(bytes + 4 * i),
                                   load_breakpoint_value(bytes + 4 * i + 2)});
        }
        cursor.pos += at;
        if (!cursor.need(4) && cursor.left() < 2) {
            *error = "a time or the end mark " + std::to_string(END_OF_TRACK);
            return false;
        }
        if (load_breakpoint_value(cursor.here()) == END_OF_TRACK) {
            cursor.pos += 2;
            return true;
        }
        if (cursor.left() < 4) {
            cursor.pos += 2;
            *error = "the value of a pair";
            return false;
        }
    }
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

Contents fail_start(Contents &contents, const Cursor &cursor, std::size_t at,
                    const std::string &expected) {
    contents.otherKind = other_kind(cursor.head);
    return fail(contents, at, expected);
}

Contents parse_from(Cursor cursor) {
    Contents contents;
    std::int16_t count;
    if (!cursor.next(&count))
        return fail_start(contents, cursor, 0, "the count of partials");
    if (count < 0)
        return fail_start(contents, cursor, 0, "a count of partials of at least 0");
    for (int p = 0; p < count; p++) {
        Partial partial;
        std::string error;
        std::int16_t mark;
        std::size_t at = cursor.offset();
        if (!cursor.next(&mark) || mark != AMPLITUDE_TRACK)
            return p == 0 ? fail_start(contents, cursor, at, "-1, the start of an amplitude track")
                          : fail(contents, at, "-1, the start of an amplitude track");
        if (!read_track(cursor, &partial.amplitude, &error))
            return fail(contents, cursor.offset(), error);
        at = cursor.offset();
        if (!cursor.next(&mark) || mark != FREQUENCY_TRACK)
            return fail(contents, at, "-2, the start of a frequency track");
        if (!read_track(cursor, &partial.frequency, &error))
            return fail(contents, cursor.offset(), error);
        for (const bool frequency : {false, true}) {
            const std::vector<Point> &track = frequency ? partial.frequency : partial.amplitude;
            const std::size_t i = first_step_back(track);
            if (i < track.size())
                contents.stepsBack.push_back({contents.partials.size(), frequency, i,
                                              track[i].time, track[i - 1].time});
        }
        contents.partials.push_back(std::move(partial));
    }
    if (cursor.need(1))
        return fail(contents, cursor.offset(), "the end of the file");
    return contents;
}

// The value of track at ms, where after is the place of its first point
// later than ms: held before the first point and after the last,
// interpolated between.
double value_before(const std::vector<Point> &track, std::size_t after, double ms) {
    if (after == 0)
        return track.front().value;
    if (after == track.size())
        return track.back().value;
    const Point &a = track[after - 1], &b = track[after];
    return a.value + (static_cast<double>(b.value) - a.value) * (ms - a.time) / (b.time - a.time);
}

} // namespace

Contents parse(std::string_view bytes) {
    Cursor cursor;
    cursor.window = bytes;
    cursor.head = bytes.substr(0, Cursor::kHead);
    return parse_from(std::move(cursor));
}

Contents parse(const Source &source) {
    Cursor cursor;
    cursor.source = &source;
    return parse_from(std::move(cursor));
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
        // Both in time order: one walk along the frequency track finds each
        // amplitude point's place, as value_at's search would.
        std::size_t after = 0;
        for (const Point &a : amp) {
            while (after < freq.size() && !(a.time < freq[after].time))
                after++;
            values.push_back(value_before(freq, after, a.time));
        }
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
    return value_before(track, static_cast<std::size_t>(after - track.begin()), ms);
}

} // namespace breakpoint_file
