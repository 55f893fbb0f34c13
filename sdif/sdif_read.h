// Block reading: the input, and the primitives through which every read of
// the SDIF library passes. An input is a record the caller owns, with its
// buffers, its mode and its offset; the primitives never print and keep no
// state of their own, so that any number of inputs can be open at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sdif_result.h"

// The bytes the input reads ahead, and the most a caller may look at
// without consuming them (SDIF_Peek).
inline constexpr std::size_t SDIF_InputBufferBytes = std::size_t{256} << 10;

// An open input: a file descriptor read with read(2) into a buffer of its
// own, or bytes in memory that the caller keeps until it is closed. It is
// decided once, when it is opened, whether it can seek (a regular file, a
// block device, memory) or is read through what it skips (a pipe, a FIFO,
// a character device). Movable, not copyable; SDIF_CloseInput closes it.
struct SDIF_Input {
    int fd = -1;                             // -1 for bytes in memory
    bool cannotSeek = false;                 // skips read through
    std::int64_t size = -1;                  // of a regular file or of memory; -1 when unknown
    std::int64_t offset = 0;                 // of the next byte to read, from the start
    const unsigned char *bytes = nullptr;    // what is buffered: the own buffer or the memory
    std::size_t pos = 0, end = 0;            // the unread part of bytes
    bool atEnd = false;                      // the last read met the end
    bool failed = false;                     // the last read met an error
    int error = 0;                           // its errno
    bool alongside = false;                  // reads at offset by pread(2); fd is another's
    std::unique_ptr<unsigned char[]> buffer; // SDIF_InputBufferBytes, for a descriptor
};

// Returns SDIF_Ok when ints are 32 bits and float and double are IEEE 754
// single and double precision, else SDIF_PlatformUnsupported. Reads no file.
SdifResult SDIF_CheckPlatform();

// Opens path for reading and reads nothing. Returns SDIF_Ok with *input, or
// SDIF_SeeErrno (errno set) with *input closed.
SdifResult SDIF_OpenFile(const char *path, SDIF_Input *input);

// Makes *input read the open file fd from where it stands, taking it over
// (closing the input closes it). Returns SDIF_Ok.
SdifResult SDIF_OpenDescriptor(int fd, SDIF_Input *input);

// Makes *input read the n bytes at bytes, which outlive it. Returns SDIF_Ok.
SdifResult SDIF_OpenMemory(const unsigned char *bytes, std::size_t n, SDIF_Input *input);

// Makes *input read the regular file that open reads, from its first byte
// and at an offset of its own (pread(2)), so that several inputs go through
// one open file at once, on one thread or on several. The descriptor stays
// open's, which must outlive *input. Returns SDIF_Ok, or SDIF_SkipFailed
// (with *input closed) when open is no regular file.
SdifResult SDIF_OpenAlongside(const SDIF_Input *open, SDIF_Input *input);

// Closes the input. Returns SDIF_Ok, or SDIF_SeeErrno when close fails.
// Closing a closed input does nothing and returns SDIF_Ok.
SdifResult SDIF_CloseInput(SDIF_Input *input);

// Reads up to n raw bytes into buffer. Returns how many arrived: fewer than
// n only at the end of the input (SDIF_AtEnd) or at an error.
std::size_t SDIF_ReadUpTo(void *buffer, std::size_t n, SDIF_Input *input);

// Reads exactly n raw bytes into buffer. Returns SDIF_Ok, or SDIF_ReadFailed
// when fewer bytes arrived (end of input or error).
SdifResult SDIF_ReadBytes(void *buffer, std::size_t n, SDIF_Input *input);

// Reads n big-endian 4-byte items (32-bit ints or floats) and stores them in
// host order at destination. Returns SDIF_Ok, or SDIF_ReadFailed on a short
// read; then destination holds partly filled or stale data.
SdifResult SDIF_Read4(void *destination, std::size_t n, SDIF_Input *input);

// Reads n big-endian 8-byte items (doubles) as SDIF_Read4 does.
SdifResult SDIF_Read8(void *destination, std::size_t n, SDIF_Input *input);

// Reads n 4-byte items into buffer as they stand in the file, big-endian,
// for callers that decode only some of them (bytes_to_f32_be in
// sdif_bytes.h). Stores in *itemsRead how many complete items arrived: all
// n on SDIF_Ok, fewer on SDIF_ReadFailed.
SdifResult SDIF_Read4Raw(unsigned char *buffer, std::size_t n, std::size_t *itemsRead,
                         SDIF_Input *input);

// SDIF_Read4Raw, handing back in *items where the items stand: in the
// input's own buffer when they fit there, valid until the next read, so
// that the caller parses them in place; else in buffer.
SdifResult SDIF_Read4InPlace(unsigned char *buffer, std::size_t n, const unsigned char **items,
                             std::size_t *itemsRead, SDIF_Input *input);

// The next n bytes when the input's buffer already holds them, consumed and
// valid until the next read; null, with nothing consumed, otherwise. A
// reader of small headers takes them from here and falls back to
// SDIF_ReadBytes.
const unsigned char *SDIF_TakeBuffered(SDIF_Input *input, std::size_t n);

// Looks at up to n (at most SDIF_InputBufferBytes) of the next bytes
// without consuming them. Returns how many there are, in *bytes, valid
// until the next read.
std::size_t SDIF_Peek(SDIF_Input *input, std::size_t n, const unsigned char **bytes);

// Moves the input n bytes from its position. Returns SDIF_Ok, or
// SDIF_SkipFailed when the seek fails. Moving past the end is no error
// here: the next read meets the end. An input that cannot seek reads
// through what it skips, and fails only on a read error or a move back.
SdifResult SDIF_SkipBytes(SDIF_Input *input, long n);

// Moves the input back to its first byte. Returns SDIF_Ok, or
// SDIF_SkipFailed for an input that cannot seek.
SdifResult SDIF_Rewind(SDIF_Input *input);

// True when the last read of the input met its end.
bool SDIF_AtEnd(const SDIF_Input *input);
