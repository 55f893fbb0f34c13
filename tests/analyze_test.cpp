// trackmill-analyze on sounds made here with known partials: the rows it
// writes against what was made, its files as trackmill-prepare and
// trackmill take them, and its errors.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "assignment.h"
#include "program_run.h"
#include "sound_measure.h"

namespace {

using measure::Partials;
using measure::Row;

// Builds sounds from formulas, writes them as WAV files into a folder made for the test, runs the
// analyzer on them and measures the partials read back from its SDIF file. The fixture carries
// that path: analyse() returns the partials and leaves the program's outcome in last, so a test
// can also check the printed report or the file's raw bytes. Small helpers pick a partial by row
// count, amplitude or duration, or drop the rows of 0, before tolerances are applied. The error
// cases reuse the fixture with a table of arguments and expected messages. The final test needs no
// program: it calls the assignment routine directly.
constexpr double kPi = std::numbers::pi;

// A sound of seconds at rate, sample by sample from the time in seconds.
std::vector<float> sound(double seconds, int rate, const std::function<double(double)> &at) {
    // Rounds rather than truncates, so a product that lands just under a whole number loses no
    // sample: 0.5 s at 44100 Hz is 22050 samples, the last at 22049 / 44100 s.
    std::vector<float> samples(static_cast<std::size_t>(std::lround(seconds * rate)));
    for (std::size_t n = 0; n < samples.size(); ++n)
        samples[n] = static_cast<float>(at(static_cast<double>(n) / rate));
    return samples;
}

// Writes interleaved float samples as a float WAV file.
void write_sound(const std::string &path, const std::vector<float> &samples, int rate,
                 int channels = 1) {
    // Zeroed first, as libsndfile reads the rate, channels and format from this record when it
    // opens a file for writing.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion needs a function returning void, and it leaves this helper only: the
    // calling test goes on.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The count is in frames, not values: 2000 interleaved floats in 2 channels are 1000 frames.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
    sf_close(file);
}

// Amplitude to dB relative to 1: 0.5 gives about -6.02. An amplitude of 0 gives minus infinity, so
// callers pass amplitudes above 0, from loud_rows() or a formula.
double decibels(double a) {
    return 20 * std::log10(a);
}

// The rows between a partial's rows of 0.
std::vector<Row> loud_rows(const std::vector<Row> &rows) {
    // Tests each row by itself and keeps the order. The result is empty if no amplitude is above
    // 0, so check that before taking front() or a middle row.
    std::vector<Row> loud;
    for (const Row &row : rows)
        if (row.amplitude > 0)
            loud.push_back(row);
    return loud;
}

// Time from first row to last, including rows of 0. The rows must not be empty; a single row lasts
// 0 s.
double duration(const std::vector<Row> &rows) {
    return rows.back().time - rows.front().time;
}

// The partial with the most rows.
std::vector<Row> longest(const Partials &partials) {
    // The comparison is strict, so the first partial met wins a tie; no partials give an empty
    // result.
    std::vector<Row> best;
    for (const auto &[index, rows] : partials)
        if (rows.size() > best.size())
            best = rows;
    return best;
}

// The partial of the largest amplitude.
std::vector<Row> loudest(const Partials &partials) {
    std::vector<Row> best;
    double most = 0;
    for (const auto &[index, rows] : partials)
        for (const Row &row : rows)
            if (row.amplitude > most) {
                // One row above the maximum so far is enough to make its whole partial the best;
                // the copy is taken again each time the maximum rises.
                most = row.amplitude;
                best = rows;
            }
    return best;
}

// The partials that last at least seconds.
std::vector<std::vector<Row>> lasting(const Partials &partials, double seconds) {
    // Measured over all rows, those of 0 included, so a partial counts as slightly longer here
    // than its loud rows do.
    std::vector<std::vector<Row>> found;
    for (const auto &[index, rows] : partials)
        if (duration(rows) >= seconds)
            found.push_back(rows);
    return found;
}

// Gives each test a folder of its own and a way to run the analyzer in it.
class Analysis : public ::testing::Test {
  protected:
    void SetUp() override {
        // Made before the check that may skip the test, because TearDown() runs after a skip too
        // and removes this folder.
        folder = program::make_folder();
        if (!program::is_built("trackmill-analyze"))
            GTEST_SKIP() << "trackmill-analyze is not built";
    }
    void TearDown() override { program::remove_folder(folder); }

    std::string path(const std::string &name) const { return folder + "/" + name; }

    // Analyses samples with options; expects success and returns the partials.
    Partials analyse(const std::vector<float> &samples, int rate,
                     std::vector<std::string> options = {}, int channels = 1) {
        // The file names are fixed, so a second call in one test overwrites the files of the
        // first; read out.sdif before analysing again if both are needed.
        write_sound(path("in.wav"), samples, rate, channels);
        options.push_back("in.wav");
        options.push_back("out.sdif");
        last = program::run_analyze(folder, options);
        // Non-fatal checks, since a function that returns a value cannot use the ASSERT forms.
        // After a failure the test goes on with whatever was read, hence the size checks in the
        // tests.
        EXPECT_EQ(last.status, 0) << last.err;
        EXPECT_EQ(last.err, "");
        Partials partials;
        EXPECT_TRUE(measure::read_partials(path("out.sdif").c_str(), &partials));
        return partials;
    }

    std::string folder;
    // The outcome of the latest analyse() call. Tests that run a program directly keep their own
    // outcome and leave this one as it was.
    program::Outcome last;
};

TEST_F(Analysis, SteadySineIsOnePartialAtItsFrequencyAndLevel) {
    const Partials partials =
        analyse(sound(1, 44100, [](double t) { return 0.5 * std::cos(2 * kPi * 440 * t); }), 44100);
    ASSERT_EQ(partials.size(), 1u);
    const std::vector<Row> loud = loud_rows(partials.begin()->second);
    EXPECT_GT(duration(loud), 0.95);
    for (const Row &row : loud) {
        if (row.time < 0.05 || row.time > 0.95)
            continue; // the window reaches past the sound's ends
        EXPECT_NEAR(row.frequency, 440, 0.1) << row.time;
        // Comparing in dB makes the tolerance relative: 0.1 dB is about 1.2 % of the amplitude.
        EXPECT_NEAR(decibels(row.amplitude), decibels(0.5), 0.1) << row.time;
    }
}

TEST_F(Analysis, RatesFrom8To192KilohertzKeepTheFrequency) {
    // The two ends of the range of rates that the analyzer's own error message names.
    for (const int rate : {8000, 192000}) {
        const Partials partials = analyse(
            sound(0.5, rate, [](double t) { return 0.5 * std::sin(2 * kPi * 1000 * t); }), rate);
        ASSERT_EQ(partials.size(), 1u) << rate;
        // The middle row is the one furthest from the sound's ends, where the window would reach
        // past the samples.
        const std::vector<Row> loud = loud_rows(partials.begin()->second);
        EXPECT_NEAR(loud[loud.size() / 2].frequency, 1000, 0.1) << rate;
    }
}

TEST_F(Analysis, TwoSinesOneResolutionApartAreTwoPartials) {
    // The sines are 440 - 400 = 40 Hz apart, exactly the resolution asked for.
    const Partials partials = analyse(sound(1, 44100,
                                            [](double t) {
                                                return 0.3 * std::cos(2 * kPi * 400 * t) +
                                                       0.3 * std::cos(2 * kPi * 440 * t);
                                            }),
                                      44100, {"--resolution", "40"});
    const auto found = lasting(partials, 0.9);
    ASSERT_EQ(found.size(), 2u);
    // Checks the sum, 400 + 440 = 840, so the test does not depend on which of the two partials
    // comes first.
    EXPECT_NEAR(found[0][found[0].size() / 2].frequency + found[1][found[1].size() / 2].frequency,
                840, 0.5);
}

TEST_F(Analysis, GlideOfAnOctaveASecondIsOnePartial) {
    // 300 Hz rising an octave a second: the phase is the integral.
    const double k = std::log(2.0);
    // The derivative of this phase is 300 e^(kt), with k = ln 2: 300 Hz at the start, about 424 Hz
    // at 0.5 s and 600 Hz at the end. The -1 makes the phase start at 0.
    const Partials partials = analyse(
        sound(1, 44100,
              [&](double t) { return 0.5 * std::sin(2 * kPi * 300 * (std::exp(k * t) - 1) / k); }),
        44100);
    const std::vector<Row> glide = loud_rows(longest(partials));
    EXPECT_GT(duration(glide), 0.9);
    // A glide broken into pieces would fail here if a second piece lasted 0.1 s; shorter stray
    // partials are allowed.
    EXPECT_EQ(lasting(partials, 0.1).size(), 1u);
    for (const Row &row : glide) {
        if (row.time > 0.05 && row.time < 0.95) {
            EXPECT_NEAR(row.frequency, 300 * std::exp(k * row.time), 1) << row.time;
        }
    }
}

TEST_F(Analysis, VibratoOnAHarmonicToneKeepsEachHarmonicUnbroken) {
    // 220 Hz, +-3 % at 6 Hz, six harmonics: the phase of the fundamental is
    // the integral of 220 (1 + 0.03 sin(12 pi t)).
    const Partials partials = analyse(
        sound(1.5, 44100,
              [](double t) {
                  // 12 pi is 2 pi times the vibrato's 6 Hz. The -1 beside the cosine is the
                  // constant of integration that makes the phase 0 at t = 0.
                  const double phase =
                      2 * kPi * 220 * (t - 0.03 * (std::cos(12 * kPi * t) - 1) / (12 * kPi));
                  double sum = 0;
                  // Multiplying the whole phase by h scales the swing with the harmonic: the first
                  // moves 6.6 Hz either way, the sixth 39.6 Hz around 1320 Hz.
                  for (int h = 1; h <= 6; ++h)
                      sum += 0.3 / h * std::sin(h * phase);
                  return sum;
              }),
        44100);
    const auto found = lasting(partials, 1.4);
    ASSERT_EQ(found.size(), 6u);
    // The 1.5 s hold nine whole vibrato cycles, so the swing nearly cancels in the mean and leaves
    // the harmonic's centre frequency.
    std::vector<double> means;
    for (const auto &rows : found) {
        double sum = 0;
        for (const Row &row : rows)
            sum += row.frequency;
        means.push_back(sum / static_cast<double>(rows.size()));
    }
    // Sorted so that means[h] can be matched to harmonic h + 1 whatever order the partials come
    // in.
    std::sort(means.begin(), means.end());
    // The tolerance is 2 % of the harmonic: 4.4 Hz for the first, 26.4 Hz for the sixth.
    for (std::size_t h = 0; h < 6; ++h)
        EXPECT_NEAR(means[h], 220.0 * static_cast<double>(h + 1), 0.02 * 220 * (h + 1));
}

TEST_F(Analysis, OnsetBeginsThePartialWithinAHop) {
    // The sine starts from phase 0 at 0.5 s, so the onset itself has no jump in level.
    const Partials partials = analyse(
        sound(1, 44100,
              [](double t) { return t < 0.5 ? 0 : 0.5 * std::sin(2 * kPi * 440 * (t - 0.5)); }),
        44100, {"--hop", "2"});
    const std::vector<Row> loud = loud_rows(longest(partials));
    // The tolerance of 0.002 s is the 2 ms hop.
    EXPECT_NEAR(loud.front().time, 0.5, 0.002);
    // Uses all rows, not the loud ones, so the leading row of 0 counts too; 0.49 leaves it a few
    // hops of room ahead of the onset.
    for (const auto &[index, rows] : partials)
        EXPECT_GE(rows.front().time, 0.49) << "a partial before the onset";
}

TEST_F(Analysis, AmplitudeRampIsFollowed) {
    const Partials partials = analyse(
        sound(1, 44100, [](double t) { return (0.1 + 0.7 * t) * std::sin(2 * kPi * 500 * t); }),
        44100);
    const std::vector<Row> loud = loud_rows(longest(partials));
    EXPECT_GT(duration(loud), 0.9);
    // The expected level is the ramp at the row's own time, 0.45 at 0.5 s for example. The margins
    // leave out rows whose window reaches past the ends.
    for (const Row &row : loud) {
        if (row.time > 0.05 && row.time < 0.95) {
            EXPECT_NEAR(decibels(row.amplitude), decibels(0.1 + 0.7 * row.time), 0.1) << row.time;
        }
    }
}

// Noise: its peaks go on only as long as their phases move as a
// sinusoid's do, which is short.
TEST_F(Analysis, WhiteNoiseMakesOnlyShortPartials) {
    // A fixed seed, so the engine gives the same sequence on every run. The formula ignores the
    // time and draws one value per call.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    const Partials partials =
        analyse(sound(1, 44100, [&](double) { return uniform(random); }), 44100);
    EXPECT_NE(last.out.find("fundamental: 100.0 Hz, none found, assumed\n"), std::string::npos)
        << last.out;
    // Without this, an analysis that found nothing would pass the loop below.
    ASSERT_FALSE(partials.empty());
    // Partials that begin at 100 Hz or below are exempt from the limit on duration.
    for (const auto &[index, rows] : partials)
        if (rows.front().frequency > 100) {
            EXPECT_LT(duration(rows), 0.25) << index << " at " << rows.front().frequency << " Hz";
        }
}

TEST_F(Analysis, DcOffsetIsNoPartial) {
    const Partials partials = analyse(
        sound(1, 44100, [](double t) { return 0.3 + 0.4 * std::sin(2 * kPi * 440 * t); }), 44100);
    // The offset of 0.3 must neither break up the tone nor add a second long partial; the loop
    // then rules out any row near 0 Hz, however short its partial.
    ASSERT_EQ(lasting(partials, 0.9).size(), 1u);
    for (const auto &[index, rows] : partials)
        for (const Row &row : rows)
            EXPECT_GT(row.frequency, 300) << index;
}

TEST_F(Analysis, ClippedToneSaysWhichScaleKeepsItsAmplitudes) {
    // Clipping cuts the sine wherever it exceeds half its height. The fundamental of that shape
    // has an amplitude of about 1.22, although no sample is above 1.
    const Partials partials = analyse(
        sound(1, 44100,
              [](double t) { return std::clamp(2 * std::sin(2 * kPi * 200 * t), -1.0, 1.0); }),
        44100);
    // Picked by amplitude, not row count, because the clipped tone's harmonics can last as long as
    // its fundamental.
    const std::vector<Row> loud = loud_rows(loudest(partials));
    EXPECT_NEAR(loud[loud.size() / 2].frequency, 200, 0.1);
    EXPECT_GT(loud[loud.size() / 2].amplitude, 1.1); // a square's 4/pi, nearly
    EXPECT_NE(last.out.find("above 1: trackmill -s0."), std::string::npos) << last.out;
}

// A sound longer than the synthesizer plays is analysed whole, and the
// report says so.
TEST_F(Analysis, ASoundLongerThanTheSynthesizerPlaysIsAnalysedWhole) {
    // The low rate keeps 33 s down to 264000 samples.
    const Partials partials =
        analyse(sound(33, 8000, [](double t) { return 0.5 * std::sin(2 * kPi * 400 * t); }), 8000);
    // 32.9 s is more than the 32.76 s that the note names, so a partial cut at that limit would
    // fail.
    ASSERT_EQ(lasting(partials, 32.9).size(), 1u);
    EXPECT_NE(last.out.find("note: the sound analysed lasts 33.000 s; the synthesizer plays its "
                            "first 32.76 s (trackmill-prepare --from and --to choose another "
                            "window)\n"),
              std::string::npos)
        << last.out;
}

TEST_F(Analysis, SilenceIsAnAnalysisOfNoPartials) {
    // analyse() has already required status 0 and an empty standard error, so silence counts as
    // success and the note belongs to standard output.
    const Partials partials = analyse(std::vector<float>(44100, 0.0f), 44100);
    EXPECT_TRUE(partials.empty());
    EXPECT_NE(last.out.find("note: no partials"), std::string::npos) << last.out;
}

TEST_F(Analysis, StereoIsTheMeanOrTheChannelAsked) {
    // Interleaved pairs: the first channel is silent and the second holds the tone, so the mean
    // has half the tone's amplitude, 0.25.
    std::vector<float> stereo;
    for (const float s :
         sound(1, 44100, [](double t) { return 0.5 * std::sin(2 * kPi * 440 * t); })) {
        stereo.push_back(0);
        stereo.push_back(s);
    }
    // The amplitude in the middle of the partial with the most rows, or 0 if there are no partials
    // or no loud rows. The checks for emptiness come before any indexing.
    const auto level = [&](std::vector<std::string> options) {
        const Partials partials = analyse(stereo, 44100, options, 2);
        const std::vector<Row> rows =
            partials.empty() ? std::vector<Row>{} : loud_rows(longest(partials));
        return rows.empty() ? 0.0 : rows[rows.size() / 2].amplitude;
    };
    EXPECT_NEAR(level({}), 0.25, 0.01);
    EXPECT_NEAR(level({"--channel", "2"}), 0.5, 0.01);
    // Exact equality is right here: level() returns the literal 0.0 when the silent channel yields
    // no loud rows.
    EXPECT_EQ(level({"--channel", "1"}), 0.0);
}

// Every partial: indices from 1 up, rows in consecutive frames from a row
// of 0 to a row of 0, times from 0 one hop apart.
TEST_F(Analysis, PartialsBeginAndEndAtZeroWithARowInEveryFrame) {
    // One sine starts at 0.3 s and the other stops at 0.7 s, so partials begin and end inside the
    // sound as well as at its ends. The comparisons multiply as 0 or 1.
    const Partials partials =
        analyse(sound(1, 44100,
                      [](double t) {
                          return 0.4 * std::sin(2 * kPi * 330 * t) * (t > 0.3) +
                                 0.2 * std::sin(2 * kPi * 990 * t) * (t < 0.7);
                      }),
                44100, {"--hop", "5"});
    ASSERT_FALSE(partials.empty());
    long expected = 1;
    for (const auto &[index, rows] : partials) {
        EXPECT_EQ(index, expected++);
        EXPECT_EQ(rows.front().amplitude, 0);
        EXPECT_EQ(rows.back().amplitude, 0);
        // 5 ms at 44100 Hz is 220.5 samples; the hop is rounded to 221, about 5.011 ms. Equal
        // steps also show that no frame is skipped.
        for (std::size_t i = 1; i < rows.size(); ++i)
            EXPECT_NEAR(rows[i].time - rows[i - 1].time, 221 / 44100.0,
                        1e-9); // 5 ms, whole samples
        // Written as i + 1 < size() so that the bound cannot wrap below 0 for a short partial. The
        // inner rows must be above 0, so a partial has no silent gap.
        for (std::size_t i = 1; i + 1 < rows.size(); ++i)
            EXPECT_GT(rows[i].amplitude, 0);
    }
    // Searches the raw file for the tab-separated lines of its name-value table, which the
    // partials read back do not show.
    const std::string bytes = program::read_file(path("out.sdif"));
    EXPECT_NE(bytes.find("program\ttrackmill-analyze\n"), std::string::npos);
    EXPECT_NE(bytes.find("source\tin.wav\n"), std::string::npos);
}

TEST_F(Analysis, TheBytesDoNotDependOnTheThreads) {
    // The first sine glides from 220 to 308 Hz over the 2 s while the second stays at 1234 Hz.
    const std::vector<float> samples = sound(2, 44100, [](double t) {
        return 0.3 * std::sin(2 * kPi * 220 * t * (1 + 0.1 * t)) +
               0.1 * std::sin(2 * kPi * 1234 * t);
    });
    analyse(samples, 44100, {"--threads", "1"});
    // Copied into memory first, since the later runs overwrite out.sdif.
    const std::string one = program::read_file(path("out.sdif"));
    // Two threads: the tracking beside the peaks; more: the writing beside too.
    for (const char *threads : {"2", "5"}) {
        analyse(samples, 44100, {"--threads", threads});
        EXPECT_EQ(program::read_file(path("out.sdif")), one) << threads << " threads";
    }
}

TEST_F(Analysis, ReadsStandardInput) {
    write_sound(path("in.wav"),
                sound(0.5, 44100, [](double t) { return 0.5 * std::sin(2 * kPi * 440 * t); }),
                44100);
    const std::string wav = program::read_file(path("in.wav"));
    // The argument "-" stands for standard input, which is fed the WAV file's bytes.
    const program::Outcome run = program::run_analyze(folder, {"-", "piped.sdif"}, &wav);
    EXPECT_EQ(run.status, 0) << run.err;
    program::run_analyze(folder, {"in.wav", "read.sdif"});
    // The same frames; the name-value table names the source.
    const std::string piped = program::read_file(path("piped.sdif"));
    const std::string read = program::read_file(path("read.sdif"));
    EXPECT_NE(piped.find("source\tstdin\n"), std::string::npos);
    // Compares from the first 1TRC on, past the table where the two sources differ. If either file
    // had no such frame, substr would throw and the test would fail.
    EXPECT_EQ(piped.substr(piped.find("1TRC")), read.substr(read.find("1TRC")));
}

// A harmonic tone through the analysis, trackmill-prepare, trackmill and
// trackmill-render comes back close to itself, with no warning on the way.
TEST_F(Analysis, AHarmonicToneComesBackFromTheSynthesizersFile) {
    const std::vector<float> tone = sound(1.5, 44100, [](double t) {
        // Linear fades of 50 ms at both ends: 0.5 at 0.025 s and again at 1.475 s, and 1 in
        // between.
        const double envelope = std::min({1.0, t / 0.05, (1.5 - t) / 0.05});
        double sum = 0;
        // Harmonics from 196 to 1568 Hz. Their amplitudes add up to about 0.54, so the tone stays
        // well below 1.
        for (int h = 1; h <= 8; ++h)
            sum += 0.2 / h * std::sin(2 * kPi * 196 * h * t);
        return envelope * sum;
    });
    analyse(tone, 44100);
    // Each program reads the file the one before it wrote, so the status checks are fatal: later
    // steps mean nothing without that file.
    const program::Outcome prepared = program::run_prepare(folder, {"out.sdif", "prepared.sdif"});
    ASSERT_EQ(prepared.status, 0) << prepared.err;
    const program::Outcome converted = program::run_trackmill(folder, {"prepared.sdif", "out.kvb"});
    ASSERT_EQ(converted.status, 0);
    // Warnings are looked for in the standard output, as a conversion that warns may still end
    // with status 0.
    EXPECT_EQ(converted.out.find("Warning"), std::string::npos) << converted.out;
    EXPECT_EQ(converted.err, "");
    // The result is compared with the tone itself, so the level must come back unchanged and not
    // normalized.
    const program::Outcome rendered =
        program::run_render(folder, {"--bits", "32f", "--no-normalize", "out.kvb", "back.wav"});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    SF_INFO info{};
    SNDFILE *file = sf_open(path("back.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // Room for one value per frame, which fits a file of one channel.
    std::vector<double> back(static_cast<std::size_t>(info.frames));
    sf_readf_double(file, back.data(), info.frames);
    sf_close(file);
    // Pads a shorter result with zeros or cuts a longer one, so both sounds have the same number
    // of samples.
    back.resize(tone.size(), 0);
    EXPECT_GE(measure::snr(std::vector<double>(tone.begin(), tone.end()), back), 30);
}

// One failing run. The name also becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct ErrorCase {
    const char *name;
    std::vector<std::string> args;
    // Only a beginning, so that text which varies, such as libsndfile's own reason or the window's
    // length, can be left out.
    std::string err; // the start of standard error
};

// GoogleTest finds this by the parameter's type, so it must stay in the same namespace as
// ErrorCase; failures then show the case's name.
void PrintTo(const ErrorCase &c, std::ostream *os) {
    *os << c.name;
}

// Takes only the parameter interface from GoogleTest, because Analysis already derives from
// ::testing::Test and TestWithParam would bring in a second one.
class Errors : public Analysis, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Errors, LeaveTheOutputUntouched) {
    // All input files are made for every case, whichever of them its arguments name, so a new case
    // can use any of them.
    write_sound(path("tone.wav"),
                sound(0.5, 44100, [](double t) { return 0.5 * std::sin(2 * kPi * 440 * t); }),
                44100);
    write_sound(path("stereo.wav"), std::vector<float>(2000, 0.1f), 44100, 2);
    write_sound(path("short.wav"), std::vector<float>(100, 0.1f), 44100);
    write_sound(path("empty.wav"), {}, 44100);
    write_sound(path("slow.wav"), std::vector<float>(4000, 0.1f), 4000);
    {
        std::FILE *text = std::fopen(path("text.wav").c_str(), "w");
        std::fputs("not a sound\n", text);
        // Closed before the program runs, so that the text has left the buffer and is in the file.
        std::fclose(text);
    }
    const program::OverExisting run =
        program::run_over_existing(program::run_analyze, folder, GetParam().args, "out.sdif");
    EXPECT_EQ(run.outcome.status, 1);
    // Compares as many characters as the case gives. A shorter message is taken whole and so still
    // differs; the full text is printed on failure.
    EXPECT_EQ(run.outcome.err.substr(0, GetParam().err.size()), GetParam().err) << run.outcome.err;
    EXPECT_EQ(run.outcome.out, "");
    EXPECT_TRUE(run.untouched);
    EXPECT_TRUE(run.nothingBeside);
}

// The function at the end turns each case's name into the test's suffix, in place of a bare
// number.
INSTANTIATE_TEST_SUITE_P(
    Cases, Errors,
    ::testing::Values(
        ErrorCase{"missing",
                  {"none.wav", "out.sdif"},
                  "trackmill-analyze: cannot open none.wav: No such file or directory\n"},
        ErrorCase{"notASound",
                  {"text.wav", "out.sdif"},
                  "trackmill-analyze: text.wav: libsndfile cannot read it: "},
        ErrorCase{
            "empty", {"empty.wav", "out.sdif"}, "trackmill-analyze: empty.wav holds no samples\n"},
        ErrorCase{"shorterThanTheWindow",
                  {"short.wav", "out.sdif"},
                  "trackmill-analyze: short.wav: 100 samples, shorter than the window of "},
        ErrorCase{"rate",
                  {"slow.wav", "out.sdif"},
                  "trackmill-analyze: slow.wav: a sample rate of 4000 Hz; give a sound of 8000 to "
                  "192000 Hz\n"},
        ErrorCase{"channel",
                  {"--channel", "3", "stereo.wav", "out.sdif"},
                  "trackmill-analyze: stereo.wav has 2 channels: --channel 3 names none of them\n"},
        ErrorCase{"pastTheEnd",
                  {"--from", "2", "tone.wav", "out.sdif"},
                  "trackmill-analyze: tone.wav holds no samples in the part asked for\n"},
        ErrorCase{"toBeforeFrom",
                  {"--from", "0.3", "--to", "0.2", "tone.wav", "out.sdif"},
                  "trackmill-analyze: --to 0.2: give a time after --from\n"},
        ErrorCase{"hop",
                  {"--hop", "0", "tone.wav", "out.sdif"},
                  "trackmill-analyze: --hop 0: give milliseconds from 0.05 to 1000\n"},
        ErrorCase{"floor",
                  {"--floor", "3", "tone.wav", "out.sdif"},
                  "trackmill-analyze: --floor 3: give dB from -200 to 0\n"},
        ErrorCase{"itself",
                  {"tone.wav", "tone.wav"},
                  "trackmill-analyze: tone.wav is the input itself; name another output\n"}),
    [](const ::testing::TestParamInfo<ErrorCase> &info) { return std::string(info.param.name); });

// The assignment of least cost against every assignment, on small matrices.
TEST(Assignment, FindsTheLeastCost) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> uniform(0, 1);
    for (int trial = 0; trial < 200; ++trial) {
        // Rows run from 1 to 4 with 0 to 2 columns more, so there is a column for every row. The
        // 12 shapes recur through the 200 trials, the largest being 4 by 6.
        const std::size_t rows = 1 + trial % 4, columns = rows + trial % 3;
        // Stored row by row: with 3 columns, row 1 and column 2 is element 1 * 3 + 2 = 5.
        std::vector<double> cost(rows * columns);
        for (double &c : cost)
            c = uniform(random);
        analyze::AssignmentRoom room;
        analyze::least_cost_assignment(cost, rows, columns, &room);
        // found[r] is the column given to row r.
        const std::vector<std::size_t> &found = room.assigned;
        double total = 0;
        for (std::size_t r = 0; r < rows; ++r)
            total += cost[r * columns + found[r]];
        std::vector<std::size_t> columnOf(columns);
        // Starts in ascending order, because next_permutation returns false once it has passed the
        // last ordering; from any other start, some would be missed.
        for (std::size_t c = 0; c < columns; ++c)
            columnOf[c] = c;
        // Above any possible sum: at most 4 costs, each below 1.
        double best = 1e9;
        do {
            double sum = 0;
            // Only the first rows entries of the permutation are used. With 4 rows and 6 columns,
            // the 720 permutations therefore visit each assignment twice, which does not change
            // the minimum.
            for (std::size_t r = 0; r < rows; ++r)
                sum += cost[r * columns + columnOf[r]];
            best = std::min(best, sum);
        } while (std::next_permutation(columnOf.begin(), columnOf.end()));
        // Fails in both directions: a total above the best is not the least, and one below it
        // cannot come from distinct columns. The tolerance covers rounding in the sums.
        EXPECT_NEAR(total, best, 1e-12) << trial;
    }
}

} // namespace
