// Breakpoint file writer.
//
// Format notes: every value is a signed 16-bit little-endian integer.
//   outputCount
//   per partial: -1, (time ms, amplitude) pairs, 32767,
//                -2, (time ms, frequency Hz) pairs, 32767
#include "writer.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr std::int16_t kAmplitudeTrack = -1;
constexpr std::int16_t kFrequencyTrack = -2;
constexpr std::int16_t kEndOfTrack = 32767;

// The product truncated toward zero and saturated to the 16-bit range; NaN
// gives 0. Counts in *clipped every value that had to be saturated.
std::int16_t to_int16(double product, std::int32_t *clipped) {
    // Inside (-32769, 32768) truncation lands in the 16-bit range.
    if (product > -32769.0 && product < 32768.0)
        return static_cast<std::int16_t>(static_cast<std::int32_t>(product));
    if (std::isnan(product))
        return 0;
    ++*clipped;
    return product > 0 ? INT16_MAX : INT16_MIN;
}

// Writes what the block holds. Returns false when the output takes less.
bool flush(BreakpointWriter *writer) {
    const std::size_t used = writer->used;
    writer->used = 0;
    return used == 0 || std::fwrite(writer->block, 1, used, writer->output) == used;
}

// Makes room in the block for `bytes` more. Returns false when a write fails.
bool reserve(BreakpointWriter *writer, std::size_t bytes) {
    return writer->used + bytes <= WRITE_BLOCK_BYTES || flush(writer);
}

// Stores a value little-endian at out.
void store_value(unsigned char *out, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &bits, 2); // one store instead of two
    } else {
        out[0] = static_cast<unsigned char>(bits & 0xFF);
        out[1] = static_cast<unsigned char>(bits >> 8);
    }
}

bool put_value(BreakpointWriter *writer, std::int16_t value) {
    if (!reserve(writer, 2))
        return false;
    store_value(writer->block + writer->used, value);
    writer->used += 2;
    return true;
}

double amplitude_factor(float scaleFactor, bool scaleGiven) {
    if (!scaleGiven)
        return 32767.0;
    return static_cast<float>(double{scaleFactor} * 32767.0);
}

// Writes one track: its mark, the (time, value) pair of every breakpoint,
// then the end mark. The value of a pair is the frequency in the frequency
// track, the amplitude times ampFactor in the amplitude track. Returns false
// when a write fails.
template <bool FrequencyTrack>
bool put_track(BreakpointWriter *writer, const BreakpointBlock *head, double ampFactor) {
    if (!put_value(writer, FrequencyTrack ? kFrequencyTrack : kAmplitudeTrack))
        return false;
    for (const BreakpointBlock *block = head; block != nullptr; block = block->next) {
        const std::size_t bytes = 4 * static_cast<std::size_t>(block->used);
        if (!reserve(writer, bytes))
            return false;
        // Locals, since the byte stores below may alias any field.
        unsigned char *out = writer->block + writer->used;
        const Breakpoint *points = block->points;
        const int used = block->used;
        std::int32_t clipped = writer->clipped;
        for (int i = 0; i < used; i++, out += 4) {
            const Breakpoint point = points[i];
            const double value = FrequencyTrack ? double{point.freq} : point.amp * ampFactor;
            store_value(out, to_int16(double{point.time} * 1000.0, &clipped));
            store_value(out + 2, to_int16(value, &clipped));
        }
        writer->clipped = clipped;
        writer->used += bytes;
    }
    return put_value(writer, kEndOfTrack);
}

} // namespace

int write_partial(BreakpointWriter *writer, const BreakpointBlock *head, float scaleFactor,
                  bool scaleGiven) {
    if (writer->output == nullptr || head == nullptr)
        return -1;
    const double ampFactor = amplitude_factor(scaleFactor, scaleGiven);
    if (!put_track<false>(writer, head, ampFactor) || !put_track<true>(writer, head, ampFactor))
        return -1;
    int count = 0;
    for (const BreakpointBlock *block = head; block != nullptr; block = block->next)
        count += block->used;
    return count;
}

bool write_breakpoint_file(std::FILE *output, const PartialTable &table,
                           const RunSettings &settings, std::int32_t totalPartials,
                           std::int32_t *outputCount, const Console &console) {
    BreakpointWriter writer;
    writer.output = output;
    const std::int32_t count =
        totalPartials <= settings.partialLimit ? totalPartials : settings.partialLimit;
    put_value(&writer, static_cast<std::int16_t>(count)); // the block is empty: no write
    std::int32_t written = 0;
    for (int k = 0; k < TABLE_SLOTS && written < count; k++) {
        if (table.tails[k] == nullptr)
            continue;
        if (write_partial(&writer, table.partials[k]->head, settings.scaleFactor,
                          settings.scaleGiven) < 0) {
            std::fprintf(console.err, "Error writing partial %d.\n", k);
            return false;
        }
        written++;
    }
    // The count and whatever the last partials left in the block.
    if (!flush(&writer)) {
        std::fputs("Error writing to outfile.\n", console.err);
        return false;
    }
    if (writer.clipped > 0)
        std::fprintf(console.out, "Warning: %d values clipped to the 16-bit range.\n",
                     writer.clipped);
    *outputCount = count;
    return true;
}
