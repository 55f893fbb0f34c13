// Where a run's messages go: standard output and standard error for the
// program, any pair of streams for a harness that runs it in-process, or a
// log for a run that only predicts what trackmill would print.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "message_text.h"
#include "trackmill/failure.h"

// What a step says instead of printing it: which of its program's texts,
// as printed; for a failure, its kind and what it applies to, which the
// library's callers get as a trackmill::Failure (failure_of).
struct LoggedMessage {
    const MessageText *message = nullptr;
    std::string text; // as it would have been printed
    trackmill::FailureKind kind = trackmill::FailureKind::None;
    std::string path;         // the file it applies to; empty where none
    std::int64_t offset = -1; // the byte of that file; -1 where none
    int error = 0;            // the system's errno, where there is one
    int readerCode = 0;       // the SDIF reader's result, for a header it refused
};

// The messages of a run, in order: the first MESSAGE_LOG_LIMIT in full (a
// file can make a run print one warning per row), and a count of each.
inline constexpr std::size_t MESSAGE_LOG_LIMIT = 10000;

struct MessageLog {
    std::vector<LoggedMessage> messages;
    std::vector<std::pair<const MessageText *, std::int64_t>> counts;
};

struct Console {
    std::FILE *out;
    std::FILE *err;
    MessageLog *log = nullptr; // when set, messages are kept here instead
    // When set, only the messages for which it is true are printed.
    bool (*shown)(const MessageText &message) = nullptr;
    // When set with log, only the messages for which it is true are kept
    // there, the others printed.
    bool (*kept)(const MessageText &message) = nullptr;
};

// Whether message goes to console's log rather than to its streams.
inline bool logs(const Console &console, const MessageText &message) {
    return console.log != nullptr && (console.kept == nullptr || console.kept(message));
}

void log_message(MessageLog *log, const MessageText &message, std::string text);

// Flushes standard output and checks it: a report that did not arrive is an
// error. Returns status, or 1 after failed (a format taking the system's
// reason) on console's standard error. Where a write to standard output
// failed before, errno must still hold its reason.
int checked_stdout(int status, const Console &console, const MessageText &failed);

// Returns how many times message was logged.
std::int64_t count_of(const MessageLog &log, const MessageText &message);

// message formatted with args, as it would be printed.
template <typename... Args>
std::string format_message(const MessageText &message, Args... args) {
    if constexpr (sizeof...(Args) == 0) {
        return message.format;
    } else {
        std::string text;
        text.resize(static_cast<std::size_t>(std::snprintf(nullptr, 0, message.format, args...)));
        std::snprintf(text.data(), text.size() + 1, message.format, args...);
        return text;
    }
}

// message formatted with args, kept for a printer: what a step that fails
// returns instead of printing.
template <typename... Args>
LoggedMessage message_of(const MessageText &message, Args... args) {
    LoggedMessage said;
    said.message = &message;
    said.text = format_message(message, args...);
    return said;
}

// A failure of kind on path (null: none), said as message formatted with
// args.
template <typename... Args>
LoggedMessage failure_of_kind(trackmill::FailureKind kind, const char *path,
                              const MessageText &message, Args... args) {
    LoggedMessage failed = message_of(message, args...);
    failed.kind = kind;
    if (path != nullptr)
        failed.path = path;
    return failed;
}

// A file on path that is not what the step reads.
template <typename... Args>
LoggedMessage bad_file(const char *path, const MessageText &message, Args... args) {
    return failure_of_kind(trackmill::FailureKind::BadFile, path, message, args...);
}

// A setting out of its range, or an output on path that cannot be the one.
template <typename... Args>
LoggedMessage bad_option(const char *path, const MessageText &message, Args... args) {
    return failure_of_kind(trackmill::FailureKind::BadOption, path, message, args...);
}

// A file on path the system cannot open, read or write (error: its errno,
// or 0 for a short write), or memory that ran out (no path).
template <typename... Args>
LoggedMessage system_failure(int error, const char *path, const MessageText &message,
                             Args... args) {
    LoggedMessage failed = failure_of_kind(trackmill::FailureKind::System, path, message, args...);
    failed.error = error;
    return failed;
}

// What print(console) prints on a console of memory: standard output and
// standard error in the order written, or (with outOnly) standard output
// alone.
template <typename Print> std::string printed(Print print, bool outOnly = false) {
    char *held = nullptr, *errors = nullptr;
    std::size_t size = 0, errorSize = 0;
    std::FILE *memory = open_memstream(&held, &size);
    std::FILE *errorMemory = outOnly ? open_memstream(&errors, &errorSize) : memory;
    std::string text;
    if (memory != nullptr && errorMemory != nullptr) {
        print(Console{memory, errorMemory});
        if (outOnly)
            std::fclose(errorMemory);
        if (std::fclose(memory) == 0)
            text.assign(held, size);
    } else if (memory != nullptr || errorMemory != nullptr) {
        std::fclose(memory != nullptr ? memory : errorMemory);
    }
    std::free(held);
    std::free(errors);
    return text;
}

// Prints a kept message on its stream of console, or logs it. Nothing for
// an empty one (no message).
void say_kept(const Console &console, const LoggedMessage &kept);

// Prints message, formatted with args, on its stream of console, or logs it.
template <typename... Args>
void say(const Console &console, const MessageText &message, Args... args) {
    if (console.shown != nullptr && !console.shown(message))
        return;
    if (logs(console, message)) {
        log_message(console.log, message, format_message(message, args...));
        return;
    }
    std::FILE *stream = message.toStderr ? console.err : console.out;
    if constexpr (sizeof...(Args) == 0)
        std::fputs(message.format, stream);
    else
        std::fprintf(stream, message.format, args...);
}
