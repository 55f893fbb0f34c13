// Unit tests of the SDIF reader on streams of known bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "program_run.h"
#include "sdif.h"
#include "sdif_bytes.h"
#include "sdif_fixture.h"

using fixture::Bytes;
using fixture::stream_of;

namespace {

TEST(ErrorText, EveryCodeHasItsText) {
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

TEST(Platform, CheckPasses) {
    EXPECT_EQ(SDIF_CheckPlatform(), SDIF_Ok);
}

TEST(Read4, DecodesBigEndianFloatAndInt) {
    std::FILE *s = stream_of({0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03});
    float f = 0;
    std::int32_t i = 0;
    ASSERT_EQ(SDIF_Read4(&f, 1, s), SDIF_Ok);
    ASSERT_EQ(SDIF_Read4(&i, 1, s), SDIF_Ok);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(i, 3);
    std::fclose(s);
}

TEST(Read8, DecodesBigEndianDouble) {
    std::FILE *s = stream_of({0x40, 0x40, 0, 0, 0, 0, 0, 0});
    double d = 0;
    ASSERT_EQ(SDIF_Read8(&d, 1, s), SDIF_Ok);
    EXPECT_EQ(d, 32.0);
    std::fclose(s);
}

TEST(Read4, ChunksLongRequestsIntoConsecutivePositions) {
    Bytes bytes;
    for (std::int32_t i = 0; i < 1025; i++)
        fixture::put_i32(bytes, i * 7 - 100);
    std::FILE *s = stream_of(bytes);
    std::vector<std::int32_t> values(1025, 0);
    ASSERT_EQ(SDIF_Read4(values.data(), values.size(), s), SDIF_Ok);
    for (std::int32_t i = 0; i < 1025; i++)
        ASSERT_EQ(values[i], i * 7 - 100) << i;
    EXPECT_EQ(std::fgetc(s), EOF);
    std::fclose(s);
}

TEST(Read8, ChunksLongRequestsIntoConsecutivePositions) {
    Bytes bytes;
    for (int i = 0; i < 1100; i++)
        fixture::put_f64(bytes, i * 0.5);
    std::FILE *s = stream_of(bytes);
    std::vector<double> values(1100, -1);
    ASSERT_EQ(SDIF_Read8(values.data(), values.size(), s), SDIF_Ok);
    for (int i = 0; i < 1100; i++)
        ASSERT_EQ(values[i], i * 0.5) << i;
    std::fclose(s);
}

TEST(Read4Raw, KeepsFileBytesAndCountsCompleteItems) {
    std::FILE *s = stream_of({0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x41, 0x20});
    unsigned char buffer[12] = {};
    std::size_t items = 99;
    EXPECT_EQ(SDIF_Read4Raw(buffer, 3, &items, s), SDIF_ReadFailed);
    EXPECT_EQ(items, 2u);
    EXPECT_EQ(bytes_to_f32_be(buffer), 1.0f);
    EXPECT_EQ(bytes_to_f32_be(buffer + 4), -2.0f);
    std::fclose(s);
    s = stream_of({0x41, 0x20, 0x00, 0x00});
    EXPECT_EQ(SDIF_Read4Raw(buffer, 1, &items, s), SDIF_Ok);
    EXPECT_EQ(items, 1u);
    EXPECT_EQ(bytes_to_f32_be(buffer), 10.0f);
    std::fclose(s);
}

TEST(ShortReads, GiveReadFailedNeverEndOfData) {
    struct Case {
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
        std::FILE *s = stream_of(Bytes(c.available, 0x11));
        std::vector<unsigned char> buffer(c.items * 8);
        SdifResult result = c.width == 1   ? SDIF_ReadBytes(buffer.data(), c.items, s)
                            : c.width == 4 ? SDIF_Read4(buffer.data(), c.items, s)
                                           : SDIF_Read8(buffer.data(), c.items, s);
        EXPECT_EQ(result, SDIF_ReadFailed) << c.available << " bytes, width " << c.width;
        std::fclose(s);
    }
}

TEST(ZeroItems, ReadNothing) {
    std::FILE *s = stream_of({});
    EXPECT_EQ(SDIF_Read4(nullptr, 0, s), SDIF_Ok);
    EXPECT_EQ(SDIF_Read8(nullptr, 0, s), SDIF_Ok);
    EXPECT_EQ(SDIF_ReadBytes(nullptr, 0, s), SDIF_Ok);
    std::fclose(s);
}

TEST(GlobalHeader, ChecksInOrder) {
    struct Case {
        const char *what;
        Bytes bytes;
        SdifResult expected;
    };
    auto header = [](std::string sig, std::int32_t size, std::int32_t version, std::int32_t types) {
        return fixture::sdif_header({sig, size, version, types});
    };
    auto cut = [](Bytes bytes, std::size_t n) {
        bytes.resize(n);
        return bytes;
    };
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
        std::FILE *s = stream_of(c.bytes);
        EXPECT_EQ(SDIF_ReadGlobalHeader(s), c.expected) << c.what;
        std::fclose(s);
    }
}

TEST(GlobalHeader, FurtherBytesAreSkipped) {
    Bytes bytes = fixture::sdif_header({"SDIF", 16, 3, 1});
    fixture::put_frame(bytes, fixture::track_frame(1.5, {}, 7));
    std::FILE *s = stream_of(bytes);
    ASSERT_EQ(SDIF_ReadGlobalHeader(s), SDIF_Ok);
    SDIF_FrameHeader frame;
    ASSERT_EQ(SDIF_ReadFrameHeader(&frame, s), SDIF_Ok);
    EXPECT_TRUE(SDIF_Char4Equal(frame.frameType, "1TRC"));
    EXPECT_EQ(frame.time, 1.5);
    EXPECT_EQ(frame.streamID, 7);
    EXPECT_EQ(frame.matrixCount, 1);
    EXPECT_EQ(frame.size, 16 + 16);
    std::fclose(s);
}

TEST(FrameHeader, EndOfDataOnlyAtACleanEnd) {
    Bytes frame;
    fixture::put_frame(frame, fixture::track_frame(0.0, {}));
    struct Case {
        std::size_t length;
        SdifResult expected;
    } cases[] = {{0, SDIF_EndOfData},
                 {2, SDIF_EndOfData},
                 {10, SDIF_ReadFailed},
                 {23, SDIF_ReadFailed},
                 {24, SDIF_Ok}};
    for (const Case &c : cases) {
        std::FILE *s = stream_of(Bytes(frame.begin(), frame.begin() + c.length));
        SDIF_FrameHeader header;
        EXPECT_EQ(SDIF_ReadFrameHeader(&header, s), c.expected) << c.length << " bytes";
        std::fclose(s);
    }
}

TEST(FrameBody, SizeBelowSixteenIsTooSmall) {
    fixture::Frame small = fixture::track_frame(0.0, {});
    small.size = 15;
    Bytes bytes;
    fixture::put_frame(bytes, small);
    std::FILE *s = stream_of(bytes);
    SDIF_FrameHeader header;
    ASSERT_EQ(SDIF_ReadFrameHeader(&header, s), SDIF_Ok);
    EXPECT_EQ(SDIF_SkipFrameBody(&header, s), SDIF_FrameTooSmall);
    std::fclose(s);
}

TEST(FrameBody, SkipLandsOnTheNextFrame) {
    fixture::Frame empty = fixture::track_frame(0.0, {});
    empty.matrices.clear();
    empty.type = "1FQ0"; // size 16: nothing to skip
    Bytes bytes;
    fixture::put_frame(bytes, empty);
    fixture::put_frame(bytes, fixture::track_frame(2.0, {{1, 440, 0.5f, 0}}));
    fixture::put_frame(bytes, fixture::track_frame(3.0, {}));
    std::FILE *s = stream_of(bytes);
    SDIF_FrameHeader header;
    for (double expected : {0.0, 2.0, 3.0}) {
        ASSERT_EQ(SDIF_ReadFrameHeader(&header, s), SDIF_Ok);
        EXPECT_EQ(header.time, expected);
        ASSERT_EQ(SDIF_SkipFrameBody(&header, s), SDIF_Ok);
    }
    EXPECT_EQ(SDIF_ReadFrameHeader(&header, s), SDIF_EndOfData);
    std::fclose(s);
}

TEST(MatrixHeader, FieldsPassThroughUnchecked) {
    Bytes bytes;
    fixture::put_chars(bytes, "1FQ0");
    fixture::put_i32(bytes, 8);
    fixture::put_i32(bytes, -5);
    fixture::put_i32(bytes, INT32_MIN);
    std::FILE *s = stream_of(bytes);
    SDIF_MatrixHeader header;
    ASSERT_EQ(SDIF_ReadMatrixHeader(&header, s), SDIF_Ok);
    EXPECT_TRUE(SDIF_Char4Equal(header.matrixType, "1FQ0"));
    EXPECT_EQ(header.matrixDataType, 8);
    EXPECT_EQ(header.rowCount, -5);
    EXPECT_EQ(header.columnCount, INT32_MIN);
    std::rewind(s);
    Bytes cut(bytes.begin(), bytes.begin() + 12);
    std::FILE *shortStream = stream_of(cut);
    EXPECT_EQ(SDIF_ReadMatrixHeader(&header, shortStream), SDIF_ReadFailed);
    std::fclose(shortStream);
    std::fclose(s);
}

TEST(OpenInput, ReportsOpenAndHeaderFailures) {
    const std::string folder = program::make_folder();
    std::FILE *stream = nullptr;
    EXPECT_EQ(SDIF_OpenInput((folder + "/missing.sdif").c_str(), &stream), SDIF_SeeErrno);
    EXPECT_EQ(stream, nullptr);

    const std::string empty = folder + "/empty.sdif";
    ASSERT_TRUE(fixture::write_file(empty, {}));
    EXPECT_EQ(SDIF_OpenInput(empty.c_str(), &stream), SDIF_ReadFailed);
    EXPECT_EQ(stream, nullptr);

    const std::string valid = folder + "/valid.sdif";
    ASSERT_TRUE(fixture::write_file(valid, fixture::sdif_file({})));
    ASSERT_EQ(SDIF_OpenInput(valid.c_str(), &stream), SDIF_Ok);
    ASSERT_NE(stream, nullptr);
    SDIF_FrameHeader header;
    EXPECT_EQ(SDIF_ReadFrameHeader(&header, stream), SDIF_EndOfData);
    EXPECT_EQ(SDIF_CloseInput(stream), SDIF_Ok);
    program::remove_folder(folder);
}

// The frame headers of an input, read and skipped to its end: each header's
// time, then the result that ended the walk.
std::vector<double> walk_headers(std::FILE *s) {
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

TEST(OpenInput, HeadersAcrossTheReadBufferAsThroughAStream) {
    // 24-byte headers over more than 1 MiB, after a first frame of 0, 8 or 16
    // bytes of body: the header at the end of the reader's own buffer has 0,
    // 16 or 8 of its bytes there; and cuts in and around it.
    const std::string folder = program::make_folder();
    const std::string path = folder + "/headers.sdif";
    for (std::int32_t shift : {0, 8, 16}) {
        std::vector<fixture::Frame> frames;
        for (int i = 0; i < 50000; i++) {
            fixture::Frame empty = fixture::track_frame(i, {});
            empty.type = "1FQ0";
            empty.matrices.clear();
            empty.size = i == 0 ? 16 + shift : 16;
            frames.push_back(empty);
        }
        Bytes whole = fixture::sdif_file(frames);
        const Bytes body(static_cast<std::size_t>(shift), 0);
        whole.insert(whole.begin() + 40, body.begin(), body.end()); // the first frame's
        const std::size_t mebibyte = std::size_t{1} << 20;
        for (std::size_t length : {whole.size(), mebibyte, mebibyte + 2, mebibyte + 13, mebibyte + 40}) {
            const Bytes bytes(whole.begin(), whole.begin() + static_cast<long>(length));
            ASSERT_TRUE(fixture::write_file(path, bytes));
            std::FILE *raw = nullptr;
            ASSERT_EQ(SDIF_OpenInput(path.c_str(), &raw), SDIF_Ok);
            std::FILE *stream = stream_of(bytes);
            ASSERT_EQ(SDIF_ReadGlobalHeader(stream), SDIF_Ok);
            EXPECT_EQ(walk_headers(raw), walk_headers(stream)) << shift << ", " << length << " bytes";
            std::fclose(stream);
            SDIF_CloseInput(raw);
        }
    }
    program::remove_folder(folder);
}

TEST(Char4Equal, ComparesAllFourBytes) {
    EXPECT_TRUE(SDIF_Char4Equal("1TRC", "1TRC"));
    EXPECT_FALSE(SDIF_Char4Equal("1TRC", "1TRD"));
    EXPECT_FALSE(SDIF_Char4Equal("1TRC", "0TRC"));
}

} // namespace
