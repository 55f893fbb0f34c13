// Writing SDIF: big-endian fields appended to a buffer of bytes, the global
// header, frame and matrix headers, float32 and float64 matrices with their
// padding, and a 1NVT name-value table. The caller writes the buffer out.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sdif_headers.h"

using SDIF_Bytes = std::vector<unsigned char>;
using SDIF_NameValues = std::vector<std::pair<std::string, std::string>>;

void SDIF_PutU32(SDIF_Bytes &bytes, std::uint32_t value);
void SDIF_PutI32(SDIF_Bytes &bytes, std::int32_t value);
void SDIF_PutF32(SDIF_Bytes &bytes, float value);
void SDIF_PutF64(SDIF_Bytes &bytes, double value);
// The first four characters of signature, padded with spaces.
void SDIF_PutSignature(SDIF_Bytes &bytes, const std::string &signature);
// The same into the signature field of a header record.
void SDIF_SetSignature(char field[4], const std::string &signature);

// "SDIF", size 8, specVersion 3, typesVersion 1.
void SDIF_PutGlobalHeader(SDIF_Bytes &bytes);
void SDIF_PutFrameHeader(SDIF_Bytes &bytes, const SDIF_FrameHeader &header);
void SDIF_PutMatrixHeader(SDIF_Bytes &bytes, const SDIF_MatrixHeader &header);

// The zero bytes that pad dataBytes bytes of matrix data to a multiple of 8.
void SDIF_PutPadding(SDIF_Bytes &bytes, std::int64_t dataBytes);

// Returns the bytes of a matrix of that data type and size: its header and
// its padded data. A frame's size field is 16 plus those of its matrices.
std::int64_t SDIF_MatrixBytes(std::int32_t dataType, std::int32_t rows, std::int32_t columns);

// A whole matrix: its header, rows x columns values row by row, padding.
void SDIF_PutMatrix(SDIF_Bytes &bytes, const std::string &type, std::int32_t rows,
                    std::int32_t columns, const float *values);
void SDIF_PutMatrix(SDIF_Bytes &bytes, const std::string &type, std::int32_t rows,
                    std::int32_t columns, const double *values);

// A frame holding one float32 matrix of its own type: its header, then the
// matrix of rows x columns values.
void SDIF_PutMatrixFrame(SDIF_Bytes &bytes, const std::string &type, double time,
                         std::int32_t stream, std::int32_t rows, std::int32_t columns,
                         const float *values);

// A point of a partial to write: its time, and its row's values.
struct SDIF_PartialPoint {
    double time;
    float frequency, amplitude, phase, bandwidth;
};

// Partials (index, points by time) written as partial frames of frameType
// ("1TRC": index, frequency, amplitude, phase; "RBEP": those, the bandwidth
// and a time offset of 0) in stream, a frame for each time a point has,
// its rows by partial: a global header, then the frames. Returns "", or why
// the partials cannot be written so that a reader reads them back as they
// are (a time that is not a number or not after the one before, a partial
// of no points, one that 1TRC would split where it has no row in a frame).
std::string
SDIF_PutPartials(SDIF_Bytes &bytes, const std::string &frameType, std::int32_t stream,
                 const std::vector<std::pair<double, std::vector<SDIF_PartialPoint>>> &partials);

// A 1NVT frame holding one text matrix of "name\tvalue\n" lines; tabs and
// line ends inside names and values become spaces.
void SDIF_PutNameValueFrame(SDIF_Bytes &bytes, double time, std::int32_t stream,
                            const SDIF_NameValues &table);
