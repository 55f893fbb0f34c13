// Partial frames.
#include "sdif_partials.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "sdif_format.h"
#include "sdif_bytes.h"
#include "sdif_headers.h"

bool SDIF_IsPartialFrame(const char frameType[4]) {
    return SDIF_Char4Equal(frameType, "1TRC") || SDIF_Char4Equal(frameType, "1HRM") ||
           SDIF_Char4Equal(frameType, "RBEP");
}

bool SDIF_ReadPartialRows(SDIF_Walk *walk, std::vector<SDIF_PartialRow> *rows) {
    // Clearing keeps the vector's capacity, so a caller that passes the same one for matrix after
    // matrix seldom allocates.
    rows->clear();
    // withPhases stays false here, so phase and bandwidth are 0 in these rows.
    return SDIF_AddPartialRows(walk, rows);
}

bool SDIF_AddPartialRows(SDIF_Walk *walk, std::vector<SDIF_PartialRow> *rows, bool withPhases) {
    const std::int32_t columns = walk->matrix.columnCount;
    const std::int32_t type = walk->matrix.matrixDataType;
    // Such a matrix adds no rows, but its data are still read, into a vector that is dropped.
    if (columns < SDIF_PartialColumns || type == SDIF_Text) {
        std::vector<double> ignored;
        // False needs both a failed read and a recorded damage; a read that fails with damage
        // empty counts as success.
        return SDIF_WalkReadData(walk, &ignored) || walk->damage.empty();
    }
    struct Reading {
        std::vector<SDIF_PartialRow> *rows;
        double time;
        std::int32_t type;
        std::size_t width, rowBytes;
        // The test for four columns above covers phase; an RBEP matrix of five columns has a
        // bandwidth but no offset.
        bool offsets, phases, bandwidths;
    } reading{rows,
              walk->frame.time,
              type,
              static_cast<std::size_t>(SDIF_ElementBytes(type)),
              static_cast<std::size_t>(SDIF_ElementBytes(type)) * static_cast<std::size_t>(columns),
              SDIF_Char4Equal(walk->frame.frameType, "RBEP") && columns > SDIF_RbepOffsetColumn,
              withPhases,
              withPhases && SDIF_Char4Equal(walk->frame.frameType, "RBEP") &&
                  columns > SDIF_RbepBandwidthColumn};
    // A row count is believed only as far as a pipe's header can be.
    const std::size_t room =
        rows->size() + static_cast<std::size_t>(std::min(walk->matrix.rowCount, 1 << 16));
    // At least doubling keeps many small matrices added to one vector from reallocating each time:
    // with 1000 rows filling the capacity, 10 more reserve 2000, not 1010.
    if (room > rows->capacity())
        rows->reserve(std::max(room, 2 * rows->capacity()));
    const auto take = [](const unsigned char *bytes, std::int64_t count, void *context) {
        const Reading &r = *static_cast<const Reading *>(context);
        const std::size_t had = r.rows->size(), rowBytes = r.rowBytes;
        r.rows->resize(had + static_cast<std::size_t>(count));
        // Taken after the resize, which may move the rows.
        SDIF_PartialRow *out = r.rows->data() + had;
        const double time = r.time;
        const bool offsets = r.offsets;
        // The rows decoded by a loop of their element type.
        const auto fill = [&](const auto &column) {
            for (std::int64_t i = 0; i < count; i++) {
                const unsigned char *row = bytes + static_cast<std::size_t>(i) * rowBytes;
                const double offset = offsets ? column(row, SDIF_RbepOffsetColumn) : 0.0;
                // With six float32 columns rowBytes is 24, so row 2 starts at byte 48 and its
                // offset stands at byte 68.
                out[i] = {time + offset, column(row, 0), column(row, 1), column(row, 2)};
            }
            // This pass must come second, since the assignment above resets phase and bandwidth to
            // 0.
            if (r.phases)
                for (std::int64_t i = 0; i < count; i++) {
                    const unsigned char *row = bytes + static_cast<std::size_t>(i) * rowBytes;
                    out[i].phase = static_cast<float>(column(row, 3));
                    if (r.bandwidths)
                        out[i].bandwidth =
                            static_cast<float>(column(row, SDIF_RbepBandwidthColumn));
                }
        };
        // The type is tested once per block, not per element.
        if (r.type == SDIF_Float32)
            fill([](const unsigned char *row, std::size_t c) {
                return double{bytes_to_f32_be(row + 4 * c)};
            });
        else if (r.type == SDIF_Float64)
            fill([](const unsigned char *row, std::size_t c) {
                return bytes_to_f64_be(row + 8 * c);
            });
        else
            fill([&r](const unsigned char *row, std::size_t c) {
                return SDIF_Element(row + c * r.width, r.type);
            });
    };
    // Rows already appended stay in the vector even when this returns false.
    return SDIF_WalkReadRows(walk, take, &reading) || walk->damage.empty();
}

bool SDIF_IsNoTime(double time) {
    // Large negative stamps count too; a NaN fails both tests and so passes for a time.
    return std::isinf(time) || std::fabs(time) >= DBL_MAX / 2;
}
