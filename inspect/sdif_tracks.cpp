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

// The partial streams of a file: the one to draw when none is asked for,
// and the extent of each one's points.
struct Streams {
    std::int32_t chosen = -1;
    std::unordered_map<std::int32_t, PlotExtent> extents;
};

Streams partial_streams(SDIF_Input *input, const char *path, LoggedMessage *failure) {
    Streams streams;
    SDIF_Walk walk;
    if (!start(input, path, &walk, failure))
        return streams;
    std::int32_t tracks = -1, partials = -1;
    bool anyTracks = false, anyPartials = false;
    std::vector<SDIF_PartialRow> rows;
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
        PlotExtent &extent = streams.extents[walk.frame.streamID];
        while (SDIF_WalkMatrix(&walk) && SDIF_ReadPartialRows(&walk, &rows)) {
            for (const SDIF_PartialRow &row : rows)
                if (!std::isnan(row.index))
                    extent.add(PlotPoint{row.time, row.frequency, row.amplitude});
        }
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

bool sdif_drawing(SDIF_Input *input, const char *path, std::int32_t stream, bool linear,
                  Drawing *drawing, LoggedMessage *failure) {
    const Streams streams = partial_streams(input, path, failure);
    if (failure->message != nullptr)
        return false;
    if (stream == -1)
        stream = streams.chosen;
    const auto extent = streams.extents.find(stream);
    const Axes axes =
        axes_of(extent == streams.extents.end() ? PlotExtent{} : extent->second, linear);
    std::vector<DrawnPartial> partials;
    std::vector<double> indices;   // of each partial
    std::vector<double> lastTimes; // of each partial's last point
    std::vector<char> backInTime;  // each partial's points went back in time
    std::unordered_map<double, std::size_t> byIndex;
    // The partial of the row at place in its matrix: the index a row
    // position held in the last matrix usually holds it in the next.
    std::vector<std::size_t> byPosition;
    const auto partial_of = [&](std::size_t place, double index) {
        if (byPosition.size() <= place)
            byPosition.resize(place + 1, SIZE_MAX);
        std::size_t &known = byPosition[place];
        if (known == SIZE_MAX || indices[known] != index) {
            const auto [found, added] = byIndex.try_emplace(index, partials.size());
            if (added) {
                partials.emplace_back();
                indices.push_back(index);
                lastTimes.push_back(-INFINITY);
                backInTime.push_back(0);
            }
            known = found->second;
        }
        return known;
    };
    // Calls take(partial, point) for each row of the stream, in file order.
    const auto each_point = [&](const auto &take) {
        SDIF_Walk walk;
        if (!start(input, path, &walk, failure))
            return false;
        std::vector<SDIF_PartialRow> rows;
        while (SDIF_WalkFrame(&walk)) {
            if (!SDIF_IsPartialFrame(walk.frame.frameType) || walk.frame.streamID != stream)
                continue;
            while (SDIF_WalkMatrix(&walk) && SDIF_ReadPartialRows(&walk, &rows)) {
                for (std::size_t at = 0; at < rows.size(); at++) {
                    const SDIF_PartialRow &row = rows[at];
                    if (!std::isnan(row.index))
                        take(partial_of(at, row.index),
                             PlotPoint{row.time, row.frequency, row.amplitude});
                }
            }
        }
        return finish(walk, path, failure);
    };
    bool anyBack = false;
    const bool drawn = each_point([&](std::size_t p, const PlotPoint &point) {
        if (!backInTime[p] && point.time < lastTimes[p])
            backInTime[p] = 1, anyBack = true;
        lastTimes[p] = point.time;
        if (backInTime[p])
            partials[p].read.add(point);
        else
            draw_point(axes, point, &partials[p]);
    });
    if (!drawn)
        return false;
    if (anyBack) {
        // Those partials are drawn anew from their points in time order.
        std::vector<std::vector<PlotPoint>> points(partials.size());
        if (!each_point([&](std::size_t p, const PlotPoint &point) {
                if (backInTime[p])
                    points[p].push_back(point);
            }))
            return false;
        for (std::size_t p = 0; p < partials.size(); p++) {
            if (!backInTime[p])
                continue;
            std::stable_sort(
                points[p].begin(), points[p].end(),
                [](const PlotPoint &a, const PlotPoint &b) { return a.time < b.time; });
            partials[p] = {};
            for (const PlotPoint &point : points[p])
                draw_point(axes, point, &partials[p]);
        }
    }
    std::vector<std::size_t> order(partials.size());
    for (std::size_t k = 0; k < order.size(); k++)
        order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return indices[a] < indices[b]; });
    drawing->axes = axes;
    drawing->partials.clear();
    for (const std::size_t k : order) {
        end_partial(axes, &partials[k]);
        partials[k].label = number(indices[k], false);
        drawing->partials.push_back(std::move(partials[k]));
    }
    return true;
}

} // namespace inspect
