// Writing SDIF.
#include "sdif_write.h"

#include <bit>
#include <cstring>

#include "sdif_format.h"

namespace {

// Stores value big-endian at out.
void store_u32(unsigned char *out, std::uint32_t value) {
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

// Sizes the buffer once and fills the new part in place, rather than appending value by value. The
// width written comes from Value but the header's type code from dataType, so the two have to
// agree; the SDIF_PutMatrix overloads pair them. values has to hold rows x columns elements, row
// by row.
template <typename Value>
void put_matrix(SDIF_Bytes &bytes, const std::string &type, std::int32_t dataType,
                std::int32_t rows, std::int32_t columns, const Value *values) {
    SDIF_MatrixHeader header{};
    SDIF_SetSignature(header.matrixType, type);
    header.matrixDataType = dataType;
    header.rowCount = rows;
    header.columnCount = columns;
    SDIF_PutMatrixHeader(bytes, header);
    // Widened before multiplying, as 65536 x 65536 would overflow 32 bits. Neither count may be
    // negative, since the product becomes an unsigned size.
    const auto count = static_cast<std::size_t>(std::int64_t{rows} * columns);
    const std::size_t at = bytes.size();
    bytes.resize(at + count * sizeof(Value));
    // Taken after the resize, which may move the buffer; that is why at is an offset and not a
    // pointer.
    unsigned char *out = bytes.data() + at;
    for (std::size_t i = 0; i < count; i++, out += sizeof(Value)) {
        if constexpr (sizeof(Value) == 4) {
            // A whole word at a time, which the compiler turns into vectors.
            std::uint32_t bits = std::bit_cast<std::uint32_t>(values[i]);
            // A big-endian host already holds the word in file order. On a little-endian one the
            // swap makes 1.0f, 0x3F800000, land as 3F 80 00 00.
            if constexpr (std::endian::native == std::endian::little)
                bits = __builtin_bswap32(bits);
            std::memcpy(out, &bits, 4);
        } else {
            // The high word goes first, so the eight bytes as a whole are big-endian.
            const auto bits = std::bit_cast<std::uint64_t>(values[i]);
            store_u32(out, static_cast<std::uint32_t>(bits >> 32));
            store_u32(out + 4, static_cast<std::uint32_t>(bits));
        }
    }
    SDIF_PutPadding(bytes, static_cast<std::int64_t>(count * sizeof(Value)));
}

// The header of a frame of one matrix of matrixBytes bytes.
void put_one_matrix_frame_header(SDIF_Bytes &bytes, const std::string &type, double time,
                                 std::int32_t stream, std::int64_t matrixBytes) {
    SDIF_FrameHeader frame{};
    SDIF_SetSignature(frame.frameType, type);
    // The size leaves out the signature and the size field itself: a matrix of 32 bytes gives 16 +
    // 32 = 48. The sum has to fit in a signed 32-bit field, and the caller has to append exactly
    // matrixBytes bytes next.
    frame.size = static_cast<std::int32_t>(SDIF_FrameFixedBytes + matrixBytes);
    frame.time = time;
    frame.streamID = stream;
    frame.matrixCount = 1;
    SDIF_PutFrameHeader(bytes, frame);
}

// Tab and newline separate the fields and lines of the name-value table, so one inside a name or
// value would split it. Each is replaced one for one: a CR LF pair becomes two spaces.
std::string one_line(const std::string &text) {
    std::string line = text;
    for (char &c : line) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return line;
}

} // namespace

void SDIF_PutU32(SDIF_Bytes &bytes, std::uint32_t value) {
    const std::size_t at = bytes.size();
    bytes.resize(at + 4);
    store_u32(bytes.data() + at, value);
}

void SDIF_PutI32(SDIF_Bytes &bytes, std::int32_t value) {
    // The conversion keeps the two's complement bits, so -1 is written as FF FF FF FF.
    SDIF_PutU32(bytes, static_cast<std::uint32_t>(value));
}

void SDIF_PutF32(SDIF_Bytes &bytes, float value) {
    SDIF_PutU32(bytes, std::bit_cast<std::uint32_t>(value));
}

void SDIF_PutF64(SDIF_Bytes &bytes, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    SDIF_PutU32(bytes, static_cast<std::uint32_t>(bits >> 32));
    SDIF_PutU32(bytes, static_cast<std::uint32_t>(bits));
}

void SDIF_PutSignature(SDIF_Bytes &bytes, const std::string &signature) {
    for (std::size_t i = 0; i < 4; i++)
        bytes.push_back(i < signature.size() ? static_cast<unsigned char>(signature[i]) : ' ');
}

// The field gets no terminating zero, so it can't be read as a C string.
void SDIF_SetSignature(char field[4], const std::string &signature) {
    for (std::size_t i = 0; i < 4; i++)
        field[i] = i < signature.size() ? signature[i] : ' ';
}

void SDIF_PutGlobalHeader(SDIF_Bytes &bytes) {
    SDIF_PutSignature(bytes, "SDIF");
    // The 8 counts the bytes after this field: the two 4-byte versions that follow.
    SDIF_PutI32(bytes, 8);
    SDIF_PutI32(bytes, SDIF_SpecVersion);
    SDIF_PutI32(bytes, 1);
}

// Headers are composed in place and appended at once: a prepared analysis
// can have a frame for every point.
void SDIF_PutFrameHeader(SDIF_Bytes &bytes, const SDIF_FrameHeader &header) {
    unsigned char out[SDIF_FrameHeaderBytes];
    std::memcpy(out, header.frameType, 4);
    // Written as given, not worked out from the matrices: the caller has to know their total size
    // beforehand.
    store_u32(out + 4, static_cast<std::uint32_t>(header.size));
    const auto time = std::bit_cast<std::uint64_t>(header.time);
    store_u32(out + 8, static_cast<std::uint32_t>(time >> 32));
    store_u32(out + 12, static_cast<std::uint32_t>(time));
    store_u32(out + 16, static_cast<std::uint32_t>(header.streamID));
    store_u32(out + 20, static_cast<std::uint32_t>(header.matrixCount));
    bytes.insert(bytes.end(), out, out + sizeof out);
}

void SDIF_PutMatrixHeader(SDIF_Bytes &bytes, const SDIF_MatrixHeader &header) {
    unsigned char out[SDIF_MatrixHeaderBytes];
    std::memcpy(out, header.matrixType, 4);
    store_u32(out + 4, static_cast<std::uint32_t>(header.matrixDataType));
    store_u32(out + 8, static_cast<std::uint32_t>(header.rowCount));
    store_u32(out + 12, static_cast<std::uint32_t>(header.columnCount));
    bytes.insert(bytes.end(), out, out + sizeof out);
}

void SDIF_PutPadding(SDIF_Bytes &bytes, std::int64_t dataBytes) {
    // Inserts nothing when the data already ends on a multiple of 8; 12 bytes of data get 4 zeros.
    bytes.insert(bytes.end(), static_cast<std::size_t>(SDIF_PaddingBytes(dataBytes)), 0);
}

std::int64_t SDIF_MatrixBytes(std::int32_t dataType, std::int32_t rows, std::int32_t columns) {
    // For example, 3 x 1 float32 values take 16 + 12 + 4 = 32 bytes.
    return SDIF_MatrixHeaderBytes +
           SDIF_PaddedDataBytes(rows, columns, SDIF_ElementBytes(dataType));
}

void SDIF_PutMatrix(SDIF_Bytes &bytes, const std::string &type, std::int32_t rows,
                    std::int32_t columns, const float *values) {
    put_matrix(bytes, type, SDIF_Float32, rows, columns, values);
}

void SDIF_PutMatrix(SDIF_Bytes &bytes, const std::string &type, std::int32_t rows,
                    std::int32_t columns, const double *values) {
    put_matrix(bytes, type, SDIF_Float64, rows, columns, values);
}

void SDIF_PutMatrixFrame(SDIF_Bytes &bytes, const std::string &type, double time,
                         std::int32_t stream, std::int32_t rows, std::int32_t columns,
                         const float *values) {
    // The size is computed before the matrix exists, so it has to use the same type and counts as
    // the call below.
    put_one_matrix_frame_header(bytes, type, time, stream,
                                SDIF_MatrixBytes(SDIF_Float32, rows, columns));
    SDIF_PutMatrix(bytes, type, rows, columns, values);
}

void SDIF_PutNameValueFrame(SDIF_Bytes &bytes, double time, std::int32_t stream,
                            const SDIF_NameValues &table) {
    // The text is built first because its length goes into both headers ahead of it.
    std::string text;
    for (const auto &[name, value] : table)
        text += one_line(name) + "\t" + one_line(value) + "\n";
    const auto length = static_cast<std::int32_t>(text.size());
    put_one_matrix_frame_header(bytes, "1NVT", time, stream, SDIF_MatrixBytes(SDIF_Text, length, 1));
    SDIF_MatrixHeader matrix{};
    SDIF_SetSignature(matrix.matrixType, "1NVT");
    matrix.matrixDataType = SDIF_Text;
    // One row per byte: the pair "a", "b" makes a 4-byte line, so 4 rows, 4 bytes of padding and a
    // frame size of 16 + 24 = 40. An empty table still gives a frame, with a matrix of 0 rows.
    matrix.rowCount = length;
    matrix.columnCount = 1;
    SDIF_PutMatrixHeader(bytes, matrix);
    bytes.insert(bytes.end(), text.begin(), text.end());
    SDIF_PutPadding(bytes, length);
}
