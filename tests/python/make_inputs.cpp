// The inputs of the Python module's tests, made by the fixture writer:
//   tone.sdif       two partials over 0.5 s
//   loud.sdif       the same, one of them louder than full scale
//   mixed.sdif      a high index and a second stream, which trackmill warns
//                   of, and a 1FQ0 frame it skips
//   cut.sdif        tone.sdif cut inside its last row
//   one-frame.sdif  a single frame, which trackmill converts nothing of
//   rbep.sdif       RBEP frames of six columns (bandwidth, time offset),
//                   partials numbered from 0, which trackmill refuses
//   tone.wav        0.4 s of a harmonic tone of 220 Hz, 16-bit at 22050 Hz
//
// usage: make_inputs FOLDER
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sdif_fixture.h"
#include "wav_fixture.h"

namespace {

fixture::Bytes tone(float loudness = 0.6f) {
    std::vector<fixture::Frame> frames;
    for (int f = 0; f < 50; f++) {
        const double t = f * 0.01;
        frames.push_back(fixture::track_frame(
            t, {{1, static_cast<float>(330 + 20 * t), 0.3f, 0},
                {2, static_cast<float>(660 + 40 * t), static_cast<float>(loudness * (1 - t)), 0}}));
    }
    return fixture::sdif_file(frames);
}

fixture::Bytes mixed() {
    return fixture::sdif_file({fixture::track_frame(0, {{1, 440, 0.5f, 0}}),
                               fixture::other_frame("1FQ0", 0.05, 0),
                               fixture::track_frame(0.1, {{2000, 1, 1, 0}, {1, 441, 0.5f, 0}}),
                               fixture::track_frame(0.2, {{1, 442, 0.5f, 0}}, 4),
                               fixture::track_frame(0.3, {{1, 443, 0.25f, 0}})});
}

fixture::Bytes rbep() {
    std::vector<fixture::Frame> frames;
    for (int f = 0; f < 20; f++) {
        std::vector<float> values;
        for (int k = 0; k < 3; k++)
            values.insert(values.end(),
                          {static_cast<float>(k), 200.0f * static_cast<float>(k + 1) + f,
                           0.1f / static_cast<float>(k + 1), 0.25f * static_cast<float>(k),
                           0.1f * static_cast<float>(f % 3), 0.001f * static_cast<float>(k)});
        frames.push_back(fixture::rbep_frame(f * 0.01, 1, values));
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
    const bool written =
        fixture::write_file(folder + "/tone.sdif", tone()) &&
        fixture::write_file(folder + "/loud.sdif", tone(1.5f)) &&
        fixture::write_file(folder + "/mixed.sdif", mixed()) &&
        fixture::write_file(folder + "/cut.sdif", fixture::cut(tone(), 6)) &&
        fixture::write_file(folder + "/rbep.sdif", rbep()) &&
        fixture::write_file(folder + "/tone.wav",
                            fixture::wav_file(0.4, 22050,
                                              [](double t) {
                                                  return 0.4 * std::sin(2 * M_PI * 220 * t) +
                                                         0.2 * std::sin(2 * M_PI * 440 * t);
                                              })) &&
        fixture::write_file(folder + "/one-frame.sdif",
                            fixture::sdif_file({fixture::track_frame(0, {{1, 440, 0.5f, 0}})}));
    return written ? 0 : 1;
}
