// Writes the seed corpus of the fuzz targets into a folder, with the
// project's SDIF writer: valid files, other frame types, several streams,
// wide and padded matrices, bad headers.
//
// usage: make_corpus FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "sdif_format.h"
#include "sdif_write.h"

namespace {

// The row count is not stored: put_frame takes it as values.size() / columns. So columns must not
// be zero, and values should hold whole rows; {440} in one column is one row.
struct MatrixRecipe {
    std::string type;
    std::int32_t columns;
    std::vector<float> values; // row by row
};

// A frame of float32 matrices.
void put_frame(SDIF_Bytes &bytes, const std::string &type, double time, std::int32_t stream,
               const std::vector<MatrixRecipe> &matrices) {
    SDIF_FrameHeader header{};
    SDIF_SetSignature(header.frameType, type);
    // The frame header goes out before its matrices and carries their total size, so the size is
    // summed in a pass of its own first. Both loops must derive the same row count, or the size
    // would not match the bytes that follow.
    std::int64_t size = SDIF_FrameFixedBytes;
    for (const MatrixRecipe &m : matrices)
        size += SDIF_MatrixBytes(SDIF_Float32, static_cast<std::int32_t>(m.values.size()) / m.columns,
                                 m.columns);
    header.size = static_cast<std::int32_t>(size);
    header.time = time;
    header.streamID = stream;
    header.matrixCount = static_cast<std::int32_t>(matrices.size());
    SDIF_PutFrameHeader(bytes, header);
    for (const MatrixRecipe &m : matrices)
        SDIF_PutMatrix(bytes, m.type, static_cast<std::int32_t>(m.values.size()) / m.columns,
                       m.columns, m.values.data());
}

// A 1TRC frame of four-column rows.
void put_tracks(SDIF_Bytes &bytes, double time, std::int32_t stream, std::vector<float> rows) {
    put_frame(bytes, "1TRC", time, stream, {{"1TRC", 4, std::move(rows)}});
}

void put_other(SDIF_Bytes &bytes, const std::string &type, double time, std::int32_t stream) {
    put_frame(bytes, type, time, stream, {{type, 1, {440}}});
}

MatrixRecipe wide(int columns, int rows) {
    // columns must be at least 4, since columns - 4 becomes an unsigned count of filler values.
    // wide(5, 3) gives 15 floats: three rows of index, frequency, 0.5, 0 and one filler 1.
    MatrixRecipe m{"1TRC", columns, {}};
    for (int r = 0; r < rows; r++) {
        m.values.insert(m.values.end(), {static_cast<float>(r + 1), 440.0f * (r + 1), 0.5f, 0});
        m.values.insert(m.values.end(), columns - 4, 1.0f);
    }
    return m;
}

// A global header of any fields, padded with zeros to its size.
SDIF_Bytes header(std::int32_t size, std::int32_t specVersion, std::int32_t typesVersion) {
    SDIF_Bytes bytes;
    SDIF_PutSignature(bytes, "SDIF");
    SDIF_PutI32(bytes, size);
    SDIF_PutI32(bytes, specVersion);
    SDIF_PutI32(bytes, typesVersion);
    // size counts the bytes after the signature and the size field itself, and the two versions
    // take 8 of them. A size of 16 therefore adds eight zeros, and a size of 8 adds none.
    for (std::int32_t i = 8; i < size; i++)
        bytes.push_back(0);
    return bytes;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: make_corpus FOLDER\n", stderr);
        return 1;
    }
    const std::string folder = argv[1];
    std::vector<std::pair<std::string, SDIF_Bytes>> seeds;
    // b is reused for each seed: header() starts it afresh, and push_back stores a copy, so later
    // changes leave the earlier seeds alone.
    SDIF_Bytes b = header(8, 3, 1);
    put_tracks(b, 0.0, 0, {1, 440, 0.5f, 0});
    put_tracks(b, 0.5, 0, {1, 442.5f, 0.25f, 0});
    seeds.push_back({"example", b});

    b = header(8, 3, 1);
    for (int f = 0; f < 12; f++) {
        std::vector<float> rows;
        for (int k = 1; k <= 5; k++)
            rows.insert(rows.end(), {static_cast<float>(k), 220.0f * k, 0.4f / k, 0});
        put_tracks(b, f * 0.01, 0, rows);
    }
    seeds.push_back({"tone", b});

    b = header(8, 3, 1);
    put_other(b, "1TYP", 0, 0);
    put_other(b, "1FQ0", 0, 0);
    put_tracks(b, 0.0, 0, {1, 100, 0.1f, 0});
    put_other(b, "1NVT", 0.1, 3);
    put_other(b, "RBEP", 0.2, 0);
    put_tracks(b, 0.3, 0, {2, 200, 0.2f, 0});
    seeds.push_back({"others", b});

    // Stream 2 appears twice with stream 3 between, so its frames are not adjacent in the file.
    b = header(8, 3, 1);
    put_tracks(b, 0.0, -1, {1, 100, 0.1f, 0});
    put_tracks(b, 0.1, 2, {1, 100, 0.1f, 0});
    put_tracks(b, 0.2, 3, {1, 100, 0.1f, 0});
    put_tracks(b, 0.3, 2, {3, 300, 0.3f, 0});
    seeds.push_back({"streams", b});

    b = header(8, 3, 1);
    // Both matrices of this frame number their rows from 1, so indexes 1 and 2 occur twice at one
    // time. The 15 floats of the first take 60 bytes, which SDIF pads to 64; the 12 of the second
    // fill 48 and need no padding.
    put_frame(b, "1TRC", 0, 0, {wide(5, 3), wide(6, 2)});
    put_frame(b, "1TRC", 0.5, 0, {wide(5, 1)});
    seeds.push_back({"wide", b});

    b = header(8, 3, 1);
    // In milliseconds these times are 32700 and 32760, just below 32767, the largest 16-bit value
    // and the end mark of a breakpoint track.
    put_tracks(b, 32.7, 0, {1, 1, 1, 0});
    put_tracks(b, 32.76, 0, {1, 1, 1, 0});
    seeds.push_back({"limit", b});

    b = header(16, 3, 1);
    put_tracks(b, 0, 0, {1, 1, 1, 0});
    seeds.push_back({"header16", b});

    b = header(8, 3, 1);
    // Twelve values over six columns make two rows per frame; only the first row changes with f.
    for (int f = 0; f < 6; f++)
        put_frame(b, "RBEP", f * 0.01, 1,
                  {{"RBEP", 6, {0, 440.0f + f, 0.3f, 0, 0.1f, -0.001f * f, 1, 880, 0.1f, 0, 0, 0}}});
    seeds.push_back({"rbep", b});
    seeds.push_back({"bad-header", header(12, 2, 0)});

    for (const auto &[name, bytes] : seeds) {
        // fopen creates the file but not the folder, which must exist already.
        std::FILE *file = std::fopen((folder + "/" + name + ".sdif").c_str(), "wb");
        const bool written =
            file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // The null test comes first so that fclose never gets a null stream, and fclose comes
        // before the written test so that the stream is closed even after a short write. Its
        // result counts too, since buffered bytes may fail only then.
        if (file == nullptr || std::fclose(file) != 0 || !written) {
            std::fputs("make_corpus: cannot write the corpus\n", stderr);
            return 1;
        }
    }
    return 0;
}
