/*
 * Builds SDIF files in memory for the tests and writes them to disk. Plain descriptions of frames
 * and matrices go in; sdif_file puts out the global header and then each frame, and put_frame in
 * turn lays out its matrices. Sizes and counts are worked out from the contents unless the
 * description sets them, so a test can make a header that disagrees with what follows it.
 */
#include "sdif_fixture.h"

#include <cstdio>

namespace fixture {

// Lays the rows end to end, the order in which the file holds them; the matrix keeps its default
// type and column count.
Matrix track_matrix(const std::vector<Row> &rows) {
    Matrix matrix;
    for (const Row &row : rows)
        matrix.values.insert(matrix.values.end(), row.begin(), row.end());
    return matrix;
}

Frame track_frame(double time, const std::vector<Row> &rows, std::int32_t stream) {
    Frame frame;
    frame.time = time;
    frame.stream = stream;
    frame.matrices.push_back(track_matrix(rows));
    return frame;
}

Frame rbep_frame(double time, std::int32_t stream, const std::vector<float> &values) {
    Matrix matrix;
    matrix.type = "RBEP";
    matrix.columns = 6;
    matrix.values = values;
    Frame frame;
    frame.type = "RBEP";
    frame.time = time;
    frame.stream = stream;
    frame.matrices = {matrix};
    return frame;
}

Frame other_frame(const std::string &type, double time, std::int32_t stream,
                  const std::vector<float> &values) {
    Frame frame;
    frame.type = type;
    frame.time = time;
    frame.stream = stream;
    Matrix matrix;
    matrix.type = type;
    matrix.columns = 1;
    matrix.values = values;
    frame.matrices.push_back(matrix);
    return frame;
}

Bytes sdif_header(const GlobalHeader &header) {
    Bytes bytes;
    SDIF_PutSignature(bytes, header.signature);
    SDIF_PutI32(bytes, header.size);
    SDIF_PutI32(bytes, header.specVersion);
    SDIF_PutI32(bytes, header.typesVersion);
    // The size field leaves out the 8 bytes of the signature and itself, and the two versions fill
    // the first 8 it counts. A size of 8 therefore adds nothing here, and 16 adds eight zeros.
    for (std::int32_t i = 8; i < header.size; i++)
        bytes.push_back(0);
    return bytes;
}

// The values are written as float32 whatever dataType claims.
static void put_matrix(Bytes &bytes, const Matrix &matrix) {
    const std::int32_t columns = matrix.columns;
    SDIF_MatrixHeader header{};
    SDIF_SetSignature(header.matrixType, matrix.type);
    header.matrixDataType = matrix.dataType;
    // Eight values in 4 columns make 2 rows; without columns the count is 0, which avoids dividing
    // by zero.
    header.rowCount = matrix.rows.value_or(
        columns > 0 ? static_cast<std::int32_t>(matrix.values.size() / columns) : 0);
    header.columnCount = columns;
    SDIF_PutMatrixHeader(bytes, header);
    for (float value : matrix.values)
        SDIF_PutF32(bytes, value);
    if (matrix.pad)
        SDIF_PutPadding(bytes, 4 * static_cast<std::int64_t>(matrix.values.size()));
}

void put_frame(Bytes &bytes, const Frame &frame) {
    // The matrices are laid out first because the frame's header, which precedes them, states
    // their length.
    Bytes matrices;
    for (const Matrix &matrix : frame.matrices)
        put_matrix(matrices, matrix);
    SDIF_FrameHeader header{};
    SDIF_SetSignature(header.frameType, frame.type);
    // The 16 bytes are the time, stream and matrix count, which the size includes.
    header.size = frame.size.value_or(static_cast<std::int32_t>(16 + matrices.size()));
    header.time = frame.time;
    header.streamID = frame.stream;
    header.matrixCount =
        frame.matrixCount.value_or(static_cast<std::int32_t>(frame.matrices.size()));
    SDIF_PutFrameHeader(bytes, header);
    bytes.insert(bytes.end(), matrices.begin(), matrices.end());
}

Bytes sdif_file(const std::vector<Frame> &frames, const GlobalHeader &header) {
    Bytes bytes = sdif_header(header);
    for (const Frame &frame : frames)
        put_frame(bytes, frame);
    return bytes;
}

Bytes cut(Bytes bytes, std::size_t drop) {
    // drop must not exceed the length: the subtraction is unsigned and would wrap round to a huge
    // size.
    bytes.resize(bytes.size() - drop);
    return bytes;
}

bool write_file(const std::string &path, const Bytes &bytes) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; it also reports
    // errors that buffering had put off.
    return std::fclose(file) == 0 && written;
}

} // namespace fixture
