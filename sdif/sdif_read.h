// Block reading: the primitives through which every file access of the reader
// passes. They work on a binary stream the caller owns and never print.
#pragma once

#include <cstddef>
#include <cstdio>

#include "sdif_result.h"

// Returns SDIF_Ok when ints are 32 bits and float and double are IEEE 754
// single and double precision, else SDIF_PlatformUnsupported. Reads no file.
SdifResult SDIF_CheckPlatform();

// Reads exactly n raw bytes into buffer with one fread. Returns SDIF_Ok, or
// SDIF_ReadFailed when fewer bytes arrived (end of file or error).
SdifResult SDIF_ReadBytes(void *buffer, std::size_t n, std::FILE *stream);

// Reads n big-endian 4-byte items (32-bit ints or floats) and stores them in
// host order at destination. Returns SDIF_Ok, or SDIF_ReadFailed on a short
// read; then destination holds partly filled or stale data.
SdifResult SDIF_Read4(void *destination, std::size_t n, std::FILE *stream);

// Reads n 4-byte items into buffer as they stand in the file, big-endian,
// with one fread, for callers that decode only some of them (bytes_to_f32_be
// in sdif_bytes.h). Stores in *itemsRead how many complete items arrived: all
// n on SDIF_Ok, fewer on SDIF_ReadFailed.
SdifResult SDIF_Read4Raw(unsigned char *buffer, std::size_t n, std::size_t *itemsRead,
                         std::FILE *stream);

// The next n bytes of a raw input (SDIF_TakeRawInput) when its own buffer
// already holds them, consumed and valid until the next read; null, with
// nothing consumed, otherwise. A reader of small headers takes them from
// here and falls back to SDIF_ReadBytes.
const unsigned char *SDIF_TakeBuffered(std::FILE *stream, std::size_t n);

// SDIF_Read4Raw, handing back in *items where the items stand: in the
// reader's own buffer for a raw input (SDIF_TakeRawInput), valid until the
// next read, so that the caller parses them in place; else in buffer.
SdifResult SDIF_Read4InPlace(unsigned char *buffer, std::size_t n, const unsigned char **items,
                             std::size_t *itemsRead, std::FILE *stream);

// Reads n big-endian 8-byte items (doubles) as SDIF_Read4 does.
SdifResult SDIF_Read8(void *destination, std::size_t n, std::FILE *stream);

// Moves the stream n bytes forward from its position. Returns SDIF_Ok, or
// SDIF_SkipFailed when the seek fails. Moving past the end is no error here.
// The input (SDIF_TakeInput) that cannot seek reads through what it skips,
// and fails only on a read error.
SdifResult SDIF_SkipBytes(std::FILE *stream, long n);

// Makes stream the reader's input, when no other stream is: it gets a large
// buffer of the reader's own, and it is decided once, here, whether it can
// seek (a regular file or a block device) or not (a pipe, a FIFO, a
// character device), so that every skip works on it. SDIF_ReleaseInput
// before the stream is closed.
void SDIF_TakeInput(std::FILE *stream);
void SDIF_ReleaseInput(std::FILE *stream);

// SDIF_TakeInput, but the stream is read with read(2) into a buffer of the
// reader's own instead of through the standard library, for a caller that
// reads it only through the reader's operations (the converter).
void SDIF_TakeRawInput(std::FILE *stream);

// True when the last read of stream met its end: its end-of-file indicator,
// or that of the reader's own buffer for a raw input.
bool SDIF_AtEnd(std::FILE *stream);
