// Writes the seed corpus of the fuzz targets into a folder, made with the
// tests' fixture writer: valid files, other frame types, several streams,
// wide and padded matrices, bad headers.
//
// usage: make_corpus FOLDER
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sdif_fixture.h"

namespace {

using fixture::Frame;
using fixture::Matrix;
using fixture::track_frame;

Matrix wide(int columns, int rows) {
    Matrix m;
    m.columns = columns;
    for (int r = 0; r < rows; r++) {
        m.values.insert(m.values.end(), {static_cast<float>(r + 1), 440.0f * (r + 1), 0.5f, 0});
        m.values.insert(m.values.end(), columns - 4, 1.0f);
    }
    return m;
}

Frame frame_of(const char *type, double time, int stream, std::vector<Matrix> matrices) {
    Frame f;
    f.type = type;
    f.time = time;
    f.stream = stream;
    f.matrices = std::move(matrices);
    return f;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: make_corpus FOLDER\n", stderr);
        return 1;
    }
    const std::string folder = argv[1];
    std::vector<std::pair<std::string, fixture::Bytes>> seeds;
    seeds.push_back({"example", fixture::sdif_file({track_frame(0.0, {{1, 440, 0.5f, 0}}),
                                                    track_frame(0.5, {{1, 442.5f, 0.25f, 0}})})});
    std::vector<Frame> tone;
    for (int f = 0; f < 12; f++) {
        std::vector<fixture::Row> rows;
        for (int k = 1; k <= 5; k++)
            rows.push_back({static_cast<float>(k), 220.0f * k, 0.4f / k, 0});
        tone.push_back(track_frame(f * 0.01, rows));
    }
    seeds.push_back({"tone", fixture::sdif_file(tone)});
    seeds.push_back(
        {"others",
         fixture::sdif_file(
             {fixture::other_frame("1TYP", 0, 0), fixture::other_frame("1FQ0", 0, 0),
              track_frame(0.0, {{1, 100, 0.1f, 0}}), fixture::other_frame("1NVT", 0.1, 3),
              fixture::other_frame("RBEP", 0.2, 0), track_frame(0.3, {{2, 200, 0.2f, 0}})})});
    seeds.push_back({"streams", fixture::sdif_file({track_frame(0.0, {{1, 100, 0.1f, 0}}, -1),
                                                    track_frame(0.1, {{1, 100, 0.1f, 0}}, 2),
                                                    track_frame(0.2, {{1, 100, 0.1f, 0}}, 3),
                                                    track_frame(0.3, {{3, 300, 0.3f, 0}}, 2)})});
    seeds.push_back({"wide", fixture::sdif_file({frame_of("1TRC", 0, 0, {wide(5, 3), wide(6, 2)}),
                                                 frame_of("1TRC", 0.5, 0, {wide(5, 1)})})});
    seeds.push_back({"limit", fixture::sdif_file({track_frame(32.7, {{1, 1, 1, 0}}),
                                                  track_frame(32.76, {{1, 1, 1, 0}})})});
    seeds.push_back(
        {"header16", fixture::sdif_file({track_frame(0, {{1, 1, 1, 0}})}, {"SDIF", 16, 3, 1})});
    seeds.push_back({"bad-header", fixture::sdif_header({"SDIF", 12, 2, 0})});
    for (const auto &[name, bytes] : seeds) {
        if (!fixture::write_file(folder + "/" + name + ".sdif", bytes)) {
            std::fputs("make_corpus: cannot write the corpus\n", stderr);
            return 1;
        }
    }
    return 0;
}
