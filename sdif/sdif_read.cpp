// Block reading of big-endian items.
//
// Format notes: SDIF stores every number big-endian. Items are read through
// one static 4096-byte scratch buffer, one fread per chunk of up to 4096
// bytes, and decoded byte by byte into host order, whatever the host is.
#include "sdif_read.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "sdif_bytes.h"

static_assert(sizeof(int) == 4, "the reader needs 32-bit ints");
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559,
              "the reader needs IEEE 754 single-precision floats");
static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559,
              "the reader needs IEEE 754 double-precision doubles");

namespace {

constexpr std::size_t kScratchBytes = 4096;

// Shared by SDIF_Read4, SDIF_Read8 and SDIF_SkipBytes; meaningless between
// calls.
unsigned char scratch[kScratchBytes];

// The input buffer, large enough that reading costs few system calls, and
// whether the stream that has it can seek.
constexpr std::size_t kInputBufferBytes = 1 << 18;
char inputBuffer[kInputBufferBytes];
std::FILE *input = nullptr;
bool inputCannotSeek = false;

// Reads and discards n bytes. The end of the input is no error: the next
// read meets it, as after a seek past the end of a file.
SdifResult skip_by_reading(std::FILE *stream, std::size_t n) {
    while (n > 0) {
        const std::size_t wanted = n < kScratchBytes ? n : kScratchBytes;
        const std::size_t got = std::fread(scratch, 1, wanted, stream);
        if (got < wanted)
            return std::ferror(stream) ? SDIF_SkipFailed : SDIF_Ok;
        n -= got;
    }
    return SDIF_Ok;
}

// Reads n items of Width bytes, chunk by chunk, into destination in host order.
template <std::size_t Width>
SdifResult read_items(void *destination, std::size_t n, std::FILE *stream) {
    constexpr std::size_t chunkItems = kScratchBytes / Width;
    auto *out = static_cast<unsigned char *>(destination);
    while (n > 0) {
        const std::size_t items = n < chunkItems ? n : chunkItems;
        if (std::fread(scratch, Width, items, stream) != items)
            return SDIF_ReadFailed;
        for (std::size_t i = 0; i < items; i++) {
            if constexpr (Width == 4) {
                const std::uint32_t v = bytes_to_u32_be(scratch + 4 * i);
                std::memcpy(out + 4 * i, &v, 4);
            } else {
                const std::uint64_t v = bytes_to_u64_be(scratch + 8 * i);
                std::memcpy(out + 8 * i, &v, 8);
            }
        }
        out += items * Width;
        n -= items;
    }
    return SDIF_Ok;
}

} // namespace

SdifResult SDIF_CheckPlatform() {
    const float one = 1.0f;
    const double thirtyTwo = 32.0;
    std::uint32_t oneBits;
    std::uint64_t thirtyTwoBits;
    std::memcpy(&oneBits, &one, 4);
    std::memcpy(&thirtyTwoBits, &thirtyTwo, 8);
    if (oneBits != 0x3F800000u || thirtyTwoBits != 0x4040000000000000u)
        return SDIF_PlatformUnsupported;
    return SDIF_Ok;
}

SdifResult SDIF_ReadBytes(void *buffer, std::size_t n, std::FILE *stream) {
    return std::fread(buffer, 1, n, stream) == n ? SDIF_Ok : SDIF_ReadFailed;
}

SdifResult SDIF_Read4(void *destination, std::size_t n, std::FILE *stream) {
    return read_items<4>(destination, n, stream);
}

SdifResult SDIF_Read4Raw(unsigned char *buffer, std::size_t n, std::size_t *itemsRead,
                         std::FILE *stream) {
    *itemsRead = std::fread(buffer, 4, n, stream);
    return *itemsRead == n ? SDIF_Ok : SDIF_ReadFailed;
}

SdifResult SDIF_Read8(void *destination, std::size_t n, std::FILE *stream) {
    return read_items<8>(destination, n, stream);
}

void SDIF_TakeInput(std::FILE *stream) {
    if (input != nullptr || std::setvbuf(stream, inputBuffer, _IOFBF, kInputBufferBytes) != 0)
        return;
    struct stat info;
    input = stream;
    inputCannotSeek = fstat(fileno(stream), &info) == 0 && !S_ISREG(info.st_mode) &&
                      !S_ISBLK(info.st_mode);
}

void SDIF_ReleaseInput(std::FILE *stream) {
    if (stream == input)
        input = nullptr;
}

SdifResult SDIF_SkipBytes(std::FILE *stream, long n) {
    if (n >= 0 && stream == input && inputCannotSeek)
        return skip_by_reading(stream, static_cast<std::size_t>(n));
    // A short skip is read through the scratch buffer: a relative fseek
    // costs a system call each time. A read that meets the end of the file
    // leaves the stream where a seek past the end would: the next read
    // meets the end.
    if (n >= 0 && static_cast<unsigned long>(n) <= kScratchBytes) {
        const std::size_t wanted = static_cast<std::size_t>(n);
        const std::size_t got = std::fread(scratch, 1, wanted, stream);
        if (got == wanted || std::feof(stream))
            return SDIF_Ok;
        n -= static_cast<long>(got);
    }
    return std::fseek(stream, n, SEEK_CUR) == 0 ? SDIF_Ok : SDIF_SkipFailed;
}
