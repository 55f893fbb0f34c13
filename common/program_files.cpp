// What the companion programs do alike with their files and reports.
#include "program_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "same_file.h"
#include "sdif.h"

namespace {

// Moves whole inputs into memory, puts outputs in place and turns what goes wrong into messages
// the programs share. Both read_all overloads go through read_rest, which appends to what bytes
// already holds. An output passes from open_output through flush_output to commit_after_report,
// which commits it only once the report has been flushed. The steps that open or flush hand a
// failure back for the caller to print; commit_after_report prints a failed commit itself.
template <typename Bytes>
bool read_rest(SDIF_Input *input, Bytes *bytes) {
    // Straight into the bytes: the rest of a regular file at once (and a
    // byte more, to meet its end), anything else 1 MiB at a time.
    std::size_t have = bytes->size();
    // With size 100 and offset 40 the step is 61: the read brings 60, fewer than asked, and the
    // loop ends after one call. A file that has grown may fill the step, and then gets another
    // turn.
    const std::size_t step = input->size > input->offset
                                 ? static_cast<std::size_t>(input->size - input->offset) + 1
                                 : std::size_t{1} << 20;
    for (std::size_t got = step; got == step;) {
        bytes->resize(have + step);
        got = SDIF_ReadUpTo(bytes->data() + have, step, input);
        have += got;
    }
    // Each turn made room for a full step, so the part that no read filled is cut off, after a
    // read error too.
    bytes->resize(have);
    return !input->failed;
}

} // namespace

std::string shell_word(const std::string &path) {
    if (!path.empty() &&
        path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                               "0123456789_./+-") == std::string::npos)
        return path;
    // Between single quotes only the quote itself is special: it closes the word, stands escaped,
    // and opens the word again, so it's becomes 'it'\''s'. An empty path becomes '', still a word
    // of its own.
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool write_fully(int fd, const void *data, std::size_t n, long long offset) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    while (n > 0) {
        // A call that takes nothing need not set errno, and a value left from earlier would pass
        // for its reason.
        errno = 0;
        const ssize_t wrote = offset < 0 ? write(fd, bytes, n) : pwrite(fd, bytes, n, offset);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        bytes += wrote;
        n -= static_cast<std::size_t>(wrote);
        // A negative offset has to stay negative, since it selects write, which moves the file's
        // own position.
        if (offset >= 0)
            offset += wrote;
    }
    return true;
}

void print_size_mismatches(std::int64_t frames, std::FILE *out) {
    if (frames > 0)
        std::fprintf(out,
                     "note: %lld frame%s a size field that disagrees with %s matrices; read by "
                     "the matrices\n",
                     static_cast<long long>(frames), frames == 1 ? " has" : "s have",
                     frames == 1 ? "its" : "their");
}

bool read_all(SDIF_Input *input, std::string *bytes) {
    return read_rest(input, bytes);
}

bool read_all(SDIF_Input *input, std::vector<unsigned char> *bytes) {
    return read_rest(input, bytes);
}

bool read_breakpoints(SDIF_Input *input, breakpoint_file::Contents *contents) {
    const auto read = [](void *context, char *to, std::size_t n) {
        return SDIF_ReadUpTo(to, n, static_cast<SDIF_Input *>(context));
    };
    *contents = breakpoint_file::parse(breakpoint_file::Source{read, input});
    // The parser gets only a count of bytes, so a read error can look like the end of the input;
    // the flag tells them apart.
    return !input->failed;
}

bool open_output(const char *path, AtomicOutput *output, const MessageText &cannotCreate,
                 LoggedMessage *failure) {
    if (open_atomic_output(path, output))
        return true;
    *failure = system_failure(errno, path, cannotCreate, path, std::strerror(errno));
    return false;
}

bool flush_output(AtomicOutput *output, const char *why, const MessageText &writeFailed,
                  LoggedMessage *failure) {
    // Three cases: 0 when the caller brings its own reason, and nothing is flushed; errno when the
    // flush fails; -1 when it succeeds, which leaves reason empty.
    const int error = why != nullptr ? 0 : std::fflush(output->file) != 0 ? errno : -1;
    const std::string reason = why != nullptr ? why : error >= 0 ? std::strerror(error) : "";
    if (reason.empty())
        return true;
    abandon_atomic_output(output);
    *failure = system_failure(std::max(error, 0), output->path.c_str(), writeFailed,
                              output->path.c_str(), reason.c_str());
    return false;
}

bool report_delivered(const Console &console) {
    // A flush with nothing left to write can succeed after an earlier write failed, so the
    // stream's error flag counts too.
    return console.out == nullptr || (std::fflush(console.out) == 0 && !std::ferror(console.out));
}

int commit_after_report(AtomicOutput *output, int status, const Console &console,
                        const MessageText &writeFailed) {
    if (output->file == nullptr)
        return status;
    if (!report_delivered(console)) {
        const int error = errno; // for the check of standard output
        abandon_atomic_output(output);
        errno = error;
        return 1;
    }
    if (commit_atomic_output(output))
        return status;
    say(console, writeFailed, output->path.c_str(), std::strerror(errno));
    return 1;
}

bool open_input_not_output(const char *path, const char *output, SDIF_Input *input,
                           const MessageText &cannotOpen, const MessageText &sameFile,
                           LoggedMessage *failure) {
    if (SDIF_OpenFile(path, input) != SDIF_Ok) {
        *failure = system_failure(errno, path, cannotOpen, path, std::strerror(errno));
        return false;
    }
    // The input is compared through its open descriptor, so the answer holds for the very file
    // that would be read. It is closed on a match: after false the caller has nothing to close.
    if (same_file(input->fd, output)) {
        SDIF_CloseInput(input);
        *failure = bad_option(output, sameFile, output);
        return false;
    }
    return true;
}

trackmill::Failure failure_of(const LoggedMessage &message, const char *program, bool inMemory) {
    std::string text = message.text;
    const std::string prefix = std::string(program) + ": ";
    // A text shorter than the prefix compares unequal and stays whole.
    if (text.compare(0, prefix.size(), prefix) == 0)
        text.erase(0, prefix.size());
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    trackmill::Failure failed = trackmill::make_failure(message.kind, std::move(text),
                                                        inMemory ? std::string() : message.path,
                                                        message.offset, message.error);
    failed.readerCode = message.readerCode;
    return failed;
}
