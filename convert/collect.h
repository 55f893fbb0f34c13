// Track collection: walks the frames of the input and fills the partial table
// from the rows of the 1TRC frames of one stream, up to the time limit.
#pragma once

#include <cstdint>

#include "conversion_messages.h"
#include "conversion_settings.h"
#include "partial_table.h"
#include "sdif_read.h"

namespace trackmill {

struct CollectResult {
    std::int32_t framesAccepted = 0; // also the frame number shown in messages
    float lastFrameTime = 0.0f;      // time of the last selected frame examined
    std::int32_t selectedStream = -1; // of the 1TRC frames taken; -1 while none is chosen
};

// Reads one row's track index, frequency, amplitude and phase. Returns 0, or
// -1 when the row cannot be read; the outputs are then left untouched.
int read_track_row(SDIF_Input *stream, float *index, float *freq, float *amp, float *phase);

// Allocates the table and fills it from the frames of input, each value
// converted for the file with the amplitude factor of settings. Returns true with
// the result, after the notice when fewer than two frames were accepted;
// false after the message of a fatal error (messages go to sink). The table may
// hold records either way; the caller releases it.
bool collect_tracks(SDIF_Input *input, const RunSettings &settings, PartialTable *table,
                    CollectResult *result, const MessageSink &sink);

} // namespace trackmill
