// The inputs of the page's browser tests, made by the fixture writer:
//   analysis.sdif   an analysis as another program writes it, which
//                   trackmill refuses: RBEP frames of six columns (the last
//                   a time offset), partials numbered from 0, a bell-like
//                   set of twelve decaying partials over 1.2 s
//   NAME.sdif       a small 1TRC analysis named with <, &, quotes and a
//                   byte that is not UTF-8, to show that the page escapes
//                   names; NAME is printed on standard output
//
// usage: make_inputs FOLDER
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sdif_fixture.h"
#include "wav_fixture.h"

namespace {

fixture::Bytes rbep_analysis() {
    std::vector<fixture::Frame> frames;
    for (int f = 0; f < 120; f++) {
        const double time = f * 0.01;
        std::vector<float> values;
        for (int k = 0; k < 12; k++) {
            const double start = 0.02 * k;
            if (time < start)
                continue;
            const double freq = 180.0 * (k + 1) * (1 + 0.002 * k * k) *
                                (1 + 0.003 * std::sin(2 * 3.14159 * 4.5 * time));
            const double amp = 0.25 / (k + 1) * std::exp(-(time - start) * (2 + 0.6 * k));
            values.insert(values.end(),
                          {static_cast<float>(k), static_cast<float>(freq), static_cast<float>(amp),
                           0.0f, 0.5f, static_cast<float>(0.001 * (k % 4))});
        }
        frames.push_back(fixture::rbep_frame(time, 1, values));
    }
    return fixture::sdif_file(frames);
}

fixture::Bytes small_analysis() {
    std::vector<fixture::Frame> frames;
    for (int f = 0; f < 50; f++) {
        const double t = f * 0.01;
        frames.push_back(fixture::track_frame(
            t, {{1, static_cast<float>(330 + 20 * t), 0.3f, 0},
                {2, static_cast<float>(660 + 40 * t), static_cast<float>(0.15 * (1 - t)), 0}}));
    }
    return fixture::sdif_file(frames);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: make_inputs FOLDER\n", stderr);
        return 1;
    }
    const std::string folder = argv[1];
    const std::string name = "<b>&amp; \"quoted\" 'single' \xff\xfe";
    // A recording: a tone of six harmonics on 220 Hz, 1.5 s, fading in
    // and out.
    const auto tone = [](double t) {
        double sum = 0;
        for (int h = 1; h <= 6; ++h)
            sum += 0.25 / h * std::sin(2 * 3.14159265358979 * 220 * h * t);
        return std::min({1.0, t / 0.05, (1.5 - t) / 0.05}) * sum;
    };
    if (!fixture::write_file(folder + "/analysis.sdif", rbep_analysis()) ||
        !fixture::write_file(folder + "/" + name + ".sdif", small_analysis()) ||
        !fixture::write_file(folder + "/recording.wav", fixture::wav_file(1.5, 44100, tone)))
        return 1;
    std::printf("%s\n", name.c_str());
    return 0;
}
