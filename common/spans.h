// Spans of time that may overlap.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// The starts and ends of closed spans of time, to count how many overlap.
struct SpanEnds {
    std::vector<double> starts, ends;
    void add(double first, double last) {
        starts.push_back(first);
        ends.push_back(last);
    }
};

// The most spans that overlap at one instant: a start and an end at one
// time overlap there.
inline std::int64_t most_at_once(SpanEnds spans) {
    // Spans come in the order they start, often: no sort then.
    for (std::vector<double> *times : {&spans.starts, &spans.ends}) {
        if (!std::is_sorted(times->begin(), times->end()))
            std::sort(times->begin(), times->end());
    }
    std::int64_t now = 0, most = 0;
    std::size_t end = 0;
    for (const double start : spans.starts) {
        for (; end < spans.ends.size() && spans.ends[end] < start; end++)
            now--;
        most = std::max(most, ++now);
    }
    return most;
}
