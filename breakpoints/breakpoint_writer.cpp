// Writing breakpoint files.
#include "breakpoint_writer.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Writes all n bytes at data to the open file, in as many calls as it takes.
// Returns false when a write fails.
bool write_all(int fd, const unsigned char *data, std::size_t n) {
    while (n > 0) {
        const ssize_t wrote = ::write(fd, data, n);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        data += wrote;
        n -= static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

bool flush_breakpoints(BreakpointWriter *writer) {
    const std::size_t used = writer->used;
    writer->used = 0;
    if (used == 0)
        return true;
    if (writer->memory != nullptr)
        writer->memory->insert(writer->memory->end(), writer->block, writer->block + used);
    // The block goes straight to the file: nothing else is written through
    // the stream, so its buffer stays empty.
    return writer->output == nullptr || write_all(fileno(writer->output), writer->block, used);
}
