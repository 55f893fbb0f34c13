// The census of an SDIF file: a strict walk over its frames, where a frame
// whose matrices run past the end its size field gives counts as damage.
#include "census.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "breakpoint_format.h"
#include "sdif.h"

namespace {

// A time in seconds; times far out of range (some tools stamp type
// declarations with -DBL_MAX) in exponent form.
std::string seconds(double time) {
    char text[48];
    std::snprintf(text, sizeof text, std::fabs(time) < 1e9 ? "%.4f" : "%.6g", time);
    return text;
}

struct MatrixKind {
    std::string type;
    std::int32_t dataType;
    std::int32_t columns;
};

// The frames of one type in one stream.
struct FrameGroup {
    std::string type;
    std::int32_t stream;
    long frames = 0;
    double firstTime = 0, lastTime = 0; // smallest and largest time
    std::vector<MatrixKind> kinds;      // in the order first met
};

// trackmill's choice of frames: the 1TRC frames of the first stream up to
// the first one beyond the time limit.
struct Selection {
    std::int32_t stream = -1;
    long accepted = 0;
    bool limitReached = false;
};

std::string data_type_name(std::int32_t dataType) {
    if (dataType == SDIF_Float32)
        return "float32";
    if (dataType == SDIF_Float64)
        return "float64";
    char text[32];
    std::snprintf(text, sizeof text, "data type 0x%04x", static_cast<unsigned>(dataType));
    return text;
}

FrameGroup &group_of(std::vector<FrameGroup> &groups, const SDIF_FrameHeader &frame) {
    const std::string type = SDIF_SignatureText(frame.frameType);
    for (FrameGroup &group : groups) {
        if (group.type == type && group.stream == frame.streamID)
            return group;
    }
    FrameGroup group;
    group.type = type;
    group.stream = frame.streamID;
    groups.push_back(group);
    return groups.back();
}

void count_frame(FrameGroup &group, double time) {
    if (group.frames == 0 || time < group.firstTime)
        group.firstTime = time;
    if (group.frames == 0 || time > group.lastTime)
        group.lastTime = time;
    group.frames++;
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

void select_frame(Selection &selection, const SDIF_FrameHeader &frame) {
    if (selection.limitReached || !SDIF_Char4Equal(frame.frameType, "1TRC") ||
        !SDIF_InChosenStream(&selection.stream, frame.streamID))
        return;
    if (frame.time > TIME_LIMIT)
        selection.limitReached = true;
    else
        selection.accepted++;
}

void print_groups(const std::vector<FrameGroup> &groups, std::FILE *out) {
    for (const FrameGroup &group : groups) {
        std::fprintf(out, "  %s stream %d: %ld frame%s, %s to %s s", group.type.c_str(),
                     group.stream, group.frames, group.frames == 1 ? "" : "s",
                     seconds(group.firstTime).c_str(), seconds(group.lastTime).c_str());
        if (group.kinds.empty())
            std::fputs("; no matrices", out);
        for (std::size_t i = 0; i < group.kinds.size(); i++) {
            const MatrixKind &kind = group.kinds[i];
            std::fprintf(out, "%s%s %s %d column%s", i == 0 ? "; matrices " : ", ",
                         kind.type.c_str(), data_type_name(kind.dataType).c_str(), kind.columns,
                         kind.columns == 1 ? "" : "s");
        }
        std::fputc('\n', out);
    }
}

void print_selection(const Selection &selection, std::FILE *out) {
    if (selection.accepted == 0 && !selection.limitReached) {
        std::fputs("trackmill finds no 1TRC frames here\n", out);
        return;
    }
    std::fprintf(out, "trackmill converts stream %d: %ld frame%s within the 32.76-second limit%s\n",
                 selection.stream, selection.accepted, selection.accepted == 1 ? "" : "s",
                 selection.limitReached ? ", then stops at the first frame beyond it" : "");
}

} // namespace

int print_census(const char *path, std::FILE *input, std::FILE *out) {
    std::rewind(input);
    SDIF_Walk walk;
    const SdifResult verdict = SDIF_WalkStart(&walk, input);
    if (walk.fileSize < 0) {
        std::fprintf(out, "%s: cannot find the size of the file\n", path);
        return 1;
    }
    if (verdict != SDIF_Ok) {
        std::fprintf(out, "%s: not a valid SDIF file: %s\n", path, SDIF_ErrorText(verdict));
        return 1;
    }
    std::fprintf(out, "%s: SDIF, specVersion %d, typesVersion %d, header size %d, %lld bytes\n",
                 path, walk.header.specVersion, walk.header.typesVersion, walk.header.size,
                 static_cast<long long>(walk.fileSize));

    std::vector<FrameGroup> groups;
    Selection selection;
    std::string damage;
    std::int64_t damageOffset = 0;
    while (damage.empty() && SDIF_WalkFrame(&walk)) {
        FrameGroup &group = group_of(groups, walk.frame);
        count_frame(group, walk.frame.time);
        select_frame(selection, walk.frame);
        while (SDIF_WalkMatrix(&walk) && walk.overrun.empty())
            note_kind(group, walk.matrix);
        if (!walk.overrun.empty()) {
            damage = walk.overrun;
            damageOffset = walk.overrunOffset;
        }
    }
    if (damage.empty()) {
        damage = walk.damage;
        damageOffset = walk.damageOffset;
    }
    std::fputs(groups.empty() ? "no frames\n" : "frames by type and stream:\n", out);
    print_groups(groups, out);
    print_selection(selection, out);
    if (damage.empty())
        return 0;
    std::fprintf(out, "damaged at byte %lld: %s; the census stops here\n",
                 static_cast<long long>(damageOffset), damage.c_str());
    return 1;
}
