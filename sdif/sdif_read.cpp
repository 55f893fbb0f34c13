// Block reading of big-endian items.
//
// Format notes: SDIF stores every number big-endian. Items are decoded byte
// by byte into host order, whatever the host is, through one static
// 4096-byte scratch buffer, one read per chunk of up to 4096 bytes.
//
// The converter's input (SDIF_TakeRawInput) is read with read(2) into a
// buffer of the reader's own: a header or a short skip is then a copy from
// memory, or no copy at all, and a long skip a seek. Any other stream is
// read through the standard library. The input is never mapped into
// memory: a file that shrinks while it is read ends like a short one.
#include "sdif_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// The reader's input, one stream at a time: read either with read(2) into
// rawData (raw), or through the standard library with stdioBuffer as its
// buffer; and whether it can seek.
struct Input {
    std::FILE *stream = nullptr;
    bool raw = false;
    bool cannotSeek = false;
    int fd = -1;
    std::size_t pos = 0, end = 0; // what of rawData is unread
    bool atEnd = false, failed = false;
};

Input input;
constexpr std::size_t kRawBytes = 1 << 20;
unsigned char rawData[kRawBytes];
constexpr std::size_t kStdioBytes = 1 << 18;
char stdioBuffer[kStdioBytes];

bool is_raw(std::FILE *stream) {
    return stream == input.stream && input.raw;
}

bool cannot_seek(std::FILE *stream) {
    return stream == input.stream && input.cannotSeek;
}

// Reads more of the raw input after what is buffered. Returns false at the
// end of the input or an error.
bool refill() {
    if (input.pos > 0) {
        std::memmove(rawData, rawData + input.pos, input.end - input.pos);
        input.end -= input.pos;
        input.pos = 0;
    }
    for (;;) {
        const ssize_t got = ::read(input.fd, rawData + input.end, kRawBytes - input.end);
        if (got > 0) {
            input.end += static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) {
            input.atEnd = true;
            return false;
        }
        if (errno != EINTR) {
            input.failed = true;
            return false;
        }
    }
}

// Reads up to n bytes of stream into destination, as fread(destination, 1,
// n, stream) would. Returns how many arrived.
std::size_t read_up_to(void *destination, std::size_t n, std::FILE *stream) {
    if (!is_raw(stream))
        return std::fread(destination, 1, n, stream);
    auto *out = static_cast<unsigned char *>(destination);
    std::size_t done = 0;
    while (done < n) {
        if (input.pos == input.end && !refill())
            break;
        const std::size_t take = std::min(n - done, input.end - input.pos);
        std::memcpy(out + done, rawData + input.pos, take);
        input.pos += take;
        done += take;
    }
    return done;
}

// Reads and discards n bytes. The end of the input is no error: the next
// read meets it, as after a seek past the end of a file.
SdifResult skip_by_reading(std::FILE *stream, std::size_t n) {
    if (is_raw(stream)) {
        while (n > 0) {
            if (input.pos == input.end && !refill())
                return input.failed ? SDIF_SkipFailed : SDIF_Ok;
            const std::size_t take = std::min(n, input.end - input.pos);
            input.pos += take;
            n -= take;
        }
        return SDIF_Ok;
    }
    while (n > 0) {
        const std::size_t wanted = n < kScratchBytes ? n : kScratchBytes;
        const std::size_t got = std::fread(scratch, 1, wanted, stream);
        if (got < wanted)
            return std::ferror(stream) ? SDIF_SkipFailed : SDIF_Ok;
        n -= got;
    }
    return SDIF_Ok;
}

// A relative seek of the raw input: what is buffered counts as read.
SdifResult seek_raw(long n) {
    const auto buffered = static_cast<long>(input.end - input.pos);
    if (n >= 0 && n <= buffered) {
        input.pos += static_cast<std::size_t>(n);
        return SDIF_Ok;
    }
    if (::lseek(input.fd, n - buffered, SEEK_CUR) == -1)
        return SDIF_SkipFailed;
    input.pos = input.end = 0;
    input.atEnd = false;
    return SDIF_Ok;
}

// Reads n items of Width bytes, chunk by chunk, into destination in host order.
template <std::size_t Width>
SdifResult read_items(void *destination, std::size_t n, std::FILE *stream) {
    constexpr std::size_t chunkItems = kScratchBytes / Width;
    auto *out = static_cast<unsigned char *>(destination);
    while (n > 0) {
        const std::size_t items = n < chunkItems ? n : chunkItems;
        if (read_up_to(scratch, Width * items, stream) != Width * items)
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

void take(std::FILE *stream, bool raw) {
    if (input.stream != nullptr)
        return;
    if (!raw && std::setvbuf(stream, stdioBuffer, _IOFBF, kStdioBytes) != 0)
        return;
    struct stat info;
    input = Input{};
    input.stream = stream;
    input.raw = raw;
    input.fd = fileno(stream);
    input.cannotSeek = fstat(input.fd, &info) == 0 && !S_ISREG(info.st_mode) &&
                       !S_ISBLK(info.st_mode);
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
    return read_up_to(buffer, n, stream) == n ? SDIF_Ok : SDIF_ReadFailed;
}

SdifResult SDIF_Read4(void *destination, std::size_t n, std::FILE *stream) {
    return read_items<4>(destination, n, stream);
}

SdifResult SDIF_Read4Raw(unsigned char *buffer, std::size_t n, std::size_t *itemsRead,
                         std::FILE *stream) {
    if (!is_raw(stream))
        *itemsRead = std::fread(buffer, 4, n, stream);
    else
        *itemsRead = read_up_to(buffer, 4 * n, stream) / 4;
    return *itemsRead == n ? SDIF_Ok : SDIF_ReadFailed;
}

const unsigned char *SDIF_TakeBuffered(std::FILE *stream, std::size_t n) {
    if (!is_raw(stream) || input.end - input.pos < n)
        return nullptr;
    const unsigned char *bytes = rawData + input.pos;
    input.pos += n;
    return bytes;
}

SdifResult SDIF_Read4InPlace(unsigned char *buffer, std::size_t n, const unsigned char **items,
                             std::size_t *itemsRead, std::FILE *stream) {
    if (!is_raw(stream) || 4 * n > kRawBytes) {
        *items = buffer;
        return SDIF_Read4Raw(buffer, n, itemsRead, stream);
    }
    while (input.end - input.pos < 4 * n && refill()) {
    }
    const std::size_t bytes = std::min(4 * n, input.end - input.pos);
    *items = rawData + input.pos;
    *itemsRead = bytes / 4;
    input.pos += bytes;
    return *itemsRead == n ? SDIF_Ok : SDIF_ReadFailed;
}

SdifResult SDIF_Read8(void *destination, std::size_t n, std::FILE *stream) {
    return read_items<8>(destination, n, stream);
}

void SDIF_TakeInput(std::FILE *stream) {
    take(stream, false);
}

void SDIF_TakeRawInput(std::FILE *stream) {
    take(stream, true);
}

void SDIF_ReleaseInput(std::FILE *stream) {
    if (stream == input.stream)
        input = Input{};
}

bool SDIF_AtEnd(std::FILE *stream) {
    return is_raw(stream) ? input.atEnd : std::feof(stream) != 0;
}

SdifResult SDIF_SkipBytes(std::FILE *stream, long n) {
    if (n >= 0 && cannot_seek(stream))
        return skip_by_reading(stream, static_cast<std::size_t>(n));
    if (is_raw(stream))
        return seek_raw(n);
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
