// The partial streams of an SDIF file.
#include "sdif_tracks.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "inspect_messages.h"
#include "parallel.h"
#include "sdif.h"
#include "shared_input.h"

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

namespace {

// The most threads a drawing is shared among: each reads the whole stream,
// and draws the partials of the indices it owns.
constexpr unsigned kDrawingThreads = 4;

// The thread of an index, of threads: its bits mixed, 0 and -0 alike, and
// scaled to the count without a division.
std::size_t owner_of(double index, std::size_t threads) {
    const std::uint64_t key = std::bit_cast<std::uint64_t>(index == 0 ? 0.0 : index);
    const std::uint64_t mixed = ((key ^ (key >> 29)) * 0x9E3779B97F4A7C15u) >> 32;
    return static_cast<std::size_t>((mixed * threads) >> 32);
}

// One thread's share of a stream's partials: those of the indices it owns.
struct DrawingShare {
    std::vector<DrawnPartial> partials;
    std::vector<double> indices;   // of each partial
    std::vector<double> lastTimes; // of each partial's last point
    std::vector<char> backInTime;  // each partial's points went back in time
    std::unordered_map<double, std::size_t> byIndex;
    // The partial of the row at a place in its matrix: the index a row
    // position held in the last matrix usually holds it in the next.
    std::vector<std::size_t> byPosition;
    bool anyBack = false;
};

std::size_t partial_of(DrawingShare *share, std::size_t place, double index) {
    if (share->byPosition.size() <= place)
        share->byPosition.resize(place + 1, SIZE_MAX);
    std::size_t &known = share->byPosition[place];
    if (known == SIZE_MAX || share->indices[known] != index) {
        const auto [found, added] = share->byIndex.try_emplace(index, share->partials.size());
        if (added) {
            share->partials.emplace_back();
            share->indices.push_back(index);
            share->lastTimes.push_back(-INFINITY);
            share->backInTime.push_back(0);
        }
        known = found->second;
    }
    return known;
}

// Calls take(partial, point) for each row of the stream whose index the
// share's thread owns, in file order.
template <typename Take>
bool each_point(SDIF_Input *input, const char *path, std::int32_t stream, std::size_t thread,
                std::size_t threads, DrawingShare *share, LoggedMessage *failure,
                const Take &take) {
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
                if (!std::isnan(row.index) &&
                    (threads == 1 || owner_of(row.index, threads) == thread))
                    take(partial_of(share, at, row.index),
                         PlotPoint{row.time, row.frequency, row.amplitude});
            }
        }
    }
    return finish(walk, path, failure);
}

// Draws the share's partials as their points come; those whose points go
// back in time are read once more, and drawn from their points in time
// order.
bool draw_share(SDIF_Input *input, const char *path, std::int32_t stream, const Axes &axes,
                std::size_t thread, std::size_t threads, DrawingShare *share,
                LoggedMessage *failure) {
    ColumnOfTime last;
    if (!each_point(input, path, stream, thread, threads, share, failure,
                    [&](std::size_t p, const PlotPoint &point) {
                        if (!share->backInTime[p] && point.time < share->lastTimes[p])
                            share->backInTime[p] = 1, share->anyBack = true;
                        share->lastTimes[p] = point.time;
                        if (share->backInTime[p])
                            share->partials[p].read.add(point);
                        else
                            draw_point(axes, point, &last, &share->partials[p]);
                    }))
        return false;
    if (share->anyBack) {
        std::vector<std::vector<PlotPoint>> points(share->partials.size());
        if (!each_point(input, path, stream, thread, threads, share, failure,
                        [&](std::size_t p, const PlotPoint &point) {
                            if (share->backInTime[p])
                                points[p].push_back(point);
                        }))
            return false;
        for (std::size_t p = 0; p < share->partials.size(); p++) {
            if (!share->backInTime[p])
                continue;
            std::stable_sort(
                points[p].begin(), points[p].end(),
                [](const PlotPoint &a, const PlotPoint &b) { return a.time < b.time; });
            share->partials[p] = {};
            for (const PlotPoint &point : points[p])
                draw_point(axes, point, &last, &share->partials[p]);
        }
    }
    for (DrawnPartial &partial : share->partials)
        end_partial(axes, &partial);
    return true;
}

} // namespace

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
    // The partials are shared among a few threads, each with a reader of
    // its own (the first is input itself); where no other reader opens,
    // one thread draws them all.
    const unsigned threads = std::min(all_cores(), kDrawingThreads);
    std::vector<SDIF_Input> readers(threads > 1 ? threads - 1 : 0);
    bool apart = true;
    for (SDIF_Input &reader : readers)
        apart = apart && open_another(*input, &reader);
    const std::size_t shares = apart ? threads : 1;
    std::vector<DrawingShare> drawn(shares);
    std::vector<LoggedMessage> failures(shares);
    std::vector<char> ok(shares, 0);
    share_indices(shares, static_cast<unsigned>(shares), 1, [&](std::size_t t, unsigned) {
        SDIF_Input *reader = t == 0 ? input : &readers[t - 1];
        ok[t] = draw_share(reader, path, stream, axes, t, shares, &drawn[t], &failures[t]);
    });
    for (SDIF_Input &reader : readers) {
        if (reader.failed && !input->failed)
            input->failed = true, input->error = reader.error;
        SDIF_CloseInput(&reader);
    }
    // Every share walks the same frames, so meets the same damage.
    for (std::size_t t = 0; t < shares; t++) {
        if (!ok[t]) {
            *failure = failures[t];
            return false;
        }
    }
    struct Place {
        double index;
        std::size_t share, partial;
    };
    std::vector<Place> order;
    for (std::size_t t = 0; t < shares; t++)
        for (std::size_t p = 0; p < drawn[t].partials.size(); p++)
            order.push_back({drawn[t].indices[p], t, p});
    std::sort(order.begin(), order.end(),
              [](const Place &a, const Place &b) { return a.index < b.index; });
    drawing->axes = axes;
    drawing->partials.clear();
    drawing->partials.reserve(order.size());
    for (const Place &place : order) {
        DrawnPartial &partial = drawn[place.share].partials[place.partial];
        partial.label = number(place.index, false);
        drawing->partials.push_back(std::move(partial));
    }
    return true;
}

} // namespace inspect
