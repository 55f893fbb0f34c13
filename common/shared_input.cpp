// The shared input.
#include "shared_input.h"

#include "program_files.h"

// Lets several readers go through one input, each from its start. share_input either keeps a
// pointer to a regular file's input, which must then stay open as long as the readers are opened
// and checked, or fills bytes, which must outlive the readers over them. changed_since_shared
// compares the file with the state kept at sharing, so it is of use after the reading.
bool share_input(SDIF_Input *input, SharedInput *shared) {
    *shared = SharedInput{};
    if (input->fd >= 0 && input->size >= 0 && fstat(input->fd, &shared->before) == 0 &&
        S_ISREG(shared->before.st_mode)) {
        shared->file = input;
        return true;
    }
    SDIF_Rewind(input); // a pipe is read from where it stands, its first bytes buffered
    return read_all(input, &shared->bytes);
}

bool open_another(const SDIF_Input &input, SDIF_Input *reader) {
    if (input.size < 0 || input.cannotSeek)
        return false;
    if (input.fd < 0)
        return SDIF_OpenMemory(input.bytes, static_cast<std::size_t>(input.size), reader) ==
               SDIF_Ok;
    return SDIF_OpenAlongside(&input, reader) == SDIF_Ok;
}

void open_reader(const SharedInput &shared, SDIF_Input *reader) {
    if (shared.file == nullptr || SDIF_OpenAlongside(shared.file, reader) != SDIF_Ok)
        *reader = input_over(shared.bytes);
}

bool changed_since_shared(const SharedInput &shared) {
    struct stat now;
    if (shared.file == nullptr)
        return false;
    // A file whose state cannot be had counts as changed.
    if (fstat(shared.file->fd, &now) != 0)
        return true;
    const auto same_time = [](const timespec &a, const timespec &b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    // The status change time also catches a write whose modification time was set back afterwards.
    return now.st_size != shared.before.st_size ||
           !same_time(now.st_mtim, shared.before.st_mtim) ||
           !same_time(now.st_ctim, shared.before.st_ctim);
}
