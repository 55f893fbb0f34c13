// The first of a run of rising keys that is not below a value, looked up
// in a table of steps: the range of the keys cut into about as many steps
// as there are keys, each holding the first key of its step, so that a
// search goes a key or two on from its step's first. The frames' peaks and
// the window's onset table are searched thousands of times a frame, where
// a binary search's steps would each wait on the one before.
#pragma once

#include <cstddef>
#include <vector>

namespace analyze {

struct RisingSteps {
    double lowest = 0, perUnit = 0;       // of the keys, and steps per unit of them
    std::vector<std::size_t> firstOfStep; // of each step, and one past the last
    // Rises with the value, so that a key of an earlier step lies below
    // any value of a later one.
    std::size_t step_of(double value) const {
        const std::size_t steps = firstOfStep.size() - 1;
        const double x = (value - lowest) * perUnit;
        return x <= 0 ? 0 : x >= static_cast<double>(steps) ? steps : static_cast<std::size_t>(x);
    }
};

// The table of count rising keys, key(0) to key(count - 1), in steps.
template <typename Key>
void make_steps(std::size_t count, std::size_t steps, const Key &key, RisingSteps *table) {
    table->lowest = count == 0 ? 0 : key(0);
    const double highest = count == 0 ? 0 : key(count - 1);
    table->perUnit =
        highest > table->lowest ? static_cast<double>(steps) / (highest - table->lowest) : 0;
    table->firstOfStep.resize(steps + 1);
    std::size_t step = 0;
    for (std::size_t i = 0; i < count; ++i)
        for (const std::size_t its = table->step_of(key(i)); step <= its; ++step)
            table->firstOfStep[step] = i;
    for (; step <= steps; ++step)
        table->firstOfStep[step] = count;
}

// The first of the table's count keys not below value; count where none is.
template <typename Key>
std::size_t first_not_below(const RisingSteps &table, std::size_t count, double value,
                            const Key &key) {
    std::size_t i = table.firstOfStep[table.step_of(value)];
    while (i < count && key(i) < value)
        ++i;
    return i;
}

} // namespace analyze
