// Rendering the mix and writing it out.
#include "mix.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "parallel.h"
#include "program_files.h"

namespace render {

namespace {

// Partials are shared out for the phases in runs of this many.
constexpr std::size_t kPartialsPerTurn = 64;

// Renders block b from where the partials stand, times gain, into the
// samples file fd at its place, noting the largest magnitude in *peak.
// block and samples hold SYNTH_BLOCK values. Returns false when the write
// fails.
bool mix_block(const Synth &synth, std::int64_t b, PartialsAt at, double gain, int fd,
               std::vector<double> *block, std::vector<float> *samples, double *peak) {
    render_block(synth, b, at, block->data());
    const std::int64_t count = std::min(SYNTH_BLOCK, synth.frames - b * SYNTH_BLOCK);
    for (std::int64_t i = 0; i < count; i++) {
        const double x = (*block)[static_cast<std::size_t>(i)] * gain;
        *peak = std::max(*peak, std::fabs(x));
        (*samples)[static_cast<std::size_t>(i)] = static_cast<float>(x);
    }
    return write_fully(fd, samples->data(), static_cast<std::size_t>(count) * sizeof(float),
                       b * SYNTH_BLOCK * std::int64_t{sizeof(float)});
}

} // namespace

MixFailure render_mix(const Synth &synth, double gain, unsigned threads, Mix *mix) {
    mix->frames = synth.frames;
    mix->samples = std::tmpfile();
    if (mix->samples == nullptr) {
        mix->error = errno;
        return MixFailure::Scratch;
    }
    const int fd = fileno(mix->samples);
    std::atomic<int> failure{0}, error{0}; // the first MixFailure, and its errno
    const auto fail = [&](MixFailure why, int errorNumber) {
        int none = 0;
        if (failure.compare_exchange_strong(none, static_cast<int>(why)))
            error = errorNumber;
    };
    // The library reports what it cannot allocate by throwing: a worker
    // turns that into the run's failure instead of ending the program.
    const auto guarded = [&](const auto &work) {
        return [&, work](unsigned worker) noexcept {
            try {
                work(worker);
            } catch (const std::bad_alloc &) {
                fail(MixFailure::Memory, ENOMEM);
            }
        };
    };
    std::vector<double> peaks(std::max(1u, threads), 0.0);
    PhaseWindow window = start_phases(synth);
    if (threads <= 1) {
        // One thread: each block goes on from where the one before left
        // the partials, with no pass for the phases (the same phases: the
        // same sums in the same order).
        std::vector<double> block(SYNTH_BLOCK);
        std::vector<float> samples(SYNTH_BLOCK);
        const std::int64_t blocks = (synth.frames + SYNTH_BLOCK - 1) / SYNTH_BLOCK;
        guarded([&](unsigned) {
            for (std::int64_t b = 0; failure == 0 && b < blocks; b++) {
                if (!mix_block(synth, b, partials_after(&window), gain, fd, &block, &samples,
                               &peaks[0]))
                    fail(MixFailure::Scratch, errno);
            }
        })(0);
    } else {
        // Window after window: the phases, partials shared out among the
        // threads; then the blocks, shared out likewise.
        while (failure == 0 && next_window(synth, &window)) {
            std::atomic<std::size_t> nextPartial{0};
            share_out(threads, guarded([&](unsigned) {
                const std::size_t partials = synth.partials.size();
                for (std::size_t p; failure == 0 && (p = nextPartial.fetch_add(kPartialsPerTurn)) < partials;)
                    fill_phases(synth, p, std::min(p + kPartialsPerTurn, partials), &window);
            }));
            std::atomic<std::int64_t> nextBlock{window.first};
            share_out(threads, guarded([&](unsigned worker) {
                std::vector<double> block(SYNTH_BLOCK);
                std::vector<float> samples(SYNTH_BLOCK);
                for (std::int64_t b; failure == 0 && (b = nextBlock++) < window.first + window.count;) {
                    if (!mix_block(synth, b, partials_at(&window, synth.partials.size(), b), gain, fd,
                                   &block, &samples, &peaks[worker]))
                        fail(MixFailure::Scratch, errno);
                }
            }));
        }
    }
    mix->peak = *std::max_element(peaks.begin(), peaks.end());
    mix->error = error;
    return static_cast<MixFailure>(failure.load());
}

void close_mix(Mix *mix) {
    if (mix->samples != nullptr)
        std::fclose(mix->samples);
    mix->samples = nullptr;
}

std::string sound_format(const std::string &path, const std::string &bits, int rate,
                         SoundFormat *format) {
    std::string extension = path.substr(std::min(path.size(), path.rfind('.') + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    int major;
    std::string name;
    // A pipe, a FIFO or a device without a telling name gets WAV, and so
    // does standard output ("-"), whatever it is.
    struct stat file;
    const bool stream = path == "/dev/stdout" || (stat(path.c_str(), &file) == 0 &&
                                                  !S_ISREG(file.st_mode) && !S_ISDIR(file.st_mode));
    if (stream && extension != "flac" && extension != "aiff" && extension != "aif")
        extension = "wav";
    if (path.rfind('.') == std::string::npos && !stream)
        return "the format follows the extension of the output: .wav, .flac or .aiff";
    if (extension == "wav" || extension == "wave")
        major = SF_FORMAT_WAV, name = "WAV";
    else if (extension == "flac")
        major = SF_FORMAT_FLAC, name = "FLAC";
    else if (extension == "aiff" || extension == "aif")
        major = SF_FORMAT_AIFF, name = "AIFF";
    else
        return "the format follows the extension of the output: .wav, .flac or .aiff";
    int subtype;
    if (bits == "16")
        subtype = SF_FORMAT_PCM_16;
    else if (bits == "24")
        subtype = SF_FORMAT_PCM_24;
    else if (bits == "32f")
        subtype = SF_FORMAT_FLOAT;
    else
        return "--bits takes 16, 24 or 32f";
    if (major == SF_FORMAT_FLAC && subtype == SF_FORMAT_FLOAT)
        return "FLAC holds no floating-point samples: use --bits 16 or 24, or a .wav or .aiff "
               "output";
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = major | subtype;
    if (!sf_format_check(&info))
        return name + " cannot hold " + bits + "-bit samples at " + std::to_string(rate) + " Hz";
    format->format = major | subtype;
    format->name = (bits == "32f" ? std::string("32-bit float ") : bits + "-bit ") + name;
    format->sampleBytes = bits == "16" ? 2 : bits == "24" ? 3 : 4;
    return "";
}

std::string fit_length(std::int64_t frames, SoundFormat *format) {
    const int major = format->format & SF_FORMAT_TYPEMASK;
    if (frames <= SIZED_FORMAT_LIMIT / format->sampleBytes ||
        (major != SF_FORMAT_WAV && major != SF_FORMAT_AIFF))
        return "";
    if (major == SF_FORMAT_AIFF)
        return "an AIFF file holds at most 4 GiB, and " + std::to_string(frames) +
               " samples take more: use a .wav output (written as RF64) or .flac";
    format->format = SF_FORMAT_RF64 | (format->format & SF_FORMAT_SUBMASK);
    format->name += " (RF64)";
    return "";
}

void to_steps(const float *samples, std::size_t count, int bits, int *steps) {
    const double full = std::ldexp(1.0, bits - 1);
    for (std::size_t i = 0; i < count; i++) {
        const double step = std::clamp(std::nearbyint(samples[i] * full), -full, full - 1);
        steps[i] = static_cast<int>(step) * (1 << (32 - bits));
    }
}

void scale_samples(float *samples, std::size_t count, double scale, std::int64_t *clipped) {
    for (std::size_t i = 0; i < count; i++) {
        const double y = samples[i] * scale;
        if (std::fabs(y) > 1.0)
            ++*clipped;
        samples[i] = static_cast<float>(std::clamp(y, -1.0, 1.0));
    }
}

namespace {

// Writes the mix into fd, a file that can seek.
std::string write_seekable(int fd, const SoundFormat &format, int rate, const Mix &mix,
                           double scale, std::int64_t *clipped) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format.format;
    SNDFILE *sound = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (sound == nullptr)
        return sf_strerror(nullptr);
    sf_command(sound, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // No PEAK chunk: it carries the time it was written, and one render
    // must give the same bytes as the next.
    sf_command(sound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // 16- and 24-bit samples are rounded to the nearest step here, and
    // handed over as 32-bit integers whose low bits the file drops:
    // libsndfile's own conversion from floats floors some formats' samples.
    const int subtype = format.format & SF_FORMAT_SUBMASK;
    const int bits = subtype == SF_FORMAT_PCM_16 ? 16 : subtype == SF_FORMAT_PCM_24 ? 24 : 0;
    std::vector<float> samples(SYNTH_BLOCK);
    std::vector<int> steps(bits > 0 ? SYNTH_BLOCK : 0);
    std::string error;
    std::rewind(mix.samples);
    for (std::int64_t done = 0; done < mix.frames && error.empty();) {
        const auto count = static_cast<std::size_t>(std::min(SYNTH_BLOCK, mix.frames - done));
        if (std::fread(samples.data(), sizeof(float), count, mix.samples) != count) {
            error = "cannot read back the rendered samples";
            break;
        }
        scale_samples(samples.data(), count, scale, clipped);
        if (bits > 0)
            to_steps(samples.data(), count, bits, steps.data());
        const sf_count_t written =
            bits > 0 ? sf_writef_int(sound, steps.data(), static_cast<sf_count_t>(count))
                     : sf_writef_float(sound, samples.data(), static_cast<sf_count_t>(count));
        if (written != static_cast<sf_count_t>(count))
            error = sf_strerror(sound);
        done += static_cast<std::int64_t>(count);
    }
    if (sf_close(sound) != 0 && error.empty())
        error = "the sound file could not be completed";
    return error;
}

// Copies the whole of the file from to the end of to. Returns "" or why not.
std::string copy_file(int from, int to) {
    if (lseek(from, 0, SEEK_SET) == -1)
        return std::strerror(errno);
    std::vector<char> chunk(1 << 20);
    for (;;) {
        const ssize_t got = read(from, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::strerror(errno);
        if (got == 0)
            return "";
        if (!write_fully(to, chunk.data(), static_cast<std::size_t>(got)))
            return reason_of(errno);
    }
}

} // namespace

std::string write_sound(int fd, const SoundFormat &format, int rate, const Mix &mix, double scale,
                        std::int64_t *clipped) {
    if (lseek(fd, 0, SEEK_CUR) != -1)
        return write_seekable(fd, format, rate, mix, scale, clipped);
    // A pipe or a FIFO: a header is complete only where its sizes can be
    // written after the samples, so the file is made whole first, then sent.
    std::FILE *whole = std::tmpfile();
    if (whole == nullptr)
        return std::strerror(errno);
    std::string error = write_seekable(fileno(whole), format, rate, mix, scale, clipped);
    if (error.empty())
        error = copy_file(fileno(whole), fd);
    std::fclose(whole);
    return error;
}

std::string read_scaled_mix(const Mix &mix, double scale, std::vector<float> *samples,
                            std::int64_t *clipped) {
    samples->resize(static_cast<std::size_t>(mix.frames));
    std::rewind(mix.samples);
    if (std::fread(samples->data(), sizeof(float), samples->size(), mix.samples) != samples->size())
        return "cannot read back the rendered samples";
    scale_samples(samples->data(), samples->size(), scale, clipped);
    return "";
}

std::string write_sound_in_memory(const SoundFormat &format, int rate, const Mix &mix, double scale,
                                  std::int64_t *clipped, std::string *sound) {
    std::FILE *file = std::tmpfile();
    std::string failed = file == nullptr ? std::strerror(errno) : "";
    if (failed.empty())
        failed = write_sound(fileno(file), format, rate, mix, scale, clipped);
    if (failed.empty()) {
        // The sound file was written through the descriptor: read it back from its start.
        std::rewind(file);
        char chunk[1 << 16];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            sound->append(chunk, n);
        if (std::ferror(file))
            failed = std::strerror(errno);
    }
    if (file != nullptr)
        std::fclose(file);
    return failed;
}

} // namespace render
