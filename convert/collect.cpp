// Track collection.
//
// Format notes: a 1TRC matrix holds rows of columnCount big-endian floats,
// the first four being track index, frequency, amplitude and phase; further
// columns are skipped. Matrix data is padded to a multiple of 8 bytes.
#include "collect.h"

#include "breakpoint_format.h"
#include "sdif.h"
#include "sdif_bytes.h"

namespace trackmill {

namespace {

constexpr std::int64_t kRowFields = 4; // index, frequency, amplitude, phase

// Skips the frame whose header was just read. Returns false after the message.
bool skip_frame(const SDIF_FrameHeader &frame, SDIF_Input *input, const MessageSink &sink) {
    if (SDIF_SkipFrameBody(&frame, input) == SDIF_Ok)
        return true;
    tell(sink, {MessageCode::SkipFailed});
    return false;
}

// The track index as the high-index warning shows it: truncated toward zero,
// INT32_MAX for an index too large for a 32-bit integer. index is at least 1.
std::int32_t track_number(float index) {
    if (index >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<std::int32_t>(index);
}

// Rows of at most kBatchColumns columns are read kBatchFloats floats at a
// time, and only their first three fields decoded; wider rows one by one,
// their extra columns skipped.
constexpr std::int64_t kBatchFloats = 4096;
constexpr std::int64_t kBatchColumns = 64;

bool fail_reading_tracks(const MessageSink &sink) {
    tell(sink, {MessageCode::RowFailed});
    return false;
}

// Checks one row (index, frequency, amplitude; the phase is not used) and
// appends it to its track. Returns false after the message of a fatal error.
bool store_row(const float *fields, PartialTable *table, const CollectResult &result,
               FrameTime time, const MessageSink &sink) {
    const float index = fields[0];
    // The usual row, with one test: an index from 1 to MAX_PARTIALS.
    if (index >= 1.0f && index < MAX_PARTIALS + 1.0f) {
        if (append_breakpoint(table, static_cast<int>(index), fields[2], fields[1], time))
            return true;
        tell(sink, {MessageCode::NoMemory});
        return false;
    }
    if (!(index >= 1.0f)) {
        tell(sink, {MessageCode::IllegalIndex,
                    {static_cast<double>(index), static_cast<double>(result.framesAccepted)}});
        return false;
    }
    tell(sink,
         {MessageCode::HighIndex,
          {static_cast<double>(track_number(index)), static_cast<double>(result.framesAccepted)}});
    return true;
}

// Reads rowCount rows of columnCount floats, one at a time: the first four
// fields with read_track_row, the rest skipped.
bool read_rows_singly(SDIF_Input *input, const SDIF_MatrixHeader &matrix, PartialTable *table,
                      const CollectResult &result, FrameTime time, const MessageSink &sink) {
    const long extraBytes = static_cast<long>((matrix.columnCount - kRowFields) * 4);
    for (std::int32_t row = 0; row < matrix.rowCount; row++) {
        float fields[kRowFields];
        if (read_track_row(input, &fields[0], &fields[1], &fields[2], &fields[3]) != 0 ||
            (extraBytes > 0 && SDIF_SkipBytes(input, extraBytes) != SDIF_Ok))
            return fail_reading_tracks(sink);
        if (!store_row(fields, table, result, time, sink))
            return false;
    }
    return true;
}

// Reads the same rows as read_rows_singly, and with the same outcome when
// the file ends inside them, many rows per read.
bool read_rows_batched(SDIF_Input *input, const SDIF_MatrixHeader &matrix, PartialTable *table,
                       const CollectResult &result, FrameTime time, const MessageSink &sink) {
    unsigned char buffer[4 * kBatchFloats];
    const std::int64_t columns = matrix.columnCount;
    const std::int64_t batchRows = kBatchFloats / columns;
    for (std::int64_t left = matrix.rowCount; left > 0;) {
        const std::int64_t rows = left < batchRows ? left : batchRows;
        std::size_t got = 0;
        const unsigned char *bytes = nullptr;
        const bool complete = SDIF_Read4InPlace(buffer, static_cast<std::size_t>(rows * columns),
                                                &bytes, &got, input) == SDIF_Ok;
        // A row whose first four fields arrived counts as read: the rest of
        // it would be skipped, and a skip past the end is no error.
        const auto whole = static_cast<std::int64_t>(got) / columns;
        const std::int64_t usable =
            whole + (static_cast<std::int64_t>(got) % columns >= kRowFields ? 1 : 0);
        // Four rows per turn, so that the loads of one row overlap the
        // stores of the others (measured: about 8 % of a dense conversion).
#pragma GCC unroll 4
        for (std::int64_t row = 0; row < usable; row++) {
            const unsigned char *at = bytes + 4 * row * columns;
            const float fields[3] = {bytes_to_f32_be(at), bytes_to_f32_be(at + 4),
                                     bytes_to_f32_be(at + 8)};
            if (!store_row(fields, table, result, time, sink))
                return false;
        }
        if (!complete && !(usable == rows && rows == left))
            return fail_reading_tracks(sink);
        left -= rows;
    }
    return true;
}

// Reads the rows of one matrix of an accepted frame into the table. Returns
// false after the message of a fatal error.
bool read_matrix(SDIF_Input *input, PartialTable *table, const CollectResult &result,
                 FrameTime time, const MessageSink &sink) {
    SDIF_MatrixHeader matrix;
    if (SDIF_ReadMatrixHeader(&matrix, input) != SDIF_Ok) {
        tell(sink, {MessageCode::MatrixHeader});
        return false;
    }
    if (matrix.matrixDataType != SDIF_Float32) {
        tell(sink, {MessageCode::NotFloats});
        return false;
    }
    if (matrix.rowCount <= 0)
        return true;
    if (matrix.columnCount < kRowFields) {
        tell(sink, {MessageCode::FewColumns});
        return false;
    }
    const bool read = matrix.columnCount <= kBatchColumns
                          ? read_rows_batched(input, matrix, table, result, time, sink)
                          : read_rows_singly(input, matrix, table, result, time, sink);
    if (!read)
        return false;
    // The rows are there, so their size is that of a real file.
    const std::int64_t padding =
        SDIF_PaddingBytes(std::int64_t{matrix.rowCount} * matrix.columnCount * 4);
    if (padding > 0 && SDIF_SkipBytes(input, static_cast<long>(padding)) != SDIF_Ok)
        return fail_reading_tracks(sink);
    return true;
}

// Reads the matrices of an accepted frame into the table. Returns false
// after the message of a fatal error.
bool read_frame(SDIF_Input *input, const SDIF_FrameHeader &frame, PartialTable *table,
                const CollectResult &result, FrameTime time, const MessageSink &sink) {
    for (std::int32_t m = 0; m < frame.matrixCount; m++) {
        if (!read_matrix(input, table, result, time, sink))
            return false;
    }
    return true;
}

// read_frame for a frame before 0 s (only the first few, if any), counting
// its rows' times in each partial from the partials' counts, so that no
// row of the other frames pays for it.
[[gnu::noinline]] bool read_frame_before_zero(SDIF_Input *input, const SDIF_FrameHeader &frame,
                                              PartialTable *table, const CollectResult &result,
                                              FrameTime time, const MessageSink &sink) {
    std::int32_t countsBefore[TABLE_SLOTS];
    for (int k = 0; k < TABLE_SLOTS; k++)
        countsBefore[k] = table->partials[k].count;
    const bool read = read_frame(input, frame, table, result, time, sink);
    for (int k = 0; k < TABLE_SLOTS; k++)
        table->partials[k].beforeZero += 2 * (table->partials[k].count - countsBefore[k]);
    return read;
}

} // namespace

int read_track_row(SDIF_Input *stream, float *index, float *freq, float *amp, float *phase) {
    float values[kRowFields];
    if (SDIF_Read4(values, kRowFields, stream) != SDIF_Ok)
        return -1;
    *index = values[0];
    *freq = values[1];
    *amp = values[2];
    *phase = values[3];
    return 0;
}

bool collect_tracks(SDIF_Input *input, const RunSettings &settings, PartialTable *table,
                    CollectResult *result, const MessageSink &sink) {
    if (!new_partial_table(table)) {
        tell(sink, {MessageCode::NoMemory});
        return false;
    }
    table->ampFactor = amplitude_factor(settings.scaleFactor, settings.scaleGiven);
    SDIF_FrameHeader frame;
    while (SDIF_ReadFrameHeader(&frame, input) == SDIF_Ok) {
        if (!SDIF_Char4Equal(frame.frameType, "1TRC")) {
            if (!skip_frame(frame, input, sink))
                return false;
            continue;
        }
        if (!SDIF_InChosenStream(&result->selectedStream, frame.streamID)) {
            tell(sink, {MessageCode::MultipleStreams});
            if (!skip_frame(frame, input, sink))
                return false;
            continue;
        }
        result->lastFrameTime = static_cast<float>(frame.time);
        if (frame.time > TIME_LIMIT) {
            tell(sink, {MessageCode::TimeLimit});
            break;
        }
        result->framesAccepted++;
        bool beforeZero = false;
        const FrameTime time = frame_milliseconds(result->lastFrameTime, &beforeZero);
        if (!(beforeZero ? read_frame_before_zero : read_frame)(input, frame, table, *result, time,
                                                                sink))
            return false;
    }
    if (result->framesAccepted == 1)
        tell(sink, {MessageCode::OneFrame});
    else if (result->framesAccepted == 0)
        tell(sink, {MessageCode::NoFrames});
    return true;
}

} // namespace trackmill
