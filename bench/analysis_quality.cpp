// How close an analysis comes to its recording: the recording against a
// plain additive resynthesis of the analysis's 1TRC rows (each partial's
// amplitude and frequency linear between its rows, its phase from its
// first row's by the integral of its frequency, silent outside its rows),
// as the signal-to-noise ratio of their magnitude spectra: Hann windows of
// 2048 samples every 512, 10 log10(sum |X|^2 / sum (|X| - |Y|)^2).
//
// usage: analysis_quality RECORDING ANALYSIS.sdif   the analysis's figure
//        analysis_quality RECORDING SOUND.wav       a rendered sound's
// Prints the figure in dB and the number of partials.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound_measure.h"

namespace {

bool read_sound(const char *path, std::vector<double> *samples, int *rate) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path, SFM_READ, &info);
    if (file == nullptr)
        return false;
    std::vector<double> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_double(file, frames.data(), info.frames);
    sf_close(file);
    samples->assign(static_cast<std::size_t>(info.frames), 0);
    for (sf_count_t i = 0; i < info.frames; ++i)
        for (int c = 0; c < info.channels; ++c)
            (*samples)[static_cast<std::size_t>(i)] +=
                frames[static_cast<std::size_t>(i * info.channels + c)] / info.channels;
    *rate = info.samplerate;
    return true;
}

bool ends_with(const std::string &s, const char *end) {
    const std::size_t n = std::strlen(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: analysis_quality RECORDING ANALYSIS.sdif|SOUND\n");
        return 2;
    }
    std::vector<double> recording;
    int rate = 0;
    if (!read_sound(argv[1], &recording, &rate)) {
        std::fprintf(stderr, "analysis_quality: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<double> other;
    std::size_t partials = 0;
    if (ends_with(argv[2], ".sdif")) {
        measure::Partials rows;
        if (!measure::read_partials(argv[2], &rows)) {
            std::fprintf(stderr, "analysis_quality: cannot read %s\n", argv[2]);
            return 1;
        }
        partials = rows.size();
        other = measure::resynthesis(rows, rate, recording.size());
    } else {
        int otherRate = 0;
        if (!read_sound(argv[2], &other, &otherRate) || otherRate != rate) {
            std::fprintf(stderr, "analysis_quality: cannot read %s at %d Hz\n", argv[2], rate);
            return 1;
        }
        other.resize(recording.size(), 0);
    }
    std::printf("%.2f dB, %zu partials\n",
                measure::snr(recording, other, std::getenv("DETAIL") != nullptr), partials);
    return 0;
}
