// The converter: trackmill's conversion of an SDIF analysis into a
// breakpoint file, in the process, with what it says as data (a code, its
// numbers and names) and the exact text trackmill prints of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trackmill/source.h"

namespace trackmill {

// Every message trackmill prints, as it says them.
enum class MessageCode : std::uint8_t {
    Usage,
    Banner,
    Platform,
    PWithoutValue,
    PTooLow,
    PTooHigh,
    SWithoutValue,
    SSilly,
    Unrecognised,
    Insufficient,
    CannotOpen,
    SameFile,
    Outfile,
    NoMemory,
    SkipFailed,
    MultipleStreams,
    TimeLimit,
    MatrixHeader,
    NotFloats,
    FewColumns,
    RowFailed,
    IllegalIndex,
    HighIndex,
    OneFrame,
    NoFrames,
    TotalPartials,
    MaxBreakpoints,
    MaxFrequency,
    MinFrequency,
    MaxAmplitude,
    LastFrameTime,
    Clipped,
    BeforeZero,
    WriteFailed,
    PartialFailed,
    Completed,
    Written,
};

// The numbers and names in the order the text takes them: a number for
// each %d (a whole number) or %f, a name for each %s.
struct Message {
    MessageCode code;
    double numbers[2] = {0, 0};
    const char *names[2] = {nullptr, nullptr};
};

// The text trackmill prints for message, into *text.
void message_text(const Message &message, std::string *text);
std::string message_text(const Message &message);

struct MessageSink {
    void (*take)(void *context, const Message &message);
    void *context;
};

// A sink that keeps nothing.
inline constexpr MessageSink IGNORED_MESSAGES{[](void *, const Message &) {}, nullptr};

inline void tell(const MessageSink &sink, const Message &message) {
    sink.take(sink.context, message);
}

// Whether trackmill prints the message of code on standard error (else on
// standard output).
bool to_standard_error(MessageCode code);

// trackmill's -s and -p; unset, trackmill's defaults.
struct ConvertSettings {
    std::optional<double> scale;
    std::optional<std::int64_t> partials;
};

// What trackmill did: its exit status, what it printed on each stream,
// and the breakpoint file's bytes (empty where it wrote none).
struct ConvertOutcome {
    int status = 1;
    std::string out, err;
    std::vector<unsigned char> kvb;
};

// trackmill [-sS] [-pP] INPUT OUTPUT, in the process: the file written to
// *output as trackmill writes it, or (output null) kept in memory and named
// "<memory>" in the texts; sink, when given, is told each message as it
// comes. trackmill's failures are its outcome, never a failure here.
ConvertOutcome convert(const Source &input, const std::string *output,
                       const ConvertSettings &settings, const MessageSink *sink = nullptr);

} // namespace trackmill
