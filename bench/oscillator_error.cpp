// The worst error of trackmill-render's oscillators over a breakpoint file:
// each partial rendered alone, block by block, by the renderer's library,
// against the exact sine of its phase as defined (the phase summed sample
// by sample in extended precision, amplitude and frequency linear between
// breakpoints), relative to the partial's largest amplitude. Set
// TRACKMILL_RENDER_BASELINE to measure the baseline oscillators.
//
// usage: oscillator_error FILE.kvb [RATE]
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "breakpoint_format.h"
#include "breakpoint_reader.h"
#include "synth.h"
#include "whole_file.h"

namespace {

// The default, with relative 0, is what each slot in main holds until its partial is measured.
struct Worst {
    double relative = 0; // to the partial's largest amplitude
    // Counted from 1: main passes index + 1.
    std::size_t partial = 0;
    std::int64_t sample = 0;
};

// The worst error of one partial, alone, at rate.
Worst error_of(const breakpoint_file::Partial &partial, std::size_t number, int rate) {
    breakpoint_file::Contents alone;
    alone.partials.push_back(partial);
    const std::int64_t frames = render::render_frames(alone, rate, 0);
    render::Synth synth;
    render::plan_synth(alone, rate, frames, 1, &synth);
    // The number is set at once, so a partial without error still reports which one it is.
    Worst worst{0, number, 0};
    // front() below needs at least one planned partial.
    if (synth.partials.empty())
        return worst;
    // Amplitude is linear between breakpoints, so its largest magnitude lies on one of them:
    // values 8192 and -16384 give a peak of about 0.5.
    double peak = 0;
    for (const breakpoint_file::Point &point : partial.amplitude)
        peak = std::max(peak, std::fabs(point.value / FULL_SCALE));
    const render::SynthPartial &sounding = synth.partials.front();
    // Carried across blocks and windows, so the samples must be visited in ascending order.
    long double phase = 0;
    std::vector<double> block(render::SYNTH_BLOCK);
    render::PhaseWindow window = render::start_phases(synth);
    while (render::next_window(synth, &window)) {
        // The phases of a window are filled before its blocks are rendered, since render_block
        // starts from them.
        render::fill_phases(synth, 0, synth.partials.size(), &window);
        for (std::int64_t b = window.first; b < window.first + window.count; b++) {
            render::render_block(synth, b, partials_at(&window, synth.partials.size(), b),
                                 block.data());
            const std::int64_t start = b * render::SYNTH_BLOCK;
            // The last block may reach past the final frame; the excess is not compared.
            const std::int64_t end = std::min(frames, start + render::SYNTH_BLOCK);
            for (std::int64_t n = start; n < end; n++) {
                // Samples outside first to last, both included, neither count as error nor advance
                // the phase.
                if (n < sounding.first || n > sounding.last)
                    continue;
                const double ms = static_cast<double>(n) * 1000.0 / rate;
                const double f = breakpoint_file::value_at(partial.frequency, ms);
                const double a = breakpoint_file::value_at(partial.amplitude, ms) / FULL_SCALE;
                // At or above half the rate silence is expected (22050 Hz at 44100), yet the phase
                // below still advances, so a partial that glides back under it resumes at the
                // right angle.
                const double exact =
                    std::fabs(f) < rate / 2.0 ? a * std::sin(static_cast<double>(phase)) : 0;
                const double error =
                    std::fabs(block[static_cast<std::size_t>(n - start)] - exact) / peak;
                if (error > worst.relative)
                    worst.relative = error, worst.sample = n;
                // Added after the comparison, so the first sounding sample has phase 0 and each
                // later one the sum of the steps before it. At 44100, 441 Hz adds a hundredth of a
                // turn.
                phase += 2 * std::numbers::pi_v<long double> * f / rate;
            }
        }
    }
    return worst;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: oscillator_error FILE.kvb [RATE]\n", stderr);
        return 1;
    }
    std::string bytes;
    if (!read_whole_file(argv[1], &bytes))
        return 1;
    const breakpoint_file::Contents contents = breakpoint_file::parse(bytes);
    // value_at searches by bisection, which needs times that never decrease.
    if (!contents.error.empty() || !contents.stepsBack.empty()) {
        std::fputs("oscillator_error: give a well-formed file whose tracks never go back\n",
                   stderr);
        return 1;
    }
    const int rate = argc == 3 ? std::atoi(argv[2]) : 44100;
    // Sized before the threads start: each writes only the slots of the indices it drew, so no
    // lock is needed.
    std::vector<Worst> worst(contents.partials.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    // hardware_concurrency may return 0 when the count is unknown.
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); t++)
        pool.emplace_back([&] {
            for (std::size_t p; (p = next++) < contents.partials.size();)
                worst[p] = error_of(contents.partials[p], p + 1, rate);
        });
    for (std::thread &thread : pool)
        thread.join();
    // Read only after every join; among equal errors the lowest partial wins.
    const Worst all =
        *std::max_element(worst.begin(), worst.end(),
                          [](const Worst &a, const Worst &b) { return a.relative < b.relative; });
    // A relative error of 0.001 prints as -60.0 dB; the 1e-300 floor keeps an error of 0 from
    // giving minus infinity.
    std::printf("worst oscillator error: %.1f dB of the partial's peak (partial %zu, sample %lld), "
                "%s oscillators\n",
                20 * std::log10(std::max(all.relative, 1e-300)), all.partial,
                static_cast<long long>(all.sample),
                std::getenv("TRACKMILL_RENDER_BASELINE") != nullptr ? "baseline" : "chosen");
    return 0;
}
