// Unit tests of the SDIF reader on streams of known bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "program_run.h"
#include "sdif.h"
#include "sdif_bytes.h"
#include "sdif_fixture.h"

using fixture::Bytes;
using fixture::InputOf;

namespace {

TEST(ErrorText, EveryCodeHasItsText) {
    // The place in the table is the result code, so the order has to follow the codes. The null
    // entry is the one code without a text, SDIF_PlatformUnsupported. A code added without a line
    // here gets a null pointer too, and the loop then fails if that code has a text.
    const char *expected[SDIF_ResultCount] = {
        "Everything's cool",
        "This program should display strerror(errno) instead of this string",
        "Bad SDIF header",
        "Frame header's size is too low for time tag and stream ID",
        "fseek() failed while skipping over data",
        "Unknown matrix data type encountered in SDIF_WriteFrame().",
        nullptr,
        "End of data",
        "Bad SDIF matrix header",
        "Obsolete SDIF file from an old version of SDIF",
        "Obsolete version of the standard SDIF frame and matrix types",
        "I/O error: couldn't write",
        "I/O error: couldn't read",
        "Out of memory",
        "Frame has two matrices with the same MatrixType",
    };
    for (int code = 0; code < SDIF_ResultCount; code++) {
        if (expected[code] == nullptr)
            EXPECT_EQ(SDIF_ErrorText(code), nullptr) << code;
        else
            EXPECT_STREQ(SDIF_ErrorText(code), expected[code]) << code;
    }
}

TEST(ErrorText, ThePrintableTextOfTheEmptyEntryIsEmpty) {
    // Where SDIF_ErrorText gives a null pointer, this variant gives an empty string, which can be
    // printed as it is.
    EXPECT_STREQ(SDIF_PrintableErrorText(SDIF_PlatformUnsupported), "");
    EXPECT_STREQ(SDIF_PrintableErrorText(SDIF_ReadFailed), "I/O error: couldn't read");
}

TEST(Platform, CheckPasses) {
    EXPECT_EQ(SDIF_CheckPlatform(), SDIF_Ok);
}

TEST(Read4, DecodesBigEndianFloatAndInt) {
    // 3F800000 is 1.0 as a big-endian float: sign 0, exponent 127, fraction 0. The two reads share
    // one input, so the second also shows that the first consumed exactly four bytes.
    InputOf sIn({0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03});
    float f = 0;
    std::int32_t i = 0;
    ASSERT_EQ(SDIF_Read4(&f, 1, &sIn.input), SDIF_Ok);
    ASSERT_EQ(SDIF_Read4(&i, 1, &sIn.input), SDIF_Ok);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(i, 3);
}

TEST(Read8, DecodesBigEndianDouble) {
    // The exponent field is 0x404, or 1028; less the bias of 1023 that is 5, and 2 to the power of
    // 5 is 32.
    InputOf sIn({0x40, 0x40, 0, 0, 0, 0, 0, 0});
    double d = 0;
    ASSERT_EQ(SDIF_Read8(&d, 1, &sIn.input), SDIF_Ok);
    EXPECT_EQ(d, 32.0);
}

TEST(Read4, ChunksLongRequestsIntoConsecutivePositions) {
    Bytes bytes;
    // 1025 items are one more than 1024. The values rise by 7 from -100 and are all different, so
    // an item that is repeated, lost or put in the wrong place shows.
    for (std::int32_t i = 0; i < 1025; i++)
        fixture::put_i32(bytes, i * 7 - 100);
    InputOf sIn(bytes);
    std::vector<std::int32_t> values(1025, 0);
    ASSERT_EQ(SDIF_Read4(values.data(), values.size(), &sIn.input), SDIF_Ok);
    for (std::int32_t i = 0; i < 1025; i++)
        ASSERT_EQ(values[i], i * 7 - 100) << i;
    // One more byte must not be there: the items took up all 4100 bytes of the input.
    unsigned char after;
    EXPECT_EQ(SDIF_ReadUpTo(&after, 1, &sIn.input), 0u);
}

TEST(Read8, ChunksLongRequestsIntoConsecutivePositions) {
    Bytes bytes;
    for (int i = 0; i < 1100; i++)
        fixture::put_f64(bytes, i * 0.5);
    InputOf sIn(bytes);
    std::vector<double> values(1100, -1);
    ASSERT_EQ(SDIF_Read8(values.data(), values.size(), &sIn.input), SDIF_Ok);
    for (int i = 0; i < 1100; i++)
        ASSERT_EQ(values[i], i * 0.5) << i;
}

TEST(Read4Raw, KeepsFileBytesAndCountsCompleteItems) {
    // Ten bytes are two whole items and half of a third. The call for three fails, yet it must
    // still report the two; the 99 in items shows whether the count is written at all.
    InputOf sIn({0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x41, 0x20});
    unsigned char buffer[12] = {};
    std::size_t items = 99;
    EXPECT_EQ(SDIF_Read4Raw(buffer, 3, &items, &sIn.input), SDIF_ReadFailed);
    EXPECT_EQ(items, 2u);
    // The buffer keeps the file's byte order, so the values are decoded here, not by the read.
    EXPECT_EQ(bytes_to_f32_be(buffer), 1.0f);
    EXPECT_EQ(bytes_to_f32_be(buffer + 4), -2.0f);
    // The same two bytes that were left over above, now completed to 41200000, which is 1.25 times
    // 8.
    InputOf whole({0x41, 0x20, 0x00, 0x00});
    EXPECT_EQ(SDIF_Read4Raw(buffer, 1, &items, &whole.input), SDIF_Ok);
    EXPECT_EQ(items, 1u);
    EXPECT_EQ(bytes_to_f32_be(buffer), 10.0f);
}

TEST(ShortReads, GiveReadFailedNeverEndOfData) {
    struct Case {
        // Even with no byte available these reads give SDIF_ReadFailed, while SDIF_ReadFrameHeader
        // reports SDIF_EndOfData for an empty input. Of the two long cases, one breaks off inside
        // item 1025 and the other right after item 1024.
        std::size_t available;
        int width; // 1 raw bytes, 4 or 8 items
        std::size_t items;
    } cases[] = {
        {0, 1, 4},
        {3, 1, 4},
        {3, 4, 1},
        {0, 4, 1},
        {7, 8, 1},
        {0, 8, 1},
        {4 * 1024 + 3, 4, 1025},
        {4 * 1024, 4, 1025},
    };
    for (const Case &c : cases) {
        InputOf sIn(Bytes(c.available, 0x11));
        // Sized for the widest item, 8 bytes, so one buffer fits all three kinds of read.
        std::vector<unsigned char> buffer(c.items * 8);
        SdifResult result = c.width == 1   ? SDIF_ReadBytes(buffer.data(), c.items, &sIn.input)
                            : c.width == 4 ? SDIF_Read4(buffer.data(), c.items, &sIn.input)
                                           : SDIF_Read8(buffer.data(), c.items, &sIn.input);
        EXPECT_EQ(result, SDIF_ReadFailed) << c.available << " bytes, width " << c.width;
    }
}

TEST(ZeroItems, ReadNothing) {
    // With no items asked for, neither the empty input nor the null destination may matter.
    InputOf sIn({});
    EXPECT_EQ(SDIF_Read4(nullptr, 0, &sIn.input), SDIF_Ok);
    EXPECT_EQ(SDIF_Read8(nullptr, 0, &sIn.input), SDIF_Ok);
    EXPECT_EQ(SDIF_ReadBytes(nullptr, 0, &sIn.input), SDIF_Ok);
}

TEST(GlobalHeader, ChecksInOrder) {
    // Some inputs break two rules at once, and the expected code then tells which check comes
    // first: a specVersion of 2 with a typesVersion of 0 has to be reported as the obsolete file.
    struct Case {
        const char *what;
        Bytes bytes;
        SdifResult expected;
    };
    auto header = [](std::string sig, std::int32_t size, std::int32_t version, std::int32_t types) {
        return fixture::sdif_header({sig, size, version, types});
    };
    // The number here is the length to keep, unlike fixture::cut, which takes the number of bytes
    // to drop.
    auto cut = [](Bytes bytes, std::size_t n) {
        bytes.resize(n);
        return bytes;
    };
    // "size 12" ends right after its size field. SDIF_BadHeader there shows that the size is
    // judged before the versions are read; reading on would give SDIF_ReadFailed. In the same way,
    // the four bytes "SDIX" alone are refused for what they say, not for the missing size.
    const Case cases[] = {
        {"empty file", {}, SDIF_ReadFailed},
        {"signature cut short", {'S', 'D'}, SDIF_ReadFailed},
        {"wrong signature", header("SDIX", 8, 3, 1), SDIF_BadHeader},
        {"wrong signature before a short size", {'S', 'D', 'I', 'X'}, SDIF_BadHeader},
        {"size cut short", cut(header("SDIF", 8, 3, 1), 6), SDIF_ReadFailed},
        {"size 12", cut(header("SDIF", 12, 3, 1), 8), SDIF_BadHeader},
        {"size 0", header("SDIF", 0, 3, 1), SDIF_BadHeader},
        {"size -8", cut(header("SDIF", -8, 3, 1), 16), SDIF_BadHeader},
        {"versions cut short", cut(header("SDIF", 8, 3, 1), 14), SDIF_ReadFailed},
        {"specVersion 2", header("SDIF", 8, 2, 1), SDIF_ObsoleteFile},
        {"typesVersion 0", header("SDIF", 8, 3, 0), SDIF_ObsoleteTypes},
        {"specVersion checked before typesVersion", header("SDIF", 8, 2, 0), SDIF_ObsoleteFile},
        {"valid", header("SDIF", 8, 3, 1), SDIF_Ok},
        {"valid with further bytes", header("SDIF", 16, 3, 2), SDIF_Ok},
    };
    for (const Case &c : cases) {
        InputOf sIn(c.bytes);
        EXPECT_EQ(SDIF_ReadGlobalHeader(&sIn.input), c.expected) << c.what;
    }
}

TEST(GlobalHeader, FurtherBytesAreSkipped) {
    // Size 16 puts 8 zero bytes after the versions. If they were not skipped, the frame header
    // read below would start in them and its type would not be 1TRC.
    Bytes bytes = fixture::sdif_header({"SDIF", 16, 3, 1});
    fixture::put_frame(bytes, fixture::track_frame(1.5, {}, 7));
    InputOf sIn(bytes);
    ASSERT_EQ(SDIF_ReadGlobalHeader(&sIn.input), SDIF_Ok);
    SDIF_FrameHeader frame;
    ASSERT_EQ(SDIF_ReadFrameHeader(&frame, &sIn.input), SDIF_Ok);
    EXPECT_TRUE(SDIF_Char4Equal(frame.frameType, "1TRC"));
    EXPECT_EQ(frame.time, 1.5);
    EXPECT_EQ(frame.streamID, 7);
    EXPECT_EQ(frame.matrixCount, 1);
    // 16 bytes for the time, stream ID and matrix count, and 16 for the header of the matrix,
    // which has no rows.
    EXPECT_EQ(frame.size, 16 + 16);
}

TEST(FrameHeader, EndOfDataOnlyAtACleanEnd) {
    Bytes frame;
    fixture::put_frame(frame, fixture::track_frame(0.0, {}));
    struct Case {
        // A frame header is 24 bytes long. Two bytes, less than the frame type, still count as the
        // end of the data, while 10 and 23 bytes reach past the type and are a failed read. With
        // 24 the header is whole, although the matrix it announces is cut off.
        std::size_t length;
        SdifResult expected;
    } cases[] = {{0, SDIF_EndOfData},
                 {2, SDIF_EndOfData},
                 {10, SDIF_ReadFailed},
                 {23, SDIF_ReadFailed},
                 {24, SDIF_Ok}};
    for (const Case &c : cases) {
        InputOf sIn(Bytes(frame.begin(), frame.begin() + c.length));
        SDIF_FrameHeader header;
        EXPECT_EQ(SDIF_ReadFrameHeader(&header, &sIn.input), c.expected) << c.length << " bytes";
    }
}

TEST(FrameBody, SizeBelowSixteenIsTooSmall) {
    fixture::Frame small = fixture::track_frame(0.0, {});
    // The size includes 16 bytes that the header read has already consumed, so 15 would leave -1
    // bytes to skip. Reading the header succeeds all the same; the size is judged by the skip.
    small.size = 15;
    Bytes bytes;
    fixture::put_frame(bytes, small);
    InputOf sIn(bytes);
    SDIF_FrameHeader header;
    ASSERT_EQ(SDIF_ReadFrameHeader(&header, &sIn.input), SDIF_Ok);
    EXPECT_EQ(SDIF_SkipFrameBody(&header, &sIn.input), SDIF_FrameTooSmall);
}

TEST(FrameBody, SkipLandsOnTheNextFrame) {
    fixture::Frame empty = fixture::track_frame(0.0, {});
    empty.matrices.clear();
    empty.type = "1FQ0"; // size 16: nothing to skip
    Bytes bytes;
    fixture::put_frame(bytes, empty);
    fixture::put_frame(bytes, fixture::track_frame(2.0, {{1, 440, 0.5f, 0}}));
    fixture::put_frame(bytes, fixture::track_frame(3.0, {}));
    InputOf sIn(bytes);
    SDIF_FrameHeader header;
    // The three times differ, so each shows which frame the walk stands on. The second frame has a
    // size of 48, of which 32 bytes remain to be skipped: a 16-byte matrix header and four floats.
    for (double expected : {0.0, 2.0, 3.0}) {
        ASSERT_EQ(SDIF_ReadFrameHeader(&header, &sIn.input), SDIF_Ok);
        EXPECT_EQ(header.time, expected);
        ASSERT_EQ(SDIF_SkipFrameBody(&header, &sIn.input), SDIF_Ok);
    }
    EXPECT_EQ(SDIF_ReadFrameHeader(&header, &sIn.input), SDIF_EndOfData);
}

TEST(MatrixHeader, FieldsPassThroughUnchecked) {
    Bytes bytes;
    fixture::put_chars(bytes, "1FQ0");
    fixture::put_i32(bytes, 8);
    // Negative counts come back as they are in the file with the result SDIF_Ok, so a caller has
    // to check rows and columns before calculating with them.
    fixture::put_i32(bytes, -5);
    fixture::put_i32(bytes, INT32_MIN);
    InputOf sIn(bytes);
    SDIF_MatrixHeader header;
    ASSERT_EQ(SDIF_ReadMatrixHeader(&header, &sIn.input), SDIF_Ok);
    EXPECT_TRUE(SDIF_Char4Equal(header.matrixType, "1FQ0"));
    EXPECT_EQ(header.matrixDataType, 8);
    EXPECT_EQ(header.rowCount, -5);
    EXPECT_EQ(header.columnCount, INT32_MIN);
    // 12 of the 16 bytes: the column count is missing.
    Bytes cut(bytes.begin(), bytes.begin() + 12);
    InputOf shortStreamIn(cut);
    EXPECT_EQ(SDIF_ReadMatrixHeader(&header, &shortStreamIn.input), SDIF_ReadFailed);
}

TEST(OpenInput, ReportsOpenAndHeaderFailures) {
    const std::string folder = program::make_folder();
    SDIF_Input stream;
    // After a failure fd is -1, here where nothing was opened and below where the file exists but
    // is empty, so there is nothing left for the caller to close.
    EXPECT_EQ(SDIF_OpenInput((folder + "/missing.sdif").c_str(), &stream), SDIF_SeeErrno);
    EXPECT_EQ(stream.fd, -1);

    const std::string empty = folder + "/empty.sdif";
    ASSERT_TRUE(fixture::write_file(empty, {}));
    EXPECT_EQ(SDIF_OpenInput(empty.c_str(), &stream), SDIF_ReadFailed);
    EXPECT_EQ(stream.fd, -1);

    const std::string valid = folder + "/valid.sdif";
    ASSERT_TRUE(fixture::write_file(valid, fixture::sdif_file({})));
    ASSERT_EQ(SDIF_OpenInput(valid.c_str(), &stream), SDIF_Ok);
    ASSERT_GE(stream.fd, 0);
    SDIF_FrameHeader header;
    // SDIF_OpenInput has already read the global header, so the next read is a frame header; this
    // file has none.
    EXPECT_EQ(SDIF_ReadFrameHeader(&header, &stream), SDIF_EndOfData);
    EXPECT_EQ(SDIF_CloseInput(&stream), SDIF_Ok);
    program::remove_folder(folder);
}

// The frame headers of an input, read and skipped to its end: each header's
// time, then the result that ended the walk.
std::vector<double> walk_headers(SDIF_Input *s) {
    // The result goes in as a negative number, apart from the times, which are not negative in
    // these tests. A clean end, code 7, adds -7, so one comparison of vectors covers both the
    // headers and the way the walk ended.
    std::vector<double> times;
    SDIF_FrameHeader header;
    SdifResult result;
    while ((result = SDIF_ReadFrameHeader(&header, s)) == SDIF_Ok) {
        times.push_back(header.time);
        if (SDIF_SkipFrameBody(&header, s) != SDIF_Ok)
            break;
    }
    times.push_back(-static_cast<double>(result));
    return times;
}

TEST(OpenInput, HeadersAcrossTheReadBufferAsInMemory) {
    // 24-byte headers over more than 1 MiB, after a first frame of 0, 8 or 16
    // bytes of body: the header at the end of the reader's own buffer has 0,
    // 16 or 8 of its bytes there; and cuts in and around it.
    const std::string folder = program::make_folder();
    const std::string path = folder + "/headers.sdif";
    for (std::int32_t shift : {0, 8, 16}) {
        std::vector<fixture::Frame> frames;
        // 50000 headers of 24 bytes are 1.2 million bytes, enough to pass 1 MiB, which is 1048576.
        for (int i = 0; i < 50000; i++) {
            fixture::Frame empty = fixture::track_frame(i, {});
            empty.type = "1FQ0";
            empty.matrices.clear();
            // The first frame claims a body that put_frame does not write; the bytes are inserted
            // below.
            empty.size = i == 0 ? 16 + shift : 16;
            frames.push_back(empty);
        }
        Bytes whole = fixture::sdif_file(frames);
        const Bytes body(static_cast<std::size_t>(shift), 0);
        // The body belongs at 40: 16 bytes of global header and 24 of the first frame's header.
        whole.insert(whole.begin() + 40, body.begin(), body.end()); // the first frame's
        const std::size_t mebibyte = std::size_t{1} << 20;
        // With shift 0 the mebibyte falls between two headers, as 16 + 43690 * 24 = 1048576. A cut
        // there is a clean end; 13 bytes more leave a broken header, and 40 more leave one whole
        // header and 16 bytes of the next.
        for (std::size_t length : {whole.size(), mebibyte, mebibyte + 2, mebibyte + 13, mebibyte + 40}) {
            const Bytes bytes(whole.begin(), whole.begin() + static_cast<long>(length));
            ASSERT_TRUE(fixture::write_file(path, bytes));
            SDIF_Input file;
            ASSERT_EQ(SDIF_OpenInput(path.c_str(), &file), SDIF_Ok);
            InputOf memory(bytes);
            // The input in memory starts at the first byte, while SDIF_OpenInput has passed the
            // global header, so it is read here to bring both to the first frame.
            ASSERT_EQ(SDIF_ReadGlobalHeader(&memory.input), SDIF_Ok);
            EXPECT_EQ(walk_headers(&file), walk_headers(&memory.input))
                << shift << ", " << length << " bytes";
            SDIF_CloseInput(&file);
        }
    }
    program::remove_folder(folder);
}

// Inputs are records of their own: several open at once, read in turns and
// closed in any order, each gives its own bytes.
TEST(Input, SeveralOpenAtOnceKeepTheirOwnState) {
    const std::string folder = program::make_folder();
    std::vector<Bytes> files;
    // The frames' times are 1, 2, 3 in one file and 100, 101, 102 in the other, so a time tells
    // which file it was read from.
    for (double first : {1.0, 100.0}) {
        std::vector<fixture::Frame> frames;
        for (int i = 0; i < 3; i++)
            frames.push_back(fixture::track_frame(first + i, {{1, 440, 0.5f, 0}}));
        files.push_back(fixture::sdif_file(frames));
    }
    SDIF_Input inputs[2];
    ASSERT_TRUE(fixture::write_file(folder + "/a.sdif", files[0]));
    ASSERT_TRUE(fixture::write_file(folder + "/b.sdif", files[1]));
    ASSERT_EQ(SDIF_OpenInput((folder + "/a.sdif").c_str(), &inputs[0]), SDIF_Ok);
    ASSERT_EQ(SDIF_OpenInput((folder + "/b.sdif").c_str(), &inputs[1]), SDIF_Ok);
    InputOf a(files[0]), b(files[1]);
    ASSERT_EQ(SDIF_ReadGlobalHeader(&a.input), SDIF_Ok);
    ASSERT_EQ(SDIF_ReadGlobalHeader(&b.input), SDIF_Ok);
    // Even places read the first file and odd ones the second, which the expected time below
    // relies on.
    SDIF_Input *turns[4] = {&inputs[0], &inputs[1], &a.input, &b.input};
    for (int frame = 0; frame < 3; frame++) {
        // The last round starts at 1, because inputs[0] is closed at the end of the round before.
        for (int i = frame == 2 ? 1 : 0; i < 4; i++) {
            SDIF_FrameHeader header;
            ASSERT_EQ(SDIF_ReadFrameHeader(&header, turns[i]), SDIF_Ok);
            EXPECT_EQ(header.time, (i % 2 == 0 ? 1.0 : 100.0) + frame) << i;
            ASSERT_EQ(SDIF_SkipFrameBody(&header, turns[i]), SDIF_Ok);
        }
        if (frame == 1) {
            EXPECT_EQ(SDIF_CloseInput(&inputs[0]), SDIF_Ok); // the others go on
        }
    }
    SDIF_FrameHeader header;
    for (SDIF_Input *in : {turns[1], turns[2], turns[3]})
        EXPECT_EQ(SDIF_ReadFrameHeader(&header, in), SDIF_EndOfData);
    SDIF_CloseInput(&inputs[1]);
    program::remove_folder(folder);
}

// What an input has read and skipped is its offset, past the end too; a
// look ahead consumes nothing; a file and memory go back to the start.
TEST(Input, OffsetPeekAndRewind) {
    const std::string folder = program::make_folder();
    // From offset 4 on, the byte at offset n holds n - 3, so a value read tells where it came
    // from.
    const Bytes bytes = {'S', 'D', 'I', 'F', 1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(fixture::write_file(folder + "/ten", bytes));
    SDIF_Input file;
    ASSERT_EQ(SDIF_OpenFile((folder + "/ten").c_str(), &file), SDIF_Ok);
    InputOf memory(bytes);
    for (SDIF_Input *in : {&file, &memory.input}) {
        EXPECT_EQ(in->size, 10);
        const unsigned char *ahead = nullptr;
        ASSERT_EQ(SDIF_Peek(in, 4, &ahead), 4u);
        EXPECT_EQ(std::string(ahead, ahead + 4), "SDIF");
        EXPECT_EQ(in->offset, 0);
        unsigned char four[4];
        ASSERT_EQ(SDIF_ReadBytes(four, 4, in), SDIF_Ok);
        EXPECT_EQ(std::string(four, four + 4), "SDIF");
        ASSERT_EQ(SDIF_SkipBytes(in, 2), SDIF_Ok);
        EXPECT_EQ(in->offset, 6);
        // Eight bytes are asked for at offset 6 and four are left; a look ahead gives what there
        // is.
        EXPECT_EQ(SDIF_Peek(in, 8, &ahead), 4u);
        EXPECT_EQ(ahead[0], 3);
        // Skipping past the end succeeds and counts in full; it is the read after it that fails.
        ASSERT_EQ(SDIF_SkipBytes(in, 100), SDIF_Ok);
        EXPECT_EQ(in->offset, 106);
        EXPECT_EQ(SDIF_ReadBytes(four, 1, in), SDIF_ReadFailed);
        EXPECT_TRUE(SDIF_AtEnd(in));
        // 106 - 101 = 5, where the byte is 2. This also shows that the failed read did not move
        // the offset.
        ASSERT_EQ(SDIF_SkipBytes(in, -101), SDIF_Ok);
        ASSERT_EQ(SDIF_ReadBytes(four, 1, in), SDIF_Ok);
        EXPECT_EQ(four[0], 2);
        ASSERT_EQ(SDIF_Rewind(in), SDIF_Ok);
        EXPECT_EQ(in->offset, 0);
        ASSERT_EQ(SDIF_ReadBytes(four, 4, in), SDIF_Ok);
        EXPECT_EQ(std::string(four, four + 4), "SDIF");
        // The offset is 4 here, so going back 5 would lead before the start.
        EXPECT_EQ(SDIF_SkipBytes(in, -5), SDIF_SkipFailed);
    }
    SDIF_CloseInput(&file);
    program::remove_folder(folder);
}

// Inputs alongside one open file read it at offsets of their own, across
// their buffers, while the file's own input goes on from where it stands.
TEST(Input, AlongsideReadsTheSameFileAtItsOwnOffset) {
    const std::string folder = program::make_folder();
    // Three buffers and 5 bytes, so that the steps below cross from one buffer into the next. The
    // pattern repeats after 251 bytes, so an offset that is a few bytes off gives another value.
    Bytes bytes(3 * SDIF_InputBufferBytes + 5);
    for (std::size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<unsigned char>(i * 7 % 251);
    ASSERT_TRUE(fixture::write_file(folder + "/big", bytes));
    SDIF_Input file, aside, pipe;
    ASSERT_EQ(SDIF_OpenFile((folder + "/big").c_str(), &file), SDIF_Ok);
    ASSERT_EQ(SDIF_OpenAlongside(&file, &aside), SDIF_Ok);
    InputOf memory(bytes);
    // An input over memory has no open file that a second one could read alongside.
    EXPECT_EQ(SDIF_OpenAlongside(&memory.input, &pipe), SDIF_SkipFailed);
    EXPECT_EQ(aside.size, file.size);
    const auto byte_at = [&](std::size_t at) { return static_cast<int>(at * 7 % 251); };
    unsigned char one;
    // (input, bytes to skip before reading one)
    const std::pair<SDIF_Input *, std::size_t> steps[] = {
        {&file, 10},  {&aside, SDIF_InputBufferBytes + 3}, {&file, 0},
        {&aside, 0},  {&file, 2 * SDIF_InputBufferBytes},  {&aside, SDIF_InputBufferBytes - 1},
        {&file, 100}, {&aside, 2}};
    // The offsets expected, kept apart from the inputs' own: at[0] for file and at[1] for aside.
    // After file has read byte 10, aside moves on by more than a buffer, and file must still read
    // byte 11 next.
    std::size_t at[2] = {0, 0};
    for (const auto &[in, skip] : steps) {
        std::size_t &offset = at[in == &aside];
        ASSERT_EQ(SDIF_SkipBytes(in, static_cast<long>(skip)), SDIF_Ok);
        offset += skip;
        ASSERT_EQ(SDIF_ReadBytes(&one, 1, in), SDIF_Ok) << offset;
        EXPECT_EQ(one, byte_at(offset)) << offset;
        offset++;
        EXPECT_EQ(in->offset, static_cast<std::int64_t>(offset));
    }
    ASSERT_EQ(SDIF_Rewind(&aside), SDIF_Ok);
    ASSERT_EQ(SDIF_ReadBytes(&one, 1, &aside), SDIF_Ok);
    EXPECT_EQ(one, byte_at(0));
    // One byte has been read since the rewind, so this skip ends one byte past the end.
    ASSERT_EQ(SDIF_SkipBytes(&aside, static_cast<long>(bytes.size())), SDIF_Ok);
    EXPECT_EQ(SDIF_ReadBytes(&one, 1, &aside), SDIF_ReadFailed);
    EXPECT_TRUE(SDIF_AtEnd(&aside));
    EXPECT_EQ(SDIF_CloseInput(&aside), SDIF_Ok);
    // Closing the one alongside leaves the file open.
    ASSERT_EQ(SDIF_ReadBytes(&one, 1, &file), SDIF_Ok);
    EXPECT_EQ(one, byte_at(at[0]));
    EXPECT_EQ(SDIF_CloseInput(&file), SDIF_Ok);
    program::remove_folder(folder);
}

// A FIFO is read once: skips read through, the end is no error, and it
// cannot go back.
TEST(Input, AFifoSkipsByReading) {
    const std::string folder = program::make_folder();
    const std::string fifo = folder + "/ff";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer is started first, as opening a FIFO for reading waits until it is also opened for
    // writing.
    const int writer = program::start_writer(fifo, std::string(3000, 'x') + "end");
    SDIF_Input in;
    ASSERT_EQ(SDIF_OpenFile(fifo.c_str(), &in), SDIF_Ok);
    EXPECT_TRUE(in.cannotSeek);
    EXPECT_EQ(in.size, -1);
    ASSERT_EQ(SDIF_SkipBytes(&in, 3000), SDIF_Ok);
    // Reading exactly "end" shows that the skip consumed the 3000 bytes before it and no more.
    unsigned char three[3];
    ASSERT_EQ(SDIF_ReadBytes(three, 3, &in), SDIF_Ok);
    EXPECT_EQ(std::string(three, three + 3), "end");
    // Only the three bytes just read were left, so this skip meets the end at once and still
    // succeeds, as it does for a file.
    EXPECT_EQ(SDIF_SkipBytes(&in, 10), SDIF_Ok);
    EXPECT_EQ(SDIF_SkipBytes(&in, -1), SDIF_SkipFailed);
    EXPECT_EQ(SDIF_Rewind(&in), SDIF_SkipFailed);
    EXPECT_EQ(SDIF_CloseInput(&in), SDIF_Ok);
    program::end_writer(writer);
    program::remove_folder(folder);
}

TEST(Char4Equal, ComparesAllFourBytes) {
    EXPECT_TRUE(SDIF_Char4Equal("1TRC", "1TRC"));
    // The strings differ in the last byte here and in the first below, so a comparison that left
    // out either end would be noticed.
    EXPECT_FALSE(SDIF_Char4Equal("1TRC", "1TRD"));
    EXPECT_FALSE(SDIF_Char4Equal("1TRC", "0TRC"));
}

} // namespace
