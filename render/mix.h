// The mix of a synth, rendered block by block on several threads into a
// temporary file of float samples, with its peak, so that memory stays
// small whatever the length; then written out as a sound file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "synth.h"

namespace render {

struct Mix {
    std::FILE *samples = nullptr; // float samples, host order; closed by close_mix
    std::int64_t frames = 0;
    double peak = 0; // the largest magnitude
    int error = 0;   // the system's reason of a failure; 0 for a short write
};

enum class MixFailure {
    None,
    Scratch, // the temporary file of samples could not be made or written
    Memory,  // an allocation failed
};

// Renders the synth with gain (a factor) applied, on up to threads threads
// (those that start). Returns MixFailure::None, or what failed with
// mix->error.
MixFailure render_mix(const Synth &synth, double gain, unsigned threads, Mix *mix);

void close_mix(Mix *mix);

struct SoundFormat {
    int format = 0;   // libsndfile's major format and subtype
    std::string name; // e.g. "24-bit WAV"
    int sampleBytes = 0;
};

// The samples, from -1 to 1, as steps of a bits-bit format rounded to the
// nearest, each as the 32-bit integer whose top bits they are.
void to_steps(const float *samples, std::size_t count, int bits, int *steps);

// The samples times scale, clamped to full scale as a sound file holds
// them; those beyond it are counted in *clipped.
void scale_samples(float *samples, std::size_t count, double scale, std::int64_t *clipped);

// The most bytes of samples a WAV or an AIFF file holds: its sizes are
// 32-bit, and the header takes some of them.
inline constexpr std::int64_t SIZED_FORMAT_LIMIT = (std::int64_t{1} << 32) - 4096;

// The format for the extension of path (.wav, .flac, .aiff; WAV for a pipe,
// a FIFO or a device named otherwise) and the sample format (16, 24, 32f).
// Returns "" or why it cannot be.
std::string sound_format(const std::string &path, const std::string &bits, int rate,
                         SoundFormat *format);

// The format for frames samples: a WAV that would pass 4 GiB becomes RF64,
// the WAV of 64-bit sizes. Returns "", or why the format cannot hold them.
std::string fit_length(std::int64_t frames, SoundFormat *format);

// Writes the mix, times scale, to the open file descriptor fd in the
// format; with clip, samples beyond full scale are clipped and counted in
// *clipped. Returns "" or the reason it failed.
std::string write_sound(int fd, const SoundFormat &format, int rate, const Mix &mix, double scale,
                        std::int64_t *clipped);

// The same, appended to *sound, through a temporary file. Returns "" or the
// reason it failed.
std::string write_sound_in_memory(const SoundFormat &format, int rate, const Mix &mix, double scale,
                                  std::int64_t *clipped, std::string *sound);

// The samples a 32-bit float file of the mix times scale holds, into
// *samples. Returns "" or the reason it failed.
std::string read_scaled_mix(const Mix &mix, double scale, std::vector<float> *samples,
                            std::int64_t *clipped);

} // namespace render
