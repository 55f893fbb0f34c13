// The converter as a library: what dry_run predicts and what convert_input
// writes to memory, against real runs of trackmill on the same files.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "conversion.h"
#include "messages.h"
#include "options.h"
#include "program_run.h"
#include "sdif.h"
#include "sdif_fixture.h"

using fixture::Bytes;
using fixture::Frame;
using fixture::track_frame;

using namespace trackmill;

namespace {

struct Case {
    const char *what;
    Bytes input;
    std::vector<std::string> options;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.what;
}

// The messages a sink was handed, as codes and as the texts of each
// stream.
struct Heard {
    // The codes keep the order of the messages across both streams, which the two texts on their
    // own lose.
    std::vector<MessageCode> codes;
    std::string out, err;
};

MessageSink sink_into(Heard *heard) {
    // The lambda captures nothing, so it can serve as a plain function pointer; what it writes to
    // comes through the context. The Heard must therefore outlive the sink.
    return {[](void *context, const Message &message) {
                auto *h = static_cast<Heard *>(context);
                h->codes.push_back(message.code);
                (message_form(message.code).toStderr ? h->err : h->out) += message_text(message);
            },
            heard};
}

Frame steady(double time, std::int32_t stream = 0) {
    return track_frame(time, {{1, 440, 0.5f, 0}}, stream);
}

class DryRun : public ::testing::TestWithParam<Case> {};

// Trackmill runs first as a separate process, and the library then has to foretell its status,
// both of its streams and its output from the same file and options.
TEST_P(DryRun, PredictsWhatTrackmillPrintsAndWrites) {
    const Case &c = GetParam();
    const std::string folder = program::make_folder();
    // Both sides get this full path, because messages about a file that cannot be opened repeat
    // the path as it was given.
    const std::string input = folder + "/in.sdif";
    ASSERT_TRUE(fixture::write_file(input, c.input));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {input, "out.kvb"});
    const program::Outcome real = program::run_trackmill(folder, args);

    // Only the program's name and the options are passed to read_options, without file names. A
    // case must therefore use options that are accepted; a refused one such as -p0 would end the
    // test at the assertion.
    std::vector<std::string> argvStrings = {"trackmill"};
    argvStrings.insert(argvStrings.end(), c.options.begin(), c.options.end());
    std::vector<char *> argv;
    for (std::string &arg : argvStrings)
        argv.push_back(arg.data());
    Heard heard;
    const MessageSink sink = sink_into(&heard);
    RunSettings settings;
    int firstPath = 0;
    ASSERT_TRUE(
        read_options(static_cast<int>(argv.size()), argv.data(), &settings, &firstPath, sink));
    Conversion conversion;
    const int status = dry_run(input.c_str(), settings, sink, &conversion);
    // The fields converted and outputCount are still read below, so releasing the conversion has
    // to leave them as they are.
    release_conversion(&conversion);

    EXPECT_EQ(status, real.status);
    // The banner and the closing lines come from the program around the conversion, so they are
    // added here. A run can end with status 0 and convert nothing, as with a single frame, and
    // then has no closing lines.
    std::string out = trackmill::MSG_BANNER.format + heard.out;
    if (status == 0 && conversion.converted)
        out += "File conversion completed.\n" + std::to_string(conversion.outputCount) +
               " partials written to out.kvb\n";
    EXPECT_EQ(out, real.out);
    EXPECT_EQ(heard.err, real.err);

    // The same conversion into memory gives the bytes of the file.
    if (status == 0) {
        SDIF_Input stream;
        ASSERT_EQ(SDIF_OpenInput(input.c_str(), &stream), SDIF_Ok);
        std::vector<unsigned char> memory;
        // This form of make_unique leaves members without an initializer unset, which spares
        // clearing the whole writer; the memory pointer is set before the writer is used.
        const auto writer = std::make_unique_for_overwrite<BreakpointWriter>();
        writer->memory = &memory;
        Conversion again;
        EXPECT_EQ(convert_input(&stream, settings, writer.get(), IGNORED_MESSAGES, &again), 0);
        release_conversion(&again);
        SDIF_CloseInput(&stream);
        EXPECT_EQ(std::string(memory.begin(), memory.end()),
                  program::read_file(folder + "/out.kvb"));
    }
    program::remove_folder(folder);
}

// A NaN fails each ordered comparison, so an index check that asks only whether the value is below
// 1 or above 1024 would let it pass.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The clipped case passes both limits at once: 40000 Hz is above 32767, and an amplitude of 2
// scales to 65534. Index 2000 lies above the limit of 1024, and the frame of stream 4 sits between
// frames of stream 0. In the time limit case 32.7 s still fits and 32.76 s does not.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, DryRun,
    ::testing::Values(
        Case{"a conversion", fixture::sdif_file({steady(0), steady(0.5)}), {}},
        Case{"-p and -s",
             fixture::sdif_file({track_frame(0, {{1, 440, 0.5f, 0}, {3, 660, 0.25f, 0}}),
                                 steady(0.5)}),
             {"-p1", "-s2"}},
        Case{"-p above the limit", fixture::sdif_file({steady(0), steady(0.5)}), {"-p2000"}},
        Case{"values clipped", fixture::sdif_file({track_frame(0, {{1, 40000, 2, 0}}), steady(1)}),
             {}},
        Case{"a high index and a second stream",
             fixture::sdif_file({steady(0), track_frame(0.1, {{2000, 1, 1, 0}}), steady(0.2, 4),
                                 steady(0.3)}),
             {}},
        Case{"the time limit", fixture::sdif_file({steady(0), steady(32.7), steady(32.76)}), {}},
        Case{"one frame", fixture::sdif_file({steady(0)}), {}},
        Case{"no 1TRC frames", fixture::sdif_file({fixture::other_frame("1FQ0", 0, 0)}), {}},
        Case{"index 0", fixture::sdif_file({track_frame(0, {{0, 440, 0.5f, 0}}), steady(1)}), {}},
        Case{"an index that is not a number",
             fixture::sdif_file({track_frame(0, {{kNaN, 440, 0.5f, 0}})}), {}},
        Case{"float64 data",
             fixture::sdif_file({[] {
                 Frame f = steady(0);
                 // Only the type field is altered; the values stay as steady made them.
                 f.matrices[0].dataType = SDIF_Float64;
                 return f;
             }()}),
             {}},
        Case{"a file cut inside a row", fixture::cut(fixture::sdif_file({steady(0), steady(1)}), 6),
             {}},
        Case{"not an SDIF file", fixture::sdif_header({"SDIX"}), {}}));

} // namespace
