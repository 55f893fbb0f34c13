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

#include "sdif_read.h"

namespace {

// Bytes of a frame body that its size field always covers: time, streamID
// and matrixCount.
constexpr std::int64_t kFrameFixedBytes = 16;

} // namespace

SdifResult SDIF_OpenInput(const char *path, std::FILE **stream) {
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return SDIF_SeeErrno;
    const SdifResult result = SDIF_ReadGlobalHeader(file);
    if (result != SDIF_Ok) {
        std::fclose(file);
        return result;
    }
    *stream = file;
    return SDIF_Ok;
}

SdifResult SDIF_ReadGlobalHeader(std::FILE *stream) {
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
    if (versions[0] != 3)
        return SDIF_ObsoleteFile;
    if (versions[1] < 1)
        return SDIF_ObsoleteTypes;
    if (size == 8)
        return SDIF_Ok;
    if (SDIF_SkipBytes(stream, long{size} - 8) != SDIF_Ok)
        return SDIF_BadHeader;
    return SDIF_Ok;
}

SdifResult SDIF_ReadFrameHeader(SDIF_FrameHeader *header, std::FILE *stream) {
    if (SDIF_ReadBytes(header->frameType, 4, stream) != SDIF_Ok)
        return std::feof(stream) ? SDIF_EndOfData : SDIF_ReadFailed;
    SdifResult result;
    if ((result = SDIF_Read4(&header->size, 1, stream)) != SDIF_Ok)
        return result;
    if ((result = SDIF_Read8(&header->time, 1, stream)) != SDIF_Ok)
        return result;
    if ((result = SDIF_Read4(&header->streamID, 1, stream)) != SDIF_Ok)
        return result;
    return SDIF_Read4(&header->matrixCount, 1, stream);
}

SdifResult SDIF_SkipFrameBody(const SDIF_FrameHeader *header, std::FILE *stream) {
    const std::int64_t unread = std::int64_t{header->size} - kFrameFixedBytes;
    if (unread < 0)
        return SDIF_FrameTooSmall;
    return SDIF_SkipBytes(stream, static_cast<long>(unread));
}

SdifResult SDIF_ReadMatrixHeader(SDIF_MatrixHeader *header, std::FILE *stream) {
    const SdifResult result = SDIF_ReadBytes(header->matrixType, 4, stream);
    if (result != SDIF_Ok)
        return result;
    std::int32_t fields[3];
    if (SDIF_Read4(fields, 3, stream) != SDIF_Ok)
        return SDIF_ReadFailed;
    header->matrixDataType = fields[0];
    header->rowCount = fields[1];
    header->columnCount = fields[2];
    return SDIF_Ok;
}

SdifResult SDIF_CloseInput(std::FILE *stream) {
    return std::fclose(stream) == 0 ? SDIF_Ok : SDIF_SeeErrno;
}

bool SDIF_Char4Equal(const char a[4], const char b[4]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}
