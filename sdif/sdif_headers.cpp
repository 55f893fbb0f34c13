// SDIF headers.
//
// Format notes (all numbers big-endian):
//   global header  "SDIF", size (int32, a multiple of 8, at least 8),
//                  specVersion (int32, 3), typesVersion (int32, at least 1),
//                  then size - 8 further bytes, skipped unread;
//   frame header   frameType (4 chars), size (int32), time (float64),
//                  streamID (int32), matrixCount (int32);
//   matrix header  matrixType (4 chars), matrixDataType, rowCount,
//                  columnCount (int32 each), then the rows.
#include "sdif_headers.h"

#include <cstring>

#include "sdif_bytes.h"
#include "sdif_format.h"
#include "sdif_read.h"

SdifResult SDIF_OpenInput(const char *path, std::FILE **stream) {
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return SDIF_SeeErrno;
    SDIF_TakeRawInput(file);
    const SdifResult result = SDIF_ReadGlobalHeader(file);
    if (result != SDIF_Ok) {
        SDIF_CloseInput(file);
        return result;
    }
    *stream = file;
    return SDIF_Ok;
}

SdifResult SDIF_OpenStream(const char *path, std::FILE **stream) {
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return SDIF_SeeErrno;
    SDIF_TakeInput(file);
    *stream = file;
    return SDIF_Ok;
}

SdifResult SDIF_ReadGlobalHeader(std::FILE *stream) {
    SDIF_GlobalHeader header;
    return SDIF_ReadGlobalHeaderFields(stream, &header);
}

SdifResult SDIF_ReadGlobalHeaderFields(std::FILE *stream, SDIF_GlobalHeader *header) {
    char signature[4];
    SdifResult result = SDIF_ReadBytes(signature, 4, stream);
    if (result != SDIF_Ok)
        return result;
    if (!SDIF_Char4Equal(signature, "SDIF"))
        return SDIF_BadHeader;
    std::int32_t size;
    if ((result = SDIF_Read4(&size, 1, stream)) != SDIF_Ok)
        return result;
    if (size % 8 != 0)
        return SDIF_BadHeader; // the header is padded to 8 bytes
    if (size < 8)
        return SDIF_BadHeader; // too small for the two versions
    std::int32_t versions[2];
    if ((result = SDIF_Read4(versions, 2, stream)) != SDIF_Ok)
        return result;
    if (versions[0] != SDIF_SpecVersion)
        return SDIF_ObsoleteFile;
    if (versions[1] < 1)
        return SDIF_ObsoleteTypes;
    if (size > 8 && SDIF_SkipBytes(stream, long{size} - 8) != SDIF_Ok)
        return SDIF_BadHeader;
    *header = {size, versions[0], versions[1]};
    return SDIF_Ok;
}

// The fields after the signature are read with one block read and decoded
// one by one: a read that ends among them fails as the first field read
// that it cuts would.
SdifResult SDIF_ReadFrameHeader(SDIF_FrameHeader *header, std::FILE *stream) {
    if (const unsigned char *buffered = SDIF_TakeBuffered(stream, SDIF_FrameHeaderBytes)) {
        SDIF_DecodeFrameHeader(buffered, header);
        return SDIF_Ok;
    }
    unsigned char bytes[SDIF_FrameHeaderBytes];
    if (SDIF_ReadBytes(bytes, 4, stream) != SDIF_Ok)
        return SDIF_AtEnd(stream) ? SDIF_EndOfData : SDIF_ReadFailed;
    if (SDIF_ReadBytes(bytes + 4, sizeof bytes - 4, stream) != SDIF_Ok)
        return SDIF_ReadFailed;
    SDIF_DecodeFrameHeader(bytes, header);
    return SDIF_Ok;
}

SdifResult SDIF_SkipFrameBody(const SDIF_FrameHeader *header, std::FILE *stream) {
    const std::int64_t unread = std::int64_t{header->size} - SDIF_FrameFixedBytes;
    if (unread < 0)
        return SDIF_FrameTooSmall;
    return SDIF_SkipBytes(stream, static_cast<long>(unread));
}

SdifResult SDIF_ReadMatrixHeader(SDIF_MatrixHeader *header, std::FILE *stream) {
    if (const unsigned char *buffered = SDIF_TakeBuffered(stream, SDIF_MatrixHeaderBytes)) {
        SDIF_DecodeMatrixHeader(buffered, header);
        return SDIF_Ok;
    }
    unsigned char bytes[SDIF_MatrixHeaderBytes];
    if (SDIF_ReadBytes(bytes, sizeof bytes, stream) != SDIF_Ok)
        return SDIF_ReadFailed;
    SDIF_DecodeMatrixHeader(bytes, header);
    return SDIF_Ok;
}

void SDIF_DecodeFrameHeader(const unsigned char *bytes, SDIF_FrameHeader *header) {
    std::memcpy(header->frameType, bytes, 4);
    header->size = bytes_to_i32_be(bytes + 4);
    header->time = bytes_to_f64_be(bytes + 8);
    header->streamID = bytes_to_i32_be(bytes + 16);
    header->matrixCount = bytes_to_i32_be(bytes + 20);
}

void SDIF_DecodeMatrixHeader(const unsigned char *bytes, SDIF_MatrixHeader *header) {
    std::memcpy(header->matrixType, bytes, 4);
    header->matrixDataType = bytes_to_i32_be(bytes + 4);
    header->rowCount = bytes_to_i32_be(bytes + 8);
    header->columnCount = bytes_to_i32_be(bytes + 12);
}

SdifResult SDIF_CloseInput(std::FILE *stream) {
    SDIF_ReleaseInput(stream);
    return std::fclose(stream) == 0 ? SDIF_Ok : SDIF_SeeErrno;
}

