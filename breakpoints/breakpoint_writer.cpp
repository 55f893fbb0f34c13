// Writing breakpoint files.
#include "breakpoint_writer.h"

bool flush_breakpoints(BreakpointWriter *writer) {
    const std::size_t used = writer->used;
    writer->used = 0;
    if (used == 0)
        return true;
    if (writer->output != nullptr)
        return std::fwrite(writer->block, 1, used, writer->output) == used;
    if (writer->memory != nullptr)
        writer->memory->insert(writer->memory->end(), writer->block, writer->block + used);
    return true;
}
