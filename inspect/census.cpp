// The census of an SDIF file: a strict walk over its frames, where a frame
// whose matrices run past the end its size field gives counts as damage.
#include "census.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "breakpoint_format.h"
#include "inspect_messages.h"
#include "options.h"
#include "program_files.h"
#include "sdif.h"
#include "verdict.h"

namespace {

// A time in seconds, or "no time" for the stamps of frames outside time.
std::string seconds(double time) {
    if (SDIF_IsNoTime(time))
        return "no time";
    char text[48];
    std::snprintf(text, sizeof text, std::fabs(time) < 1e9 ? "%.4f" : "%.6g", time);
    return text;
}

struct MatrixKind {
    std::string type;
    std::int32_t dataType;
    std::int32_t columns;
};

struct TimeRange {
    bool any = false;
    double first = 0, last = 0;
    void note(double time) {
        if (SDIF_IsNoTime(time))
            return;
        first = any ? std::min(first, time) : time;
        last = any ? std::max(last, time) : time;
        any = true;
    }
    std::string text() const {
        return any ? seconds(first) + " to " + seconds(last) + " s" : "no time";
    }
};

// The frames of one type in one stream, and for partial frames their rows:
// the time span of each index, from its first to its last row.
struct FrameGroup {
    std::string type;
    std::int32_t stream;
    bool partial = false;
    long frames = 0;
    TimeRange times;
    std::vector<MatrixKind> kinds; // in the order first met
    std::int64_t rows = 0, negativeRows = 0;
    std::map<double, TimeRange> spans; // by index
};

FrameGroup &group_of(std::vector<FrameGroup> &groups, const SDIF_FrameHeader &frame) {
    const std::string type = SDIF_SignatureText(frame.frameType);
    for (FrameGroup &group : groups) {
        if (group.type == type && group.stream == frame.streamID)
            return group;
    }
    FrameGroup group;
    group.type = type;
    group.stream = frame.streamID;
    group.partial = SDIF_IsPartialFrame(frame.frameType);
    groups.push_back(group);
    return groups.back();
}

void note_kind(FrameGroup &group, const SDIF_MatrixHeader &matrix) {
    const std::string type = SDIF_SignatureText(matrix.matrixType);
    for (const MatrixKind &kind : group.kinds) {
        if (kind.type == type && kind.dataType == matrix.matrixDataType &&
            kind.columns == matrix.columnCount)
            return;
    }
    group.kinds.push_back({type, matrix.matrixDataType, matrix.columnCount});
}

void note_rows(FrameGroup &group, const std::vector<SDIF_PartialRow> &rows) {
    for (const SDIF_PartialRow &row : rows) {
        group.rows++;
        if (row.time < 0)
            group.negativeRows++;
        if (!std::isnan(row.index))
            group.spans[row.index].note(row.time);
    }
}

// The most spans that overlap at one instant (spans are closed intervals).
std::int64_t most_at_once(const FrameGroup &group) {
    std::vector<std::pair<double, int>> events; // (time, +1 start before -1 end)
    for (const auto &[index, span] : group.spans) {
        if (!span.any)
            continue;
        events.push_back({span.first, 0});
        events.push_back({span.last, 1});
    }
    std::sort(events.begin(), events.end());
    std::int64_t now = 0, most = 0;
    for (const auto &[time, end] : events) {
        now += end ? -1 : 1;
        most = std::max(most, now);
    }
    return most;
}

std::int64_t spans_beyond(const FrameGroup &group, double limit) {
    std::int64_t count = 0;
    for (const auto &[index, span] : group.spans)
        count += span.any && span.last > limit;
    return count;
}

void print_groups(const std::vector<FrameGroup> &groups, std::FILE *out) {
    std::fputs(groups.empty() ? "no frames\n" : "frames by type and stream:\n", out);
    for (const FrameGroup &group : groups) {
        std::fprintf(out, "  %s stream %d: %ld frame%s, %s", group.type.c_str(), group.stream,
                     group.frames, plural(group.frames), group.times.text().c_str());
        if (group.kinds.empty())
            std::fputs("; no matrices", out);
        for (std::size_t i = 0; i < group.kinds.size(); i++) {
            const MatrixKind &kind = group.kinds[i];
            std::fprintf(out, "%s%s %s %d column%s", i == 0 ? "; matrices " : ", ",
                         kind.type.c_str(), SDIF_DataTypeName(kind.dataType).c_str(), kind.columns,
                         plural(kind.columns));
        }
        std::fputc('\n', out);
    }
}

void print_partial_streams(const std::vector<FrameGroup> &groups, std::FILE *out) {
    bool first = true;
    for (const FrameGroup &group : groups) {
        if (!group.partial || group.kinds.empty())
            continue;
        if (first)
            std::fputs("partial streams:\n", out);
        first = false;
        std::string types;
        for (const MatrixKind &kind : group.kinds) {
            const std::string name = SDIF_DataTypeName(kind.dataType);
            if (types.find(name) == std::string::npos)
                types += (types.empty() ? "" : ", ") + name;
        }
        std::fprintf(out, "  %s stream %d: %s, %lld row%s", group.type.c_str(), group.stream,
                     types.c_str(), static_cast<long long>(group.rows), plural(group.rows));
        if (!group.spans.empty()) {
            const std::int64_t most = most_at_once(group);
            std::fprintf(out, ", indices %g to %g, at most %lld sounding at once",
                         group.spans.begin()->first, group.spans.rbegin()->first,
                         static_cast<long long>(most));
        }
        std::fputc('\n', out);
    }
}

// The group of partial frames advice is about: trackmill's stream, else
// the first partial stream.
const FrameGroup *stream_of_interest(const std::vector<FrameGroup> &groups,
                                     std::int32_t selectedStream) {
    for (const FrameGroup &group : groups) {
        if (group.type == "1TRC" && group.stream == selectedStream)
            return &group;
    }
    for (const FrameGroup &group : groups) {
        if (group.partial && group.rows > 0)
            return &group;
    }
    return nullptr;
}

void print_advice(const std::vector<FrameGroup> &groups, const Verdict &verdict,
                  std::FILE *out) {
    bool trackFrames = false;
    std::string otherTypes;
    for (const FrameGroup &group : groups) {
        trackFrames = trackFrames || group.type == "1TRC";
        if (group.partial && group.type != "1TRC" && otherTypes.find(group.type) == std::string::npos)
            otherTypes += (otherTypes.empty() ? "" : " and ") + group.type;
    }
    if (!trackFrames && !otherTypes.empty())
        std::fprintf(out,
                     "advice: the partials are in %s frames, which trackmill does not read; "
                     "trackmill-prepare writes them as 1TRC frames\n",
                     otherTypes.c_str());
    const FrameGroup *group =
        stream_of_interest(groups, verdict.conversion.collected.selectedStream);
    if (group == nullptr)
        return;
    for (const MatrixKind &kind : group->kinds) {
        if (kind.dataType == SDIF_Float64) {
            std::fputs("advice: the matrices hold float64 numbers, which trackmill refuses; "
                       "trackmill-prepare writes them as float32\n",
                       out);
            break;
        }
    }
    if (!group->spans.empty() && group->spans.begin()->first < 1)
        std::fputs("advice: the partials are numbered from 0, which trackmill refuses; "
                   "trackmill-prepare numbers them from 1\n",
                   out);
    std::int64_t high = 0;
    for (const auto &[index, span] : group->spans)
        high += index >= MAX_PARTIALS + 1;
    if (high > 0)
        std::fprintf(out,
                     "advice: %lld partial ind%s above 1024 (up to %g), whose rows trackmill "
                     "drops; trackmill-prepare gives the partials slots 1 to 1024 by time\n",
                     static_cast<long long>(high), high == 1 ? "ex lies" : "ices lie",
                     group->spans.rbegin()->first);
    const std::int64_t beyond = spans_beyond(*group, TIME_LIMIT);
    if (beyond > 0)
        std::fprintf(out,
                     "advice: %lld partial%s sound%s beyond the 32.76-second limit and %s cut "
                     "there; trackmill-prepare --from and --to choose a window\n",
                     static_cast<long long>(beyond), plural(beyond), beyond == 1 ? "s" : "",
                     beyond == 1 ? "is" : "are");
    if (group->negativeRows > 0)
        std::fprintf(out,
                     "advice: %lld row%s before time 0, written as negative times; "
                     "trackmill-prepare cuts them\n",
                     static_cast<long long>(group->negativeRows),
                     group->negativeRows == 1 ? " lies" : "s lie");
    if (verdict.conversion.clipped > 0 && verdict.maxAmplitude > 1)
        std::fprintf(out,
                     "advice: amplitudes reach %.4f; -s%s keeps them within the 16-bit range\n",
                     double{verdict.maxAmplitude}, largest_safe_scale(verdict.maxAmplitude).c_str());
    if (verdict.conversion.clipped > 0 && verdict.maxFrequency >= 32768)
        std::fprintf(out,
                     "advice: frequencies reach %.0f Hz, beyond the 32767 Hz a breakpoint file "
                     "holds; trackmill-prepare drops such rows\n",
                     double{verdict.maxFrequency});
}

// A file without a single byte 0x0D whose counts stop adding up is likely
// to have passed a text-mode transfer that turned CR LF into LF.
bool looks_converted_to_lf(SDIF_Input *input) {
    constexpr std::int64_t kEnoughBytes = 4096; // where a 0x0D is all but certain
    if (input->size < kEnoughBytes || SDIF_Rewind(input) != SDIF_Ok)
        return false;
    char chunk[1 << 16];
    std::size_t got;
    while ((got = SDIF_ReadUpTo(chunk, sizeof chunk, input)) > 0) {
        if (std::find(chunk, chunk + got, '\r') != chunk + got)
            return false;
    }
    return true;
}

} // namespace

int print_census(const char *path, SDIF_Input *input,
                 const std::vector<std::string> &trackmillOptions, const Console &console) {
    using namespace inspect;
    std::FILE *out = console.out;
    SDIF_Rewind(input); // a pipe is read once, from where it stands
    SDIF_Walk walk;
    const SdifResult verdictOfHeader = SDIF_WalkStart(&walk, input);
    if (input->size < 0) {
        say(console, MSG_NO_SIZE, path);
        return 1;
    }
    if (verdictOfHeader != SDIF_Ok) {
        say(console, MSG_NOT_SDIF, path, SDIF_PrintableErrorText(verdictOfHeader));
        return 1;
    }
    std::fprintf(out, "%s: SDIF, specVersion %d, typesVersion %d, header size %d, %lld bytes\n",
                 path, walk.header.specVersion, walk.header.typesVersion, walk.header.size,
                 static_cast<long long>(input->size));

    std::vector<FrameGroup> groups;
    std::vector<SDIF_PartialRow> rows;
    std::string damage;
    std::int64_t damageOffset = 0;
    while (damage.empty() && SDIF_WalkFrame(&walk)) {
        FrameGroup &group = group_of(groups, walk.frame);
        group.frames++;
        group.times.note(walk.frame.time);
        while (SDIF_WalkMatrix(&walk) && walk.overrun.empty()) {
            note_kind(group, walk.matrix);
            if (group.partial && SDIF_ReadPartialRows(&walk, &rows))
                note_rows(group, rows);
        }
        if (!walk.overrun.empty()) {
            damage = walk.overrun;
            damageOffset = walk.overrunOffset;
        }
    }
    if (damage.empty()) {
        damage = walk.damage;
        damageOffset = walk.damageOffset;
    }
    print_groups(groups, out);
    print_partial_streams(groups, out);
    const Verdict verdict = predict_trackmill(path, trackmillOptions);
    print_verdict(verdict, out);
    print_advice(groups, verdict, out);
    if (damage.empty())
        return 0;
    std::fprintf(out,
                 "advice: the file is damaged at byte %lld; trackmill-prepare --salvage "
                 "converts the frames before it\n",
                 static_cast<long long>(damageOffset));
    if (looks_converted_to_lf(input))
        std::fputs("advice: the file holds no byte 0x0D and its counts stop adding up: it looks "
                   "damaged by a text-mode transfer that turned CR LF into LF; fetch the "
                   "original again, in binary mode\n",
                   out);
    say(console, MSG_DAMAGED, path, static_cast<long long>(damageOffset), damage.c_str());
    return 1;
}
