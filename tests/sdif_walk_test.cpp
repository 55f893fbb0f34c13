// Unit tests of the walk over whole SDIF files and of the SDIF writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "sdif.h"
#include "sdif_fixture.h"

using fixture::Bytes;
using fixture::Frame;
using fixture::track_frame;

namespace {

// What a walk over the bytes met: one line per frame and matrix, with its
// offset and, when read, its data; the first overrun; the damage.
struct Walked {
    std::vector<std::string> lines;
    // Stays empty while the size fields and the matrices agree; it can be set without any damage,
    // since a walk may go on past an overrun.
    std::string overrun;
    std::int64_t overrunOffset = -1;
    std::string damage;
    // Keeps -1 only when the walk could not start. Otherwise walk_bytes overwrites it with the
    // walk's own value, which the intact case expects to be 0.
    std::int64_t damageOffset = -1;
    std::int64_t junkOffset = -1;
};

// Puts a space before each value, so a line reads "matrix at 40: 1 440 0.5 0" once the caller has
// added the colon. %g keeps six significant digits, so the inputs are chosen to print exactly or
// shortly, such as 442.5 or -1e+300. No values give an empty string.
std::string values_text(const std::vector<double> &values) {
    std::string text;
    for (double v : values) {
        char number[32];
        std::snprintf(number, sizeof number, " %g", v);
        text += number;
    }
    return text;
}

// A walk from the start of the bytes, or from the frame at offset from on
// another reader of them.
Walked walk_bytes(const Bytes &bytes, bool readData = true, std::int64_t from = -1) {
    Walked walked;
    // Each InputOf owns its copy of the bytes and its own read position, so the walk moved to
    // beside does not depend on where in stands. beside goes unused when from is negative.
    fixture::InputOf in(bytes), beside(bytes);
    SDIF_Walk walk;
    // The order matters: SDIF_WalkFrom is reached only after a successful start, as it continues
    // from what that start set up. It gets a temporary copy of the walk, because walk itself is
    // the one being written.
    if (SDIF_WalkStart(&walk, &in.input) != SDIF_Ok ||
        (from >= 0 && SDIF_WalkFrom(&walk, SDIF_Walk(walk), &beside.input, from) != SDIF_Ok)) {
        walked.damage = "no walk";
        return walked;
    }
    // Declared outside the loops so that one buffer serves every matrix.
    std::vector<double> values;
    while (SDIF_WalkFrame(&walk)) {
        walked.lines.push_back(SDIF_SignatureText(walk.frame.frameType) + " frame at " +
                               std::to_string(walk.frameOffset));
        while (SDIF_WalkMatrix(&walk)) {
            std::string line = SDIF_SignatureText(walk.matrix.matrixType) + " matrix at " +
                               std::to_string(walk.matrixOffset);
            // With readData false the short circuit leaves the matrix data untouched, and the next
            // SDIF_WalkMatrix or SDIF_WalkFrame has to get past it alone. A read that fails adds
            // the line without values, so the matrix is still listed.
            if (readData && SDIF_WalkReadData(&walk, &values))
                line += ":" + values_text(values);
            walked.lines.push_back(line);
        }
        // Looked at after the frame's matrices, since walking them is what finds an overrun. Only
        // the first one is kept; a later frame's does not replace it.
        if (walked.overrun.empty() && !walk.overrun.empty()) {
            walked.overrun = walk.overrun;
            walked.overrunOffset = walk.overrunOffset;
        }
    }
    // Taken after the loop, because damage is what makes SDIF_WalkFrame return false early; an
    // intact file ends the loop with the text still empty.
    walked.damage = walk.damage;
    walked.damageOffset = walk.damageOffset;
    walked.junkOffset = walk.junkOffset;
    return walked;
}

// The worked example: 16 bytes of header, two frames of 56 bytes.
const Bytes kTwoFrames = fixture::sdif_file(
    {track_frame(0.0, {{1, 440.0f, 0.5f, 0}}), track_frame(0.5, {{1, 442.5f, 0.25f, 0}})});

// Takes the frame by value, so that changing it leaves the shared kFrame as it was. The change is
// a plain function pointer, which a lambda converts to only if it captures nothing.
Frame with(Frame frame, void (*change)(Frame &)) {
    change(frame);
    return frame;
}

// The one-row frame that the cases below spoil: 24 bytes of frame header, 16 of matrix header and
// 16 of data make 56, with a true size field of 48, as that field leaves out the type and itself.
// In a file alone it spans bytes 16 to 72, its matrix starting at 40.
const Frame kFrame = track_frame(0.0, {{1, 440.0f, 0.5f, 0}});

struct DamageCase {
    const char *what;
    Bytes bytes;
    std::string damage;
    std::int64_t damageOffset;
    // The defaults match those of Walked, so a case that names no overrun also asserts that none
    // was met.
    std::string overrun = "";
    std::int64_t overrunOffset = -1;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description in a
// failure, instead of a dump of the struct's bytes.
void PrintTo(const DamageCase &c, std::ostream *os) {
    *os << c.what;
}

class WalkDamage : public ::testing::TestWithParam<DamageCase> {};

// All four values are compared in every case, so damage reported with the right text but at the
// wrong place, or with an unexpected overrun, fails too.
TEST_P(WalkDamage, IsNamedWithItsOffset) {
    const DamageCase &c = GetParam();
    const Walked walked = walk_bytes(c.bytes);
    EXPECT_EQ(walked.damage, c.damage);
    EXPECT_EQ(walked.damageOffset, c.damageOffset);
    EXPECT_EQ(walked.overrun, c.overrun);
    EXPECT_EQ(walked.overrunOffset, c.overrunOffset);
}

// Appends extra bytes of one value. After kTwoFrames, 10 of them are fewer than the 24 of a frame
// header, so the walk stops at byte 128 before their content matters.
Bytes with_tail(Bytes bytes, std::size_t extra) {
    bytes.insert(bytes.end(), extra, 0x31);
    return bytes;
}

// Offsets follow from the layout: damage to a frame is placed at its first byte (16 or 72), damage
// to a matrix at its header (40 or 96). Sizes in the messages count the whole frame, 8 more than
// the size field: INT32_MAX becomes 2147483655, which needs more than 32 bits. Cutting 16 bytes
// from the 128 of kTwoFrames leaves 112, so the frame at 72 has 40 left.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalkDamage,
    ::testing::Values(
        DamageCase{"an intact file", kTwoFrames, "", 0},
        DamageCase{"a global header longer than the file",
                   [] {
                       Bytes bytes = fixture::sdif_file({kFrame});
                       // The size is a big-endian field in bytes 4 to 7, so this turns 8 into
                       // 3276808; with the 8 bytes before its count starts, the message says
                       // 3276816.
                       bytes[5] = 0x32; // size 0x00320008
                       return bytes;
                   }(),
                   "global header of 3276816 bytes runs past the end of the file (72 bytes)", 0},
        DamageCase{"a frame header cut off", with_tail(kTwoFrames, 10),
                   "frame header cut off (24 bytes expected, 10 left)", 128},
        DamageCase{"a frame type of no characters",
                   fixture::sdif_file({with(kFrame, [](Frame &f) { f.type = "\x01TRC"; })}),
                   "frame type \\x01TRC is not four printable characters", 16},
        DamageCase{"a frame size below 16",
                   fixture::sdif_file({with(kFrame, [](Frame &f) { f.size = 15; })}),
                   "1TRC frame size 15 is below 16", 16},
        DamageCase{"a frame that runs past the end", fixture::cut(kTwoFrames, 16),
                   "1TRC frame of 56 bytes runs past the end of the file (40 bytes left)", 72},
        DamageCase{"a frame size of 2^31 - 1",
                   fixture::sdif_file({with(kFrame, [](Frame &f) { f.size = INT32_MAX; })}),
                   "1TRC frame of 2147483655 bytes runs past the end of the file (56 bytes left)",
                   16},
        DamageCase{"a negative row count",
                   fixture::sdif_file({with(kFrame, [](Frame &f) { f.matrices[0].rows = -1; })}),
                   "matrix with a negative row or column count", 40},
        DamageCase{"a data type the format does not define",
                   fixture::sdif_file({with(kFrame, [](Frame &f) { f.matrices[0].dataType = 5; })}),
                   "matrix of data type 0x0005, which the format does not define", 40},
        DamageCase{"a matrix type of no characters",
                   fixture::sdif_file(
                       {with(kFrame, [](Frame &f) { f.matrices[0].type = "1TR\x7F"; })}),
                   "matrix type 1TR\\x7F is not four printable characters", 40},
        DamageCase{"rows beyond the frame and the file",
                   fixture::sdif_file({kFrame, with(kFrame, [](Frame &f) {
                                           // Claims 3 * 4 * 4 = 48 bytes from byte 112, up to 160,
                                           // while both the frame and the file end at 128. So the
                                           // overrun and the damage are both reported, at the
                                           // matrix header at 96.
                                           f.matrices[0].rows = 3;
                                       })}),
                   "matrix data runs past the end of the file", 96,
                   "matrix data runs past the end of its frame", 96},
        DamageCase{"a matrix beyond the frame and the file",
                   fixture::sdif_file(
                       {kFrame, with(kFrame, [](Frame &f) { f.matrixCount = 2; })}),
                   "matrix header runs past the end of the file", 128,
                   "matrix header runs past the end of its frame", 128},
        DamageCase{"rows times columns beyond 64 bits",
                   fixture::sdif_file({with(kFrame,
                                            [](Frame &f) {
                                                // (2^31 - 1) squared still fits in a signed 64-bit
                                                // integer, but times 8 bytes for a float64 it is
                                                // about 3.7e19 and does not. A wrapped product could
                                                // look small enough to fit the file, so the walk
                                                // must detect this without relying on it.
                                                f.matrices[0].rows = INT32_MAX;
                                                f.matrices[0].columns = INT32_MAX;
                                                f.matrices[0].dataType = SDIF_Float64;
                                            })}),
                   "matrix data runs past the end of the file", 40,
                   "matrix data runs past the end of its frame", 40}));

// A matrix of any data type, its elements written by put.
template <typename Put>
void put_matrix(Bytes &bytes, std::int32_t dataType, std::int32_t rows, std::int32_t columns,
                Put put) {
    SDIF_MatrixHeader header{};
    SDIF_SetSignature(header.matrixType, "XTST");
    header.matrixDataType = dataType;
    header.rowCount = rows;
    header.columnCount = columns;
    SDIF_PutMatrixHeader(bytes, header);
    // Marks where the data begins, since the padding is worked out from the data's length alone: 6
    // bytes of int16 get 2 more, a single uint8 gets 7.
    const std::size_t start = bytes.size();
    for (int i = 0; i < rows * columns; i++)
        put(bytes, i);
    SDIF_PutPadding(bytes, static_cast<std::int64_t>(bytes.size() - start));
}

// Writes the size and the count as given, with no check against what follows, so a test can make
// them disagree with the matrices. Time and stream stay zero from the initialisation.
void put_frame_header(Bytes &bytes, std::int32_t size, std::int32_t matrixCount) {
    SDIF_FrameHeader frame{};
    SDIF_SetSignature(frame.frameType, "XTST");
    frame.size = size;
    frame.matrixCount = matrixCount;
    SDIF_PutFrameHeader(bytes, frame);
}

// The five matrices take 56, 32, 32, 24 and 24 bytes with headers and padding, which gives the
// offsets 40, 96, 128, 160 and 184. A wrong element size or a skipped pad would shift each later
// offset, and the name-value frame at 208 shows that the walk leaves the frame at the right byte.
TEST(Walk, ReadsEveryDataTypeAndItsPadding) {
    Bytes matrices;
    const float floats[] = {1, 2.5f, -3, 4, 5, 6, 7, 8, 9};
    SDIF_PutMatrix(matrices, "XTST", 3, 3, floats); // 36 bytes of data, 4 of padding
    const double doubles[] = {0.1, -1e300};
    SDIF_PutMatrix(matrices, "XTST", 1, 2, doubles);
    put_matrix(matrices, SDIF_Int32, 1, 3, [](Bytes &b, int i) { SDIF_PutI32(b, -7 * i); });
    put_matrix(matrices, SDIF_Int16, 1, 3, [](Bytes &b, int i) {
        // Two bytes, high one first: 0xFFFE, 0xFFFD and 0xFFFC must read back as -2, -3 and -4,
        // which shows the sign is kept. The uint8 value 200 below shows the opposite, that no sign
        // is made up.
        b.push_back(0xFF);
        b.push_back(static_cast<unsigned char>(0xFE - i));
    });
    put_matrix(matrices, SDIF_UInt8, 1, 1, [](Bytes &b, int) { b.push_back(200); });
    Bytes bytes = fixture::sdif_header();
    put_frame_header(bytes, static_cast<std::int32_t>(16 + matrices.size()), 5);
    bytes.insert(bytes.end(), matrices.begin(), matrices.end());
    SDIF_PutNameValueFrame(bytes, 0, 0, {{"a", "b"}});

    const Walked walked = walk_bytes(bytes);
    EXPECT_EQ(walked.damage, "");
    EXPECT_EQ(walked.overrun, "");
    EXPECT_EQ(walked.lines, (std::vector<std::string>{
                                "XTST frame at 16",
                                "XTST matrix at 40: 1 2.5 -3 4 5 6 7 8 9",
                                "XTST matrix at 96: 0.1 -1e+300",
                                "XTST matrix at 128: 0 -7 -14",
                                "XTST matrix at 160: -2 -3 -4",
                                "XTST matrix at 184: 200",
                                "1NVT frame at 208",
                                "1NVT matrix at 232: 97 9 98 10",
                            }));
}

TEST(Walk, DataLeftUnreadIsSkipped) {
    const Walked walked = walk_bytes(kTwoFrames, false);
    EXPECT_EQ(walked.damage, "");
    EXPECT_EQ(walked.lines, (std::vector<std::string>{"1TRC frame at 16", "1TRC matrix at 40",
                                                      "1TRC frame at 72", "1TRC matrix at 96"}));
}

// Some writers give float64 frames the size float32 data would have: the
// walk notes it and goes on by the matrices.
TEST(Walk, GoesOnByTheMatricesWhenTheSizeFieldIsTooSmall) {
    Bytes bytes = fixture::sdif_header();
    const double rows[] = {1, 440, 0.5, 0, 2, 880, 0.25, 0};
    Bytes matrix;
    SDIF_PutMatrix(matrix, "1TRC", 2, 4, rows);
    // Claims 64, the size for 32 bytes of float32 data, while the float64 rows take 64 bytes. By
    // the size field the frame would end at 88; by its matrix it ends at 120, where the next frame
    // is expected.
    put_frame_header(bytes, static_cast<std::int32_t>(16 + 16 + 2 * 4 * 4), 1);
    bytes.insert(bytes.end(), matrix.begin(), matrix.end());
    fixture::put_frame(bytes, track_frame(0.5, {{1, 441, 0.5f, 0}}));

    const Walked walked = walk_bytes(bytes);
    EXPECT_EQ(walked.damage, "");
    EXPECT_EQ(walked.overrun, "matrix data runs past the end of its frame");
    EXPECT_EQ(walked.overrunOffset, 40);
    EXPECT_EQ(walked.lines, (std::vector<std::string>{
                                "XTST frame at 16", "1TRC matrix at 40: 1 440 0.5 0 2 880 0.25 0",
                                "1TRC frame at 120", "1TRC matrix at 144: 1 441 0.5 0"}));
}

TEST(Walk, FromAFrameMeetsWhatTheWholeWalkMeetsFromThere) {
    EXPECT_EQ(walk_bytes(kTwoFrames, true, 72).lines,
              (std::vector<std::string>{"1TRC frame at 72", "1TRC matrix at 96: 1 442.5 0.25 0"}));
    // A frame ended stands where the next starts, its matrices unwalked.
    fixture::InputOf in(kTwoFrames);
    SDIF_Walk walk;
    ASSERT_EQ(SDIF_WalkStart(&walk, &in.input), SDIF_Ok);
    ASSERT_TRUE(SDIF_WalkFrame(&walk));
    // Ends the first frame without a single SDIF_WalkMatrix call, so its matrix must be passed
    // over here: the input then stands at 72.
    EXPECT_TRUE(SDIF_WalkEndFrame(&walk));
    EXPECT_EQ(in.input.offset, 72);
    ASSERT_TRUE(SDIF_WalkFrame(&walk));
    EXPECT_EQ(walk.frameOffset, 72);
}

// Matrices that end before the size field says are damage, found when the
// frame's matrices are done, so that its rows can be left out.
TEST(Walk, MatricesThatEndBeforeTheSizeFieldAreDamage) {
    Bytes bytes = fixture::sdif_header();
    // The true size field is 48; this one says 56, so the frame claims to end at 80 while its
    // matrix ends at 72. The 8 filler bytes added next lie in that gap, and a good frame follows
    // at 80.
    fixture::put_frame(bytes, with(kFrame, [](Frame &f) { f.size = 56 - 8 + 8; }));
    bytes.insert(bytes.end(), 8, 0xEE);
    fixture::put_frame(bytes, track_frame(0.5, {}));
    fixture::InputOf in(bytes);
    SDIF_Walk walk;
    ASSERT_EQ(SDIF_WalkStart(&walk, &in.input), SDIF_Ok);
    ASSERT_TRUE(SDIF_WalkFrame(&walk));
    ASSERT_TRUE(SDIF_WalkMatrix(&walk));
    // The second call finds no more matrices and compares the two ends. The damage is charged to
    // the frame's start at 16, and the walk does not go on to the good frame at 80.
    EXPECT_FALSE(SDIF_WalkMatrix(&walk));
    EXPECT_EQ(walk.damage, "1TRC frame's matrices end 8 bytes before the end its size field gives");
    EXPECT_EQ(walk.damageOffset, 16);
    EXPECT_FALSE(SDIF_WalkFrame(&walk));
}

// A frame followed by bytes that are no frame header, where a header of
// its type stands a few bytes before or after its end, has lost or gained
// bytes, and is damaged itself.
TEST(Walk, AFrameWhoseEndMovedIsDamagedItself) {
    // Byte 60 lies in the first frame's data, which runs from 56 to 72. Removing 1 byte puts the
    // next header at 71, adding 7 puts it at 79, while the size field still points to 72.
    for (const int moved : {-1, -5, 1, 7}) {
        Bytes bytes = fixture::sdif_file({kFrame, kFrame});
        if (moved < 0)
            bytes.erase(bytes.begin() + 60, bytes.begin() + 60 - moved);
        else
            bytes.insert(bytes.begin() + 60, static_cast<std::size_t>(moved), 0x0D);
        const Walked walked = walk_bytes(bytes);
        EXPECT_EQ(walked.damage, "1TRC frame runs into bytes that are no frame header, at byte 72")
            << moved;
        EXPECT_EQ(walked.damageOffset, 16) << moved;
        EXPECT_EQ(walked.junkOffset, -1) << moved;
    }
}

// Bytes after the last frame that begin no frame, with no header near, are
// trailing junk: the frame is whole, and the walk ends there. Zeros after a
// frame are padding: the damage is theirs.
TEST(Walk, BytesAfterAWholeLastFrameAreTrailingJunk) {
    for (const unsigned char filler : {0xEE, 0x00}) {
        Bytes bytes = fixture::sdif_file({kFrame});
        // 32 bytes are enough for a full frame header, so the walk judges their content and does
        // not report a header cut off.
        bytes.insert(bytes.end(), 32, filler);
        const Walked walked = walk_bytes(bytes);
        if (filler != 0) {
            EXPECT_EQ(walked.damage, "");
            EXPECT_EQ(walked.junkOffset, 72);
            EXPECT_EQ(walked.lines.size(), 2u); // the frame and its matrix
        } else {
            EXPECT_EQ(walked.damage, "frame type \\x00\\x00\\x00\\x00 is not four printable characters");
            EXPECT_EQ(walked.damageOffset, 72);
        }
    }
}

TEST(Walk, RefusesABadGlobalHeaderWithTheReadersCode) {
    // Only the specification version differs from the default header, 2 in place of 3.
    fixture::InputOf in(fixture::sdif_header({"SDIF", 8, 2, 1}));
    SDIF_Walk walk;
    EXPECT_EQ(SDIF_WalkStart(&walk, &in.input), SDIF_ObsoleteFile);
}

TEST(Writer, WritesWhatTheReaderAndTheWalkReadBack) {
    Bytes bytes;
    SDIF_PutGlobalHeader(bytes);
    const float rows[] = {1, 440, 0.5f, 0, 2, 880, 0.25f, 0, 3, 1320, 0.125f, 0};
    SDIF_PutMatrixFrame(bytes, "1TRC", 0.25, 7, 3, 4, rows);
    const float odd[] = {1, 2, 3};
    SDIF_PutMatrixFrame(bytes, "1FQ0", 0.5, 7, 1, 3, odd); // 12 bytes, padded to 16
    SDIF_PutNameValueFrame(bytes, 0.75, 7, {{"name", "two\twords"}, {"program", "x"}});
    EXPECT_EQ(bytes.size() % 8, 0u);

    fixture::InputOf in(bytes);
    SDIF_Input *stream = &in.input;
    ASSERT_EQ(SDIF_ReadGlobalHeader(stream), SDIF_Ok);
    SDIF_FrameHeader frame;
    SDIF_MatrixHeader matrix;
    ASSERT_EQ(SDIF_ReadFrameHeader(&frame, stream), SDIF_Ok);
    EXPECT_TRUE(SDIF_Char4Equal(frame.frameType, "1TRC"));
    EXPECT_EQ(frame.size, 16 + 16 + 48);
    EXPECT_EQ(frame.time, 0.25);
    EXPECT_EQ(frame.streamID, 7);
    EXPECT_EQ(frame.matrixCount, 1);
    ASSERT_EQ(SDIF_ReadMatrixHeader(&matrix, stream), SDIF_Ok);
    EXPECT_EQ(matrix.matrixDataType, SDIF_Float32);
    EXPECT_EQ(matrix.rowCount, 3);
    EXPECT_EQ(matrix.columnCount, 4);
    float read[12];
    ASSERT_EQ(SDIF_Read4(read, 12, stream), SDIF_Ok);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(read[i], rows[i]) << i;
    // The 48 bytes of data just read are a multiple of 8, so no padding lies between them and this
    // header. The second frame's size counts its 12 bytes of data as 16, padding included.
    ASSERT_EQ(SDIF_ReadFrameHeader(&frame, stream), SDIF_Ok);
    EXPECT_EQ(frame.size, 16 + 16 + 16);

    const Walked walked = walk_bytes(bytes);
    EXPECT_EQ(walked.damage, "");
    EXPECT_EQ(walked.overrun, "");
    ASSERT_EQ(walked.lines.size(), 6u);
    EXPECT_EQ(walked.lines[3], "1FQ0 matrix at 128: 1 2 3");
    std::string text;
    // Turns the printed byte values back into characters, starting after the colon and its space.
    // At the last number find gives npos, which must be kept as it is: npos + 1 wraps to 0 and the
    // loop would start over. The tab inside "two\twords" comes back as a space, since a tab
    // separates name from value.
    for (std::size_t at = walked.lines[5].find(':') + 2; at < walked.lines[5].size();) {
        const std::size_t end = walked.lines[5].find(' ', at);
        text += static_cast<char>(std::stoi(walked.lines[5].substr(at, end - at)));
        at = end == std::string::npos ? end : end + 1;
    }
    EXPECT_EQ(text, "name\ttwo words\nprogram\tx\n");
}

} // namespace
