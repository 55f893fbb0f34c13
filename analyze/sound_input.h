// A recording read through libsndfile's virtual I/O, a block at a time and
// as one channel: the mean of its channels, or the one asked for. A file is
// read where it lies; a pipe, a FIFO or a terminal is first kept in an
// unnamed temporary file, since the formats are read with seeks. Bytes in
// memory are read the same way (for the fuzz target and the page).
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace analyze {

struct SoundBytes {
    int fd = -1;                         // read by offset
    const unsigned char *data = nullptr; // or these bytes
    std::int64_t length = 0;
    std::int64_t position = 0;
    std::FILE *kept = nullptr; // the copy of a pipe, closed with the sound
};

struct Sound {
    SNDFILE *file = nullptr;
    SF_INFO info{};
    SoundBytes bytes;
    int channel = 0;          // 1 to info.channels, or 0 for their mean
    std::vector<float> block; // the interleaved samples of the last read
};

// Why a sound could not be opened or read.
struct SoundFailure {
    enum Kind { None, CannotOpen, CannotKeep, Unreadable, ReadFailed } kind = None;
    std::string reason; // the system's, or libsndfile's
    int error = 0;      // the system's errno, where the system failed
};

// Opens path ("-": standard input) as a sound. Returns None, or the failure
// with the sound closed.
SoundFailure open_sound(const char *path, Sound *sound);
SoundFailure open_sound_bytes(const unsigned char *data, std::size_t size, Sound *sound);
// Samples of one channel at rate, in memory, as a sound.
SoundFailure open_sound_samples(const float *samples, std::size_t count, int rate, Sound *sound);

// Reads up to count samples of the chosen channel into out. Returns how
// many (0 at the end), or -1 when reading fails (*failure says why).
std::int64_t read_samples(Sound *sound, float *out, std::int64_t count, SoundFailure *failure);

// Goes back to the first sample, or to sample at. Returns false when the
// sound cannot seek there.
bool seek_sound(Sound *sound, std::int64_t at);

void close_sound(Sound *sound);

// Whether the first four bytes of a file are those of a sound file of the
// usual formats: WAV (RIFF, RF64), AIFF, FLAC, Ogg, CAF or AU.
bool looks_like_sound(const unsigned char *head, std::size_t size);

} // namespace analyze
