// The measure of an analysis against its recording: a plain additive
// resynthesis of its 1TRC rows (each partial's amplitude and frequency
// linear between its rows, its phase from its first row's by the integral
// of its frequency, silent outside its rows), and the signal-to-noise
// ratio of magnitude spectra: Hann windows of 2048 samples every 512,
// 10 log10(sum |X|^2 / sum (|X| - |Y|)^2).
#pragma once

#include <map>
#include <vector>

namespace measure {

struct Row {
    double time, frequency, amplitude, phase;
};

// The rows of each index of a file's 1TRC frames, in time order.
using Partials = std::map<long, std::vector<Row>>;

// Reads the partials of the SDIF file at path. Returns false when it
// cannot be read whole.
bool read_partials(const char *path, Partials *partials);

std::vector<double> resynthesis(const Partials &partials, int rate, std::size_t length);

// The figure in dB of y against x; with detail, also the share of the
// difference in each tenth of the frames and in each band of 1 kHz up to
// 10 kHz, on standard error.
double snr(const std::vector<double> &x, const std::vector<double> &y, bool detail = false);

} // namespace measure
