// Block reading of big-endian items.
//
// Format notes: SDIF stores every number big-endian. Items are decoded byte
// by byte into host order, whatever the host is, through a 4096-byte
// scratch buffer on the caller's stack, one chunk of up to 4096 bytes at a
// time.
//
// A file is read with read(2) into the input's own buffer: a header or a
// short skip is then a copy from memory, or no copy at all, and a long skip
// a seek. An input alongside another reads with pread(2) at its own offset
// and seeks by moving it. Bytes in memory are read where they stand. The
// input is never mapped into memory: a file that shrinks while it is read
// ends like a short one.
#include "sdif_read.h"

#include <fcntl.h>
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

// One read(2) of up to n bytes of a file into destination. Returns how
// many arrived: 0 at the end of the input (atEnd) or at an error (failed).
std::size_t read_some(SDIF_Input *in, unsigned char *destination, std::size_t n) {
    for (;;) {
        // The file offset of the next byte after what is buffered.
        const std::int64_t at = in->offset + static_cast<std::int64_t>(in->end - in->pos);
        const ssize_t got = in->alongside ? ::pread(in->fd, destination, n, at)
                                          : ::read(in->fd, destination, n);
        if (got > 0)
            return static_cast<std::size_t>(got);
        if (got == 0) {
            in->atEnd = true;
            return 0;
        }
        if (errno != EINTR) {
            in->failed = true;
            in->error = errno;
            return 0;
        }
    }
}

// Reads more of a file after what is buffered. Returns false at the end of
// the input or an error; bytes in memory are all buffered from the start.
bool refill(SDIF_Input *in) {
    if (in->fd < 0) {
        in->atEnd = true;
        return false;
    }
    unsigned char *data = in->buffer.get();
    if (in->pos > 0) {
        std::memmove(data, data + in->pos, in->end - in->pos);
        in->end -= in->pos;
        in->pos = 0;
    }
    if (in->end == SDIF_InputBufferBytes)
        return true; // full: nothing to read until some of it is taken
    const std::size_t got = read_some(in, data + in->end, SDIF_InputBufferBytes - in->end);
    in->end += got;
    return got > 0;
}

// Takes n buffered bytes as read.
void consume(SDIF_Input *in, std::size_t n) {
    in->pos += n;
    in->offset += static_cast<std::int64_t>(n);
}

// Reads and discards n bytes. The end of the input is no error: the next
// read meets it, as after a seek past the end of a file.
SdifResult skip_by_reading(SDIF_Input *in, std::size_t n) {
    while (n > 0) {
        if (in->pos == in->end && !refill(in))
            return in->failed ? SDIF_SkipFailed : SDIF_Ok;
        const std::size_t take = std::min(n, in->end - in->pos);
        in->pos += take;
        n -= take;
    }
    return SDIF_Ok;
}

// A relative seek of a file: what is buffered counts as read.
SdifResult seek_file(SDIF_Input *in, long n) {
    const auto buffered = static_cast<long>(in->end - in->pos);
    if (n >= 0 && n <= buffered) {
        in->pos += static_cast<std::size_t>(n);
        return SDIF_Ok;
    }
    if (!in->alongside && ::lseek(in->fd, n - buffered, SEEK_CUR) == -1)
        return SDIF_SkipFailed;
    in->pos = in->end = 0;
    in->atEnd = false;
    return SDIF_Ok;
}

// A relative seek in memory, where the offset may lie past the end.
SdifResult seek_memory(SDIF_Input *in, long n) {
    if (n < 0 && in->offset < -std::int64_t{n})
        return SDIF_SkipFailed;
    const std::int64_t to = in->offset + n;
    in->pos =
        static_cast<std::size_t>(std::min<std::int64_t>(to, static_cast<std::int64_t>(in->end)));
    in->atEnd = false;
    return SDIF_Ok;
}

// Reads n items of Width bytes, chunk by chunk, into destination in host order.
template <std::size_t Width>
SdifResult read_items(void *destination, std::size_t n, SDIF_Input *input) {
    constexpr std::size_t chunkItems = kScratchBytes / Width;
    unsigned char scratch[kScratchBytes];
    auto *out = static_cast<unsigned char *>(destination);
    while (n > 0) {
        const std::size_t items = n < chunkItems ? n : chunkItems;
        if (SDIF_ReadUpTo(scratch, Width * items, input) != Width * items)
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

SdifResult SDIF_OpenFile(const char *path, SDIF_Input *input) {
    *input = SDIF_Input{};
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return SDIF_SeeErrno;
    return SDIF_OpenDescriptor(fd, input);
}

SdifResult SDIF_OpenDescriptor(int fd, SDIF_Input *input) {
    *input = SDIF_Input{};
    struct stat info;
    if (fstat(fd, &info) == 0) {
        input->cannotSeek = !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode);
        if (S_ISREG(info.st_mode))
            input->size = info.st_size;
    }
    input->fd = fd;
    input->buffer = std::make_unique_for_overwrite<unsigned char[]>(SDIF_InputBufferBytes);
    input->bytes = input->buffer.get();
    return SDIF_Ok;
}

SdifResult SDIF_OpenMemory(const unsigned char *bytes, std::size_t n, SDIF_Input *input) {
    *input = SDIF_Input{};
    input->size = static_cast<std::int64_t>(n);
    input->bytes = bytes;
    input->end = n;
    return SDIF_Ok;
}

SdifResult SDIF_OpenAlongside(const SDIF_Input *open, SDIF_Input *input) {
    *input = SDIF_Input{};
    if (open->fd < 0 || open->size < 0)
        return SDIF_SkipFailed;
    input->fd = open->fd;
    input->size = open->size;
    input->alongside = true;
    input->buffer = std::make_unique_for_overwrite<unsigned char[]>(SDIF_InputBufferBytes);
    input->bytes = input->buffer.get();
    return SDIF_Ok;
}

SdifResult SDIF_CloseInput(SDIF_Input *input) {
    const bool closed = input->fd < 0 || input->alongside || ::close(input->fd) == 0;
    *input = SDIF_Input{};
    return closed ? SDIF_Ok : SDIF_SeeErrno;
}

std::size_t SDIF_ReadUpTo(void *buffer, std::size_t n, SDIF_Input *input) {
    auto *out = static_cast<unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < n) {
        // What the buffer would only pass on goes straight to the caller.
        if (input->pos == input->end && input->fd >= 0 && n - done >= SDIF_InputBufferBytes) {
            const std::size_t got = read_some(input, out + done, n - done);
            if (got == 0)
                break;
            input->offset += static_cast<std::int64_t>(got);
            done += got;
            continue;
        }
        if (input->pos == input->end && !refill(input))
            break;
        const std::size_t take = std::min(n - done, input->end - input->pos);
        std::memcpy(out + done, input->bytes + input->pos, take);
        consume(input, take);
        done += take;
    }
    return done;
}

SdifResult SDIF_ReadBytes(void *buffer, std::size_t n, SDIF_Input *input) {
    return SDIF_ReadUpTo(buffer, n, input) == n ? SDIF_Ok : SDIF_ReadFailed;
}

SdifResult SDIF_Read4(void *destination, std::size_t n, SDIF_Input *input) {
    return read_items<4>(destination, n, input);
}

SdifResult SDIF_Read8(void *destination, std::size_t n, SDIF_Input *input) {
    return read_items<8>(destination, n, input);
}

SdifResult SDIF_Read4Raw(unsigned char *buffer, std::size_t n, std::size_t *itemsRead,
                         SDIF_Input *input) {
    *itemsRead = SDIF_ReadUpTo(buffer, 4 * n, input) / 4;
    return *itemsRead == n ? SDIF_Ok : SDIF_ReadFailed;
}

SdifResult SDIF_Read4InPlace(unsigned char *buffer, std::size_t n, const unsigned char **items,
                             std::size_t *itemsRead, SDIF_Input *input) {
    if (4 * n > SDIF_InputBufferBytes) {
        *items = buffer;
        return SDIF_Read4Raw(buffer, n, itemsRead, input);
    }
    const std::size_t bytes = SDIF_Peek(input, 4 * n, items);
    consume(input, bytes);
    *itemsRead = bytes / 4;
    return *itemsRead == n ? SDIF_Ok : SDIF_ReadFailed;
}

const unsigned char *SDIF_TakeBuffered(SDIF_Input *input, std::size_t n) {
    if (input->end - input->pos < n)
        return nullptr;
    const unsigned char *bytes = input->bytes + input->pos;
    consume(input, n);
    return bytes;
}

std::size_t SDIF_Peek(SDIF_Input *input, std::size_t n, const unsigned char **bytes) {
    n = std::min(n, SDIF_InputBufferBytes);
    while (input->end - input->pos < n && refill(input)) {
    }
    *bytes = input->bytes + input->pos;
    return std::min(n, input->end - input->pos);
}

SdifResult SDIF_SkipBytes(SDIF_Input *input, long n) {
    SdifResult result;
    if (input->cannotSeek)
        result = n < 0 ? SDIF_SkipFailed : skip_by_reading(input, static_cast<std::size_t>(n));
    else if (input->fd < 0)
        result = seek_memory(input, n);
    else
        result = seek_file(input, n);
    if (result == SDIF_Ok)
        input->offset += n;
    return result;
}

SdifResult SDIF_Rewind(SDIF_Input *input) {
    if (input->cannotSeek ||
        (input->fd >= 0 && !input->alongside && ::lseek(input->fd, 0, SEEK_SET) == -1))
        return SDIF_SkipFailed;
    if (input->fd >= 0)
        input->end = 0;
    input->pos = 0;
    input->offset = 0;
    input->atEnd = input->failed = false;
    return SDIF_Ok;
}

bool SDIF_AtEnd(const SDIF_Input *input) {
    return input->atEnd;
}
