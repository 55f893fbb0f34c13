// Partials from the peaks of each frame, in order: each open partial's next
// frequency and level are predicted from a line through its last rows, and
// the frame's peaks go to the partials by the assignment of least cost,
// within a drift of those predictions. A partial that finds no peak may
// miss a few frames and go on (the frames it missed get rows between its
// neighbours); one that misses more ends. A peak no partial takes begins
// one. Partials shorter than the least duration are dropped; the others
// begin and end with a row of amplitude 0 one frame from their first and
// last rows, and get their indices from 1 as they become long enough.
//
// A frame is settled once no open partial can change it any more, a few
// frames after it was tracked; it is then handed on, on this thread or
// another, while the tracking goes on: memory holds those frames and the
// open partials only.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "assignment.h"
#include "rising_search.h"
#include "spectral_peaks.h"

namespace analyze {

// A frame's peaks by frequency, and the table that finds them by
// frequency.
struct FramePeaks {
    std::vector<Peak> peaks;
    RisingSteps steps;
};

// Makes the table of the frame's peaks, once they are in; the tracking
// of a frame takes it ready, so that the frames' tables are made on the
// threads that find their peaks.
void index_peaks(FramePeaks *frame);

// How the partials of a band of the analysis go on: the peaks of the low
// band come every few frames, from a longer window.
struct BandTracking {
    double drift = 30; // Hz: the farthest a peak may lie from a prediction
    int patience = 2;  // frames a partial may miss and go on
};

struct TrackingSettings {
    double hop = 0.005; // seconds between frames
    BandTracking bands[2];
    int leastFrames = 3;              // a partial's least number of rows before its zero rows
    std::int64_t lastIndex = 1 << 24; // the highest index there may be
};

// A row of the output: float32 in the file.
struct TrackRow {
    std::int32_t index;
    float frequency, amplitude, phase;
};

struct FrameRows {
    std::int64_t frame = 0;
    std::vector<TrackRow> rows; // by index
};

struct Track {
    struct Row {
        std::int64_t frame;
        double frequency, amplitude, phase;
    };
    std::vector<Row> rows;  // all of them until it has an index, then its last few
    std::int64_t first = 0; // its first frame
    std::int64_t last = 0;  // its last row's frame
    std::int32_t index = 0; // 0 until it is long enough
    int band = 0;            // of the peak it began with
    double level = 0;        // dB of its last peak
    double predicted = 0, predictedLevel = 0; // for the frame being tracked
    // Its last row's phase and frequency, and the seconds from it to the
    // frame being tracked: the phase a peak that goes on from it would have.
    double lastPhase = 0, lastFrequency = 0, span = 0;
};

// A track's pair with a peak of the frame, and its cost.
struct Pair {
    std::size_t peak;
    double cost;
};

// What the tracking of a frame works in, kept from frame to frame.
struct TrackingRoom {
    std::vector<std::size_t> taken, wanted, parent, items, group, starts, next, order, place,
        pairsOf;
    std::vector<Pair> pairs;
    std::vector<double> cost;
    AssignmentRoom assignment;
    std::vector<char> used;
    // The rows of ended partials and of frames handed on, kept for new
    // ones, so that the tracking allocates little once under way.
    std::vector<std::vector<Track::Row>> spareTrackRows;
    std::vector<std::vector<TrackRow>> spareFrameRows;
};

struct Tracker {
    TrackingSettings settings;
    std::vector<Track> open;
    std::deque<FrameRows> pending; // frames not settled yet, from pendingFrom
    std::int64_t pendingFrom = 0;
    std::vector<FrameRows> settled; // in order, their rows not yet by index
    std::int64_t nextIndex = 1;
    std::int64_t partials = 0;    // given an index
    bool tooManyPartials = false; // an index past settings.lastIndex was needed
    TrackingRoom room;
};

// What the frames handed on held.
struct HandedOn {
    std::int64_t rows = 0;
    double loudest = 0; // the largest amplitude
};

// Tracks the next frame (frames come in order, from 0) with its peaks by
// frequency (a partial takes only peaks of its own band), then moves each
// frame that is settled to tracker->settled. Returns false, tracking
// nothing more, once the partials need an index past the last.
bool track_frame(Tracker *tracker, std::int64_t frame, const FramePeaks &peaks);

// Ends every open partial after the frame last tracked and settles the
// frames left, up to the last that holds a row.
void finish_tracking(Tracker *tracker);

// Hands each of the settled frames, in order, to done(context, frame) with
// its rows by index, and counts them into handed.
void hand_on(std::vector<FrameRows> *frames, HandedOn *handed,
             void (*done)(void *, const FrameRows &), void *context);

// Keeps the room of the frames handed on for the tracker's frames to come,
// and empties frames.
void take_back(Tracker *tracker, std::vector<FrameRows> *frames);

} // namespace analyze
