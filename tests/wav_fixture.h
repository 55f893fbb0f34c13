// WAV files of 16-bit mono samples, written byte by byte, for the tests
// and the page's inputs that need a recording without libsndfile.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace fixture {

// seconds at rate of the samples at(t), from -1 to 1, as a WAV file.
inline std::vector<unsigned char> wav_file(double seconds, int rate,
                                           const std::function<double(double)> &at) {
    const auto count = static_cast<std::uint32_t>(std::lround(seconds * rate));
    std::vector<unsigned char> bytes;
    const auto put = [&](std::uint32_t value, int n) {
        for (int i = 0; i < n; ++i)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    const auto text = [&](const char *t) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(t[i]));
    };
    text("RIFF");
    put(36 + 2 * count, 4);
    text("WAVE");
    text("fmt ");
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // one channel
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(2 * rate), 4);
    put(2, 2);
    put(16, 2);
    text("data");
    put(2 * count, 4);
    for (std::uint32_t n = 0; n < count; ++n)
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(
                std::lround(32767 * std::clamp(at(static_cast<double>(n) / rate), -1.0, 1.0)))),
            2);
    return bytes;
}

} // namespace fixture
