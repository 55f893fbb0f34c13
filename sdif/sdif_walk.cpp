// The walk over a whole file.
//
// Format notes: after the global header come frames of 24 header bytes
// whose size field counts the 16 bytes after it and the frame's matrices; a
// matrix is a 16-byte header and rowCount x columnCount elements of
// (matrixDataType & 0xFF) bytes, padded to a multiple of 8.
#include "sdif_walk.h"

#include <algorithm>
#include <cstring>

#include "sdif_bytes.h"
#include "sdif_format.h"

namespace {

// Records damage and ends the walk: SDIF_WalkFrame and SDIF_WalkMatrix return false as long as
// damage is not empty, so what must hold some text. The constant false lets callers fail and
// return in one statement.
bool fail(SDIF_Walk *walk, std::int64_t at, const std::string &what) {
    // A read that failed is no damage of the file: its reason is said.
    walk->damage = walk->input->failed ? what + ": " + std::strerror(walk->input->error) : what;
    walk->damageOffset = at;
    walk->inFrame = false;
    walk->dataUnread = false;
    return false;
}

// An overrun is a remark, not damage, and the walk goes on after it. The first one in a frame is
// kept, since later ones mostly follow from it.
void note_overrun(SDIF_Walk *walk, std::int64_t at, const char *what) {
    if (walk->overrun.empty()) {
        walk->overrun = what;
        walk->overrunOffset = at;
    }
}

bool printable(const char signature[4]) {
    for (int i = 0; i < 4; i++) {
        const auto byte = static_cast<unsigned char>(signature[i]);
        if (byte < 0x20 || byte >= 0x7F)
            return false;
    }
    return true;
}

std::int64_t offset(const SDIF_Walk *walk) {
    return walk->input->offset;
}

// This is -1 when the size is unknown, as for a pipe, so each bounds test first asks for a size of
// at least 0. Without that, every position would count as past the end.
std::int64_t file_size(const SDIF_Walk *walk) {
    return walk->input->size;
}

// The offset at is where damage is reported, not where the skip starts. Moving past the end of a
// file succeeds here, so SDIF_WalkMatrix checks the data against a known file size beforehand.
bool skip(SDIF_Walk *walk, std::int64_t bytes, std::int64_t at, const char *what) {
    if (bytes <= 0)
        return true;
    if (SDIF_SkipBytes(walk->input, static_cast<long>(bytes)) != SDIF_Ok)
        return fail(walk, at, what);
    return true;
}

// The skip counts from the first data byte. That holds because SDIF_WalkReadRows either takes the
// data whole or records damage, and both clear dataUnread.
bool skip_data(SDIF_Walk *walk) {
    walk->dataUnread = false;
    return skip(walk, walk->dataBytes, walk->matrixOffset, "matrix data cannot be skipped");
}

// Skips the matrices of the current frame that were not walked.
bool finish_frame(SDIF_Walk *walk) {
    // Unwalked matrices still have their headers checked, and the call that finds none left runs
    // end_frame. If the caller has already walked to the end, end_frame runs a second time, which
    // is harmless because it consumes nothing.
    while (SDIF_WalkMatrix(walk)) {
    }
    walk->inFrame = false;
    return walk->damage.empty();
}

// How near a frame's end a header of its type must stand for its end to
// have moved: bytes went into or out of it.
constexpr std::size_t kMovedEndBytes = 8;

// Whether the frame's type stands within kMovedEndBytes of where the walk
// stands, its end, but not at it: ahead or behind (as far as the buffered
// bytes go back: where they do not, the end is taken as moved).
bool header_near_end(SDIF_Walk *walk) {
    const SDIF_Input *in = walk->input;
    if (in->pos < kMovedEndBytes)
        return true;
    unsigned char near[3 * kMovedEndBytes];
    std::memcpy(near, in->bytes + in->pos - kMovedEndBytes, kMovedEndBytes);
    const unsigned char *ahead;
    const std::size_t got = SDIF_Peek(walk->input, 2 * kMovedEndBytes, &ahead);
    std::memcpy(near + kMovedEndBytes, ahead, got);
    const std::size_t n = kMovedEndBytes + got;
    for (std::size_t at = 0; at + 4 <= n; at++) {
        if (at != kMovedEndBytes && std::memcmp(near + at, walk->frame.frameType, 4) == 0)
            return true;
    }
    return false;
}

// After the last matrix of a frame: matrices that end before the end its
// size field gives are damage (no writer leaves bytes after them, a
// transfer that drops bytes does); so is a frame followed by bytes that are
// no frame header where a header of its type stands near its end, since a
// byte lost or added inside it (CR LF made LF) moved its end, and its last
// rows are then garbage. Bytes that begin no frame with no such header near
// are trailing junk: the frame is whole, and the walk ends there. Matrices
// that run past the size field are read on, as a known writer of float64
// frames needs.
bool end_frame(SDIF_Walk *walk) {
    if (walk->junkOffset >= 0)
        return false; // told already
    const std::int64_t shortBy = walk->frameEnd - offset(walk);
    const auto type = [&] { return SDIF_SignatureText(walk->frame.frameType); };
    if (shortBy > 0) {
        fail(walk, walk->frameOffset,
             type() + " frame's matrices end " + std::to_string(shortBy) +
                 " bytes before the end its size field gives");
        return false;
    }
    // Zeros after a frame are padding, not a moved end: they are the damage
    // themselves.
    const bool nearby = header_near_end(walk);
    const unsigned char *next;
    if (SDIF_Peek(walk->input, 8, &next) == 8 &&
        std::any_of(next, next + 8, [](unsigned char byte) { return byte != 0; })) {
        char nextType[4];
        std::memcpy(nextType, next, 4);
        const std::int32_t nextSize = bytes_to_i32_be(next + 4);
        if (printable(nextType) && nextSize >= SDIF_FrameFixedBytes)
            return false;
        if (nearby)
            fail(walk, walk->frameOffset,
                 type() + " frame runs into bytes that are no frame header, at byte " +
                     std::to_string(offset(walk)));
        else
            walk->junkOffset = offset(walk);
    }
    return false;
}

double element(const unsigned char *at, std::int32_t dataType) {
    switch (dataType) {
    case SDIF_Float32: return bytes_to_f32_be(at);
    case SDIF_Float64: return bytes_to_f64_be(at);
    case SDIF_Int8: return static_cast<std::int8_t>(at[0]);
    // The shift is done in int, and the cast restores the sign: bytes FF FE give 65534, then -2.
    case SDIF_Int16: return static_cast<std::int16_t>((at[0] << 8) | at[1]);
    case SDIF_Int32: return bytes_to_i32_be(at);
    // A double holds integers exactly up to 2 to the 53rd power; larger 64-bit values are rounded.
    case SDIF_Int64: return static_cast<double>(static_cast<std::int64_t>(bytes_to_u64_be(at)));
    case SDIF_UInt16: return (at[0] << 8) | at[1];
    case SDIF_UInt32: return bytes_to_u32_be(at);
    case SDIF_UInt64: return static_cast<double>(bytes_to_u64_be(at));
    default: return at[0]; // SDIF_UInt8, SDIF_Text
    }
}

} // namespace

std::string SDIF_SignatureText(const char signature[4]) {
    std::string text;
    for (int i = 0; i < 4; i++) {
        // Where char is signed, a byte such as 0x80 would otherwise reach the format as a negative
        // int and print as FFFFFF80, cut short by the buffer.
        const auto byte = static_cast<unsigned char>(signature[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            text += static_cast<char>(byte);
        } else {
            // Room for the backslash, the x, two digits and the terminator. A zero byte becomes
            // \x00, so the text has no embedded terminator.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

std::string SDIF_DataTypeName(std::int32_t dataType) {
    if (dataType == SDIF_Float32)
        return "float32";
    if (dataType == SDIF_Float64)
        return "float64";
    char text[32];
    std::snprintf(text, sizeof text, "data type 0x%04x", static_cast<unsigned>(dataType));
    return text;
}

// The input must stand at its first byte. SDIF_Ok says that the header fields are valid, but
// damage may be set even so, and SDIF_WalkFrame then returns false at once.
SdifResult SDIF_WalkStart(SDIF_Walk *walk, SDIF_Input *input) {
    *walk = SDIF_Walk{};
    walk->input = input;
    const SdifResult result = SDIF_ReadGlobalHeaderFields(input, &walk->header);
    if (result != SDIF_Ok)
        return result;
    // The signature and the size field take 8 bytes that size does not count: a size of 8 ends the
    // header at byte 16. Skipping the further bytes may have passed the end of the file unnoticed,
    // hence the test.
    const std::int64_t end = 8 + std::int64_t{walk->header.size};
    if (file_size(walk) >= 0 && end > file_size(walk))
        fail(walk, 0,
             "global header of " + std::to_string(end) +
                 " bytes runs past the end of the file (" + std::to_string(file_size(walk)) +
                 " bytes)");
    return SDIF_Ok;
}

SdifResult SDIF_WalkFrom(SDIF_Walk *walk, const SDIF_Walk &from, SDIF_Input *input,
                         std::int64_t offset) {
    *walk = SDIF_Walk{};
    walk->input = input;
    walk->header = from.header;
    // The skip is relative, so the input's present position is taken off. The offset must be that
    // of a frame header, because the next SDIF_WalkFrame reads one there.
    return SDIF_SkipBytes(input, static_cast<long>(offset - input->offset));
}

// Lets a caller learn whether the current frame ends well without reading the next header. Calling
// it again between frames just repeats the answer.
bool SDIF_WalkEndFrame(SDIF_Walk *walk) {
    return !walk->inFrame ? walk->damage.empty() : finish_frame(walk);
}

bool SDIF_WalkFrame(SDIF_Walk *walk) {
    if (walk->inFrame && !finish_frame(walk))
        return false;
    if (!walk->damage.empty() || walk->junkOffset >= 0)
        return false;
    const std::int64_t at = offset(walk);
    const std::int64_t left = file_size(walk) - at;
    if (file_size(walk) >= 0 && left <= 0)
        return false; // the end of the file, between frames
    walk->frameOffset = at;
    const auto cut_off = [&](std::int64_t bytesLeft) {
        return fail(walk, at,
                    "frame header cut off (24 bytes expected, " + std::to_string(bytesLeft) +
                        " left)");
    };
    if (file_size(walk) >= 0 && left < SDIF_FrameHeaderBytes)
        return cut_off(left);
    unsigned char bytes[SDIF_FrameHeaderBytes];
    const std::size_t got = SDIF_ReadUpTo(bytes, sizeof bytes, walk->input);
    if (got == 0 && SDIF_AtEnd(walk->input))
        return false; // the end of an input of unknown size
    if (got < sizeof bytes) {
        if (SDIF_AtEnd(walk->input))
            return cut_off(static_cast<std::int64_t>(got));
        return fail(walk, at, "frame header cannot be read");
    }
    SDIF_FrameHeader &frame = walk->frame;
    SDIF_DecodeFrameHeader(bytes, &frame);
    const auto type = [&] { return SDIF_SignatureText(frame.frameType); };
    if (!printable(frame.frameType))
        return fail(walk, at, "frame type " + type() + " is not four printable characters");
    if (frame.size < SDIF_FrameFixedBytes)
        return fail(walk, at, type() + " frame size " + std::to_string(frame.size) + " is below 16");
    walk->frameEnd = at + 8 + std::int64_t{frame.size};
    if (file_size(walk) >= 0 && walk->frameEnd > file_size(walk))
        return fail(walk, at,
                    type() + " frame of " + std::to_string(std::int64_t{frame.size} + 8) +
                        " bytes runs past the end of the file (" + std::to_string(left) +
                        " bytes left)");
    walk->inFrame = true;
    walk->matricesRead = 0;
    walk->overrun.clear();
    return true;
}

// Moves to the next matrix and leaves its data unread, for SDIF_WalkReadRows or SDIF_WalkReadData
// to take or for the next call to skip.
bool SDIF_WalkMatrix(SDIF_Walk *walk) {
    if (!walk->inFrame || !walk->damage.empty())
        return false;
    if (walk->dataUnread && !skip_data(walk))
        return false;
    // A matrix count of zero or below comes here on the first call, and the frame is then checked
    // as one without matrices.
    if (walk->matricesRead >= walk->frame.matrixCount)
        return end_frame(walk);
    const std::int64_t at = offset(walk);
    if (walk->frameEnd - at < SDIF_MatrixHeaderBytes)
        note_overrun(walk, at, "matrix header runs past the end of its frame");
    if (file_size(walk) >= 0 && file_size(walk) - at < SDIF_MatrixHeaderBytes)
        return fail(walk, at, "matrix header runs past the end of the file");
    unsigned char bytes[SDIF_MatrixHeaderBytes];
    if (SDIF_ReadBytes(bytes, sizeof bytes, walk->input) != SDIF_Ok)
        return fail(walk, at, "matrix header cannot be read");
    SDIF_MatrixHeader &matrix = walk->matrix;
    SDIF_DecodeMatrixHeader(bytes, &matrix);
    if (!printable(matrix.matrixType))
        return fail(walk, at,
                    "matrix type " + SDIF_SignatureText(matrix.matrixType) +
                        " is not four printable characters");
    // Refused before the size is computed: a negative count would give a negative number of bytes,
    // which skip treats as nothing to do.
    if (matrix.rowCount < 0 || matrix.columnCount < 0)
        return fail(walk, at, "matrix with a negative row or column count");
    const int width = SDIF_ElementBytes(matrix.matrixDataType);
    if (width == 0) {
        char what[80];
        std::snprintf(what, sizeof what, "matrix of data type 0x%04x, which the format does not define",
                      static_cast<unsigned>(matrix.matrixDataType));
        return fail(walk, at, what);
    }
    // For 3 rows of 5 float32 elements this is 60 bytes, padded to 64.
    walk->dataBytes = SDIF_PaddedDataBytes(matrix.rowCount, matrix.columnCount, width);
    if (walk->dataBytes > walk->frameEnd - offset(walk))
        note_overrun(walk, at, "matrix data runs past the end of its frame");
    if (file_size(walk) >= 0 && walk->dataBytes > file_size(walk) - offset(walk))
        return fail(walk, at, "matrix data runs past the end of the file");
    // Set after the checks, so a matrix that fails them is not counted and its data are not
    // offered for reading. The offset is that of the matrix header, where later damage in the data
    // is reported.
    walk->matrixOffset = at;
    walk->matricesRead++;
    walk->dataUnread = true;
    return true;
}

// Hands the rows to take in file order, in one or more runs of whole rows. The bytes are good only
// during the call, since the next peek may move the buffer. False without damage means that the
// data were already taken or skipped; at damage, take may already have had some rows.
bool SDIF_WalkReadRows(SDIF_Walk *walk, SDIF_RowsTaker take, void *context) {
    if (!walk->dataUnread)
        return false;
    const SDIF_MatrixHeader &matrix = walk->matrix;
    const std::int64_t rowBytes =
        std::int64_t{matrix.columnCount} * SDIF_ElementBytes(matrix.matrixDataType);
    // With no columns rowBytes is 0, and leaving the loop out avoids dividing by it.
    std::int64_t left = rowBytes > 0 ? matrix.rowCount : 0;
    // Rows are taken where the input holds them, as many whole rows as its
    // buffer has; a row longer than the buffer goes through a copy.
    std::vector<unsigned char> longRow;
    while (left > 0) {
        const unsigned char *bytes;
        // Rows of 40 bytes come at most 6553 at a time from the 262144-byte buffer; the 24 bytes
        // left over stay unread and begin the next run.
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(left * rowBytes, SDIF_InputBufferBytes));
        std::size_t have = SDIF_Peek(walk->input, wanted, &bytes);
        std::int64_t rows = static_cast<std::int64_t>(have) / rowBytes;
        // The peek got what it asked for and still has no whole row, so the row is longer than the
        // buffer. A peek that came short means instead that the input ended or failed inside a
        // row.
        if (rows == 0 && have == wanted) { // a row that does not fit
            longRow.resize(static_cast<std::size_t>(rowBytes));
            if (SDIF_ReadBytes(longRow.data(), longRow.size(), walk->input) != SDIF_Ok)
                return fail(walk, walk->matrixOffset, "matrix data runs past the end of the file");
            take(longRow.data(), 1, context);
            left--;
            continue;
        }
        if (rows == 0)
            return fail(walk, walk->matrixOffset, "matrix data runs past the end of the file");
        take(bytes, rows, context);
        // Cannot fail: these bytes were just peeked, so the skip moves within what is buffered.
        SDIF_SkipBytes(walk->input, static_cast<long>(rows * rowBytes));
        left -= rows;
    }
    const std::int64_t padding = SDIF_PaddingBytes(std::int64_t{matrix.rowCount} * rowBytes);
    unsigned char pad[8];
    // The padding is read, not skipped, so that an input ending inside it is noticed.
    if (padding > 0 && SDIF_ReadBytes(pad, static_cast<std::size_t>(padding), walk->input) != SDIF_Ok)
        return fail(walk, walk->matrixOffset, "matrix data runs past the end of the file");
    walk->dataUnread = false;
    return true;
}

double SDIF_Element(const unsigned char *at, std::int32_t dataType) {
    return element(at, dataType);
}

// Values are stored row by row, columnCount to a row. On false the vector may hold the rows that
// came before the damage.
bool SDIF_WalkReadData(SDIF_Walk *walk, std::vector<double> *values) {
    values->clear();
    struct Reading {
        std::vector<double> *values;
        std::int32_t dataType;
        std::size_t perRow, width;
    } reading{values, walk->matrix.matrixDataType,
              static_cast<std::size_t>(walk->matrix.columnCount),
              static_cast<std::size_t>(SDIF_ElementBytes(walk->matrix.matrixDataType))};
    const auto take = [](const unsigned char *rows, std::int64_t count, void *context) {
        Reading &r = *static_cast<Reading *>(context);
        const std::size_t n = static_cast<std::size_t>(count) * r.perRow;
        const std::size_t at = r.values->size();
        r.values->resize(at + n);
        double *out = r.values->data() + at;
        // The type is tested once per run here, while the other loop goes through element's switch
        // for each value.
        if (r.dataType == SDIF_Float32) {
            for (std::size_t i = 0; i < n; i++)
                out[i] = bytes_to_f32_be(rows + 4 * i);
        } else {
            for (std::size_t i = 0; i < n; i++)
                out[i] = element(rows + i * r.width, r.dataType);
        }
    };
    return SDIF_WalkReadRows(walk, take, &reading);
}
