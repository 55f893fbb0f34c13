// libFuzzer target for the reader primitives: the fuzzer's bytes as a stream,
// walked with header reads, skips and block reads of sizes taken from the
// bytes themselves.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sdif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    std::FILE *stream = std::tmpfile();
    if (stream == nullptr)
        std::abort();
    std::fwrite(data + 1, 1, size - 1, stream);
    std::rewind(stream);
    const unsigned selector = data[0];
    std::vector<unsigned char> buffer(8 * 1100);
    if (SDIF_ReadGlobalHeader(stream) == SDIF_Ok) {
        SDIF_FrameHeader frame;
        SDIF_MatrixHeader matrix;
        for (int step = 0; step < 64 && SDIF_ReadFrameHeader(&frame, stream) == SDIF_Ok; step++) {
            if ((selector + step) % 3 == 0) {
                if (SDIF_SkipFrameBody(&frame, stream) != SDIF_Ok)
                    break;
            } else if (SDIF_ReadMatrixHeader(&matrix, stream) == SDIF_Ok) {
                const std::size_t items = static_cast<std::uint32_t>(matrix.rowCount) % 1100;
                std::size_t read = 0;
                if ((selector >> 1) % 2 == 0)
                    SDIF_Read4Raw(buffer.data(), items, &read, stream);
                else
                    SDIF_Read8(buffer.data(), items, stream);
                if (read > items)
                    std::abort();
            }
        }
    }
    std::fclose(stream);
    return 0;
}
