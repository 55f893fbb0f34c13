// Partial frames, the SDIF shapes of a sinusoidal analysis: 1TRC
// (sinusoidal tracks), 1HRM (harmonic partials) and RBEP (reassigned
// bandwidth-enhanced partials). Each row of their matrices holds index,
// frequency, amplitude and phase, then anything; in RBEP the sixth column
// is a time offset in seconds from the frame's time.
#pragma once

#include <cstdint>
#include <vector>

#include "sdif_walk.h"

inline constexpr int SDIF_PartialColumns = 4;  // index, frequency, amplitude, phase
inline constexpr int SDIF_RbepBandwidthColumn = 4; // counted from 0
inline constexpr int SDIF_RbepOffsetColumn = 5;

// True for the frame types 1TRC, 1HRM and RBEP.
bool SDIF_IsPartialFrame(const char frameType[4]);

// One row of a partial frame.
struct SDIF_PartialRow {
    double time; // the frame's time, plus the RBEP offset
    double index;
    double frequency;
    double amplitude;
    // Read only where they are asked for; RBEP alone has a bandwidth.
    float phase = 0, bandwidth = 0;
};

// Reads the data of the walk's current matrix, in a partial frame, as rows,
// their phases and bandwidths too when asked. Returns true with the rows
// (none for a matrix of fewer than four columns or of data that are not
// numbers); false at damage.
bool SDIF_ReadPartialRows(SDIF_Walk *walk, std::vector<SDIF_PartialRow> *rows);

// The same, the rows added after those rows holds.
bool SDIF_AddPartialRows(SDIF_Walk *walk, std::vector<SDIF_PartialRow> *rows,
                         bool withPhases = false);

// True for SDIF's "no time" stamps of frames outside time (type
// declarations and the like): infinities and the largest doubles.
bool SDIF_IsNoTime(double time);
