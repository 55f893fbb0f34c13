// Whether an output path names the file a program reads, so that no program
// overwrites its own input.
#pragma once

#include <sys/stat.h>

// True when path names the file open as input (its descriptor, -1 for an
// input in memory): the same device and inode, so a hard link counts, and
// so do a FIFO or a pipe named twice (/dev/stdin). False when path does not
// exist.
inline bool same_file(int input, const char *path) {
    struct stat in, out;
    return input >= 0 && fstat(input, &in) == 0 && stat(path, &out) == 0 &&
           in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}
