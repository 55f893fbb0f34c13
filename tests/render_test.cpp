// End-to-end tests of trackmill-render: what it renders, held to the
// definition of the oscillator bank computed here sample by sample, and
// measured (frequency by zero crossings, levels); normalising and clipping;
// bit depths, rates and formats; SDIF input against trackmill's own output;
// errors, which leave an existing output untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "address_sanitizer.h"
#include "end_to_end.h"
#include "error_cases.h"
#include "mix.h"
#include "program_run.h"
#include "sdif_fixture.h"

using conversion::kvb;
using fixture::track_frame;

namespace {

// What read_sound decoded. When the file cannot be opened the rate and format stay 0 and there are
// no samples, so a test that compares any of them fails rather than reading stale data.
struct Sound {
    int rate = 0, format = 0;
    std::vector<double> samples;
};

Sound read_sound(const std::string &path) {
    Sound sound;
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return sound;
    // The rate and format come from the file's own header, so the tests compare what was written,
    // not what was asked for.
    sound.rate = info.samplerate;
    sound.format = info.format;
    // One value per frame: the buffer is sized for mono files.
    sound.samples.resize(static_cast<std::size_t>(info.frames));
    // Reading as double makes libsndfile scale integer samples to the range -1 to 1, so 16-bit,
    // 24-bit and float files can be compared with each other and with reference().
    sf_readf_double(file, sound.samples.data(), info.frames);
    sf_close(file);
    return sound;
}

// A partial of a breakpoint file, each track as (ms, value) pairs.
struct Partial {
    std::vector<std::pair<int, int>> amplitude, frequency;
};

// Lays partials out as a breakpoint file: the count, then for each partial -1, its amplitude
// pairs, 32767, -2, its frequency pairs and 32767. One partial with two breakpoints in each track
// takes 1 + 1 + 4 + 1 + 1 + 4 + 1 = 13 values, which kvb packs into 26 bytes.
std::string file_of(const std::vector<Partial> &partials) {
    std::vector<int> values = {static_cast<int>(partials.size())};
    for (const Partial &p : partials) {
        values.push_back(-1);
        for (const auto &[t, v] : p.amplitude)
            values.insert(values.end(), {t, v});
        // 32767 in the place of a time ends a track, so no breakpoint may lie at that time. As the
        // second number of a pair it is an ordinary value, the full amplitude.
        values.insert(values.end(), {32767, -2});
        for (const auto &[t, v] : p.frequency)
            values.insert(values.end(), {t, v});
        values.push_back(32767);
    }
    return kvb(values);
}

// The value of a track at time ms: linear between breakpoints, held outside.
double track_at(const std::vector<std::pair<int, int>> &track, double ms) {
    // Needs at least one breakpoint and times that do not decrease. The first value also holds at
    // the first time itself, so in the loop ms is past the first breakpoint.
    if (ms <= track.front().first)
        return track.front().second;
    for (std::size_t i = 1; i < track.size(); i++) {
        const auto [t1, v1] = track[i - 1];
        const auto [t2, v2] = track[i];
        // The strict comparison settles breakpoints that share a time: the later value wins, and
        // the division is by a positive span. With (400, 500), (400, 700), (800, 700) at 400 ms,
        // the pair of equal times is passed over and the next one gives 700.
        if (ms < t2)
            return v1 + (v2 - v1) * (ms - t1) / (t2 - t1);
    }
    return track.back().second;
}

// The oscillator bank by its definition, one sample after the other.
std::vector<double> reference(const std::vector<Partial> &partials, int rate, std::size_t frames) {
    std::vector<double> mix(frames, 0.0);
    for (const Partial &p : partials) {
        // The phase is a sum over each sounding sample, up to tens of thousands of them, so it is
        // kept in long double to hold rounding far below the 1e-5 the comparison allows.
        long double phase = 0;
        for (std::size_t n = 0; n < frames; n++) {
            const double ms = n * 1000.0 / rate;
            // The amplitude track alone sets the span, both ends included. Skipped samples do not
            // advance the phase, so a partial starts at phase 0 on its first sample within the
            // span, or on sample 0 when its track begins before time 0.
            if (ms < p.amplitude.front().first || ms > p.amplitude.back().first)
                continue;
            const double f = track_at(p.frequency, ms);
            // A partial at or above half the rate is silent, but its phase still advances below,
            // so it returns where it would have been. At 22050 Hz, a glide from 10000 to 14000 Hz
            // over 500 ms falls silent at 11025 Hz, after about 128 ms.
            if (std::fabs(f) < rate / 2.0)
                mix[n] += track_at(p.amplitude, ms) / 32767.0 * std::sin(static_cast<double>(phase));
            // Advancing after the sample is computed means each step uses the frequency of the
            // sample just made. The renderer must step in the same order, or glides would drift
            // away from this reference.
            phase += 2 * std::numbers::pi * f / rate;
        }
    }
    return mix;
}

// What one run of the renderer did, with the sound it wrote; the sound is empty when the run left
// no readable output.
struct Rendered {
    program::Outcome outcome;
    Sound sound;
};

// Renders input in a folder of its own and returns everything a test needs from it, since the
// folder is gone when this returns. The extension of output matters, because the renderer chooses
// the format by it.
Rendered render(const std::string &input, const std::string &inputName,
                const std::vector<std::string> &options, const std::string &output = "out.wav") {
    const std::string folder = program::make_folder();
    fixture::write_file(folder + "/" + inputName, fixture::Bytes(input.begin(), input.end()));
    std::vector<std::string> args = options;
    // The options come first, then input and output. Both names are relative, which works because
    // the program runs inside the folder.
    args.insert(args.end(), {inputName, output});
    Rendered rendered;
    rendered.outcome = program::run_render(folder, args);
    // Must come before the folder is removed.
    rendered.sound = read_sound(folder + "/" + output);
    program::remove_folder(folder);
    return rendered;
}

// One set of partials rendered at one rate and compared with reference(); what names the case when
// it fails.
struct SynthCase {
    const char *what;
    std::vector<Partial> partials;
    int rate;
};

// GoogleTest finds this by the type of its argument and prints the case's description instead of
// its raw bytes.
void PrintTo(const SynthCase &c, std::ostream *os) {
    *os << c.what;
}

class Synthesis : public ::testing::TestWithParam<SynthCase> {};

// The renderer's baseline oscillators, chosen while it lives, instead of
// the wide ones of a processor that has them.
struct BaselineOscillators {
    // Sets the variable in the test's own environment, for the renderer started afterwards to
    // inherit. The object therefore has to be alive when the program is run, not just when its
    // output is read.
    BaselineOscillators() { setenv("TRACKMILL_RENDER_BASELINE", "1", 1); }
    // Without this, later tests in the same process would also run on the baseline oscillators.
    ~BaselineOscillators() { unsetenv("TRACKMILL_RENDER_BASELINE"); }
    // A copy's destructor would unset the variable while the first object still lives.
    BaselineOscillators(const BaselineOscillators &) = delete;
    BaselineOscillators &operator=(const BaselineOscillators &) = delete;
};

// Every sample within -100 dB of the definition, on either oscillators.
void expect_definition(const SynthCase &c) {
    // Float samples without normalizing reach the file neither rounded to integer steps nor
    // scaled, so they can be compared with the reference directly.
    const Rendered r = render(file_of(c.partials), "in.kvb",
                              {"--bits", "32f", "--no-normalize", "--rate", std::to_string(c.rate)});
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.err;
    // The reference takes its length from the rendered file, so this comparison says nothing about
    // the length; the Formats tests and the 440 Hz test check that.
    const std::vector<double> expected = reference(c.partials, c.rate, r.sound.samples.size());
    double worst = 0;
    std::size_t at = 0;
    for (std::size_t n = 0; n < expected.size(); n++) {
        // The largest error and its position are kept, so a wrong render gives one message that
        // points to the worst sample instead of thousands of failures.
        const double error = std::fabs(r.sound.samples[n] - expected[n]);
        if (error > worst)
            worst = error, at = n;
    }
    // 1e-5 of full scale is 20 * log10(1e-5) = -100 dB.
    EXPECT_LT(worst, 1e-5) << "at sample " << at;
}

TEST_P(Synthesis, FollowsTheDefinition) {
    expect_definition(GetParam());
}

// The same cases again, because the two sets of oscillators are separate ways to the same samples
// and each has to meet the definition by itself.
TEST_P(Synthesis, FollowsTheDefinitionOnTheBaselineOscillators) {
    const BaselineOscillators baseline;
    expect_definition(GetParam());
}

// Each case aims at one rule of reference(). In the case of own times, the first partial's
// frequency holds 300 Hz before 500 ms and 600 Hz after 900 ms. The case from before time 0 lasts
// 2 s at 8000 Hz, 16000 samples. In the last case 1 ms is about 11 samples at 11025 Hz, so several
// amplitude segments are shorter than sixteen samples while the frequency stays steady.
INSTANTIATE_TEST_SUITE_P(
    Cases, Synthesis,
    ::testing::Values(
        SynthCase{"a constant partial",
                  {{{{100, 16383}, {1100, 16383}}, {{100, 440}, {1100, 440}}}},
                  44100},
        SynthCase{
            "an amplitude ramp", {{{{0, 0}, {1000, 32767}}, {{0, 1000}, {1000, 1000}}}}, 44100},
        SynthCase{
            "a frequency glide", {{{{0, 20000}, {1000, 20000}}, {{0, 200}, {1000, 400}}}}, 48000},
        SynthCase{"tracks of their own times",
                  {{{{0, 10000}, {300, 20000}, {1000, 5000}}, {{500, 300}, {900, 600}}},
                   {{{200, 8000}, {800, 8000}}, {{0, 1000}, {1000, 2000}}}},
                  44100},
        SynthCase{"breakpoints that share a time",
                  {{{{0, 10000}, {400, 10000}, {400, 20000}, {800, 0}},
                    {{0, 500}, {400, 500}, {400, 700}, {800, 700}}}},
                  22050},
        SynthCase{"a glide across half the rate",
                  {{{{0, 16000}, {500, 16000}}, {{0, 10000}, {500, 14000}}}},
                  22050},
        SynthCase{"a partial longer than a block, from before time 0",
                  {{{{-50, 12000}, {2000, 12000}}, {{-50, 3000}, {2000, 3100}}}},
                  8000},
        SynthCase{"a steady frequency under amplitude breakpoints closer than sixteen samples",
                  {{{{0, 0},
                     {1, 20000},
                     {2, 5000},
                     {3, 30000},
                     {5, 10000},
                     {6, 25000},
                     {9, 2000},
                     {10, 18000},
                     {30, 18000},
                     {31, 4000},
                     {400, 9000},
                     {402, 30000},
                     {700, 0}},
                    {{0, 1000}, {700, 1000}}}},
                  11025}));

// Upward zero crossings between two sample indices, at their interpolated
// fractional positions.
std::vector<double> crossings(const std::vector<double> &s, std::size_t from, std::size_t to) {
    // Looks at pairs of neighbours within from and to - 1, so to may be at most the number of
    // samples. Neighbours of -1 and 3 cross a quarter of the way, -1 / (-1 - 3) = 0.25; the
    // divisor cannot be 0, as the first is below 0 and the second is not.
    std::vector<double> at;
    for (std::size_t n = from + 1; n < to; n++) {
        if (s[n - 1] < 0 && s[n] >= 0)
            at.push_back(n - 1 + s[n - 1] / (s[n - 1] - s[n]));
    }
    return at;
}

// Checks the length, the silence before the span, the frequency, the peak and the printed report
// on one render.
TEST(Render, A440PartialIsAt440HzAndSilentOutsideItsSpan) {
    const Rendered r = render(file_of({{{{100, 16383}, {1100, 16383}}, {{100, 440}, {1100, 440}}}}),
                              "in.kvb", {"--bits", "32f"});
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.err;
    const std::vector<double> &s = r.sound.samples;
    ASSERT_EQ(s.size(), 48510u); // 1.1 s at 44100 Hz
    // The first 100 ms are 4410 samples. They are compared with exactly 0, so even a faint leak
    // before the amplitude track begins fails.
    for (std::size_t n = 0; n < 4410; n++)
        ASSERT_EQ(s[n], 0.0) << n;
    const std::vector<double> up = crossings(s, 4410, s.size());
    // N crossings enclose N - 1 periods. Measuring from the first to the last, about a second
    // apart, spreads any error of a single crossing over some 440 periods and makes 0.01 Hz a fair
    // tolerance.
    const double hz = (up.size() - 1) * 44100.0 / (up.back() - up.front());
    EXPECT_NEAR(hz, 440.0, 0.01);
    // The amplitude 16383 is half of full scale, about -6.0 dBFS. The run does not pass
    // --no-normalize, so this also shows that such a mix is not raised to a target level.
    EXPECT_NEAR(*std::max_element(s.begin(), s.end()), 16383 / 32767.0, 1e-4);
    EXPECT_EQ(r.outcome.out,
              "rendered: 1 partial, 1.100 s at 44100 Hz, 32-bit float WAV, 48510 samples\n"
              "peak: -6.0 dBFS\n");
}

TEST(Render, LevelsAndFrequenciesAtTheirMidpoints) {
    // The amplitude ramp's level half way, and the glide's frequency there.
    Rendered r = render(file_of({{{{0, 0}, {1000, 32767}}, {{0, 1000}, {1000, 1000}}}}), "in.kvb",
                        {"--bits", "32f"});
    // A reference into r, so it stands for the ramp only until r is assigned again below.
    const std::vector<double> &ramp = r.sound.samples;
    double peak = 0;
    // 500 ms is sample 22050. A period of 1000 Hz is 44.1 samples, so the window of 88 holds about
    // two periods and with them a crest near the ramp's level of 0.5.
    for (std::size_t n = 22050 - 44; n < 22050 + 44; n++)
        peak = std::max(peak, std::fabs(ramp[n]));
    EXPECT_NEAR(peak, 0.5, 0.005);

    r = render(file_of({{{{0, 20000}, {1000, 20000}}, {{0, 200}, {1000, 400}}}}), "in.kvb",
               {"--bits", "32f"});
    // Half way through the glide the frequency is 300 Hz, a period of 147 samples, so 800 samples
    // hold five or six crossings.
    const std::vector<double> up = crossings(r.sound.samples, 22050 - 400, 22050 + 400);
    ASSERT_GE(up.size(), 3u);
    // With at least three crossings the middle index is 1 or more, so the one before it exists.
    // The middle pair lies closest to 500 ms, where the glide passes 300 Hz.
    const std::size_t mid = up.size() / 2;
    EXPECT_NEAR(44100.0 / (up[mid] - up[mid - 1]), 300, 0.5);
}

TEST(Render, ScalesALoudMixToMinusOneDecibelOrClipsIt) {
    // Full amplitude, so two of them in phase add up to 2.0, which is +6.0 dB.
    const Partial loud{{{0, 32767}, {500, 32767}}, {{0, 100}, {500, 100}}};
    Rendered r = render(file_of({loud, loud}), "in.kvb", {"--bits", "32f"});
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.err;
    const auto [low, high] = std::minmax_element(r.sound.samples.begin(), r.sound.samples.end());
    // Normalizing brings the peak to -1 dBFS, about 0.891 of full scale. From +6.0 dB that is a
    // reduction of 7.0 dB, the figure the report has to give.
    EXPECT_NEAR(*high, std::pow(10.0, -1.0 / 20), 1e-4);
    EXPECT_NE(r.outcome.out.find("peak: the mix reached +6.0 dBFS and was scaled down by 7.0 dB to "
                                 "-1.0 dBFS\n"),
              std::string::npos)
        << r.outcome.out;

    // At -3 dB the mix still reaches about 2.0 * 0.708 = 1.42, so without normalizing it has to be
    // clipped.
    r = render(file_of({loud, loud}), "in.kvb", {"--bits", "32f", "--no-normalize", "--gain", "-3"});
    const auto peak = std::max_element(r.sound.samples.begin(), r.sound.samples.end());
    // Clipping holds float samples to exactly full scale, hence the exact comparison.
    EXPECT_EQ(*peak, 1.0);
    EXPECT_NE(r.outcome.out.find("clipped: "), std::string::npos) << r.outcome.out;
    (void)low;
}

// 16- and 24-bit samples are the 32-bit float ones rounded to the nearest
// step, in WAV and FLAC alike.
TEST(Render, IntegerSamplesAreTheFloatOnesRounded) {
    // The amplitudes add up to 15000 of 32767 from start to end, so the mix stays below half of
    // full scale and no run has cause to scale or clip it.
    const std::vector<Partial> partials{{{{0, 12000}, {300, 9000}}, {{0, 440}, {300, 470}}},
                                        {{{0, 3000}, {300, 6000}}, {{0, 1234}, {300, 1300}}}};
    const Rendered exact = render(file_of(partials), "in.kvb", {"--bits", "32f"});
    ASSERT_EQ(exact.outcome.status, 0) << exact.outcome.err;
    for (const auto &[bits, output] : {std::pair{"16", "out.wav"}, std::pair{"24", "out.wav"},
                                       std::pair{"16", "out.flac"}, std::pair{"24", "out.flac"}}) {
        const Rendered r = render(file_of(partials), "in.kvb", {"--bits", bits}, output);
        ASSERT_EQ(r.sound.samples.size(), exact.sound.samples.size()) << bits << output;
        // The steps per unit: 2^15 for 16 bits and 2^23 for 24.
        const double full = std::string(bits) == "16" ? 32768.0 : 8388608.0;
        double offset = 0;
        for (std::size_t n = 0; n < exact.sound.samples.size(); n++) {
            // Undoes libsndfile's scaling, which gives back the whole number stored in the file.
            const double step = r.sound.samples[n] * full;
            ASSERT_EQ(step, std::nearbyint(static_cast<float>(exact.sound.samples[n]) * full))
                << bits << " " << output << " sample " << n;
            // Rounding to the nearest errs either way by up to half a step and averages out close
            // to 0. Rounding that leaned one way, such as truncation downwards, would show as a
            // mean of about half a step.
            offset += step - exact.sound.samples[n] * full;
        }
        EXPECT_LT(std::fabs(offset / exact.sound.samples.size()), 0.05) << bits << output;
    }
}

// A run's options and output name, with the libsndfile format (container and sample type together)
// and the rate expected in the file.
struct FormatCase {
    std::vector<std::string> options;
    std::string output;
    int format;
    int rate;
};

void PrintTo(const FormatCase &c, std::ostream *os) {
    *os << c.output;
    for (const std::string &o : c.options)
        *os << " " << o;
}

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, FollowTheExtensionAndOptions) {
    const FormatCase &c = GetParam();
    const Rendered r = render(file_of({{{{0, 10000}, {250, 10000}}, {{0, 440}, {250, 440}}}}),
                              "in.kvb", c.options, c.output);
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.err;
    EXPECT_EQ(r.sound.format, c.format);
    EXPECT_EQ(r.sound.rate, c.rate);
    // 250 ms, plus a tail of 10 ms where given.
    const bool tail = std::find(c.options.begin(), c.options.end(), "--tail") != c.options.end();
    // The length is rounded up to a whole sample. At 22050 Hz, 250 ms is 5512.5 samples, and
    // (5512500 + 999) / 1000 gives 5513; at 44100 Hz it is 11025 exactly, or 11466 with the tail's
    // 441.
    EXPECT_EQ(r.sound.samples.size(),
              static_cast<std::size_t>((250 * c.rate + 999) / 1000 + (tail ? c.rate / 100 : 0)));
}

// The first case pins the defaults, 24 bits at 44100 Hz; the last shows that the extension counts
// in capitals too.
INSTANTIATE_TEST_SUITE_P(
    Cases, Formats,
    ::testing::Values(
        FormatCase{{}, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100},
        FormatCase{{"--bits", "16", "--rate", "48000"}, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                   48000},
        FormatCase{{"--bits", "32f", "--rate", "96000"}, "out.aiff",
                   SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 96000},
        FormatCase{{"--bits", "24", "--tail", "10"}, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                   44100},
        FormatCase{{"--bits", "16", "--rate", "22050"}, "OUT.FLAC",
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050}));

// An analysis rendered directly is trackmill's conversion of it rendered.
TEST(Render, SdifInputIsTrackmillsConversionSampleForSample) {
    // Thirty frames 10 ms apart. The partial of index 2000 is there to draw one warning per frame.
    std::vector<fixture::Frame> frames;
    for (int f = 0; f < 30; f++)
        frames.push_back(track_frame(f * 0.01, {{1, 300.0f + f, 0.3f, 0}, {4, 905.5f, 0.2f, 0},
                                                {2000, 50, 0.5f, 0}}));
    const fixture::Bytes sdif = fixture::sdif_file(frames);
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", sdif));
    ASSERT_EQ(program::run_trackmill(folder, {"-p1", "in.sdif", "in.kvb"}).status, 0);
    const program::Outcome fromKvb = program::run_render(folder, {"in.kvb", "a.wav"});
    const program::Outcome fromSdif = program::run_render(folder, {"-p1", "in.sdif", "b.wav"});
    EXPECT_EQ(fromKvb.status, 0) << fromKvb.err;
    EXPECT_EQ(fromSdif.status, 0) << fromSdif.err;
    // trackmill's warnings are printed, its banner and summary are not.
    std::string warnings;
    // The warnings number the frames from 1, though the loop above made them from 0.
    for (int f = 1; f <= 30; f++)
        warnings += "Warning: high partial index 2000 in frame " + std::to_string(f) + "; skipping.\n";
    EXPECT_EQ(fromSdif.err, "");
    // The warnings come first, then the same report as for the breakpoint file, which is possible
    // only because the report names neither input nor output.
    EXPECT_EQ(fromSdif.out, warnings + fromKvb.out);
    EXPECT_TRUE(program::read_file(folder + "/a.wav") == program::read_file(folder + "/b.wav"));
    // Through a pipe, either kind of input gives the same sound.
    const std::string bytes(sdif.begin(), sdif.end());
    const std::string kvbBytes = program::read_file(folder + "/in.kvb");
    // /dev/stdin has no extension that could tell the kind of input, and a pipe cannot be read a
    // second time from the start.
    EXPECT_EQ(program::run_render(folder, {"-p1", "/dev/stdin", "c.wav"}, &bytes).out, fromSdif.out);
    EXPECT_EQ(program::run_render(folder, {"/dev/stdin", "d.wav"}, &kvbBytes).out, fromKvb.out);
    EXPECT_TRUE(program::read_file(folder + "/c.wav") == program::read_file(folder + "/a.wav"));
    EXPECT_TRUE(program::read_file(folder + "/d.wav") == program::read_file(folder + "/a.wav"));
    program::remove_folder(folder);
}

// A valid input of 100 ms for tests that do not care what sounds, 26 bytes long. The error case
// with a byte left over counts on that length.
const std::string kGood = file_of({{{{0, 10000}, {100, 10000}}, {{0, 440}, {100, 440}}}});

// A track whose times go back is played in file order, a step back a jump:
// each run sounds as a partial of its own, never interpolated across the
// step.
TEST(Render, TimesThatGoBackJump) {
    const std::string folder = program::make_folder();
    // The times run 0, 100, 50, 150, so the run at 880 Hz starts while the one at 440 Hz still
    // sounds, and both are heard from 50 to 100 ms.
    const std::string back = file_of({{{{0, 16000}, {100, 16000}, {50, 16000}, {150, 16000}},
                                       {{0, 440}, {100, 440}, {50, 880}, {150, 880}}}});
    // reference() cannot judge this, as track_at needs times in order. The same two runs are
    // written as two partials instead, and the files must match byte for byte.
    const std::string apart = file_of({{{{0, 16000}, {100, 16000}}, {{0, 440}, {100, 440}}},
                                        {{{50, 16000}, {150, 16000}}, {{50, 880}, {150, 880}}}});
    ASSERT_TRUE(fixture::write_file(folder + "/back.kvb", fixture::Bytes(back.begin(), back.end())));
    ASSERT_TRUE(
        fixture::write_file(folder + "/apart.kvb", fixture::Bytes(apart.begin(), apart.end())));
    EXPECT_EQ(program::run_render(folder, {"back.kvb", "back.wav"}).status, 0);
    EXPECT_EQ(program::run_render(folder, {"apart.kvb", "apart.wav"}).status, 0);
    EXPECT_TRUE(program::read_file(folder + "/back.wav") == program::read_file(folder + "/apart.wav"));
    // A track whose last breakpoint is not its latest: the sound lasts to the latest.
    const std::string early = file_of({{{{0, 16000}, {200, 16000}, {50, 16000}, {60, 16000}},
                                        {{0, 440}, {200, 440}, {50, 880}, {60, 880}}}});
    // Here the second run lies wholly inside the first, so the latest time, 200 ms, is not in the
    // last breakpoint, at 60 ms.
    const std::string earlyApart = file_of({{{{0, 16000}, {200, 16000}}, {{0, 440}, {200, 440}}},
                                            {{{50, 16000}, {60, 16000}}, {{50, 880}, {60, 880}}}});
    ASSERT_TRUE(
        fixture::write_file(folder + "/early.kvb", fixture::Bytes(early.begin(), early.end())));
    ASSERT_TRUE(fixture::write_file(folder + "/early-apart.kvb",
                                    fixture::Bytes(earlyApart.begin(), earlyApart.end())));
    EXPECT_EQ(program::run_render(folder, {"early.kvb", "early.wav"}).status, 0);
    EXPECT_EQ(program::run_render(folder, {"early-apart.kvb", "early-apart.wav"}).status, 0);
    EXPECT_TRUE(program::read_file(folder + "/early.wav") ==
                program::read_file(folder + "/early-apart.wav"));
    // Checked by number as well, since two files could agree on a wrong length. Taken from the
    // last breakpoint, the sound would be only 2646 samples.
    EXPECT_EQ(read_sound(folder + "/early.wav").samples.size(), 8820u); // 200 ms at 44100 Hz
    program::remove_folder(folder);
}

// Through a pipe or a FIFO each format gets the bytes it gets in a file,
// its header complete; a sound on standard output sends the report to
// standard error.
TEST(Render, PipesAndFifosGetCompleteFiles) {
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.kvb", fixture::Bytes(kGood.begin(), kGood.end())));
    std::string binary = program::program_path("trackmill-render");
    // Quotes the path for the shell, which would otherwise split it at a space.
    binary.insert(0, 1, '\'').push_back('\'');
    // Each side of the & needs its own cd, because the background half runs in a subshell and its
    // change of folder does not reach the rest.
    const std::string cd = "cd '" + folder + "' && ";
    for (const char *extension : {"wav", "aiff", "flac"}) {
        const std::string file = std::string("file.") + extension;
        const std::string fifo = std::string("fifo.") + extension;
        ASSERT_EQ(program::run_render(folder, {"in.kvb", file}).status, 0);
        ASSERT_EQ(mkfifo((folder + "/" + fifo).c_str(), 0600), 0);
        // The reader starts first, in the background, because opening a FIFO to write blocks until
        // something reads it. The wait lets cat finish before the bytes are compared; it returns
        // 0, so a failure of the renderer is what makes the status differ.
        const std::string command = cd + "cat " + fifo + " > got." + extension + " & " + cd +
                                    binary + " in.kvb " + fifo + " >/dev/null && wait";
        EXPECT_EQ(std::system(command.c_str()), 0) << extension;
        // A FIFO cannot be rewound to fill in sizes at the end, so equal bytes mean the header was
        // complete when first sent.
        EXPECT_TRUE(program::read_file(folder + "/got." + extension) ==
                    program::read_file(folder + "/" + file))
            << extension;
    }
    // The status of a pipeline is that of its last command, cat, so the renderer itself is judged
    // by the bytes and the report below. file.wav is left over from the loop.
    const std::string piped =
        cd + binary + " in.kvb /dev/stdout 2>report.txt | cat > piped.wav";
    EXPECT_EQ(std::system(piped.c_str()), 0);
    EXPECT_TRUE(program::read_file(folder + "/piped.wav") == program::read_file(folder + "/file.wav"));
    EXPECT_EQ(program::read_file(folder + "/report.txt").rfind("rendered: 1 partial,", 0), 0u);
    program::remove_folder(folder);
}

// A WAV file that would pass 4 GiB is written as RF64, whose sizes are
// 64-bit; an AIFF file, which has no such form, is refused before the
// render; FLAC counts its samples in 36 bits.
TEST(Render, LongOutputsTakeAFormatThatHoldsThem) {
    // The divisors are the bytes per sample, so each pair of rows tries the last length that fits
    // and one sample more. 1431654401 samples of 3 bytes are 4294963203 bytes, which puts the
    // limit about 4 KiB below 4 GiB. The functions are called directly, so no file of this size is
    // written.
    const struct {
        const char *path, *bits;
        std::int64_t frames;
        std::string error, name;
    } cases[] = {
        {"a.wav", "16", render::SIZED_FORMAT_LIMIT / 2, "", "16-bit WAV"},
        {"a.wav", "16", render::SIZED_FORMAT_LIMIT / 2 + 1, "", "16-bit WAV (RF64)"},
        {"a.wav", "32f", render::SIZED_FORMAT_LIMIT, "", "32-bit float WAV (RF64)"},
        {"a.aiff", "24", render::SIZED_FORMAT_LIMIT / 3,  "", "24-bit AIFF"},
        {"a.aiff", "24", render::SIZED_FORMAT_LIMIT / 3 + 1,
         "an AIFF file holds at most 4 GiB, and 1431654401 samples take more: use a .wav output "
         "(written as RF64) or .flac",
         "24-bit AIFF"},
        {"a.flac", "24", render::SIZED_FORMAT_LIMIT, "", "24-bit FLAC"},
    };
    for (const auto &c : cases) {
        // A fresh format for each case, as fit_length may turn it into the RF64 form.
        render::SoundFormat format;
        ASSERT_EQ(render::sound_format(c.path, c.bits, 48000, &format), "");
        EXPECT_EQ(render::fit_length(c.frames, &format), c.error) << c.path << " " << c.frames;
        // Checked after fit_length, so the name shows whether the format was changed; a refused
        // AIFF keeps its own.
        EXPECT_EQ(format.name, c.name);
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = format.format;
        // Asks libsndfile whether it can write the chosen container and sample type together, so a
        // format that is only named correctly does not pass.
        EXPECT_TRUE(sf_format_check(&info)) << format.name;
    }
}

// Threads that cannot start (here for want of address space for their
// stacks) leave their share to those that did: the same sound, status 0.
TEST(Render, ThreadsThatCannotStartLeaveTheirShare) {
    // AddressSanitizer reserves far more address space than the limit below allows, so the program
    // could not start at all.
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << kNoRoomForTheSanitizer;
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(
        folder + "/in.kvb", fixture::Bytes(kGood.begin(), kGood.end())));
    ASSERT_EQ(program::run_render(folder, {"in.kvb", "one.wav"}).status, 0);
    // ulimit -v counts in KiB, so this is about 195 MiB, while 256 threads with the 8 MiB stacks
    // usual on Linux would want 2 GiB. The limit binds only this shell and what it starts, not the
    // tests.
    const std::string command = "cd '" + folder + "' && ulimit -v 200000 && '" +
                                program::program_path("trackmill-render") +
                                "' --threads 256 in.kvb many.wav >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(program::read_file(folder + "/many.wav") == program::read_file(folder + "/one.wav"));
    program::remove_folder(folder);
}

// The same input gives the same bytes, on one thread or many, a second
// later too (a float file carries no time it was written).
TEST(Render, GivesTheSameBytesEveryTime) {
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.kvb", fixture::Bytes(kGood.begin(), kGood.end())));
    for (const char *output : {"a.wav", "a.aiff"}) {
        ASSERT_EQ(program::run_render(folder, {"--bits", "32f", "--threads", "1", "in.kvb", output})
                      .status,
                  0);
        // Read before the second run, which writes over the same file.
        const std::string first = program::read_file(folder + "/" + output);
        // Longer than a second, so that a time stored in whole seconds would differ. libsndfile by
        // default puts such a time in the PEAK chunk of float WAV and AIFF files, which is why
        // these two formats are tried with 32f.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        ASSERT_EQ(program::run_render(folder, {"--bits", "32f", "--threads", "7", "in.kvb", output})
                      .status,
                  0);
        EXPECT_TRUE(program::read_file(folder + "/" + output) == first) << output;
    }
    program::remove_folder(folder);
}

// Forty partials that glide, over three seconds and many blocks: each
// oscillator bank gives the same bytes on one thread and on seven, and the
// two agree within their accuracy.
TEST(Render, BothOscillatorBanksGiveTheSameBytesOnAnyThreadsAndAgree) {
    std::vector<Partial> partials;
    double amplitudes = 0;
    for (int k = 1; k <= 40; k++) {
        // Levels fall as 1/k and starts are 10 ms apart, so the partials begin and change at
        // different places within the blocks. The highest stays near 4000 Hz, far below half the
        // rate.
        const int level = 20000 / k;
        partials.push_back({{{10 * k, 0}, {50 + 10 * k, level}, {2500, level / 2}, {3000, 0}},
                            {{10 * k, 100 * k}, {1500, 103 * k}, {3000, 97 * k}}});
        // Adds up the largest amplitudes, about 2.6 in all, to scale the error allowed between the
        // two banks.
        amplitudes += level / 32767.0;
    }
    const std::string file = file_of(partials);
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.kvb", fixture::Bytes(file.begin(), file.end())));
    // Uses EXPECT because ASSERT returns without a value, which a lambda that returns the bytes
    // cannot do. Normalizing is off so that each bank's own peak does not set a scale of its own.
    const auto sound = [&](const char *threads, const char *output) {
        EXPECT_EQ(program::run_render(folder, {"--bits", "32f", "--no-normalize", "--threads",
                                               threads, "in.kvb", output})
                      .status,
                  0);
        return program::read_file(folder + "/" + output);
    };
    const std::string wide = sound("1", "wide.wav");
    EXPECT_TRUE(sound("7", "wide7.wav") == wide);
    {
        // Lives only to the end of this block, which is when the default choice of oscillators
        // returns.
        const BaselineOscillators baseline;
        EXPECT_TRUE(sound("1", "base.wav") == sound("7", "base7.wav"));
    }
    const Sound a = read_sound(folder + "/wide.wav"), b = read_sound(folder + "/base.wav");
    ASSERT_EQ(a.samples.size(), b.samples.size());
    double worst = 0;
    for (std::size_t n = 0; n < a.samples.size(); n++)
        worst = std::max(worst, std::fabs(a.samples[n] - b.samples[n]));
    // Each bank may stray from the definition by about 1e-5 of full amplitude, so two of them may
    // differ by twice that for each unit of amplitude. Here that is about 5e-5.
    EXPECT_LT(worst, 2e-5 * amplitudes);
    program::remove_folder(folder);
}

class Errors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, LeaveTheOutputUntouched) {
    expect_error(program::run_render, GetParam());
}

// An error case holds its input as a string, while the SDIF fixtures come as bytes.
std::string text(const fixture::Bytes &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The byte offsets count 16-bit values: in the first case -2 is the second value, at byte 2, where
// -1 should stand, and kGood ends at byte 26, where the extra x is found. The last case keeps
// breakpoint data in in.wav, so that input and output can share a name the renderer accepts as an
// output.
INSTANTIATE_TEST_SUITE_P(
    Cases, Errors,
    ::testing::Values(
        ErrorCase{"a malformed breakpoint file",
                  kvb({1, -2, 32767}),
                  "in.kvb",
                  {},
                  "out.wav",
                  "trackmill-render: in.kvb: malformed breakpoint file at byte 2: expected -1, the "
                  "start of an amplitude track\n"},
        ErrorCase{"bytes left over",
                  kGood + "x",
                  "in.kvb",
                  {},
                  "out.wav",
                  "trackmill-render: in.kvb: malformed breakpoint file at byte 26: expected the "
                  "end of the file\n"},
        ErrorCase{"an SDIF file trackmill refuses",
                  text(fixture::sdif_file({track_frame(0, {{0, 440, 0.5f, 0}})})),
                  "in.sdif",
                  {},
                  "out.wav",
                  "trackmill-render: in.sdif: trackmill refuses it (Illegal partial index 0.00 "
                  "found in frame 1.); trackmill-prepare makes it convertible\n"},
        ErrorCase{"floats in FLAC",
                  kGood,
                  "in.kvb",
                  {"--bits", "32f"},
                  "out.flac",
                  "trackmill-render: out.flac: FLAC holds no floating-point samples: use --bits "
                  "16 or 24, or a .wav or .aiff output\n"},
        ErrorCase{"an unknown extension",
                  kGood,
                  "in.kvb",
                  {},
                  "out.mp3",
                  "trackmill-render: out.mp3: the format follows the extension of the output: "
                  ".wav, .flac or .aiff\n"},
        ErrorCase{"a rate out of range",
                  kGood,
                  "in.kvb",
                  {"--rate", "100"},
                  "out.wav",
                  "trackmill-render: --rate 100: give a whole number of Hz from 1000 to 768000\n"},
        ErrorCase{"the input itself",
                  kGood,
                  "in.wav",
                  {},
                  "in.wav",
                  "trackmill-render: in.wav is the input itself; name another output\n"}));

// An input trackmill converts nothing of ends as trackmill ends, with
// status 0, said in the renderer's own form: no sound is written.
TEST(Render, AnInputTrackmillConvertsNothingOfWritesNoSound) {
    const std::string folder = program::make_folder();
    // The file holds a 1FQ0 frame and no 1TRC frame, so it is a readable SDIF file with nothing in
    // it to convert.
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif",
                                    fixture::sdif_file({fixture::other_frame("1FQ0", 0, 0)})));
    const program::Outcome run = program::run_render(folder, {"in.sdif", "out.wav"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "trackmill-render: in.sdif: trackmill converts nothing of it (No 1TRC "
                       "frames found in this sdif file.): no sound written\n");
    EXPECT_EQ(run.err, "");
    // Only in.sdif is left, so neither out.wav nor a temporary file was made.
    EXPECT_EQ(program::entries_in(folder), 1);
    program::remove_folder(folder);
}

TEST(Render, AFullDiskIsAnError) {
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.kvb", fixture::Bytes(kGood.begin(), kGood.end())));
    // On Linux /dev/full can be opened, but writes to it fail for want of space. The link gives it
    // a name ending in .wav, from which the renderer takes the format.
    std::filesystem::create_symlink("/dev/full", folder + "/full.wav");
    const program::Outcome outcome = program::run_render(folder, {"in.kvb", "full.wav"});
    EXPECT_EQ(outcome.status, 1);
    // Only the start of the message is compared, up to the reason for the failure. It has to name
    // the output as it was given, not the device behind the link.
    EXPECT_EQ(outcome.err.rfind("trackmill-render: cannot write full.wav: ", 0), 0u) << outcome.err;
    program::remove_folder(folder);
}

} // namespace
