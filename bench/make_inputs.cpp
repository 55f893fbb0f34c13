// Writes the benchmark inputs into a folder:
//   dense.sdif    1024 partials x 3276 frames at 10 ms, 4 columns (~54 MB)
//   long.sdif     64 partials x 32760 frames at 1 ms
//   skipped.sdif  1TRC frames among many small 1FQ0 and 1NVT frames and a
//                 second 1TRC stream (~200 MB)
//   wide.sdif     the dense case with 6 columns per row
//   render.sdif   1024 partials x 3276 frames at 10 ms, frequencies spread
//                 from 50 Hz to 18 kHz, for trackmill-render
//   many-partials.kvb
//                 32767 partials of two breakpoints 32 s apart, for
//                 trackmill-render's memory
//   dense-rbep.sdif, long-rbep.sdif
//                 the dense and long cases as RBEP frames, partials numbered
//                 from 0, each row with a time offset of up to 1 ms
//   short-rbep.sdif
//                 100,000 short overlapping partials as RBEP float64 frames
//                 at 1 ms, each of 9 rows 5 ms apart, one starting every
//                 0.3 ms (about 130 sounding at once)
//
// and on request, to show how the time grows with the size:
//   frames-8190.sdif, frames-16380.sdif, huge.sdif
//                 1024 partials x 8190, 16380 and 32760 frames at 1 ms
//                 (~134, ~268 and ~537 MB), the last the most frames the
//                 time limit lets trackmill use
//   dense-16x.sdif
//                 the dense case with 16 times its frames, every 0.625 ms
//                 (~860 MB), for how the time grows with the frames
//
// usage: make_inputs FOLDER
//        make_inputs --huge FOLDER
//        make_inputs --sixteen FOLDER
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "breakpoint_format.h"
#include "sdif_write.h"

namespace {

// A 1TRC frame of `partials` rows of `columns` floats, partial k gliding
// around k x 110 Hz, with a 1/k amplitude; or an RBEP frame of 6 columns,
// partials from 0, the last column a time offset.
void put_track_frame(SDIF_Bytes &bytes, double time, int partials, int columns, std::int32_t stream,
                     bool rbep = false) {
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(partials) * columns);
    for (int k = 1; k <= partials; k++) {
        const float freq = static_cast<float>(110.0 * k * (1.0 + 0.01 * std::sin(time * 3.0 + k)));
        const float amp = static_cast<float>(0.9 / k);
        values.insert(values.end(), {static_cast<float>(rbep ? k - 1 : k), freq, amp, 0.0f});
        for (int c = 4; c < columns; c++)
            values.push_back(rbep && c == 5 ? static_cast<float>(0.001 * ((k % 7) / 7.0)) : 0.5f);
    }
    SDIF_PutMatrixFrame(bytes, rbep ? "RBEP" : "1TRC", time, stream, partials, columns,
                        values.data());
}

// An SDIF file written a few MiB at a time.
struct Output {
    std::FILE *file = nullptr;
    SDIF_Bytes bytes;
    bool written = true;
};

// Opens path and puts the global header.
bool open_output(const std::string &path, Output *out) {
    out->file = std::fopen(path.c_str(), "wb");
    SDIF_PutGlobalHeader(out->bytes);
    return out->file != nullptr;
}

void write_bytes(Output *out) {
    out->written = out->written &&
                   std::fwrite(out->bytes.data(), 1, out->bytes.size(), out->file) == out->bytes.size();
    out->bytes.clear();
}

// Writes what is held once it passes 4 MiB.
void write_some(Output *out) {
    if (out->bytes.size() > (1 << 22))
        write_bytes(out);
}

bool close_output(Output *out) {
    write_bytes(out);
    return std::fclose(out->file) == 0 && out->written;
}

bool write_input(const std::string &path, int frames, double hop, int partials, int columns,
                 int smallFrames, bool rbep = false) {
    Output out;
    if (!open_output(path, &out))
        return false;
    const float small = 440;
    for (int f = 0; f < frames; f++) {
        const double time = f * hop;
        put_track_frame(out.bytes, time, partials, columns, 0, rbep);
        if (smallFrames > 0)
            put_track_frame(out.bytes, time, partials, columns, 1);
        for (int s = 0; s < smallFrames; s++)
            SDIF_PutMatrixFrame(out.bytes, s % 2 ? "1NVT" : "1FQ0", time, 0, 1, 1, &small);
        write_some(&out);
    }
    return close_output(&out);
}

// 100,000 partials of 9 rows 5 ms apart, partial p from p x 0.3 ms, in
// RBEP float64 frames at 1 ms whose rows carry their offsets.
bool write_short_partials(const std::string &path) {
    constexpr int kPartials = 100000, kRows = 9;
    constexpr double kStart = 0.0003, kHop = 0.005, kFrame = 0.001;
    const int frames = static_cast<int>(std::ceil((kPartials * kStart + kRows * kHop) / kFrame));
    // The rows of each frame: partial p's row r falls in frame (start + r x hop) / 1 ms.
    std::vector<std::vector<double>> rows(static_cast<std::size_t>(frames) + 1);
    for (int p = 0; p < kPartials; p++) {
        for (int r = 0; r < kRows; r++) {
            const double time = p * kStart + r * kHop;
            const auto f = static_cast<std::size_t>(time / kFrame);
            const double freq = 100 + (p * 37) % 5000 + r;
            const double amp = 0.01 + 0.1 * std::sin(3.14159 * r / (kRows - 1)) / (1 + p % 10);
            rows[f].insert(rows[f].end(), {double(p), freq, amp, 0, 0.5, time - f * kFrame});
        }
    }
    Output out;
    if (!open_output(path, &out))
        return false;
    for (std::size_t f = 0; f < rows.size(); f++) {
        const auto count = static_cast<std::int32_t>(rows[f].size() / 6);
        SDIF_Bytes matrix;
        SDIF_PutMatrix(matrix, "RBEP", count, 6, rows[f].data());
        SDIF_FrameHeader header{};
        SDIF_SetSignature(header.frameType, "RBEP");
        header.size = static_cast<std::int32_t>(16 + matrix.size());
        header.time = static_cast<double>(f) * kFrame;
        header.matrixCount = 1;
        SDIF_PutFrameHeader(out.bytes, header);
        out.bytes.insert(out.bytes.end(), matrix.begin(), matrix.end());
        write_some(&out);
    }
    return close_output(&out);
}

// 1024 partials spread evenly in pitch from 50 Hz to 18 kHz, each with a
// gentle vibrato and an amplitude of 0.5 / sqrt(k).
bool write_render_input(const std::string &path) {
    SDIF_Bytes bytes;
    SDIF_PutGlobalHeader(bytes);
    std::vector<float> values;
    for (int f = 0; f < 3276; f++) {
        const double time = f * 0.01;
        values.clear();
        for (int k = 1; k <= 1024; k++) {
            const double base = 50.0 * std::pow(18000.0 / 50.0, (k - 1) / 1023.0);
            const double freq = base * (1.0 + 0.002 * std::sin(time * 5.0 + k));
            values.insert(values.end(), {static_cast<float>(k), static_cast<float>(freq),
                                         static_cast<float>(0.5 / std::sqrt(k)), 0.0f});
        }
        SDIF_PutMatrixFrame(bytes, "1TRC", time, 0, 1024, 4, values.data());
    }
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// The most partials a breakpoint file holds, each of two breakpoints 32 s
// apart (786 KB): the renderer's memory must not grow with them.
bool write_many_partials(const std::string &path) {
    std::vector<unsigned char> bytes;
    const auto put = [&](int value) {
        bytes.push_back(static_cast<unsigned char>(value & 0xFF));
        bytes.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
    };
    put(BREAKPOINT_MAX);
    for (int k = 0; k < BREAKPOINT_MAX; k++) {
        const int hz = 50 + (k % 2000) * 7;
        for (const int value : {int{AMPLITUDE_TRACK}, 0, 3, 32000, 3, int{END_OF_TRACK},
                                int{FREQUENCY_TRACK}, 0, hz, 32000, hz, int{END_OF_TRACK}})
            put(value);
    }
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bool write_inputs(const std::string &folder) {
    return write_input(folder + "/dense.sdif", 3276, 0.01, 1024, 4, 0) &&
           write_input(folder + "/long.sdif", 32760, 0.001, 64, 4, 0) &&
           write_input(folder + "/skipped.sdif", 3276, 0.01, 64, 4, 1200) &&
           write_input(folder + "/wide.sdif", 3276, 0.01, 1024, 6, 0) &&
           write_input(folder + "/dense-rbep.sdif", 3276, 0.01, 1024, 6, 0, true) &&
           write_input(folder + "/long-rbep.sdif", 32760, 0.001, 64, 6, 0, true) &&
           write_short_partials(folder + "/short-rbep.sdif") &&
           write_render_input(folder + "/render.sdif") &&
           write_many_partials(folder + "/many-partials.kvb");
}

bool write_huge_inputs(const std::string &folder) {
    return write_input(folder + "/frames-8190.sdif", 8190, 0.001, 1024, 4, 0) &&
           write_input(folder + "/frames-16380.sdif", 16380, 0.001, 1024, 4, 0) &&
           write_input(folder + "/huge.sdif", 32760, 0.001, 1024, 4, 0);
}

} // namespace

int main(int argc, char **argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (argc != 2 && mode != "--huge" && mode != "--sixteen") {
        std::fputs("usage: make_inputs [--huge | --sixteen] FOLDER\n", stderr);
        return 1;
    }
    const std::string folder = argv[argc - 1];
    const bool ok = mode == "--huge" ? write_huge_inputs(folder)
                    : mode == "--sixteen"
                        ? write_input(folder + "/dense-16x.sdif", 3276 * 16, 0.000625, 1024, 4, 0)
                        : write_inputs(folder);
    if (!ok)
        std::fputs("make_inputs: cannot write the inputs\n", stderr);
    return ok ? 0 : 1;
}
