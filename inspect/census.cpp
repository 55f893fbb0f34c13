// The census of an SDIF file, read with the project's SDIF reader.
//
// Format notes: after the global header ("SDIF", size, two versions and
// size - 8 further bytes) come frames of 24 header bytes whose size field
// counts the 16 bytes after it plus their matrices; a matrix is a 16-byte
// header and rowCount x columnCount elements of (matrixDataType & 0xFF)
// bytes, padded to a multiple of 8.
#include "census.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "collect.h"
#include "sdif.h"

namespace {

constexpr std::int64_t kFrameHeaderBytes = 24;
constexpr std::int64_t kMatrixHeaderBytes = 16;

// The signature as text, a byte outside printable ASCII as \xNN.
std::string signature(const char chars[4]) {
    std::string text;
    for (int i = 0; i < 4; i++) {
        const auto byte = static_cast<unsigned char>(chars[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            text += static_cast<char>(byte);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

bool printable(const char chars[4]) {
    for (int i = 0; i < 4; i++) {
        const auto byte = static_cast<unsigned char>(chars[i]);
        if (byte < 0x20 || byte >= 0x7F)
            return false;
    }
    return true;
}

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
    if (dataType == 4)
        return "float32";
    if (dataType == 8)
        return "float64";
    char text[32];
    std::snprintf(text, sizeof text, "data type 0x%04x", static_cast<unsigned>(dataType));
    return text;
}

FrameGroup &group_of(std::vector<FrameGroup> &groups, const SDIF_FrameHeader &frame) {
    for (FrameGroup &group : groups) {
        if (group.type == signature(frame.frameType) && group.stream == frame.streamID)
            return group;
    }
    FrameGroup group;
    group.type = signature(frame.frameType);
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
    for (const MatrixKind &kind : group.kinds) {
        if (kind.type == signature(matrix.matrixType) && kind.dataType == matrix.matrixDataType &&
            kind.columns == matrix.columnCount)
            return;
    }
    group.kinds.push_back(
        {signature(matrix.matrixType), matrix.matrixDataType, matrix.columnCount});
}

void select_frame(Selection &selection, const SDIF_FrameHeader &frame) {
    if (selection.limitReached || !SDIF_Char4Equal(frame.frameType, "1TRC"))
        return;
    if (selection.stream == -1)
        selection.stream = frame.streamID;
    else if (frame.streamID != selection.stream)
        return;
    if (frame.time > TIME_LIMIT)
        selection.limitReached = true;
    else
        selection.accepted++;
}

// Reads the matrix headers of a frame whose body runs from `at` to `end`,
// skipping their data. Returns "" or what is damaged, with *at at the damage.
std::string read_matrices(std::FILE *input, const SDIF_FrameHeader &frame, FrameGroup &group,
                          std::int64_t *at, std::int64_t end) {
    for (std::int32_t m = 0; m < frame.matrixCount; m++) {
        if (end - *at < kMatrixHeaderBytes)
            return "matrix header runs past the end of its frame";
        SDIF_MatrixHeader matrix;
        if (SDIF_ReadMatrixHeader(&matrix, input) != SDIF_Ok)
            return "matrix header cannot be read";
        if (matrix.rowCount < 0 || matrix.columnCount < 0)
            return "matrix with a negative row or column count";
        const std::int64_t width = matrix.matrixDataType & 0xFF;
        if (width == 0)
            return "matrix of " + data_type_name(matrix.matrixDataType) +
                   ", which has no element size";
        std::int64_t bytes = std::int64_t{matrix.rowCount} * matrix.columnCount * width;
        bytes = (bytes + 7) / 8 * 8;
        if (bytes > end - *at - kMatrixHeaderBytes)
            return "matrix data runs past the end of its frame";
        if (SDIF_SkipBytes(input, static_cast<long>(bytes)) != SDIF_Ok)
            return "matrix data cannot be skipped";
        note_kind(group, matrix);
        *at += kMatrixHeaderBytes + bytes;
    }
    return "";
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
    const long fileSize = std::fseek(input, 0, SEEK_END) == 0 ? std::ftell(input) : -1;
    if (fileSize < 0) {
        std::fprintf(out, "%s: cannot find the size of the file\n", path);
        return 1;
    }
    std::rewind(input);
    const SdifResult verdict = SDIF_ReadGlobalHeader(input);
    if (verdict != SDIF_Ok) {
        std::fprintf(out, "%s: not a valid SDIF file: %s\n", path, SDIF_ErrorText(verdict));
        return 1;
    }
    std::rewind(input);
    char magic[4];
    std::int32_t fields[3]; // size, specVersion, typesVersion
    if (SDIF_ReadBytes(magic, 4, input) != SDIF_Ok || SDIF_Read4(fields, 3, input) != SDIF_Ok ||
        SDIF_SkipBytes(input, long{fields[0]} - 8) != SDIF_Ok) {
        std::fprintf(out, "%s: the global header cannot be read again\n", path);
        return 1;
    }
    std::fprintf(out, "%s: SDIF, specVersion %d, typesVersion %d, header size %d, %lld bytes\n",
                 path, fields[1], fields[2], fields[0], static_cast<long long>(fileSize));

    std::vector<FrameGroup> groups;
    Selection selection;
    std::string damage;
    std::int64_t at = 8 + std::int64_t{fields[0]};
    while (at < fileSize) {
        const std::int64_t frameStart = at;
        if (fileSize - at < kFrameHeaderBytes) {
            damage = "frame header cut off (24 bytes expected, " + std::to_string(fileSize - at) +
                     " left)";
            break;
        }
        SDIF_FrameHeader frame;
        if (SDIF_ReadFrameHeader(&frame, input) != SDIF_Ok) {
            damage = "frame header cannot be read";
            break;
        }
        if (!printable(frame.frameType)) {
            damage =
                "frame type " + signature(frame.frameType) + " is not four printable characters";
            break;
        }
        if (frame.size < 16) {
            damage = signature(frame.frameType) + " frame size " + std::to_string(frame.size) +
                     " is below 16";
            break;
        }
        const std::int64_t end = frameStart + 8 + frame.size;
        if (end > fileSize) {
            damage = signature(frame.frameType) + " frame of " + std::to_string(frame.size + 8) +
                     " bytes runs past the end of the file (" + std::to_string(fileSize - at) +
                     " bytes left)";
            break;
        }
        at += kFrameHeaderBytes;
        FrameGroup &group = group_of(groups, frame);
        count_frame(group, frame.time);
        select_frame(selection, frame);
        damage = read_matrices(input, frame, group, &at, end);
        if (!damage.empty())
            break;
        if (end > at && SDIF_SkipBytes(input, static_cast<long>(end - at)) != SDIF_Ok) {
            damage = "frame cannot be skipped";
            break;
        }
        at = end;
    }
    std::fputs(groups.empty() ? "no frames\n" : "frames by type and stream:\n", out);
    print_groups(groups, out);
    print_selection(selection, out);
    if (damage.empty())
        return 0;
    std::fprintf(out, "damaged at byte %lld: %s; the census stops here\n",
                 static_cast<long long>(at), damage.c_str());
    return 1;
}
