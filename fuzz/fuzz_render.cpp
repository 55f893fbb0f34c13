// libFuzzer target: trackmill-render's path for breakpoint files, on the
// fuzzer's bytes: the check (the same from memory and read a few bytes at a
// time), the plan and the render of every block, at a
// low rate so that a block covers much of a file, by the wide oscillators
// and the baseline ones by turns.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "breakpoint_reader.h"
#include "synth.h"

using namespace render;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const breakpoint_file::Contents contents =
        breakpoint_file::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    struct Pieces {
        const std::uint8_t *data;
        std::size_t size, at;
    } pieces{data, size, 0};
    const auto read = [](void *context, char *to, std::size_t n) {
        Pieces &p = *static_cast<Pieces *>(context);
        const std::size_t count = std::min({n, std::size_t{3}, p.size - p.at});
        std::memcpy(to, p.data + p.at, count);
        p.at += count;
        return count;
    };
    const breakpoint_file::Contents read3 =
        breakpoint_file::parse(breakpoint_file::Source{read, &pieces});
    if (read3.error != contents.error || read3.offset != contents.offset ||
        read3.otherKind != contents.otherKind || read3.partials.size() != contents.partials.size())
        std::abort(); // the parser read as it goes differs from the one over memory
    if (!contents.error.empty())
        return 0;
    const int rate = 1000 + static_cast<int>(size % 7) * 1000;
    Synth synth;
    plan_synth(contents, rate, render_frames(contents, rate, 0), 1, &synth);
    synth.wide = synth.wide && size % 2 == 0; // both oscillator banks, by turns
    std::vector<double> block(SYNTH_BLOCK);
    PhaseWindow window = start_phases(synth);
    while (next_window(synth, &window)) {
        fill_phases(synth, 0, synth.partials.size(), &window);
        for (std::int64_t b = window.first; b < window.first + window.count; b++) {
            render_block(synth, b, partials_at(&window, synth.partials.size(), b), block.data());
            for (double x : block) {
                if (!std::isfinite(x))
                    std::abort(); // a sample that is not a number
            }
        }
    }
    return 0;
}
