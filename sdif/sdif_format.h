// What the SDIF format itself fixes, for every reader and writer of the
// project: header sizes, matrix data types, the 8-byte padding of matrix
// data, and the choice of the stream a tool reads.
#pragma once

#include <cstdint>

// The specVersion of the files this library reads and writes.
inline constexpr std::int32_t SDIF_SpecVersion = 3;

// A frame header: frameType, size, time, streamID, matrixCount. The size
// counts the bytes after itself: the 16 of time, streamID and matrixCount,
// then the matrices.
inline constexpr std::int64_t SDIF_FrameHeaderBytes = 24;
inline constexpr std::int64_t SDIF_FrameFixedBytes = 16;

// A matrix header: matrixType, matrixDataType, rowCount, columnCount.
inline constexpr std::int64_t SDIF_MatrixHeaderBytes = 16;

// Matrix data types. The low byte is the width of one element in bytes.
inline constexpr std::int32_t SDIF_Float32 = 0x0004;
inline constexpr std::int32_t SDIF_Float64 = 0x0008;
inline constexpr std::int32_t SDIF_Int8 = 0x0101;
inline constexpr std::int32_t SDIF_Int16 = 0x0102;
inline constexpr std::int32_t SDIF_Int32 = 0x0104;
inline constexpr std::int32_t SDIF_Int64 = 0x0108;
inline constexpr std::int32_t SDIF_UInt8 = 0x0201;
inline constexpr std::int32_t SDIF_UInt16 = 0x0202;
inline constexpr std::int32_t SDIF_UInt32 = 0x0204;
inline constexpr std::int32_t SDIF_UInt64 = 0x0208;
inline constexpr std::int32_t SDIF_Text = 0x0301; // UTF-8, one byte per element

// Returns the width in bytes of one element of dataType, or 0 for a data
// type the format does not define.
inline int SDIF_ElementBytes(std::int32_t dataType) {
    switch (dataType) {
    case SDIF_Float32:
    case SDIF_Float64:
    case SDIF_Int8:
    case SDIF_Int16:
    case SDIF_Int32:
    case SDIF_Int64:
    case SDIF_UInt8:
    case SDIF_UInt16:
    case SDIF_UInt32:
    case SDIF_UInt64:
    case SDIF_Text:
        return dataType & 0xFF;
    default:
        return 0;
    }
}

// Matrix data is padded with zero bytes to a multiple of 8. Returns the
// padding after dataBytes bytes of data.
inline std::int64_t SDIF_PaddingBytes(std::int64_t dataBytes) {
    return (8 - dataBytes % 8) % 8;
}

// Returns the data bytes of a matrix, padding included, for counts of at
// least 0 and an element width of 1 to 8; a size beyond any file (more than
// 2^62 bytes) is returned as INT64_MAX instead of overflowing.
inline std::int64_t SDIF_PaddedDataBytes(std::int32_t rows, std::int32_t columns, int width) {
    const std::int64_t elements = std::int64_t{rows} * columns; // below 2^62
    if (elements > (std::int64_t{1} << 62) / width)
        return INT64_MAX;
    const std::int64_t bytes = elements * width;
    return bytes + SDIF_PaddingBytes(bytes);
}

// The stream a tool reads: the stream of the first frame it wants, chosen
// when that frame is met; a frame of stream -1 leaves the choice open.
// Returns true when streamID is the chosen stream, choosing it when none is
// chosen yet (*chosen is -1).
inline bool SDIF_InChosenStream(std::int32_t *chosen, std::int32_t streamID) {
    if (*chosen == -1) {
        *chosen = streamID;
        return true;
    }
    return streamID == *chosen;
}
