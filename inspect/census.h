// The census of an SDIF file: its global header, its frames by type and
// stream, its partial streams, what trackmill would do with it (computed by
// trackmill's own conversion), advice where a cause has a remedy, and where
// the file is damaged. take_census gathers it; print_census prints it as
// trackmill-inspect does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console.h"
#include "sdif_headers.h"
#include "sdif_read.h"
#include "shared_input.h"
#include "verdict.h"

namespace inspect {

struct MatrixKind {
    std::string type;
    std::int32_t dataType;
    std::int32_t columns;
};

// The first and last of a set of times, "no time" stamps left out.
struct TimeSpan {
    bool any = false;
    double first = 0, last = 0;
};

// The frames of one type in one stream; for partial frames (1TRC, 1HRM,
// RBEP) also their rows, each index's time span running from its first to
// its last row.
struct FrameStream {
    std::string type;
    std::int32_t stream = 0;
    bool partial = false;
    long frames = 0;
    TimeSpan times;                // of the frames
    std::vector<MatrixKind> kinds; // in the order first met
    // Partial frames only:
    std::string dataTypes; // of the matrices, e.g. "float32, float64"
    std::int64_t rows = 0, negativeRows = 0;
    bool anyIndex = false;
    double lowIndex = 0, highIndex = 0;
    std::int64_t mostAtOnce = 0; // index spans that overlap at one instant
    TimeSpan rowTimes;           // of the rows, RBEP offsets added
    long framesInWindow = 0;     // with rows from 0 to the time limit
};

enum class AdviceKind {
    OtherFrameTypes, // text: the partial frame types, none of them 1TRC
    Float64,
    NumberedFromZero,
    HighIndices,          // count of indices above the limit, value the highest
    BeyondTimeLimit,      // count of partials sounding past it
    BeforeTimeZero,       // count of rows
    LoudAmplitudes,       // value: the largest amplitude; text: the -s that keeps it in range
    HighFrequencies,      // value: the highest frequency
    Damaged,              // count: the byte offset of the damage
    DamagedBeyondSalvage, // count: the byte offset; the frames before it convert to nothing
    TruncatedFrequencies, // count: rows; value: the mean Hz lost; text: at the lowest partial
    Compressed,           // text: the command that converts what the file holds
    TrailingJunk,         // count: the byte offset of the junk; value: its bytes; text: "" or
                          // "advice" where trackmill reads it as a frame and fails
    TextModeTransfer,     // no byte 0x0D where one is all but certain
    NoPartials,           // no partial frames at all
};

struct Advice {
    AdviceKind kind;
    std::int64_t count = 0;
    double value = 0;
    std::string text;
};

struct Census {
    std::string path;
    LoggedMessage refusal; // a file the census cannot take: only the verdict may be set
    bool verdictGiven = false; // the verdict is set
    SDIF_GlobalHeader header{};
    std::int64_t fileSize = 0;
    std::vector<FrameStream> streams; // in the order first met
    Verdict verdict;
    std::vector<Advice> advice;
    std::int64_t sizeMismatches = 0; // frames read by their matrices, past their size field
    std::string damage; // empty when the file is intact
    std::int64_t damageOffset = 0;
    std::int64_t junkOffset = -1; // of bytes after the last frame that begin none; -1: none
    int readError = 0;    // the errno of a read that failed, else 0
    SdifResult headerResult = SDIF_Ok; // the reader's, of a global header it refused
    bool changed = false; // the file changed while it was read
};

// The census of the SDIF file at path, shared, open at its start: the walk
// and the verdict read it side by side, and the census says whether it
// changed meanwhile. trackmillOptions (-sN, -pN) go to the verdict.
// With trackmillReads, the input is a compressed file's content and those
// are its first bytes as they are: trackmill's verdict is of them, and the
// advice names the command that converts the content.
Census take_census(const char *path, const SharedInput &shared,
                   const std::vector<std::string> &trackmillOptions,
                   const std::string *trackmillReads = nullptr);

// 0 for an intact file, 1 for a damaged or refused one.
int exit_status(const Census &census);

// Prints the census on console's standard output, the damage or the
// refusal on its standard error. A file refused by its header still gets
// the verdict.
void print_census(const Census &census, const Console &console);

} // namespace inspect
