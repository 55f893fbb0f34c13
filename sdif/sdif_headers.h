// SDIF headers: opening a file and validating its global header, reading
// frame and matrix headers, skipping unwanted frames, closing the file.
#pragma once

#include <cstdint>
#include <cstring>

#include "sdif_read.h"
#include "sdif_result.h"

// The fields of the global header after its signature.
struct SDIF_GlobalHeader {
    std::int32_t size; // bytes after this field: the two versions and any further bytes
    std::int32_t specVersion;
    std::int32_t typesVersion;
};

// The 24 bytes that open every frame.
struct SDIF_FrameHeader {
    char frameType[4]; // signature such as "1TRC", not terminated
    std::int32_t size; // bytes after this field: 16 plus all matrices
    double time;       // seconds
    std::int32_t streamID;
    std::int32_t matrixCount;
};

// The 16 bytes that open every matrix; its rows follow directly.
struct SDIF_MatrixHeader {
    char matrixType[4];          // signature, not terminated
    std::int32_t matrixDataType; // 4 is the 32-bit IEEE float
    std::int32_t rowCount;
    std::int32_t columnCount;
};

// Opens path and validates its global header. Returns SDIF_Ok with *input
// positioned at the first frame header; SDIF_SeeErrno when the file cannot
// be opened; else the code of SDIF_ReadGlobalHeader, with *input closed.
SdifResult SDIF_OpenInput(const char *path, SDIF_Input *input);

// Validates the global header and skips its further bytes. Returns SDIF_Ok;
// SDIF_ReadFailed when it is cut short; SDIF_BadHeader for a wrong signature,
// a size that is no multiple of 8, below 8 or not skippable; SDIF_ObsoleteFile
// for a specVersion other than 3; SDIF_ObsoleteTypes for typesVersion below 1.
SdifResult SDIF_ReadGlobalHeader(SDIF_Input *input);

// SDIF_ReadGlobalHeader, storing the fields in *header on SDIF_Ok.
SdifResult SDIF_ReadGlobalHeaderFields(SDIF_Input *input, SDIF_GlobalHeader *header);

// True when the input's next four bytes are the signature "SDIF", which an
// SDIF file begins with; nothing is consumed.
bool SDIF_StartsAsSdif(SDIF_Input *input);

// Reads a frame header; no field is validated. Returns SDIF_Ok; SDIF_EndOfData
// when the signature cannot be read and the input is at its end; else
// SDIF_ReadFailed.
SdifResult SDIF_ReadFrameHeader(SDIF_FrameHeader *header, SDIF_Input *input);

// Skips the unread body of the frame whose header was just read. Returns
// SDIF_Ok; SDIF_FrameTooSmall when its size is below 16; SDIF_SkipFailed when
// the seek fails.
SdifResult SDIF_SkipFrameBody(const SDIF_FrameHeader *header, SDIF_Input *input);

// Reads a matrix header; no field is validated. Returns SDIF_Ok or
// SDIF_ReadFailed.
SdifResult SDIF_ReadMatrixHeader(SDIF_MatrixHeader *header, SDIF_Input *input);

// Decode the bytes of a frame header (SDIF_FrameHeaderBytes) and of a matrix
// header (SDIF_MatrixHeaderBytes) as they stand in the file.
void SDIF_DecodeFrameHeader(const unsigned char *bytes, SDIF_FrameHeader *header);
void SDIF_DecodeMatrixHeader(const unsigned char *bytes, SDIF_MatrixHeader *header);

// Returns true when the four bytes of the two signatures are equal. Inline,
// since every frame of a file is tested with it.
inline bool SDIF_Char4Equal(const char a[4], const char b[4]) {
    return std::memcmp(a, b, 4) == 0;
}
