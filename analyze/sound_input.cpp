/*
 * Opens a sound from a path, standard input, a block of file bytes or raw float samples, and hands
 * it out as one channel of floats. Each source is first reduced to a SoundBytes, either memory or
 * a descriptor with a length, and libsndfile reads that through the callbacks here. Input that is
 * not a regular file is first copied whole to a temporary file, so that it can be seeked and its
 * length is known. After a successful open, read_samples and seek_sound work on the same
 * libsndfile position, and close_sound releases what the opening took.
 */
#include "sound_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace analyze {

namespace {

SoundBytes &bytes_of(void *user) {
    return *static_cast<SoundBytes *>(user);
}

sf_count_t get_length(void *user) {
    return bytes_of(user).length;
}

// A position past the end is accepted, and read then returns 0 there; only one before the start is
// refused, leaving the old position as it was.
sf_count_t seek(sf_count_t offset, int whence, void *user) {
    SoundBytes &b = bytes_of(user);
    std::int64_t to = offset;
    if (whence == SEEK_CUR)
        to += b.position;
    else if (whence == SEEK_END)
        to += b.length;
    if (to < 0)
        return -1;
    b.position = to;
    return to;
}

sf_count_t read(void *out, sf_count_t count, void *user) {
    SoundBytes &b = bytes_of(user);
    if (count <= 0 || b.position >= b.length)
        return 0;
    const std::int64_t n = std::min<std::int64_t>(count, b.length - b.position);
    if (b.data != nullptr) {
        std::memcpy(out, b.data + b.position, static_cast<std::size_t>(n));
        b.position += n;
        return n;
    }
    std::int64_t done = 0;
    while (done < n) {
        // pread takes its offset from position and leaves the descriptor's own offset alone, so
        // whatever moved that offset before, such as writing the temporary file, has no effect
        // here.
        const ssize_t got = pread(b.fd, static_cast<char *>(out) + done,
                                  static_cast<std::size_t>(n - done), b.position + done);
        if (got < 0 && errno == EINTR)
            continue;
        // An error or an early end of the file gives a short count, not a failure.
        if (got <= 0)
            break;
        done += got;
    }
    b.position += done;
    return done;
}

sf_count_t write(const void *, sf_count_t, void *) {
    return 0;
}

sf_count_t tell(void *user) {
    return bytes_of(user).position;
}

// Opens the sound's bytes through libsndfile's virtual I/O: a sound file,
// or (with info given) raw samples of that format.
SoundFailure open_virtual(Sound *sound, const SF_INFO &given = {}) {
    // libsndfile keeps a copy of the calls.
    SF_VIRTUAL_IO calls = {get_length, seek, read, write, tell};
    sound->info = given;
    // libsndfile keeps the address of sound->bytes for its callbacks, so the Sound must stay where
    // it is until it is closed.
    sound->file = sf_open_virtual(&calls, SFM_READ, &sound->info, &sound->bytes);
    if (sound->file == nullptr) {
        SoundFailure failure{SoundFailure::Unreadable, sf_strerror(nullptr)};
        close_sound(sound);
        return failure;
    }
    return {};
}

// Copies what fd holds into an unnamed temporary file, read from then on.
SoundFailure keep_stream(int fd, Sound *sound) {
    std::FILE *kept = std::tmpfile();
    if (kept == nullptr)
        return {SoundFailure::CannotKeep, std::strerror(errno), errno};
    // Stored before the first read, so that the caller's close_sound also closes it when a return
    // below reports a failure.
    sound->bytes.kept = kept;
    std::vector<char> block(1 << 16);
    std::int64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {SoundFailure::CannotOpen, std::strerror(errno), errno};
        if (got == 0)
            break;
        if (std::fwrite(block.data(), 1, static_cast<std::size_t>(got), kept) !=
            static_cast<std::size_t>(got))
            return {SoundFailure::CannotKeep, std::strerror(errno), errno};
        total += got;
    }
    // Later reads go through the descriptor, past stdio's buffer; without the flush the tail of
    // the copy would be missing.
    if (std::fflush(kept) != 0)
        return {SoundFailure::CannotKeep, std::strerror(errno), errno};
    sound->bytes.fd = fileno(kept);
    sound->bytes.length = total;
    return {};
}

} // namespace

SoundFailure open_sound(const char *path, Sound *sound) {
    const bool standardInput = std::strcmp(path, "-") == 0;
    // The sound keeps a descriptor of its own, even of standard input.
    const int fd = standardInput ? dup(STDIN_FILENO) : open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {SoundFailure::CannotOpen, std::strerror(errno), errno};
    struct stat info {};
    SoundFailure failure;
    if (fstat(fd, &info) != 0)
        failure = {SoundFailure::CannotOpen, std::strerror(errno), errno};
    else if (S_ISDIR(info.st_mode))
        failure = {SoundFailure::CannotOpen, std::strerror(EISDIR), EISDIR};
    // A regular file is read in place and its descriptor now belongs to the sound, hence the
    // return before the close below.
    if (failure.kind == SoundFailure::None && S_ISREG(info.st_mode)) {
        sound->bytes.fd = fd;
        sound->bytes.length = info.st_size;
        return open_virtual(sound);
    }
    if (failure.kind == SoundFailure::None)
        failure = keep_stream(fd, sound);
    close(fd);
    if (failure.kind != SoundFailure::None) {
        close_sound(sound);
        return failure;
    }
    return open_virtual(sound);
}

// The bytes are not copied, so data must outlive the sound.
SoundFailure open_sound_bytes(const unsigned char *data, std::size_t size, Sound *sound) {
    sound->bytes.data = data;
    sound->bytes.length = static_cast<std::int64_t>(size);
    return open_virtual(sound);
}

SoundFailure open_sound_samples(const float *samples, std::size_t count, int rate, Sound *sound) {
    sound->bytes.data = reinterpret_cast<const unsigned char *>(samples);
    // The length is in bytes: 1000 samples give 4000 with a four-byte float.
    sound->bytes.length = static_cast<std::int64_t>(count * sizeof(float));
    SF_INFO raw{};
    raw.samplerate = rate;
    raw.channels = 1;
    raw.format = SF_FORMAT_RAW | SF_FORMAT_FLOAT | SF_ENDIAN_CPU;
    return open_virtual(sound, raw);
}

// Returns the frames read, 0 at the end, or -1 with *failure set. An error after some frames still
// returns those frames. Channels count from 1, and 0 asks for the mean of them all.
std::int64_t read_samples(Sound *sound, float *out, std::int64_t count, SoundFailure *failure) {
    const int channels = sound->info.channels;
    if (channels == 1 && sound->channel <= 1) {
        const sf_count_t got = sf_readf_float(sound->file, out, count);
        if (got == 0 && sf_error(sound->file) != SF_ERR_NO_ERROR) {
            *failure = {SoundFailure::ReadFailed, sf_strerror(sound->file)};
            return -1;
        }
        return got;
    }
    // Frames arrive interleaved, so 4096 stereo frames need 8192 floats.
    sound->block.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(channels));
    const sf_count_t got = sf_readf_float(sound->file, sound->block.data(), count);
    if (got == 0 && sf_error(sound->file) != SF_ERR_NO_ERROR) {
        *failure = {SoundFailure::ReadFailed, sf_strerror(sound->file)};
        return -1;
    }
    const float *in = sound->block.data();
    for (sf_count_t i = 0; i < got; ++i, in += channels) {
        if (sound->channel > 0) {
            out[i] = in[sound->channel - 1];
        } else {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += in[c];
            // Dividing by the channel count keeps the mix within the range of its channels: 0.5
            // and -0.1 give 0.2.
            out[i] = sum / static_cast<float>(channels);
        }
    }
    return got;
}

bool seek_sound(Sound *sound, std::int64_t at) {
    return sf_seek(sound->file, at, SEEK_SET) == at;
}

// libsndfile is closed first, while the bytes its callbacks use still exist. When kept is set, fd
// is that stream's own descriptor, so fclose alone must close it.
void close_sound(Sound *sound) {
    if (sound->file != nullptr)
        sf_close(sound->file);
    sound->file = nullptr;
    if (sound->bytes.kept != nullptr)
        std::fclose(sound->bytes.kept);
    else if (sound->bytes.fd >= 0)
        close(sound->bytes.fd);
    sound->bytes = {};
}

bool looks_like_sound(const unsigned char *head, std::size_t size) {
    if (size < 4)
        return false;
    for (const char *magic : {"RIFF", "RF64", "FORM", "fLaC", "OggS", "caff", ".snd"})
        if (std::memcmp(head, magic, 4) == 0)
            return true;
    return false;
}

} // namespace analyze
