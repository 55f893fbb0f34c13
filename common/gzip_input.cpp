// Analyses that travel gzip-compressed.
//
// Format notes: a gzip file is one or more members, each beginning with the
// bytes 1F 8B; zlib inflates them when told to look for a gzip header
// (window bits 15 + 16).
#include "gzip_input.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "program_files.h"
#include "sdif.h"

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 18;
constexpr std::size_t kHeadBytes = 64; // more than trackmill reads of a header it refuses

// Inflates the rest of input into fd. Returns "" or why not, with the
// system's errno in *systemError where the system failed.
std::string inflate_into(SDIF_Input *input, int fd, int *systemError) {
    // Zeroed, it gives zlib null allocators, which select its own, and an avail_in of 0, which
    // makes the first pass of the loop read input.
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return "zlib cannot start";
    std::vector<unsigned char> in(kChunk), out(kChunk);
    std::string error;
    int status = Z_OK;
    // Each pass fills at most one output buffer. Input is read again only once zlib has used up
    // what it had, so a small input that expands greatly takes many passes on one read.
    for (;;) {
        if (z.avail_in == 0) {
            const std::size_t got = SDIF_ReadUpTo(in.data(), in.size(), input);
            if (input->failed) {
                *systemError = input->error;
                error = std::strerror(input->error);
                break;
            }
            if (got == 0) {
                // The end of the input is good only where the last inflate call finished a member.
                // A file cut off within one leaves another status and is refused, though part of
                // its contents is already in fd.
                if (status != Z_STREAM_END)
                    error = "the compressed data ends too soon";
                break;
            }
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(got);
        }
        // Another member after the end of one goes on the same way.
        if (status == Z_STREAM_END && inflateReset(&z) != Z_OK) {
            error = "zlib cannot go on";
            break;
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that this call could make no progress, and the next pass brings
        // more input or an empty output buffer, so it does not end the loop.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            error = z.msg != nullptr ? z.msg : "the compressed data are damaged";
            break;
        }
        // What inflate left unused tells how much it wrote: with 262,000 of the 262,144 bytes
        // still free, 144 were made. It can be 0, as when the input so far held only part of a
        // header.
        const std::size_t made = out.size() - z.avail_out;
        if (made > 0 && !write_fully(fd, out.data(), made)) {
            *systemError = errno;
            error = reason_of(errno);
            break;
        }
    }
    // Every way out of the loop comes through here, so zlib's state is released after a failure
    // too.
    inflateEnd(&z);
    return error;
}

// The failure of bytes that could not be decompressed or kept.
LoggedMessage opened_failure(const Decompressed &opened, const char *path,
                             const MessageText &cannotRead) {
    // A nonzero errno makes it a failure of the system; otherwise the blame falls on the file.
    // Either way the text gives the path, then the reason.
    return opened.systemError != 0
               ? system_failure(opened.systemError, path, cannotRead, path, opened.error.c_str())
               : bad_file(path, cannotRead, path, opened.error.c_str());
}

} // namespace

bool open_analysis(const char *path, const char *output, SDIF_Input *input,
                   const MessageText &cannotOpen, const MessageText &sameFile,
                   const MessageText &cannotRead, LoggedMessage *failure, Decompressed *found) {
    if (!open_input_not_output(path, output, input, cannotOpen, sameFile, failure))
        return false;
    const Decompressed opened = open_decompressed(input);
    // open_decompressed has already closed input when it reports an error, so it is not closed
    // again here, and *found keeps what it had.
    if (!opened.error.empty()) {
        *failure = opened_failure(opened, path, cannotRead);
        return false;
    }
    if (found != nullptr)
        *found = opened;
    return true;
}

bool open_analysis_bytes(std::string_view bytes, const char *path, SDIF_Input *input,
                         const MessageText &cannotRead, LoggedMessage *failure,
                         Decompressed *found) {
    SDIF_OpenMemory(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), input);
    const Decompressed opened = open_decompressed(input);
    if (!opened.error.empty()) {
        *failure = opened_failure(opened, path, cannotRead);
        return false;
    }
    if (found != nullptr)
        *found = opened;
    return true;
}

bool open_source(const trackmill::Source &source, SDIF_Input *input, const MessageText &cannotOpen,
                 const MessageText &sameFile, const MessageText &cannotRead, LoggedMessage *failure,
                 Decompressed *found) {
    // For bytes in memory no file is opened, so cannotOpen and sameFile play no part and
    // cannotRead alone can be reported.
    if (source.inMemory)
        return open_analysis_bytes(source.bytes, source.path.c_str(), input, cannotRead, failure,
                                   found);
    return open_analysis(source.path.c_str(), "", input, cannotOpen, sameFile, cannotRead, failure,
                         found);
}

Decompressed open_decompressed(SDIF_Input *input) {
    Decompressed found;
    const unsigned char *start;
    const std::size_t seen = SDIF_Peek(input, kHeadBytes, &start);
    // The length is tested first, so that an empty or one-byte input is never indexed beyond its
    // end. Such an input, like one without the two gzip bytes, is returned still open and with no
    // error.
    if (seen < 2 || start[0] != 0x1F || start[1] != 0x8B)
        return found;
    found.compressed = true;
    // Copied now, since input is closed further down and then made to read another file.
    found.head.assign(reinterpret_cast<const char *>(start), seen);
    std::FILE *held = std::tmpfile();
    if (held == nullptr) {
        // errno is taken before SDIF_CloseInput, whose own system calls could change it.
        found.systemError = errno;
        found.error = std::strerror(errno);
        SDIF_CloseInput(input);
        return found;
    }
    const int fd = dup(fileno(held));
    std::fclose(held); // the duplicate keeps the unnamed file
    if (fd < 0) {
        found.systemError = errno;
        found.error = std::strerror(errno);
        SDIF_CloseInput(input);
        return found;
    }
    found.error = inflate_into(input, fd, &found.systemError);
    if (!found.error.empty())
        found.error = "gzip data: " + found.error;
    SDIF_CloseInput(input);
    // Writing left the descriptor's offset after the last byte, and a reader starting there would
    // find nothing. The seek is skipped after a failed inflation, which keeps the first error.
    if (found.error.empty() && lseek(fd, 0, SEEK_SET) != 0) {
        found.systemError = errno;
        found.error = std::strerror(errno);
    }
    // Until input takes it over, fd belongs to this function and must be closed on failure; the
    // temporary file, which has no name, then disappears with it.
    if (!found.error.empty()) {
        close(fd);
        return found;
    }
    SDIF_OpenDescriptor(fd, input);
    return found;
}
