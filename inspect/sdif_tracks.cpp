// The partial streams of an SDIF file.
#include "sdif_tracks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <vector>

#include "sdif.h"

namespace inspect {

namespace {

bool start(SDIF_Input *input, SDIF_Walk *walk, Damage *damage) {
    SDIF_Rewind(input); // a pipe is read once, from where it stands
    const SdifResult result = SDIF_WalkStart(walk, input);
    if (result == SDIF_Ok)
        return true;
    damage->what = std::string("not a valid SDIF file: ") + SDIF_PrintableErrorText(result);
    return false;
}

bool finish(const SDIF_Walk &walk, Damage *damage) {
    damage->what = walk.damage;
    damage->offset = walk.damageOffset;
    return walk.damage.empty();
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

// The stream to plot when none is asked for.
std::int32_t default_stream(SDIF_Input *input, Damage *damage) {
    SDIF_Walk walk;
    if (!start(input, &walk, damage))
        return -1;
    std::int32_t tracks = -1, partials = -1;
    bool anyTracks = false, anyPartials = false;
    while (SDIF_WalkFrame(&walk)) {
        if (SDIF_Char4Equal(walk.frame.frameType, "1TRC")) {
            anyTracks = true;
            SDIF_InChosenStream(&tracks, walk.frame.streamID);
        } else if (SDIF_IsPartialFrame(walk.frame.frameType) && !anyPartials) {
            anyPartials = true;
            partials = walk.frame.streamID;
        }
    }
    return anyTracks ? tracks : partials;
}

} // namespace

bool print_sdif_csv(SDIF_Input *input, std::FILE *out, Damage *damage) {
    SDIF_Walk walk;
    if (!start(input, &walk, damage))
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
    return finish(walk, damage);
}

bool sdif_plot(SDIF_Input *input, std::int32_t stream, Plot *plot, Damage *damage) {
    if (stream == -1)
        stream = default_stream(input, damage);
    if (!damage->what.empty())
        return false;
    SDIF_Walk walk;
    if (!start(input, &walk, damage))
        return false;
    std::map<double, PlotPartial> partials; // by index
    std::vector<SDIF_PartialRow> rows;
    while (SDIF_WalkFrame(&walk)) {
        if (!SDIF_IsPartialFrame(walk.frame.frameType) || walk.frame.streamID != stream)
            continue;
        while (SDIF_WalkMatrix(&walk) && SDIF_ReadPartialRows(&walk, &rows)) {
            for (const SDIF_PartialRow &row : rows) {
                if (!std::isnan(row.index))
                    partials[row.index].points.push_back({row.time, row.frequency, row.amplitude});
            }
        }
    }
    for (auto &[index, partial] : partials) {
        partial.label = number(index, false);
        std::stable_sort(partial.points.begin(), partial.points.end(),
                         [](const PlotPoint &a, const PlotPoint &b) { return a.time < b.time; });
        plot->partials.push_back(std::move(partial));
    }
    return finish(walk, damage);
}

} // namespace inspect
