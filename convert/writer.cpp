// Breakpoint file writer.
//
// Format notes: every value is a signed 16-bit little-endian integer.
//   outputCount
//   per partial: -1, (time ms, amplitude) pairs, 32767,
//                -2, (time ms, frequency Hz) pairs, 32767
#include "writer.h"

#include <cmath>

namespace {

constexpr std::int16_t kAmplitudeTrack = -1;
constexpr std::int16_t kFrequencyTrack = -2;
constexpr std::int16_t kEndOfTrack = 32767;

// The product truncated toward zero and saturated to the 16-bit range; NaN
// gives 0. Counts in *clipped every value that had to be saturated.
std::int16_t to_int16(double product, std::int32_t *clipped) {
    if (std::isnan(product))
        return 0;
    const double truncated = std::trunc(product);
    if (truncated > INT16_MAX) {
        ++*clipped;
        return INT16_MAX;
    }
    if (truncated < INT16_MIN) {
        ++*clipped;
        return INT16_MIN;
    }
    return static_cast<std::int16_t>(truncated);
}

bool put_value(std::FILE *output, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    const unsigned char bytes[2] = {static_cast<unsigned char>(bits & 0xFF),
                                    static_cast<unsigned char>(bits >> 8)};
    return std::fwrite(bytes, 2, 1, output) == 1;
}

float amplitude_factor(float scaleFactor, bool scaleGiven) {
    if (!scaleGiven)
        return 32767.0f;
    return static_cast<float>(double{scaleFactor} * 32767.0);
}

// Writes one track: its mark, the (time, value) pair of every breakpoint,
// then the end mark. The value of a pair is the frequency for the frequency
// track, else the amplitude times ampFactor. Returns false when a write fails.
bool put_track(std::FILE *output, const BreakpointBlock *head, std::int16_t mark,
               double ampFactor, std::int32_t *clipped) {
    if (!put_value(output, mark))
        return false;
    for (const BreakpointBlock *block = head; block != nullptr; block = block->next) {
        for (int i = 0; i < block->used; i++) {
            const Breakpoint &point = block->points[i];
            const double value = mark == kFrequencyTrack ? double{point.freq}
                                                         : double{point.amp} * ampFactor;
            if (!put_value(output, to_int16(double{point.time} * 1000.0, clipped)) ||
                !put_value(output, to_int16(value, clipped)))
                return false;
        }
    }
    return put_value(output, kEndOfTrack);
}

} // namespace

int write_partial(std::FILE *output, const BreakpointBlock *head, float scaleFactor,
                  bool scaleGiven, std::int32_t *clipped) {
    if (output == nullptr || head == nullptr)
        return -1;
    const double ampFactor = amplitude_factor(scaleFactor, scaleGiven);
    if (!put_track(output, head, kAmplitudeTrack, ampFactor, clipped) ||
        !put_track(output, head, kFrequencyTrack, ampFactor, clipped))
        return -1;
    int count = 0;
    for (const BreakpointBlock *block = head; block != nullptr; block = block->next)
        count += block->used;
    return count;
}

bool write_breakpoint_file(std::FILE *output, const PartialTable &table,
                           const RunSettings &settings, std::int32_t totalPartials,
                           std::int32_t *outputCount, const Console &console) {
    const std::int32_t count =
        totalPartials <= settings.partialLimit ? totalPartials : settings.partialLimit;
    if (!put_value(output, static_cast<std::int16_t>(count))) {
        std::fputs("Error writing to outfile.\n", console.err);
        return false;
    }
    std::int32_t clipped = 0;
    std::int32_t written = 0;
    for (int k = 0; k < TABLE_SLOTS && written < count; k++) {
        if (table.tails[k] == nullptr)
            continue;
        if (write_partial(output, table.partials[k]->head, settings.scaleFactor,
                          settings.scaleGiven, &clipped) < 0) {
            std::fprintf(console.err, "Error writing partial %d.\n", k);
            return false;
        }
        written++;
    }
    if (clipped > 0)
        std::fprintf(console.out, "Warning: %d values clipped to the 16-bit range.\n", clipped);
    *outputCount = count;
    return true;
}
