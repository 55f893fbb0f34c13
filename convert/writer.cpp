// The breakpoint file of a run.
#include "writer.h"

#include <cstdio>
#include <cstdlib>

namespace trackmill {

namespace {

// Writes one track: its mark, the (time, value) pair of every breakpoint,
// then the end mark. The value of a pair is the frequency in the frequency
// track, the amplitude in the amplitude track. Returns false when a write
// fails.
template <bool FrequencyTrack>
bool put_track(BreakpointWriter *writer, const PartialRecord &record) {
    if (!put_breakpoint_value(writer, FrequencyTrack ? FREQUENCY_TRACK : AMPLITUDE_TRACK))
        return false;
    for (const BreakpointBlock *block = record.head; block != nullptr; block = block->next) {
        const int used = points_in_block(record, block);
        const std::size_t bytes = 4 * static_cast<std::size_t>(used);
        if (!reserve_breakpoints(writer, bytes))
            return false;
        // Locals, since the byte stores below may alias any field.
        unsigned char *out = writer->block + writer->used;
        const Breakpoint *points = block->points;
        for (int i = 0; i < used; i++, out += 4) {
            store_breakpoint_value(out, points[i].time);
            store_breakpoint_value(out + 2, FrequencyTrack ? points[i].freq : points[i].amp);
        }
        writer->used += bytes;
    }
    return put_breakpoint_value(writer, END_OF_TRACK);
}

} // namespace

int write_partial(BreakpointWriter *writer, const PartialRecord &record) {
    if (record.tail == nullptr)
        return -1;
    if (!put_track<false>(writer, record) || !put_track<true>(writer, record))
        return -1;
    return record.count;
}

bool write_breakpoint_file(BreakpointWriter *writer, const PartialTable &table,
                           const RunSettings &settings, std::int32_t totalPartials,
                           std::int32_t *outputCount, const MessageSink &sink) {
    const std::int32_t count =
        totalPartials <= settings.partialLimit ? totalPartials : settings.partialLimit;
    put_breakpoint_value(writer, static_cast<std::int16_t>(count)); // the block is empty: no write
    std::int32_t written = 0;
    for (int k = 0; k < TABLE_SLOTS && written < count; k++) {
        const PartialRecord &record = table.partials[k];
        if (record.tail == nullptr)
            continue;
        if (write_partial(writer, record) < 0) {
            tell(sink, {MessageCode::PartialFailed, {static_cast<double>(k)}});
            return false;
        }
        writer->clipped += record.clipped;
        writer->beforeZero += record.beforeZero;
        written++;
    }
    if (writer->clipped > 0)
        tell(sink, {MessageCode::Clipped, {static_cast<double>(writer->clipped)}});
    if (writer->beforeZero > 0)
        tell(sink, {MessageCode::BeforeZero, {static_cast<double>(writer->beforeZero)}});
    *outputCount = count;
    return true;
}

std::string largest_safe_scale(double amplitude) {
    double factor = 1.0 / amplitude;
    char text[32];
    for (int tries = 0; tries < 100; tries++, factor *= 0.9999) {
        std::snprintf(text, sizeof text, "%.4g", factor);
        const auto applied = static_cast<float>(std::strtod(text, nullptr) * FULL_SCALE);
        if (amplitude * applied < BREAKPOINT_MAX + 1.0)
            break;
    }
    return text;
}

} // namespace trackmill
