// End-to-end tests of trackmill-report: the page's texts are those the
// other programs print, its sound is trackmill-render's of the same
// breakpoint file, byte for byte; a file trackmill refuses gets what
// trackmill-prepare makes of it; --compare renders the analysis's own
// values; errors leave an existing output untouched. The page in a browser
// is tested by tests/browser.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "error_cases.h"
#include "program_run.h"
#include "sdif_fixture.h"
#include "svg_plot.h"
#include "wav_fixture.h"

using fixture::track_frame;

namespace {

// Building from the iterators keeps zero bytes, which binary SDIF and WAV contents hold and a C
// string would stop at.
std::string text(const fixture::Bytes &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// What the page holds between <tag ... id="id"...> and the closing tag.
std::string element(const std::string &page, const std::string &tag, const std::string &id) {
    // The space before id keeps an attribute that merely ends in those letters, such as data-id,
    // from matching.
    const std::size_t open = page.find(" id=\"" + id + "\"");
    // The nearest < before the id must be the one that opens the wanted tag; otherwise the id sits
    // on some other element. The text returned then names the missing id, so a failed comparison
    // tells which element was not there.
    if (open == std::string::npos || page.rfind("<" + tag + " ", open) != page.rfind('<', open))
        return "(no " + id + ")";
    const std::size_t start = page.find('>', open) + 1;
    // The element ends at the first closing tag of its kind, so one that nests another of the same
    // tag would come back cut short.
    return page.substr(start, page.find("</" + tag + ">", start) - start);
}

// Finds a data block by its whole opening tag, so the page must write type and id in just this
// order. A missing block and an empty one both give an empty string, which is how the tests check
// that a sound is absent or present.
std::string script(const std::string &page, const std::string &id) {
    const std::size_t open = page.find("<script type=\"text/plain\" id=\"" + id + "\">");
    if (open == std::string::npos)
        return "";
    const std::size_t start = page.find('>', open) + 1;
    return page.substr(start, page.find("</script>", start) - start);
}

// Decodes the page's embedded sounds and points, six bits a character. For "TWFu", T and W (19 and
// 22) make 19 * 64 + 22 = 1238 in 12 bits; shifting out the low 4 gives 77, the byte M, and those
// 4 bits wait for the next character.
std::string from_base64(const std::string &text) {
    std::string bytes;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        const std::size_t digit =
            std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find(c);
        // Line breaks and the = padding are not digits and are passed over; bits left over at the
        // end, fewer than 8, never become a byte.
        if (digit == std::string::npos)
            continue;
        // Bytes already taken stay in value and move out at its top; the mask below drops what is
        // left of them, so value needs no clearing.
        value = (value << 6) | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return bytes;
}

// What a program prints on standard output for the page: escaped.
std::string shown(const program::Outcome &outcome) {
    return inspect::xml_text(outcome.out);
}

// The line the program prints on success: 1234567 bytes read as ", 1.2 MB", a megabyte being 1e6
// bytes. The size is taken from the page on disk, so the report must have run before this is
// called.
std::string summary(const std::string &folder, const std::string &page, const std::string &what) {
    const double mb = static_cast<double>(std::filesystem::file_size(folder + "/" + page)) / 1e6;
    char size[32];
    std::snprintf(size, sizeof size, ", %.1f MB\n", mb);
    return page + ": " + what + size;
}

// Fifty frames from 0 to 0.49 s, each row being index, frequency, amplitude and phase. The index
// of the first partial decides the path under test: from 1 the file converts as it is, from 0
// trackmill refuses it and the page goes through the preparation.
fixture::Bytes two_partials(float firstIndex) {
    std::vector<fixture::Frame> frames;
    // Counting in whole frames and multiplying puts the last one at 49 * 0.01 = 0.49 s, the 0.490
    // s the summaries give, with no error adding up from step to step.
    for (int f = 0; f < 50; f++) {
        const double t = f * 0.01;
        frames.push_back(track_frame(t, {{firstIndex, static_cast<float>(330 + 20 * t), 0.3f, 0},
                                         {firstIndex + 1, static_cast<float>(660 + 40 * t),
                                          static_cast<float>(0.15 * (1 - t)), 0}}));
    }
    return fixture::sdif_file(frames);
}

TEST(Report, AnAnalysisTrackmillConvertsShowsItsCensusAndTheRendersSound) {
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", two_partials(1)));
    const program::Outcome run = program::run_report(folder, {"in.sdif", "page.html"});
    // An assertion rather than an expectation: with no page written, everything below would fail
    // for the same cause, so the program's own message is printed and the test stops.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, summary(folder, "page.html", "2 partials, 0.490 s of sound"));
    const std::string page = program::read_file(folder + "/page.html");
    // inspect runs in the same folder on the same relative name, because its output names the file
    // and must match the page to the letter.
    EXPECT_EQ(element(page, "pre", "census"), shown(program::run_inspect(folder, {"in.sdif"})));
    // The page's sound matches a 16-bit FLAC file, so the render compared with it has to ask for
    // 16 bits.
    const program::Outcome render =
        program::run_render(folder, {"--bits", "16", "in.sdif", "a.flac"});
    EXPECT_EQ(element(page, "pre", "render"), shown(render));
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole sound files.
    EXPECT_TRUE(from_base64(script(page, "sound-flac")) == program::read_file(folder + "/a.flac"));
    EXPECT_NE(page.find("<div id=\"plot\" data-partials=\"2\" data-duration-ms=\"490\">"),
              std::string::npos);
    // Without --compare the page carries no second sound.
    EXPECT_EQ(script(page, "comparison-flac"), "");
    // Sent to standard output, the page is all there is there.
    const program::Outcome piped = program::run_report(folder, {"in.sdif", "/dev/stdout"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(piped.out == page);
    // The summary moves to standard error here, leaving standard output to the page. Only its
    // start is compared, since summary() takes the size from a file in the folder and there is
    // none by this name.
    EXPECT_EQ(piped.err.rfind("/dev/stdout: 2 partials, 0.490 s of sound", 0), 0u) << piped.err;
    program::remove_folder(folder);
}

TEST(Report, AnAnalysisTrackmillRefusesShowsWhatTrackmillPrepareMakesOfIt) {
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", two_partials(0)));
    const program::Outcome run = program::run_report(folder, {"in.sdif", "page.html"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The same fifty frames last 0.490 s when converted as they are and 0.495 s once prepared.
    EXPECT_EQ(run.out, summary(folder, "page.html",
                               "2 partials, 0.495 s of sound, as trackmill-prepare would make it"));
    const std::string page = program::read_file(folder + "/page.html");
    EXPECT_EQ(element(page, "p", "lead"),
              "trackmill would not convert this file as it is, so this page shows what "
              "trackmill-prepare makes of it: <code>trackmill-prepare in.sdif "
              "in-prepared.sdif</code>");
    EXPECT_EQ(element(page, "pre", "census"), shown(program::run_inspect(folder, {"in.sdif"})));
    // This run also writes in-prepared.sdif into the folder, which the inspect and render runs
    // below read, so it has to come before them.
    EXPECT_EQ(element(page, "pre", "preparation"),
              shown(program::run_prepare(folder, {"in.sdif", "in-prepared.sdif"})));
    // The prepared file's census names the prepared file, made here as the page says.
    EXPECT_EQ(element(page, "pre", "prepared-census"),
              shown(program::run_inspect(folder, {"in-prepared.sdif"})));
    ASSERT_EQ(program::run_render(folder, {"--bits", "16", "in-prepared.sdif", "a.flac"}).status,
              0);
    EXPECT_TRUE(from_base64(script(page, "sound-flac")) == program::read_file(folder + "/a.flac"));
    program::remove_folder(folder);
}

TEST(Report, ABreakpointFileShowsItsCheck) {
    const std::string folder = program::make_folder();
    // One partial, written as the count 1, then -1 and pairs of time and amplitude up to the end
    // mark 32767, then -2 and pairs of time and frequency up to another end mark. Here the
    // amplitude climbs from 0 to 16000 by time 100 while the frequency stays at 440.
    const std::string kvb =
        conversion::kvb({1, -1, 0, 0, 100, 16000, 32767, -2, 0, 440, 100, 440, 32767});
    ASSERT_TRUE(fixture::write_file(folder + "/in.kvb", fixture::Bytes(kvb.begin(), kvb.end())));
    const program::Outcome run = program::run_report(folder, {"in.kvb", "page.html"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = program::read_file(folder + "/page.html");
    EXPECT_EQ(element(page, "pre", "check"), shown(program::run_inspect(folder, {"in.kvb"})));
    ASSERT_EQ(program::run_render(folder, {"--bits", "16", "in.kvb", "a.flac"}).status, 0);
    EXPECT_TRUE(from_base64(script(page, "sound-flac")) == program::read_file(folder + "/a.flac"));
    program::remove_folder(folder);
}

// A partial of 40000 silent breakpoints is 40000 runs of one point each
// (silence between them is a hand-over): more than 16 bits count, and the
// partial after it still stands where it should.
TEST(Report, APartialOfMoreRunsThanSixteenBitsCountIsDrawnWhole) {
    // Past 32767, the largest signed 16-bit number, so a run count kept in such a field would come
    // out wrong.
    constexpr int kPoints = 40000;
    std::vector<int> values = {2, -1};
    // The times stop at 32000 because 32767 is the end mark and a growing time would reach it. The
    // points from i = 32000 on therefore share one time, 8000 of them.
    for (int i = 0; i < kPoints; i++)
        values.insert(values.end(), {std::min(i, 32000), 0});
    values.insert(values.end(), {32767, -2, 0, 440, 32000, 440, 32767});
    // The second partial is an ordinary one of two sounding points, which make a single run; it is
    // there to show whether the data before it has the right length.
    values.insert(values.end(), {-1, 0, 9000, 1000, 9000, 32767, -2, 0, 880, 1000, 880, 32767});
    const std::string kvb = conversion::kvb(values);
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.kvb", fixture::Bytes(kvb.begin(), kvb.end())));
    ASSERT_EQ(program::run_report(folder, {"in.kvb", "page.html"}).status, 0);
    const std::string points = from_base64(script(program::read_file(folder + "/page.html"), "points"));
    // Reads four bytes, lowest first. Each goes through unsigned char because a plain char may be
    // signed, and a byte of 0x80 or more would then spread ones over the higher bytes.
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(points[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(points[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(points[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(points[at + 3])) << 24;
    };
    // A partial begins with its number of runs. The offset computed next rests on this count, so
    // the test stops here if it is wrong.
    ASSERT_EQ(u32(0), static_cast<std::uint32_t>(kPoints));
    // Each run of the first partial: its count, 1, and one point of 6 bytes.
    const std::size_t second = 4 + static_cast<std::size_t>(kPoints) * (4 + 6);
    ASSERT_EQ(u32(second), 1u);     // the second partial: one run
    EXPECT_EQ(u32(second + 4), 2u); // of its two points
    program::remove_folder(folder);
}

TEST(Report, AFileNothingConvertsGetsItsCensusAndWhy) {
    const std::string folder = program::make_folder();
    // A frame of another type, holding no partials: there is nothing for trackmill to convert or
    // for trackmill-prepare to repair.
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif",
                                    fixture::sdif_file({fixture::other_frame("1FQ0", 0, 0)})));
    const program::Outcome run = program::run_report(folder, {"in.sdif", "page.html"});
    // Nothing to play is still a result: the program succeeds and writes a page that explains why.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, summary(folder, "page.html", "0 partials, nothing to play"));
    const std::string page = program::read_file(folder + "/page.html");
    // Run on the same file name so that its message can be compared with the reason in the lead.
    // The message ends in a line break, which is cut off below and replaced by the sentence's full
    // stop.
    const program::Outcome prepare = program::run_prepare(folder, {"in.sdif", "out.sdif"});
    EXPECT_EQ(element(page, "p", "lead"),
              "Nothing to play: trackmill would not convert this file, and trackmill-prepare "
              "cannot make it convertible: " +
                  prepare.err.substr(0, prepare.err.size() - 1) + ".");
    EXPECT_EQ(element(page, "pre", "census"), shown(program::run_inspect(folder, {"in.sdif"})));
    // With no partials the page has neither a plot nor a block of data, so neither tag may appear
    // at all.
    EXPECT_EQ(page.find("<canvas"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    program::remove_folder(folder);
}

// The samples of a sound file, and its rate.
std::vector<double> samples_of(const std::string &bytes, const std::string &folder,
                               int *rate = nullptr) {
    // The decoder is given a path, so the bytes go through a file in the test's folder; each call
    // overwrites the last one's. A sound that cannot be written or opened gives an empty vector,
    // and rate is then left as it was.
    const std::string path = folder + "/decoded.flac";
    if (!fixture::write_file(path, fixture::Bytes(bytes.begin(), bytes.end())))
        return {};
    // libsndfile wants the format field to be zero when a file is opened for reading.
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    // One value per frame, so the sound must be mono; more channels would need frames times
    // channels.
    std::vector<double> samples(static_cast<std::size_t>(info.frames));
    sf_readf_double(file, samples.data(), info.frames);
    sf_close(file);
    if (rate != nullptr)
        *rate = info.samplerate;
    return samples;
}

// The frequency of a sound file's samples, by its zero crossings.
double frequency_of(const std::string &bytes, const std::string &folder) {
    SF_INFO info{};
    const std::vector<double> samples = samples_of(bytes, folder, &info.samplerate);
    if (samples.empty())
        return 0;
    double first = -1, last = -1;
    int crossings = 0;
    // Leaves out 4410 samples at each end, 0.1 s at 44100 Hz, to stay clear of the sound's start
    // and end. The margin is added to n rather than taken from the size, which is unsigned and
    // would wrap round for a short sound.
    for (std::size_t n = 4410; n + 4410 < samples.size(); n++) {
        // Upward crossings only, which for a steady tone means one a period.
        if (samples[n - 1] < 0 && samples[n] >= 0) {
            // Places the crossing between the two samples on a straight line: with -0.1 before and
            // 0.3 at n, it lies at n - 0.3 / 0.4 = n - 0.75. Whole sample positions would be too
            // coarse for the 0.02 Hz the tests allow.
            const double at = static_cast<double>(n) - samples[n] / (samples[n] - samples[n - 1]);
            // The first crossing only starts the measure, so crossings counts the whole periods
            // between first and last.
            if (first < 0)
                first = at;
            else
                crossings++;
            last = at;
        }
    }
    // Periods per sample times samples per second: 352 periods over 35280 samples at 44100 Hz are
    // 440 Hz.
    return crossings / (last - first) * info.samplerate;
}

TEST(Report, CompareRendersTheAnalysisFromItsOwnValues) {
    std::vector<fixture::Frame> frames;
    // The end is included, 101 frames in all, so the last one stands at 1.000 s, the length sought
    // in the render's text below.
    for (int f = 0; f <= 100; f++)
        frames.push_back(track_frame(f * 0.01, {{1, 440.7f, 0.4f, 0}}));
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", fixture::sdif_file(frames)));
    const program::Outcome run = program::run_report(folder, {"--compare", "in.sdif", "page.html"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = program::read_file(folder + "/page.html");
    // The breakpoint file holds whole hertz; the analysis as read does not.
    EXPECT_NEAR(frequency_of(from_base64(script(page, "sound-flac")), folder), 440, 0.02);
    EXPECT_NEAR(frequency_of(from_base64(script(page, "comparison-flac")), folder), 440.7, 0.02);
    EXPECT_NE(element(page, "pre", "comparison-render").find("rendered: 1 partial, 1.000 s"),
              std::string::npos);
    program::remove_folder(folder);
}

// A partial from before 0 s is cut at 0 s as trackmill-prepare cuts it: it
// starts there from silence, rather than at its first row after 0 at its
// full level.
TEST(Report, CompareCutsRowsBeforeZeroAtZero) {
    std::vector<fixture::Frame> frames;
    // The extra 0.005 keeps any row from falling on 0 itself: the nearest are at -0.005 and 0.005
    // s, so the start at 0 has to be made by the cut.
    for (int f = -10; f <= 50; f++)
        frames.push_back(track_frame(f * 0.01 + 0.005, {{1, 440.7f, 0.4f, 0}}));
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", fixture::sdif_file(frames)));
    ASSERT_EQ(program::run_report(folder, {"--compare", "in.sdif", "page.html"}).status, 0);
    const std::string page = program::read_file(folder + "/page.html");
    int rate = 0;
    const std::vector<double> s =
        samples_of(from_base64(script(page, "comparison-flac")), folder, &rate);
    // Guards the indexing below, also when decoding failed and gave nothing: 1000 samples cover 5
    // ms at any rate up to 200000 Hz.
    ASSERT_GT(s.size(), 1000u);
    // Sounding within the first 5 ms, from nothing at 0.
    double early = 0;
    // rate / 200 samples are 5 ms, 220 of them at 44100 Hz, which end before the first row after
    // 0. Sound found there shows that the partial does not wait for that row, and the quiet first
    // sample shows that it rises from silence.
    for (std::size_t n = 0; n < static_cast<std::size_t>(rate / 200); n++)
        early = std::max(early, std::fabs(s[n]));
    EXPECT_GT(early, 0.01);
    EXPECT_LT(std::fabs(s[0]), 0.01);
    program::remove_folder(folder);
}

// Carries one ErrorCase to the test below, which runs once for each entry of the list after it.
class ReportErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ReportErrors, LeaveTheOutputUntouched) {
    expect_error(program::run_report, GetParam());
}

// Each case gives its title, the input's contents, the input's name, the options, the output's
// name and the exact message. In the first, the values take two bytes each, so the -2 standing
// where -1 belongs is at byte 2. In the last, the message bears trackmill-analyze's name, since it
// is the analysis that refuses a recording of 4000 Hz.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportErrors,
    ::testing::Values(
        ErrorCase{"a malformed breakpoint file",
                  conversion::kvb({1, -2, 32767}),
                  "in.kvb",
                  {},
                  "page.html",
                  "trackmill-report: in.kvb: malformed breakpoint file at byte 2: expected -1, the "
                  "start of an amplitude track\n"},
        ErrorCase{"neither kind of file",
                  "hello\n",
                  "in.txt",
                  {},
                  "page.html",
                  "trackmill-report: in.txt: neither an SDIF file nor a breakpoint file: it "
                  "starts with text, \"hello\"\n"},
        ErrorCase{"the input itself",
                  text(two_partials(1)),
                  "in.sdif",
                  {},
                  "in.sdif",
                  "trackmill-report: in.sdif is the input itself; name another output\n"},
        ErrorCase{"a rate out of range",
                  text(two_partials(1)),
                  "in.sdif",
                  {"--rate", "100"},
                  "page.html",
                  "trackmill-report: --rate 100: give a whole number of Hz from 8000 to "
                  "192000\n"},
        ErrorCase{"-p0, which trackmill refuses",
                  text(two_partials(1)),
                  "in.sdif",
                  {"-p0"},
                  "page.html",
                  "trackmill-report: -p 0: give a number of partials, at least 1\n"},
        ErrorCase{"-s0, which trackmill refuses",
                  text(two_partials(1)),
                  "in.sdif",
                  {"-s0"},
                  "page.html",
                  "trackmill-report: -s 0: give a factor other than 0, within a float's range\n"},
        ErrorCase{"a --max-partials out of range",
                  text(two_partials(1)),
                  "in.sdif",
                  {"--max-partials", "0"},
                  "page.html",
                  "trackmill-report: --max-partials 0: give a whole number from 1 to 1024\n"},
        ErrorCase{"a recording the analysis refuses",
                  text(fixture::wav_file(0.5, 4000, [](double) { return 0.1; })),
                  "slow.wav",
                  {},
                  "page.html",
                  "trackmill-analyze: slow.wav: a sample rate of 4000 Hz; give a sound of 8000 "
                  "to 192000 Hz\n"}));

// A recording: analysed with trackmill-analyze's defaults, then the page of
// that analysis through trackmill-prepare, and the recording as a sound.
TEST(Report, ARecordingIsAnalysedPreparedAndPlayedBeside) {
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/tone.wav", fixture::wav_file(1, 44100, [](double t) {
                                        return 0.3 * std::sin(2 * 3.14159265358979 * 330 * t) +
                                               0.1 * std::sin(2 * 3.14159265358979 * 990 * t);
                                    })));
    const program::Outcome run = program::run_report(folder, {"tone.wav", "page.html"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Repeats by hand the steps the page names, in their order: the analysis writes tone.sdif,
    // which the preparation and the inspection then read.
    ASSERT_EQ(program::run_analyze(folder, {"tone.wav", "tone.sdif"}).status, 0);
    const program::Outcome prepared =
        program::run_prepare(folder, {"tone.sdif", "tone-prepared.sdif"});
    const std::string page = program::read_file(folder + "/page.html");
    EXPECT_EQ(element(page, "pre", "preparation"), shown(prepared));
    EXPECT_EQ(element(page, "pre", "census"), shown(program::run_inspect(folder, {"tone.sdif"})));
    EXPECT_NE(
        element(page, "pre", "analysis").find("read: tone.wav: 1.000 s at 44100 Hz, 1 channel\n"),
        std::string::npos);
    // Sought in the page's source, where the && of the command stands escaped.
    EXPECT_NE(
        page.find("<code>trackmill-analyze tone.wav tone.sdif</code>, <code>trackmill-prepare "
                  "tone.sdif tone-prepared.sdif &amp;&amp; trackmill tone-prepared.sdif "
                  "tone.kvb</code>."),
        std::string::npos);
    EXPECT_NE(script(page, "recording-flac"), "");
    EXPECT_NE(page.find("Hear the recording</button>"), std::string::npos);
    program::remove_folder(folder);
}

// The sentence at the top of a file trackmill converts names the command,
// by the input's file name (the page is shared: no folders), and where
// values clip, the -s that keeps them.
TEST(Report, TheLeadNamesTheCommandThatConverts) {
    const std::string folder = program::make_folder();
    std::filesystem::create_directory(folder + "/sub");
    ASSERT_TRUE(fixture::write_file(folder + "/sub/in.sdif", two_partials(1)));
    ASSERT_EQ(program::run_report(folder, {"-p5", "sub/in.sdif", "page.html"}).status, 0);
    std::string page = program::read_file(folder + "/page.html");
    EXPECT_EQ(element(page, "p", "lead"),
              "The partials and the sound of the breakpoint file trackmill makes of this file: "
              "<code>trackmill -p5 in.sdif in.kvb</code>.");
    // Looks through the whole page, not just the lead, for the folder's name.
    EXPECT_EQ(page.find("sub/"), std::string::npos);
    // The loudest amplitude is 0.3, so a factor of 8 takes it to 2.4, past full scale. The factor
    // suggested is 1 / 0.3 = 3.333, which brings it just to the top of the range.
    ASSERT_EQ(program::run_report(folder, {"-s8", "-p5", "sub/in.sdif", "page.html"}).status, 0);
    page = program::read_file(folder + "/page.html");
    EXPECT_EQ(element(page, "p", "lead"),
              "The partials and the sound of the breakpoint file trackmill makes of this file: "
              "<code>trackmill -s8 -p5 in.sdif in.kvb</code>. Its amplitudes pass the 16-bit "
              "range and clip; <code>trackmill -s3.333 -p5 in.sdif in.kvb</code> keeps them.");
    program::remove_folder(folder);
}

// A damaged file: the page takes trackmill-prepare's --salvage, and the
// command it names carries it.
TEST(Report, ADamagedFileIsShownSalvaged) {
    const std::string folder = program::make_folder();
    fixture::Bytes damaged = two_partials(0);
    // The last frame ends in two rows of four 4-byte values, so losing 8 bytes takes the second
    // partial's last amplitude and phase, while the frame's header still announces them.
    damaged.resize(damaged.size() - 8);
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", damaged));
    const program::Outcome run =
        program::run_report(folder, {"--salvage", "--fade", "2", "in.sdif", "page.html"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = program::read_file(folder + "/page.html");
    EXPECT_EQ(element(page, "p", "lead"),
              "trackmill would not convert this file as it is, so this page shows what "
              "trackmill-prepare makes of it: <code>trackmill-prepare --salvage --fade 2 in.sdif "
              "in-prepared.sdif</code>");
    EXPECT_EQ(element(page, "pre", "preparation"),
              shown(program::run_prepare(
                  folder, {"--salvage", "--fade", "2", "in.sdif", "in-prepared.sdif"})));
    program::remove_folder(folder);
}

TEST(Report, AMissingInputAndAFullDiskAreErrors) {
    const std::string folder = program::make_folder();
    program::Outcome outcome = program::run_report(folder, {"none.sdif", "page.html"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "trackmill-report: cannot open none.sdif: No such file or directory\n");
    EXPECT_FALSE(program::file_exists(folder + "/page.html"));
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", two_partials(1)));
    // On Linux /dev/full opens like any file and fails every write for lack of space. The link
    // gives it a name in the folder, so the error comes from writing and not from opening.
    std::filesystem::create_symlink("/dev/full", folder + "/full.html");
    outcome = program::run_report(folder, {"in.sdif", "full.html"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err.rfind("trackmill-report: cannot write full.html: ", 0), 0u)
        << outcome.err;
    program::remove_folder(folder);
}

} // namespace
