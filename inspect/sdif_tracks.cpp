// The partial streams of an SDIF file.
#include "sdif_tracks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "inspect_messages.h"
#include "sdif.h"

namespace inspect {

namespace {

bool start(SDIF_Input *input, const char *path, SDIF_Walk *walk, LoggedMessage *failure) {
    SDIF_Rewind(input); // a pipe is read once, from where it stands
    const SdifResult result = SDIF_WalkStart(walk, input);
    if (result == SDIF_Ok)
        return true;
    *failure = bad_file(path, MSG_NOT_SDIF, path, SDIF_PrintableErrorText(result));
    failure->readerCode = result;
    return false;
}

bool finish(const SDIF_Walk &walk, const char *path, LoggedMessage *failure) {
    if (walk.damage.empty())
        return true;
    *failure = bad_file(path, MSG_DAMAGED, path, static_cast<long long>(walk.damageOffset),
                        walk.damage.c_str());
    failure->offset = walk.damageOffset;
    return false;
}

// The shortest text that reads back as the value, in the precision of the
// file's data.
std::string number(double value, bool single) {
    char text[32];
    const auto result = single ? std::to_chars(text, text + sizeof text, static_cast<float>(value))
                               : std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A time with the RBEP offset added: to the nanosecond, the sum of a double
// and a float having digits of neither.
std::string time_text(double time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", time);
    return text;
}

// A stream of more rows than this is thinned as it is read (some 16 MB of
// points); below, every point is kept.
constexpr std::int64_t kThinFromRows = std::int64_t{1} << 20;

// The partial streams of a file by their headers: the one to plot when
// none is asked for, and how many frames and rows each holds.
struct StreamSize {
    std::int64_t frames = 0, rows = 0;
    double firstTime = INFINITY, lastTime = -INFINITY; // of its frames
};
struct Streams {
    std::int32_t chosen = -1;
    std::unordered_map<std::int32_t, StreamSize> sizes;
};

Streams partial_streams(SDIF_Input *input, const char *path, LoggedMessage *failure) {
    Streams streams;
    SDIF_Walk walk;
    if (!start(input, path, &walk, failure))
        return streams;
    std::int32_t tracks = -1, partials = -1;
    bool anyTracks = false, anyPartials = false;
    while (SDIF_WalkFrame(&walk)) {
        if (!SDIF_IsPartialFrame(walk.frame.frameType))
            continue;
        if (SDIF_Char4Equal(walk.frame.frameType, "1TRC")) {
            anyTracks = true;
            SDIF_InChosenStream(&tracks, walk.frame.streamID);
        } else if (!anyPartials) {
            anyPartials = true;
            partials = walk.frame.streamID;
        }
        StreamSize &size = streams.sizes[walk.frame.streamID];
        size.frames++;
        if (std::isfinite(walk.frame.time)) {
            size.firstTime = std::min(size.firstTime, walk.frame.time);
            size.lastTime = std::max(size.lastTime, walk.frame.time);
        }
        while (SDIF_WalkMatrix(&walk))
            size.rows += walk.matrix.rowCount;
    }
    streams.chosen = anyTracks ? tracks : partials;
    return streams;
}

} // namespace

bool print_sdif_csv(SDIF_Input *input, const char *path, std::FILE *out, LoggedMessage *failure) {
    SDIF_Walk walk;
    if (!start(input, path, &walk, failure))
        return false;
    std::fputs("stream,frame_type,time_s,index,frequency_hz,amplitude\n", out);
    std::vector<SDIF_PartialRow> rows;
    while (SDIF_WalkFrame(&walk)) {
        if (!SDIF_IsPartialFrame(walk.frame.frameType))
            continue;
        const std::string type = SDIF_SignatureText(walk.frame.frameType);
        while (SDIF_WalkMatrix(&walk)) {
            const bool single = walk.matrix.matrixDataType == SDIF_Float32;
            if (!SDIF_ReadPartialRows(&walk, &rows))
                break;
            for (const SDIF_PartialRow &row : rows)
                std::fprintf(out, "%d,%s,%s,%s,%s,%s\n", walk.frame.streamID, type.c_str(),
                             time_text(row.time).c_str(), number(row.index, single).c_str(),
                             number(row.frequency, single).c_str(),
                             number(row.amplitude, single).c_str());
        }
    }
    return finish(walk, path, failure);
}

bool sdif_plot(SDIF_Input *input, const char *path, std::int32_t stream, Plot *plot,
               LoggedMessage *failure) {
    const Streams streams = partial_streams(input, path, failure);
    if (failure->message != nullptr)
        return false;
    if (stream == -1)
        stream = streams.chosen;
    // A partial met first in a frame gets room for a point in each frame
    // left, as far as the stream's rows go, so that its points are not
    // moved as they come.
    const auto size = streams.sizes.find(stream);
    std::int64_t framesLeft = size == streams.sizes.end() ? 0 : size->second.frames;
    std::int64_t roomLeft = size == streams.sizes.end() ? 0 : size->second.rows;
    // The points are thinned as they come, on columns finer than the
    // picture's across the stream's frames (RBEP offsets may go a little
    // beyond them), where the stream holds more rows than its frames: the
    // drawing of a large file then holds a few points per column.
    const double t0 = size == streams.sizes.end() ? 0 : size->second.firstTime;
    const double step = size == streams.sizes.end() ? 0 : thinning_step(t0, size->second.lastTime);
    const bool thinning = step > 0 && roomLeft > kThinFromRows;
    // Room for as many points as a thinned partial keeps at most: two a
    // column, and the few a run adds.
    const std::int64_t mostKept =
        thinning ? 2 * static_cast<std::int64_t>((size->second.lastTime - t0) / step) + 16
                 : INT64_MAX;
    std::vector<PointThinner> thinners;
    SDIF_Walk walk;
    if (!start(input, path, &walk, failure))
        return false;
    std::vector<PlotPartial> partials;
    std::vector<double> indices; // of each partial
    std::unordered_map<double, std::size_t> byIndex;
    // The partial each row position of the last matrix held: a partial
    // usually keeps its place from frame to frame.
    std::vector<std::size_t> byPosition;
    std::vector<SDIF_PartialRow> rows;
    while (SDIF_WalkFrame(&walk)) {
        if (!SDIF_IsPartialFrame(walk.frame.frameType) || walk.frame.streamID != stream)
            continue;
        const std::int64_t frames = framesLeft--;
        while (SDIF_WalkMatrix(&walk) && SDIF_ReadPartialRows(&walk, &rows)) {
            if (byPosition.size() < rows.size())
                byPosition.resize(rows.size(), SIZE_MAX);
            for (std::size_t at = 0; at < rows.size(); at++) {
                const SDIF_PartialRow &row = rows[at];
                if (std::isnan(row.index))
                    continue;
                std::size_t &known = byPosition[at];
                if (known == SIZE_MAX || indices[known] != row.index) {
                    const auto [place, added] = byIndex.try_emplace(row.index, partials.size());
                    if (added) {
                        const std::int64_t room =
                            std::max<std::int64_t>(0, std::min({frames, roomLeft, mostKept}));
                        partials.emplace_back();
                        partials.back().points.reserve(static_cast<std::size_t>(room));
                        partials.back().thinned = thinning;
                        roomLeft -= room;
                        indices.push_back(row.index);
                        if (thinning)
                            thinners.push_back({.t0 = t0, .step = step});
                    }
                    known = place->second;
                }
                if (thinning) {
                    thinners[known].partial = &partials[known];
                    thinners[known].add({row.time, row.frequency, row.amplitude});
                } else {
                    partials[known].points.push_back({row.time, row.frequency, row.amplitude});
                }
            }
        }
    }
    for (PointThinner &thinner : thinners)
        thinner.finish();
    std::vector<std::size_t> order(partials.size());
    for (std::size_t k = 0; k < order.size(); k++)
        order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return indices[a] < indices[b]; });
    const auto earlier = [](const PlotPoint &a, const PlotPoint &b) { return a.time < b.time; };
    for (const std::size_t k : order) {
        PlotPartial &partial = partials[k];
        partial.label = number(indices[k], false);
        if (!std::is_sorted(partial.points.begin(), partial.points.end(), earlier))
            std::stable_sort(partial.points.begin(), partial.points.end(), earlier);
        plot->partials.push_back(std::move(partial));
    }
    return finish(walk, path, failure);
}

} // namespace inspect
