/*
 * Adds the rows one at a time, each time finding the cheapest chain of reassignments that ends in
 * a free column and shifting the rows along it. The potentials u and v carry over from row to row,
 * so each search builds on the earlier ones. For costs {1, 2} and {1, 3}, row 1 first takes column
 * 1, then moves to column 2 to let row 2 in, for 3 in all instead of 4.
 */
#include "assignment.h"

#include <algorithm>
#include <limits>

namespace analyze {

void least_cost_assignment(const std::vector<double> &cost, std::size_t rows, std::size_t columns,
                           AssignmentRoom *room) {
    const double infinite = std::numeric_limits<double>::infinity();
    // Rows and columns count from 1 here; row 0 and column 0 stand for
    // none. The potentials of rows (u) and of columns (v), the row each
    // column holds, and the column before each on the shortest path.
    std::vector<double> &u = room->u, &v = room->v, &least = room->least;
    std::vector<std::size_t> &holder = room->holder, &way = room->way;
    std::vector<char> &used = room->used;
    u.assign(rows + 1, 0);
    v.assign(columns + 1, 0);
    least.resize(columns + 1);
    holder.assign(columns + 1, 0);
    // Not cleared for each row: way[c] is rewritten when least[c] first drops from infinity,
    // before the path can use it.
    way.assign(columns + 1, 0);
    used.resize(columns + 1);
    for (std::size_t row = 1; row <= rows; ++row) {
        // Column 0 holds the new row for now, so the search starts from it like any other held
        // column.
        holder[0] = row;
        std::size_t column = 0;
        std::fill(least.begin(), least.end(), infinite);
        std::fill(used.begin(), used.end(), 0);
        do {
            used[column] = 1;
            const std::size_t held = holder[column];
            const double *costs = &cost[(held - 1) * columns];
            double delta = infinite;
            std::size_t next = 0;
            for (std::size_t c = 1; c <= columns; ++c) {
                if (used[c])
                    continue;
                const double reduced = costs[c - 1] - u[held] - v[c];
                if (reduced < least[c]) {
                    least[c] = reduced;
                    way[c] = column;
                }
                if (least[c] < delta) {
                    delta = least[c];
                    next = c;
                }
            }
            // Raising u and lowering v by the same delta keeps the held pairs at reduced cost 0
            // and the others from going negative.
            for (std::size_t c = 0; c <= columns; ++c) {
                if (used[c]) {
                    u[holder[c]] += delta;
                    v[c] -= delta;
                } else {
                    least[c] -= delta;
                }
            }
            // Ends at a column without a row; rows <= columns guarantees that one is left.
            column = next;
        } while (holder[column] != 0);
        // The augmenting path, back to its start.
        do {
            const std::size_t before = way[column];
            // Each column takes the row of the one before it, and the last step takes the new row
            // from column 0.
            holder[column] = holder[before];
            column = before;
        } while (column != 0);
    }
    // Back to counting from 0; columns without a row are skipped.
    room->assigned.assign(rows, 0);
    for (std::size_t c = 1; c <= columns; ++c)
        if (holder[c] != 0)
            room->assigned[holder[c] - 1] = c - 1;
}

} // namespace analyze
