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

SdifResult SDIF_OpenInput(const char *path, SDIF_Input *input) {
    if (SDIF_OpenFile(path, input) != SDIF_Ok)
        return SDIF_SeeErrno;
    const SdifResult result = SDIF_ReadGlobalHeader(input);
    if (result != SDIF_Ok)
        SDIF_CloseInput(input);
    return result;
}

SdifResult SDIF_ReadGlobalHeader(SDIF_Input *input) {
    SDIF_GlobalHeader header;
    return SDIF_ReadGlobalHeaderFields(input, &header);
}

SdifResult SDIF_ReadGlobalHeaderFields(SDIF_Input *input, SDIF_GlobalHeader *header) {
    char signature[4];
    SdifResult result = SDIF_ReadBytes(signature, 4, input);
    if (result != SDIF_Ok)
        return result;
    if (!SDIF_Char4Equal(signature, "SDIF"))
        return SDIF_BadHeader;
    std::int32_t size;
    if ((result = SDIF_Read4(&size, 1, input)) != SDIF_Ok)
        return result;
    if (size % 8 != 0)
        return SDIF_BadHeader; // the header is padded to 8 bytes
    if (size < 8)
        return SDIF_BadHeader; // too small for the two versions
    std::int32_t versions[2];
    if ((result = SDIF_Read4(versions, 2, input)) != SDIF_Ok)
        return result;
    if (versions[0] != SDIF_SpecVersion)
        return SDIF_ObsoleteFile;
    if (versions[1] < 1)
        return SDIF_ObsoleteTypes;
    if (size > 8 && SDIF_SkipBytes(input, long{size} - 8) != SDIF_Ok)
        return SDIF_BadHeader;
    *header = {size, versions[0], versions[1]};
    return SDIF_Ok;
}

bool SDIF_StartsAsSdif(SDIF_Input *input) {
    const unsigned char *head = nullptr;
    return SDIF_Peek(input, 4, &head) == 4 && std::memcmp(head, "SDIF", 4) == 0;
}

// The fields after the signature are read with one block read and decoded
// one by one: a read that ends among them fails as the first field read
// that it cuts would.
SdifResult SDIF_ReadFrameHeader(SDIF_FrameHeader *header, SDIF_Input *input) {
    if (const unsigned char *buffered = SDIF_TakeBuffered(input, SDIF_FrameHeaderBytes)) {
        SDIF_DecodeFrameHeader(buffered, header);
        return SDIF_Ok;
    }
    unsigned char bytes[SDIF_FrameHeaderBytes];
    if (SDIF_ReadBytes(bytes, 4, input) != SDIF_Ok)
        return SDIF_AtEnd(input) ? SDIF_EndOfData : SDIF_ReadFailed;
    if (SDIF_ReadBytes(bytes + 4, sizeof bytes - 4, input) != SDIF_Ok)
        return SDIF_ReadFailed;
    SDIF_DecodeFrameHeader(bytes, header);
    return SDIF_Ok;
}

SdifResult SDIF_SkipFrameBody(const SDIF_FrameHeader *header, SDIF_Input *input) {
    const std::int64_t unread = std::int64_t{header->size} - SDIF_FrameFixedBytes;
    if (unread < 0)
        return SDIF_FrameTooSmall;
    return SDIF_SkipBytes(input, static_cast<long>(unread));
}

SdifResult SDIF_ReadMatrixHeader(SDIF_MatrixHeader *header, SDIF_Input *input) {
    if (const unsigned char *buffered = SDIF_TakeBuffered(input, SDIF_MatrixHeaderBytes)) {
        SDIF_DecodeMatrixHeader(buffered, header);
        return SDIF_Ok;
    }
    unsigned char bytes[SDIF_MatrixHeaderBytes];
    if (SDIF_ReadBytes(bytes, sizeof bytes, input) != SDIF_Ok)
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

