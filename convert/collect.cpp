// Track collection.
//
// Format notes: a 1TRC matrix holds rows of columnCount big-endian floats,
// the first four being track index, frequency, amplitude and phase; further
// columns are skipped. Matrix data is padded to a multiple of 8 bytes.
#include "collect.h"

#include "sdif.h"

namespace {

constexpr std::int32_t kFloat32 = 4;   // matrixDataType of 32-bit IEEE floats
constexpr std::int64_t kRowFields = 4; // index, frequency, amplitude, phase

void print_no_memory(const Console &console) {
    std::fputs("No memory for partial data!\n\n", console.out);
}

// Skips the frame whose header was just read. Returns false after the message.
bool skip_frame(const SDIF_FrameHeader &frame, std::FILE *input, const Console &console) {
    if (SDIF_SkipFrameBody(&frame, input) == SDIF_Ok)
        return true;
    std::fputs("Error skipping frame.\n", console.err);
    return false;
}

// The track index as the high-index warning shows it: truncated toward zero,
// INT32_MAX for an index too large for a 32-bit integer. index is at least 1.
std::int32_t track_number(float index) {
    if (index >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<std::int32_t>(index);
}

// Reads the rows of one matrix of an accepted frame into the table. Returns
// false after the message of a fatal error.
bool read_matrix(std::FILE *input, PartialTable *table, const CollectResult &result,
                 const Console &console) {
    SDIF_MatrixHeader matrix;
    if (SDIF_ReadMatrixHeader(&matrix, input) != SDIF_Ok) {
        std::fputs("\nerror reading infile", console.err);
        return false;
    }
    if (matrix.matrixDataType != kFloat32) {
        std::fputs("\nsorry - data not floats", console.err);
        return false;
    }
    if (matrix.rowCount <= 0)
        return true;
    if (matrix.columnCount < kRowFields) {
        std::fputs("\nsorry - fewer than 4 columns in 1TRC matrix", console.err);
        return false;
    }
    const long extraBytes = static_cast<long>((matrix.columnCount - kRowFields) * 4);
    for (std::int32_t row = 0; row < matrix.rowCount; row++) {
        float index, freq, amp, phase;
        if (read_track_row(input, &index, &freq, &amp, &phase) != 0 ||
            (extraBytes > 0 && SDIF_SkipBytes(input, extraBytes) != SDIF_Ok)) {
            std::fputs("\nerror reading tracks", console.err);
            return false;
        }
        if (!(index >= 1.0f)) {
            std::fprintf(console.err, "Illegal partial index %.2f found in frame %d.\n",
                         static_cast<double>(index), result.framesAccepted);
            return false;
        }
        const std::int32_t k = track_number(index);
        if (k > MAX_PARTIALS) {
            std::fprintf(console.out, "Warning: high partial index %d in frame %d; skipping.\n",
                         k, result.framesAccepted);
            continue;
        }
        if (!append_breakpoint(table, k, amp, freq, result.lastFrameTime)) {
            print_no_memory(console);
            return false;
        }
    }
    const bool padded = (std::int64_t{matrix.rowCount} * matrix.columnCount) % 2 != 0;
    if (padded && SDIF_SkipBytes(input, 4) != SDIF_Ok) {
        std::fputs("\nerror reading tracks", console.err);
        return false;
    }
    return true;
}

} // namespace

int read_track_row(std::FILE *stream, float *index, float *freq, float *amp, float *phase) {
    float values[kRowFields];
    if (SDIF_Read4(values, kRowFields, stream) != SDIF_Ok)
        return -1;
    *index = values[0];
    *freq = values[1];
    *amp = values[2];
    *phase = values[3];
    return 0;
}

bool collect_tracks(std::FILE *input, PartialTable *table, CollectResult *result,
                    const Console &console) {
    if (!new_partial_table(table)) {
        print_no_memory(console);
        return false;
    }
    std::int32_t selectedStream = -1;
    SDIF_FrameHeader frame;
    while (SDIF_ReadFrameHeader(&frame, input) == SDIF_Ok) {
        if (!SDIF_Char4Equal(frame.frameType, "1TRC")) {
            if (!skip_frame(frame, input, console))
                return false;
            continue;
        }
        if (selectedStream == -1) {
            selectedStream = frame.streamID;
        } else if (frame.streamID != selectedStream) {
            std::fputs("\nWARNING: multiple stream IDs found - skipping", console.err);
            if (!skip_frame(frame, input, console))
                return false;
            continue;
        }
        result->lastFrameTime = static_cast<float>(frame.time);
        if (frame.time > TIME_LIMIT) {
            std::fputs("Sorry! Reached KORVA limit of 32.76 seconds.\n", console.out);
            break;
        }
        result->framesAccepted++;
        for (std::int32_t m = 0; m < frame.matrixCount; m++) {
            if (!read_matrix(input, table, *result, console))
                return false;
        }
    }
    if (result->framesAccepted == 1)
        std::fputs("Only one frame found: at least two required.\n", console.err);
    else if (result->framesAccepted == 0)
        std::fputs("No 1TRC frames found in this sdif file.\n", console.err);
    return true;
}
