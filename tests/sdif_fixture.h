// SDIF files from recipes, for the tests: frames of float32 matrices written
// with the project's SDIF writer, and any field overridden or the file cut
// short, so that every malformation has a recipe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdif_read.h"
#include "sdif_write.h"

namespace fixture {

using Bytes = SDIF_Bytes;

inline void put_i32(Bytes &bytes, std::int32_t value) {
    SDIF_PutI32(bytes, value);
}
inline void put_f64(Bytes &bytes, double value) {
    SDIF_PutF64(bytes, value);
}
inline void put_chars(Bytes &bytes, const std::string &four) {
    SDIF_PutSignature(bytes, four);
}

struct GlobalHeader {
    std::string signature = "SDIF";
    std::int32_t size = 8;
    std::int32_t specVersion = 3;
    std::int32_t typesVersion = 1;
};

struct Matrix {
    std::string type = "1TRC";
    std::int32_t dataType = 4;
    std::int32_t columns = 4;
    std::vector<float> values;        // row by row, columns per row
    std::optional<std::int32_t> rows; // claimed row count; default from values
    bool pad = true;                  // pad the data to a multiple of 8 bytes
};

struct Frame {
    std::string type = "1TRC";
    double time = 0.0;
    std::int32_t stream = 0;
    std::vector<Matrix> matrices;
    std::optional<std::int32_t> size;        // claimed size; default the true one
    std::optional<std::int32_t> matrixCount; // claimed count; default the true one
};

using Row = std::array<float, 4>; // index, frequency, amplitude, phase

// A 1TRC matrix of four-column rows.
Matrix track_matrix(const std::vector<Row> &rows);

// A 1TRC frame with one matrix of the given rows.
Frame track_frame(double time, const std::vector<Row> &rows, std::int32_t stream = 0);

// An RBEP frame with one matrix of six-column rows (index, frequency,
// amplitude, phase, bandwidth, time offset), the values row by row.
Frame rbep_frame(double time, std::int32_t stream, const std::vector<float> &values);

// A frame of another type, holding one matrix of that type with one column
// of values.
Frame other_frame(const std::string &type, double time, std::int32_t stream,
                  const std::vector<float> &values = {440});

// The global header alone, then each frame in turn.
Bytes sdif_header(const GlobalHeader &header = {});
void put_frame(Bytes &bytes, const Frame &frame);
Bytes sdif_file(const std::vector<Frame> &frames, const GlobalHeader &header = {});

// The bytes without their last `drop`: a file cut short.
Bytes cut(Bytes bytes, std::size_t drop);

// An input over a copy of bytes in memory, positioned at their start.
struct InputOf {
    Bytes bytes;
    SDIF_Input input;
    explicit InputOf(Bytes of) : bytes(std::move(of)) {
        SDIF_OpenMemory(bytes.data(), bytes.size(), &input);
    }
    InputOf(const InputOf &) = delete;
    InputOf &operator=(const InputOf &) = delete;
};

// Writes bytes to path; returns false when that fails.
bool write_file(const std::string &path, const Bytes &bytes);

} // namespace fixture
