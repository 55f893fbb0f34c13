// Writing SDIF.
#include "sdif_write.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "sdif_format.h"

namespace {

// Stores value big-endian at out.
void store_u32(unsigned char *out, std::uint32_t value) {
    // Shifting instead of copying memory gives the same bytes on any host: 0x01020304 is stored as
    // 01 02 03 04. The cast keeps the low 8 bits of each shifted value.
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

// Appends a whole matrix: header, elements in the order values holds them, then padding. The type
// code in the header and the element width come from separate arguments, so dataType must describe
// Value; the two SDIF_PutMatrix overloads keep them paired. Value must be 4 or 8 bytes wide, or
// the bit casts do not compile.
template <typename Value>
void put_matrix(SDIF_Bytes &bytes, const std::string &type, std::int32_t dataType,
                std::int32_t rows, std::int32_t columns, const Value *values) {
    SDIF_MatrixHeader header{};
    SDIF_SetSignature(header.matrixType, type);
    header.matrixDataType = dataType;
    header.rowCount = rows;
    header.columnCount = columns;
    SDIF_PutMatrixHeader(bytes, header);
    // The product is formed in 64 bits because two 32-bit counts can overflow: 70000 rows of 70000
    // columns are 4.9e9 elements.
    const auto count = static_cast<std::size_t>(std::int64_t{rows} * columns);
    const std::size_t at = bytes.size();
    bytes.resize(at + count * sizeof(Value));
    // Taken only after the resize, which may move the storage; the offset saved before it stays
    // good.
    unsigned char *out = bytes.data() + at;
    for (std::size_t i = 0; i < count; i++, out += sizeof(Value)) {
        if constexpr (sizeof(Value) == 4) {
            // A whole word at a time, which the compiler turns into vectors.
            std::uint32_t bits = std::bit_cast<std::uint32_t>(values[i]);
            // Only a little-endian host needs the swap. There 1.0f, whose bits are 0x3F800000,
            // must go out as 3F 80 00 00.
            if constexpr (std::endian::native == std::endian::little)
                bits = __builtin_bswap32(bits);
            std::memcpy(out, &bits, 4);
        } else {
            const auto bits = std::bit_cast<std::uint64_t>(values[i]);
            // The high word goes first, so that the two big-endian halves form one big-endian
            // 64-bit value.
            store_u32(out, static_cast<std::uint32_t>(bits >> 32));
            store_u32(out + 4, static_cast<std::uint32_t>(bits));
        }
    }
    // Counting the data alone is enough, since the 16 header bytes are already a multiple of 8.
    // Three floats take 12 bytes and get 4 bytes of padding.
    SDIF_PutPadding(bytes, static_cast<std::int64_t>(count * sizeof(Value)));
}

// The header of a frame of one matrix of matrixBytes bytes.
void put_one_matrix_frame_header(SDIF_Bytes &bytes, const std::string &type, double time,
                                 std::int32_t stream, std::int64_t matrixBytes) {
    SDIF_FrameHeader frame{};
    SDIF_SetSignature(frame.frameType, type);
    // The size field leaves out the type and itself, 8 bytes in all. A matrix of 2 rows and 4
    // float columns has 16 + 32 = 48 bytes, so the field says 64 and the frame takes 72.
    frame.size = static_cast<std::int32_t>(SDIF_FrameFixedBytes + matrixBytes);
    frame.time = time;
    frame.streamID = stream;
    frame.matrixCount = 1;
    SDIF_PutFrameHeader(bytes, frame);
}

// Tab and line feed separate the fields and rows of the name-value text, so one inside a name or
// value would split it. Each such character becomes one space, which keeps the length; CR LF gives
// two spaces.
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
    SDIF_PutU32(bytes, static_cast<std::uint32_t>(value));
}

void SDIF_PutF32(SDIF_Bytes &bytes, float value) {
    // The bit pattern is stored, not the value converted to an integer.
    SDIF_PutU32(bytes, std::bit_cast<std::uint32_t>(value));
}

void SDIF_PutF64(SDIF_Bytes &bytes, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    SDIF_PutU32(bytes, static_cast<std::uint32_t>(bits >> 32));
    SDIF_PutU32(bytes, static_cast<std::uint32_t>(bits));
}

void SDIF_PutSignature(SDIF_Bytes &bytes, const std::string &signature) {
    // Exactly four bytes go out whatever the length: a shorter signature is filled with spaces, a
    // longer one cut.
    for (std::size_t i = 0; i < 4; i++)
        bytes.push_back(i < signature.size() ? static_cast<unsigned char>(signature[i]) : ' ');
}

void SDIF_SetSignature(char field[4], const std::string &signature) {
    // Fills all four characters and adds no terminating null, so field cannot be used as a C
    // string.
    for (std::size_t i = 0; i < 4; i++)
        field[i] = i < signature.size() ? signature[i] : ' ';
}

void SDIF_PutGlobalHeader(SDIF_Bytes &bytes) {
    SDIF_PutSignature(bytes, "SDIF");
    // Counts the two version fields that follow, 4 bytes each; the whole header is 16 bytes.
    SDIF_PutI32(bytes, 8);
    SDIF_PutI32(bytes, SDIF_SpecVersion);
    SDIF_PutI32(bytes, 1);
}

// Headers are composed in place and appended at once: a prepared analysis
// can have a frame for every point.
void SDIF_PutFrameHeader(SDIF_Bytes &bytes, const SDIF_FrameHeader &header) {
    // Each field is stored at its file offset: type at 0, size at 4, time at 8, stream at 16,
    // matrix count at 20.
    unsigned char out[SDIF_FrameHeaderBytes];
    std::memcpy(out, header.frameType, 4);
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
    bytes.insert(bytes.end(), static_cast<std::size_t>(SDIF_PaddingBytes(dataBytes)), 0);
}

// Gives the size of a matrix before it is written, as the frame header ahead of it needs. It must
// agree with what is then appended: 3 rows of one float32 column make 16 + 12 + 4 = 32 bytes.
std::int64_t SDIF_MatrixBytes(std::int32_t dataType, std::int32_t rows, std::int32_t columns) {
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
    // Frame and matrix carry the same type. The header promises exactly the bytes that the next
    // call appends.
    put_one_matrix_frame_header(bytes, type, time, stream,
                                SDIF_MatrixBytes(SDIF_Float32, rows, columns));
    SDIF_PutMatrix(bytes, type, rows, columns, values);
}

void SDIF_PutNameValueFrame(SDIF_Bytes &bytes, double time, std::int32_t stream,
                            const SDIF_NameValues &table) {
    std::string text;
    for (const auto &[name, value] : table)
        text += one_line(name) + "\t" + one_line(value) + "\n";
    // The text is a matrix of one column with a row for each byte. A name "a" with value "b" gives
    // a, tab, b, line feed: 4 rows, then 4 bytes of padding. An empty table gives a matrix of no
    // rows.
    const auto length = static_cast<std::int32_t>(text.size());
    put_one_matrix_frame_header(bytes, "1NVT", time, stream, SDIF_MatrixBytes(SDIF_Text, length, 1));
    SDIF_MatrixHeader matrix{};
    SDIF_SetSignature(matrix.matrixType, "1NVT");
    matrix.matrixDataType = SDIF_Text;
    matrix.rowCount = length;
    matrix.columnCount = 1;
    SDIF_PutMatrixHeader(bytes, matrix);
    bytes.insert(bytes.end(), text.begin(), text.end());
    SDIF_PutPadding(bytes, length);
}

// Turns partials, each a list of points, into frames by time: all points are flattened and sorted,
// and each run of equal times becomes one frame with a row per point. Returns an empty string on
// success, else the reason. Faulty points are found before anything is appended, but a gap in a
// partial is found while frames are written, so bytes then already holds the global header and any
// earlier frames.
std::string
SDIF_PutPartials(SDIF_Bytes &bytes, const std::string &frameType, std::int32_t stream,
                 const std::vector<std::pair<double, std::vector<SDIF_PartialPoint>>> &partials) {
    // Every point, by time, then by partial.
    struct At {
        double time;
        std::size_t partial, point;
    };
    std::vector<At> all;
    for (std::size_t p = 0; p < partials.size(); p++) {
        const std::vector<SDIF_PartialPoint> &points = partials[p].second;
        if (points.empty())
            return "partial " + std::to_string(p) + " has no points";
        for (std::size_t i = 0; i < points.size(); i++) {
            // Times must strictly increase within a partial, so it has at most one row in a frame.
            if (!std::isfinite(points[i].time) || (i > 0 && !(points[i].time > points[i - 1].time)))
                return "partial " + std::to_string(p) + ": the time of point " + std::to_string(i) +
                       " is not a number after the one before";
            all.push_back({points[i].time, p, i});
        }
    }
    // Points were added partial by partial, so a stable sort leaves those of equal time in the
    // order of partials.
    std::stable_sort(all.begin(), all.end(),
                     [](const At &a, const At &b) { return a.time < b.time; });
    const bool rbep = frameType == "RBEP";
    // Must match the number of values inserted for each point below, or the rows would shift.
    const std::int32_t columns = rbep ? 6 : 4;
    SDIF_PutGlobalHeader(bytes);
    std::vector<float> values;
    // Holds the number of the partial's latest frame plus one, with 0 for none yet. With partial 0
    // at times 0.0 and 0.2 and partial 1 at 0.1, partial 0 still has 1 here when frame 2 is built,
    // and 1TRC is refused.
    std::vector<std::size_t> framesOf(partials.size(), 0); // frames each partial has a row in
    std::size_t frames = 0;
    for (std::size_t from = 0; from < all.size();) {
        std::size_t to = from;
        values.clear();
        // Times are compared exactly, so points differing in the last bit go into separate frames.
        // The first point equals itself, so each pass takes at least one and the outer loop ends.
        for (; to < all.size() && all[to].time == all[from].time; to++) {
            const auto &[index, points] = partials[all[to].partial];
            const SDIF_PartialPoint &point = points[all[to].point];
            values.insert(values.end(), {static_cast<float>(index), point.frequency,
                                         point.amplitude, point.phase});
            if (rbep)
                values.insert(values.end(), {point.bandwidth, 0.0f});
            // In 1TRC a partial goes on only in the frame after its last.
            if (!rbep && all[to].point > 0 && framesOf[all[to].partial] != frames)
                return "partial " + std::to_string(all[to].partial) +
                       " has no point at a time between two of its own where others have "
                       "one: 1TRC would part it there (RBEP would not)";
            framesOf[all[to].partial] = frames + 1;
        }
        SDIF_PutMatrixFrame(bytes, frameType, all[from].time, stream,
                            static_cast<std::int32_t>(to - from), columns, values.data());
        frames++;
        from = to;
    }
    // Without partials no frame is written, and the global header alone counts as success.
    return "";
}
