// Output files that appear only when complete.
#include "atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool open_atomic_output(const char *path, AtomicOutput *output) {
    *output = AtomicOutput{};
    output->path = path;
    struct stat info;
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        output->file = std::fopen(path, "wb");
        return output->file != nullptr;
    }
    std::string pattern = output->path + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return false;
    // The permissions a new file gets from fopen, not mkstemp's 0600.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0 || (output->file = fdopen(fd, "wb")) == nullptr) {
        const int error = errno;
        close(fd);
        unlink(pattern.c_str());
        errno = error;
        return false;
    }
    output->temporaryPath = pattern;
    return true;
}

bool commit_atomic_output(AtomicOutput *output) {
    const bool written = std::ferror(output->file) == 0;
    const bool closed = std::fclose(output->file) == 0;
    output->file = nullptr;
    if (output->temporaryPath.empty())
        return written && closed;
    if (written && closed && std::rename(output->temporaryPath.c_str(), output->path.c_str()) == 0)
        return true;
    unlink(output->temporaryPath.c_str());
    return false;
}

void abandon_atomic_output(AtomicOutput *output) {
    if (output->file != nullptr)
        std::fclose(output->file);
    output->file = nullptr;
    if (!output->temporaryPath.empty())
        unlink(output->temporaryPath.c_str());
}
