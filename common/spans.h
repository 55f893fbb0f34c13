// Spans of time that may overlap.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// The ends of closed spans of time, to count how many overlap.
struct SpanEnds {
    std::vector<std::pair<double, int>> ends; // (time, 0 for a start, 1 for an end)
    void add(double first, double last) {
        ends.push_back({first, 0});
        ends.push_back({last, 1});
    }
};

// The most spans that overlap at one instant: a start and an end at one
// time overlap there.
inline std::int64_t most_at_once(SpanEnds spans) {
    std::sort(spans.ends.begin(), spans.ends.end());
    std::int64_t now = 0, most = 0;
    for (const auto &[time, isEnd] : spans.ends) {
        now += isEnd ? -1 : 1;
        most = std::max(most, now);
    }
    return most;
}
