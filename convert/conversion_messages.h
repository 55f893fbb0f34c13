// What the converter has to say, as data: a code, its numbers and names,
// handed to a sink as it occurs, in order. One function makes of it the
// exact text trackmill prints; a front end prints it, logs it or raises it.
#pragma once

#include <cstdint>
#include <string>

#include "message_text.h"

namespace trackmill {

// In the order of TRACKMILL_MESSAGES, whose texts they have.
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

// The text of code, and the stream it goes to.
const MessageText &message_form(MessageCode code);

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

} // namespace trackmill
