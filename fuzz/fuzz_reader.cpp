// libFuzzer target for the SDIF library: the fuzzer's bytes as an input,
// walked either with the reader's header reads, skips and block reads of
// sizes taken from the bytes themselves, or with the strict walk over whole
// files, every matrix's data read.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sdif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    SDIF_Input input;
    SDIF_OpenMemory(data + 1, size - 1, &input);
    SDIF_Input *stream = &input;
    const unsigned selector = data[0];
    std::vector<unsigned char> buffer(8 * 1100);
    SDIF_Walk walk;
    if ((selector & 4) != 0) {
        std::vector<double> values;
        if (SDIF_WalkStart(&walk, stream) == SDIF_Ok) {
            while (SDIF_WalkFrame(&walk)) {
                while (SDIF_WalkMatrix(&walk)) {
                    if (SDIF_WalkReadData(&walk, &values) &&
                        static_cast<std::int64_t>(values.size()) >
                            std::int64_t{walk.matrix.rowCount} * walk.matrix.columnCount)
                        std::abort(); // more values than the matrix holds
                }
            }
            if (input.offset > input.size && walk.damage.empty())
                std::abort(); // walked past the end without a word
        }
    } else if (SDIF_ReadGlobalHeader(stream) == SDIF_Ok) {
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
    SDIF_CloseInput(stream);
    return 0;
}
