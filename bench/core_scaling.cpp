// How much faster this machine runs work that shares nothing on many
// threads than on one: the same number of steps of independent rotations
// (no memory, no locks, nothing to wait for), all on one thread, then
// shared out among THREADS, by turns; it prints the median of the ratios.
// No program gains more from its threads here, whatever its design.
//
// usage: core_scaling THREADS [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr long kSteps = 1L << 27; // about half a second on one core

volatile float sink;

// steps of eight rotations side by side, from an angle of its own.
void rotate(long steps, float angle) {
    float re[8], im[8];
    for (int k = 0; k < 8; k++)
        re[k] = 1, im[k] = 0;
    const float cr = 1 - angle * angle / 2, ci = angle;
    for (long s = 0; s < steps; s++) {
        for (int k = 0; k < 8; k++) {
            const float r = re[k] * cr - im[k] * ci;
            im[k] = re[k] * ci + im[k] * cr;
            re[k] = r;
        }
    }
    float sum = 0;
    for (int k = 0; k < 8; k++)
        sum += re[k] + im[k];
    sink = sum;
}

// Wall milliseconds of kSteps shared out among threads.
double run_ms(unsigned threads) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; t++)
        pool.emplace_back(rotate, kSteps / threads, 1e-3f * static_cast<float>(t + 1));
    for (std::thread &thread : pool)
        thread.join();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: core_scaling THREADS [RUNS]\n");
        return 1;
    }
    const auto threads = static_cast<unsigned>(std::max(1L, std::atol(argv[1])));
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 9;
    std::vector<double> ratios, one, many;
    for (int r = 0; r < runs; r++) {
        one.push_back(run_ms(1));
        many.push_back(run_ms(threads));
        ratios.push_back(one.back() / many.back());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("%.0f ms on one thread, %.0f ms on %u: %.1f x\n", median(one), median(many),
                threads, median(ratios));
    return 0;
}
