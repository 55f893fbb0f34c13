// Output files that appear only when complete.
#include "atomic_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "temporary_names.h"

namespace {

// The file path names, its symbolic links followed: path itself when it is
// no link. Returns false for a link that leads nowhere.
bool resolve(const std::string &path, std::string *target) {
    struct stat link;
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        *target = path;
        return true;
    }
    char *real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return false;
    *target = real;
    std::free(real);
    return true;
}

std::string folder_of(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The longest name a file in folder can have.
std::size_t longest_name(const std::string &folder) {
    const long most = pathconf(folder.c_str(), _PC_NAME_MAX);
    return most > 0 ? static_cast<std::size_t>(most) : NAME_MAX;
}

// Whether a file named target can be made, as far as its name tells: not
// empty, its last part within the folder's longest name, the whole within
// the longest path. Returns false with errno set.
bool name_is_possible(const std::string &target) {
    const std::size_t slash = target.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    errno = target.empty() ? ENOENT
            : target.size() >= PATH_MAX || target.size() - base > longest_name(folder_of(target))
                ? ENAMETOOLONG
                : 0;
    return errno == 0;
}

// A name beside target that ends in suffix: target's own, cut short where
// the two would pass the folder's longest name.
std::string name_beside(const std::string &target, const std::string &suffix) {
    const std::size_t slash = target.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t most = longest_name(folder_of(target));
    std::string name = target;
    if (name.size() - base + suffix.size() > most)
        name.resize(base + (most > suffix.size() ? most - suffix.size() : 0));
    return name + suffix;
}

// The permissions a new file gets from fopen.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool open_in_place(AtomicOutput *output) {
    output->direct = true;
    output->file = std::fopen(output->path.c_str(), "wb");
    return output->file != nullptr;
}

// A temporary file beside target: unnamed where the file system makes such
// files and /proc can name them later, else named target.XXXXXX. Returns
// its descriptor, or -1 with errno set.
int make_temporary(AtomicOutput *output, bool named) {
    if (!named && access("/proc/self/fd", X_OK) == 0) {
        const int fd =
            open(folder_of(output->target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
    }
    std::string pattern = name_beside(output->target, ".XXXXXX");
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) {
        output->temporaryPath = pattern;
        output->note = note_temporary(pattern.c_str());
    }
    return fd;
}

// Gives the unnamed file open as fd a name beside its target, for the
// rename. Returns false with errno set.
bool name_temporary(int fd, AtomicOutput *output) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string suffix = ".";
        suffix += std::to_string(getpid());
        suffix += '-';
        suffix += std::to_string(attempt);
        const std::string name = name_beside(output->target, suffix);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            output->temporaryPath = name;
            output->note = note_temporary(name.c_str());
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Removes the output's named temporary file, if it has one.
void remove_temporary(AtomicOutput *output) {
    if (!output->temporaryPath.empty())
        unlink(output->temporaryPath.c_str());
    forget_temporary(output->note);
    output->note = -1;
}

// Holds back the signals that end a program from a terminal or a session,
// while the temporary file has a name; releasing them delivers any that came.
void hold_signals(sigset_t *before) {
    const sigset_t ending = ending_signals();
    pthread_sigmask(SIG_BLOCK, &ending, before);
}

} // namespace

bool open_atomic_output(const char *path, AtomicOutput *output, OutputRules rules) {
    *output = AtomicOutput{};
    output->path = path;
    struct stat info;
    const bool exists = stat(path, &info) == 0;
    if ((exists && !S_ISREG(info.st_mode)) ||
        (exists && rules.directWhenLinked && info.st_nlink > 1) ||
        !resolve(output->path, &output->target))
        return open_in_place(output);
    if (!name_is_possible(output->target))
        return false;
    const int fd = make_temporary(output, rules.namedTemporary);
    if (fd < 0)
        return exists && rules.directWhenNoNewFile && open_in_place(output);
    output->replaces = exists;
    if (fchmod(fd, exists ? info.st_mode & 07777 : new_file_mode()) != 0 ||
        (output->file = fdopen(fd, "wb")) == nullptr) {
        const int error = errno;
        close(fd);
        remove_temporary(output);
        errno = error;
        return false;
    }
    return true;
}

void write_out_behind(std::FILE *file, long long from, long long to) {
    // Advice: where the file system takes none, the rename writes it out.
    if (to > from)
        sync_file_range(fileno(file), from, to - from, SYNC_FILE_RANGE_WRITE);
}

bool commit_atomic_output(AtomicOutput *output) {
    std::FILE *file = output->file;
    output->file = nullptr;
    if (output->direct) {
        const bool written = std::ferror(file) == 0;
        return std::fclose(file) == 0 && written;
    }
    bool done = std::fflush(file) == 0 && std::ferror(file) == 0;
    sigset_t before;
    hold_signals(&before);
    if (done && output->temporaryPath.empty())
        done = name_temporary(fileno(file), output);
    done = std::fclose(file) == 0 && done;
    done = done && std::rename(output->temporaryPath.c_str(), output->target.c_str()) == 0;
    if (done) {
        forget_temporary(output->note);
        output->note = -1;
    } else {
        const int error = errno;
        remove_temporary(output);
        errno = error;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return done;
}

void abandon_atomic_output(AtomicOutput *output) {
    if (output->file != nullptr)
        std::fclose(output->file);
    output->file = nullptr;
    remove_temporary(output);
}
