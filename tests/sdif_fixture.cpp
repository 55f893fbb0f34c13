#include "sdif_fixture.h"

#include <cstdio>
#include <cstring>

namespace fixture {

void put_u32(Bytes &bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<unsigned char>(value >> shift));
}

void put_i32(Bytes &bytes, std::int32_t value) {
    put_u32(bytes, static_cast<std::uint32_t>(value));
}

void put_f32(Bytes &bytes, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    put_u32(bytes, bits);
}

void put_f64(Bytes &bytes, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    put_u32(bytes, static_cast<std::uint32_t>(bits >> 32));
    put_u32(bytes, static_cast<std::uint32_t>(bits));
}

void put_chars(Bytes &bytes, const std::string &four) {
    for (int i = 0; i < 4; i++)
        bytes.push_back(i < static_cast<int>(four.size()) ? static_cast<unsigned char>(four[i])
                                                          : ' ');
}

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
    put_chars(bytes, header.signature);
    put_i32(bytes, header.size);
    put_i32(bytes, header.specVersion);
    put_i32(bytes, header.typesVersion);
    for (std::int32_t i = 8; i < header.size; i++)
        bytes.push_back(0);
    return bytes;
}

static void put_matrix(Bytes &bytes, const Matrix &matrix) {
    const std::int32_t columns = matrix.columns;
    const auto rows = matrix.rows.value_or(
        columns > 0 ? static_cast<std::int32_t>(matrix.values.size() / columns) : 0);
    put_chars(bytes, matrix.type);
    put_i32(bytes, matrix.dataType);
    put_i32(bytes, rows);
    put_i32(bytes, columns);
    for (float value : matrix.values)
        put_f32(bytes, value);
    if (matrix.pad && matrix.values.size() % 2 != 0)
        put_u32(bytes, 0);
}

void put_frame(Bytes &bytes, const Frame &frame) {
    Bytes body;
    put_f64(body, frame.time);
    put_i32(body, frame.stream);
    put_i32(body, frame.matrixCount.value_or(static_cast<std::int32_t>(frame.matrices.size())));
    for (const Matrix &matrix : frame.matrices)
        put_matrix(body, matrix);
    put_chars(bytes, frame.type);
    put_i32(bytes, frame.size.value_or(static_cast<std::int32_t>(body.size())));
    bytes.insert(bytes.end(), body.begin(), body.end());
}

Bytes sdif_file(const std::vector<Frame> &frames, const GlobalHeader &header) {
    Bytes bytes = sdif_header(header);
    for (const Frame &frame : frames)
        put_frame(bytes, frame);
    return bytes;
}

Bytes cut(Bytes bytes, std::size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

bool write_file(const std::string &path, const Bytes &bytes) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace fixture
