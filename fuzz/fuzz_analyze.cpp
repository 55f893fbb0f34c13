// libFuzzer target: trackmill-analyze's steps on the fuzzer's bytes: as a
// sound file through libsndfile's virtual I/O, read to its end; and as
// samples (one byte each) through the peaks of every frame (the low
// band's too) and the tracking, whose frames must come in order with their
// rows by index, and whose tracks hold rows of one frame after another.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "low_band.h"
#include "partial_tracking.h"
#include "run_analyze.h"
#include "sound_input.h"
#include "spectral_peaks.h"

using namespace analyze;

namespace {

struct Check {
    std::int64_t next = 0;
    const Tracker *tracker = nullptr;
};

void check_frame(void *context, const FrameRows &frame) {
    Check &check = *static_cast<Check *>(context);
    if (frame.frame != check.next++)
        std::abort(); // a frame out of order
    for (std::size_t i = 0; i < frame.rows.size(); ++i)
        if ((i > 0 && frame.rows[i].index <= frame.rows[i - 1].index) || frame.rows[i].index < 1 ||
            frame.rows[i].index >= check.tracker->nextIndex || !(frame.rows[i].amplitude >= 0))
            std::abort(); // rows not by index, or an index not given
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Sound sound;
    if (open_sound_bytes(data, size, &sound).kind == SoundFailure::None) {
        std::vector<float> block(4096);
        SoundFailure failure;
        for (int reads = 0; reads < 64; ++reads)
            if (read_samples(&sound, block.data(), 1024, &failure) <= 0)
                break;
        close_sound(&sound);
    }
    if (size < 16)
        return 0;
    const double rate = 8000;
    std::vector<float> samples(size - 1);
    for (std::size_t i = 1; i < size; ++i)
        samples[i - 1] = static_cast<float>(static_cast<std::int8_t>(data[i])) / 128;
    AnalysisRequest request;
    request.fundamental = 40 + 10.0 * data[0]; // from 40 Hz: a low band below some
    Settings s = choose_settings(request, {}, rate);
    SpectrumShape shape;
    shape.rate = rate;
    shape.length = s.windowLength;
    shape.transform = s.transform;
    shape.lowest = rate / s.transform;
    shape.highest = rate / 2 * 0.98;
    shape.floor = 1e-4;
    shape.timeLimit = s.windowLength / 8.0;
    SpectrumTools tools;
    SpectrumScratch scratch;
    if (!make_spectrum_tools(shape, &tools) || !make_scratch(tools, &scratch))
        std::abort();
    // The low band too, as the sound's length allows.
    LowBand low;
    SpectrumScratch lowScratch;
    std::vector<float> decimated;
    const bool lowBand = s.lowBand.decimation > 0;
    if (lowBand && (!make_low_band(s.lowBand, rate, shape.floor, &low) ||
                    !make_scratch(low.tools, &lowScratch)))
        std::abort();
    Tracker tracker;
    tracker.settings.hop = s.hop;
    tracker.settings.bands[0].drift = s.drift;
    tracker.settings.bands[1].drift = 4;
    tracker.settings.bands[1].patience = s.lowBand.every + 2;
    tracker.settings.leastFrames = s.leastFrames;
    Check check{0, &tracker};
    HandedOn handed;
    FramePeaks found;
    std::vector<Peak> &peaks = found.peaks;
    const auto count = static_cast<std::int64_t>(samples.size());
    for (std::int64_t frame = 0; frame * s.hopSamples < count + s.hopSamples; ++frame) {
        peaks.clear();
        frame_peaks(tools, samples.data(), count, frame * s.hopSamples, &scratch, &peaks);
        if (lowBand && frame % s.lowBand.every == 0)
            low_band_peaks(low, samples.data(), count, frame * s.hopSamples, &decimated,
                           &lowScratch, &peaks);
        std::sort(peaks.begin(), peaks.end(),
                  [](const Peak &a, const Peak &b) { return a.frequency < b.frequency; });
        index_peaks(&found);
        if (!track_frame(&tracker, frame, found))
            break;
        for (const Track &track : tracker.open)
            for (std::size_t i = 1; i < track.rows.size(); ++i)
                if (track.rows[i].frame != track.rows[i - 1].frame + 1)
                    std::abort(); // a track's rows not of one frame after another

        hand_on(&tracker.settled, &handed, check_frame, &check);
        take_back(&tracker, &tracker.settled);
    }
    finish_tracking(&tracker);
    hand_on(&tracker.settled, &handed, check_frame, &check);
    free_scratch(&scratch);
    free_spectrum_tools(&tools);
    if (lowBand) {
        free_scratch(&lowScratch);
        free_low_band(&low);
    }
    return 0;
}
