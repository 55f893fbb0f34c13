// The assignment of least cost: rows to distinct columns of a cost
// matrix, by the Hungarian method with potentials (O(rows^2 x columns)).
#pragma once

#include <cstddef>
#include <vector>

namespace analyze {

// cost holds rows x columns values, row by row, with rows <= columns.
// Returns the column of each row.
std::vector<std::size_t> least_cost_assignment(const std::vector<double> &cost, std::size_t rows,
                                               std::size_t columns);

} // namespace analyze
