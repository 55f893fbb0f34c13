// Partial frames.
#include "sdif_partials.h"

#include <cfloat>
#include <cmath>

#include "sdif_format.h"
#include "sdif_headers.h"

bool SDIF_IsPartialFrame(const char frameType[4]) {
    return SDIF_Char4Equal(frameType, "1TRC") || SDIF_Char4Equal(frameType, "1HRM") ||
           SDIF_Char4Equal(frameType, "RBEP");
}

bool SDIF_ReadPartialRows(SDIF_Walk *walk, std::vector<SDIF_PartialRow> *rows) {
    rows->clear();
    std::vector<double> values;
    if (!SDIF_WalkReadData(walk, &values))
        return walk->damage.empty();
    const std::int32_t columns = walk->matrix.columnCount;
    const std::int32_t type = walk->matrix.matrixDataType;
    if (columns < SDIF_PartialColumns || type == SDIF_Text)
        return true;
    const bool offsets = SDIF_Char4Equal(walk->frame.frameType, "RBEP") &&
                         columns > SDIF_RbepOffsetColumn;
    rows->reserve(values.size() / static_cast<std::size_t>(columns));
    for (std::size_t at = 0; at + static_cast<std::size_t>(columns) <= values.size();
         at += static_cast<std::size_t>(columns)) {
        const double *row = values.data() + at;
        const double offset = offsets ? row[SDIF_RbepOffsetColumn] : 0.0;
        rows->push_back({walk->frame.time + offset, row[0], row[1], row[2]});
    }
    return true;
}

bool SDIF_IsNoTime(double time) {
    return std::isinf(time) || std::fabs(time) >= DBL_MAX / 2;
}
