// The speed mechanisms a benchmark switches off one at a time, to measure
// what each buys (bench/run --mechanisms): TRACKMILL_BENCH_WITHOUT names
// them, separated by commas. Every result stays the same without any of
// them, byte for byte, but for the render's "pairs", whose samples round
// otherwise.
#pragma once

#include <cstdlib>
#include <cstring>

// Whether the environment switches mechanism off.
inline bool without(const char *mechanism) {
    const char *list = std::getenv("TRACKMILL_BENCH_WITHOUT");
    if (list == nullptr)
        return false;
    const std::size_t length = std::strlen(mechanism);
    for (const char *at = list; *at != '\0';) {
        const char *end = std::strchr(at, ',');
        const std::size_t n = end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
        if (n == length && std::strncmp(at, mechanism, n) == 0)
            return true;
        if (end == nullptr)
            break;
        at = end + 1;
    }
    return false;
}
