// The assignment of least cost: rows to distinct columns of a cost
// matrix, by the Hungarian method with potentials (O(rows^2 x columns)).
#pragma once

#include <cstddef>
#include <vector>

namespace analyze {

// What the method works in, kept from call to call; assigned is the
// column of each row.
struct AssignmentRoom {
    std::vector<double> u, v, least;
    std::vector<std::size_t> holder, way, assigned;
    std::vector<char> used;
};

// cost holds rows x columns values, row by row, with rows <= columns.
// Leaves the column of each row in room->assigned.
void least_cost_assignment(const std::vector<double> &cost, std::size_t rows, std::size_t columns,
                           AssignmentRoom *room);

} // namespace analyze
