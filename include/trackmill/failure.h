// How a step of the library fails: one record for the steps above the SDIF
// reader, with the text the programs print for it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace trackmill {

enum class FailureKind {
    None,
    BadFile,   // a file that is not what the step reads: malformed, damaged, another kind
    BadOption, // a setting out of its range
    System,    // a file that cannot be opened, read or written; memory that ran out
};

struct Failure {
    FailureKind kind = FailureKind::None;
    std::string text;         // the programs' message, without their name and line end
    std::int64_t offset = -1; // the byte in the file where it applies; -1 where none
    std::string path;         // the file it applies to; empty where none
    int error = 0;            // the system's errno, where there is one
    int readerCode = 0;       // the SDIF reader's result code, where it comes from the reader
};

inline Failure make_failure(FailureKind kind, std::string text, std::string path = {},
                            std::int64_t offset = -1, int error = 0) {
    Failure failure;
    failure.kind = kind;
    failure.text = std::move(text);
    failure.path = std::move(path);
    failure.offset = offset;
    failure.error = error;
    return failure;
}

inline bool failed(const Failure &failure) {
    return failure.kind != FailureKind::None;
}

} // namespace trackmill
