/*
 * Turns a sound into an SDIF stream of partials, reading it twice. The first reading finds the
 * loudest sample and a few frames to estimate the fundamental from, and the settings follow from
 * those; the second goes through the part in batches of frames. Threads find the peaks of one
 * batch while the batch before it is tracked in frame order, and frames the tracker has settled
 * are written one batch later still. The same path serves an output file and a buffer in memory,
 * and the outcome, failures included, travels in the Report.
 */
#include "run_analyze.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "analyze_messages.h"
#include "options.h"
#include "parallel.h"
#include "partial_tracking.h"
#include "program_files.h"
#include "same_file.h"
#include "sdif_write.h"
#include "sound_input.h"
#include "spectral_peaks.h"

namespace analyze {

namespace {

constexpr std::int64_t kBlock = 1 << 15;    // samples read at once
constexpr int kSurveyFrames = 16;           // frames the fundamental is estimated from
constexpr double kDefaultFundamental = 100; // Hz, for a sound with no pitch or peak
constexpr std::int32_t kStream = 1;
constexpr std::size_t kWriteBlock = 1 << 20; // bytes written at once
// With 8 threads a batch is 128 frames. Two batches of peaks are held at a time, so this also
// bounds the memory they take.
constexpr int kBatchPerThread = 16;          // frames each thread takes in a batch
// With a main lobe of 160 Hz, peaks less than 40 Hz apart count as one.
constexpr double kDuplicate = 0.25;          // of the main lobe: peaks closer are one
constexpr double kLowDrift = 0.25;           // of the low band's main lobe

// Turns a failure of the sound's reader into the message for the user. The default case takes
// ReadFailed, but None would land there too, so this is to be called only once something has
// failed.
LoggedMessage sound_failure(const SoundFailure &failure, const char *path) {
    const char *reason = failure.reason.c_str();
    switch (failure.kind) {
    case SoundFailure::CannotOpen:
        return system_failure(failure.error, path, MSG_CANNOT_OPEN, path, reason);
    case SoundFailure::CannotKeep:
        return system_failure(failure.error, path, MSG_CANNOT_KEEP, path, reason);
    case SoundFailure::Unreadable: return bad_file(path, MSG_UNREADABLE, path, reason);
    default: return system_failure(failure.error, path, MSG_READ_FAILED, path, reason);
    }
}

// What the first reading of the sound finds.
struct Survey {
    // As a magnitude over the whole part; the analysis floor is set relative to it.
    double peak = 0; // the loudest sample
    std::vector<std::vector<float>> frames;
};

// Reads the whole part once, taking the peak from each sample and copying out the frames on the
// way. count must be above 0, as the frame length is cut to it and then divided by;
// open_and_settle turns an empty part away first.
bool survey(Sound *sound, std::int64_t from, std::int64_t count, double rate, Survey *found,
            SoundFailure *failure) {
    const std::int64_t length = std::min<std::int64_t>(survey_frame_length(rate), count);
    std::vector<std::int64_t> starts;
    // Frames overlap by half at most in a sound shorter than sixteen of
    // them.
    const int n = static_cast<int>(std::clamp<std::int64_t>(2 * count / length, 1, kSurveyFrames));
    // Each frame is centred in one of n equal shares of the part, then moved to lie inside it. For
    // 160000 samples and frames of 8000, n is 16, the first centre is 5000 and the first start
    // 1000; the second start is 11000.
    for (int i = 0; i < n; ++i)
        starts.push_back(std::clamp<std::int64_t>((2 * i + 1) * count / (2 * n) - length / 2, 0,
                                                  count - length));
    found->frames.assign(starts.size(), std::vector<float>(static_cast<std::size_t>(length)));
    if (!seek_sound(sound, from)) {
        *failure = {SoundFailure::ReadFailed, "cannot seek"};
        return false;
    }
    std::vector<float> block(kBlock);
    // Positions here count from the start of the part, not of the sound. If the sound ends early
    // the loop stops without a failure, and what was not read of the frames stays 0.
    for (std::int64_t at = 0; at < count;) {
        const std::int64_t got =
            read_samples(sound, block.data(), std::min(kBlock, count - at), failure);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        for (std::int64_t i = 0; i < got; ++i)
            found->peak = std::max(
                found->peak, static_cast<double>(std::fabs(block[static_cast<std::size_t>(i)])));
        // A frame may straddle blocks, so each block gives it the samples they share. A frame of
        // 8000 from 30000 gets its first 2768 samples from the first block and the rest from the
        // second, which begins at 32768.
        for (std::size_t f = 0; f < starts.size(); ++f) {
            const std::int64_t lo = std::max(at, starts[f]);
            const std::int64_t hi = std::min(at + got, starts[f] + length);
            for (std::int64_t s = lo; s < hi; ++s)
                found->frames[f][static_cast<std::size_t>(s - starts[f])] =
                    block[static_cast<std::size_t>(s - at)];
        }
        at += got;
    }
    return true;
}

// The peaks of a frame by frequency, each one alone within a quarter of
// the main lobe: of two closer, the weaker is a ripple of the stronger.
void settle_peaks(std::vector<Peak> *peaks, double apart) {
    // The order by frequency lets one pass compare each peak with the last one kept, and the
    // tracker needs it too.
    std::sort(peaks->begin(), peaks->end(),
              [](const Peak &a, const Peak &b) { return a.frequency < b.frequency; });
    std::vector<Peak> kept;
    kept.reserve(peaks->size());
    for (const Peak &peak : *peaks) {
        // Distance is measured from the peak now kept. With apart 40, peaks at 100 (amplitude
        // 0.2), 130 (0.5) and 165 (0.1) leave 130 alone: it replaces 100, and 165 is 35 from it. A
        // replacement lies higher than what it replaces, so it stays far enough from the peak
        // before.
        if (!kept.empty() && peak.frequency - kept.back().frequency < apart) {
            if (peak.amplitude > kept.back().amplitude)
                kept.back() = peak;
            continue;
        }
        kept.push_back(peak);
    }
    *peaks = std::move(kept);
}

// The frames of the analysis as they are settled, into the output.
struct Writer {
    std::FILE *out = nullptr;
    // Encoded but not yet written; it gathers many small frames into few writes.
    SDIF_Bytes bytes;
    std::vector<float> values;
    double secondsPerFrame = 0;
    std::int64_t frames = 0;
    HandedOn handed;
    // The errno of the failed write, which means something only when failed is set.
    int error = 0;
    // Stays set once a write fails, and stops later writes, so that nothing follows a gap in the
    // output.
    bool failed = false;
};

// Called whenever a block has filled, and once more by analyse_into for the rest. Failures are
// kept in the writer rather than returned, because write_frame runs as a callback that has no
// result.
void flush_bytes(Writer *w) {
    if (w->failed || w->bytes.empty())
        return;
    if (std::fwrite(w->bytes.data(), 1, w->bytes.size(), w->out) != w->bytes.size()) {
        w->failed = true;
        w->error = errno;
    }
    w->bytes.clear();
}

// The callback of hand_on, which has sorted the rows by index beforehand. Calls must come in frame
// order and one at a time, since the buffers are shared between them.
void write_frame(void *context, const FrameRows &frame) {
    Writer *w = static_cast<Writer *>(context);
    w->values.clear();
    for (const TrackRow &row : frame.rows) {
        // A float holds whole numbers up to 2^24 exactly, and that is the tracker's default
        // highest index, so no two indices merge here.
        w->values.push_back(static_cast<float>(row.index));
        w->values.push_back(row.frequency);
        w->values.push_back(row.amplitude);
        w->values.push_back(row.phase);
    }
    // The time is computed from the frame's number instead of summed up, so rounding does not
    // build up. A frame without rows is written too, as a matrix of 0 rows and 4 columns.
    SDIF_PutMatrixFrame(w->bytes, "1TRC", static_cast<double>(frame.frame) * w->secondsPerFrame,
                        kStream, static_cast<std::int32_t>(frame.rows.size()), 4, w->values.data());
    ++w->frames;
    if (w->bytes.size() >= kWriteBlock)
        flush_bytes(w);
}

// Six significant digits: a hop of 128 samples at 44100 Hz becomes 0.00290249.
std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The name-value table: what wrote the file from what, and with what.
SDIF_NameValues name_values(const Options &options, const Settings &s) {
    // Keeps the name after the last slash, so the directories of the input do not get into the
    // output.
    const char *base = std::strrchr(options.input, '/');
    SDIF_NameValues table = {
        {"program", "trackmill-analyze"},
        {"version", TRACKMILL_VERSION},
        {"source", base != nullptr ? base + 1 : options.input},
        {"fundamental", number_text(s.fundamental)},
        {"resolution", number_text(s.resolution)},
        {"window", number_text(s.window)},
        {"windowSamples", std::to_string(s.windowLength)},
        {"hop", number_text(s.hop)},
        {"floor", number_text(s.floorDb)},
        {"drift", number_text(s.drift)},
        {"minDuration", number_text(s.minDuration)},
        {"from", number_text(static_cast<double>(s.from) / s.rate)},
        {"to", number_text(static_cast<double>(s.from + s.samples) / s.rate)},
        {"channel", options.request.channel > 0 ? std::to_string(options.request.channel) : "mean"},
    };
    return table;
}

// The sound's samples of the frames of a batch.
struct SampleWindow {
    std::vector<float> samples;
    std::int64_t start = 0; // of samples[0], from the part analysed
};

// Reads on until window holds every sample before end (or the part ends),
// dropping those before start.
bool read_window(Sound *sound, std::int64_t start, std::int64_t end, std::int64_t count,
                 SampleWindow *window, SoundFailure *failure) {
    // The first frames reach back before the part, which has no samples there; frame_peaks gets a
    // window that starts at 0 instead.
    start = std::max<std::int64_t>(start, 0);
    // The sound is read forwards only, so start must not go back from one call to the next:
    // dropped samples cannot be had again.
    if (start > window->start) {
        // No more can be dropped than is held. The window's start then moves by the number
        // dropped, not straight to start, because the next sample read is the one right after
        // those held.
        const auto drop = static_cast<std::size_t>(std::min<std::int64_t>(
            start - window->start, static_cast<std::int64_t>(window->samples.size())));
        window->samples.erase(window->samples.begin(),
                              window->samples.begin() + static_cast<std::ptrdiff_t>(drop));
        window->start += static_cast<std::int64_t>(drop);
    }
    end = std::min(end, count);
    while (window->start + static_cast<std::int64_t>(window->samples.size()) < end) {
        const std::size_t had = window->samples.size();
        const std::int64_t want =
            std::min(kBlock, end - window->start - static_cast<std::int64_t>(had));
        // Grows the window for the most that may come, then cuts it to what came, so that its size
        // remains the count of real samples.
        window->samples.resize(had + static_cast<std::size_t>(want));
        const std::int64_t got = read_samples(sound, window->samples.data() + had, want, failure);
        if (got < 0)
            return false;
        window->samples.resize(had + static_cast<std::size_t>(got));
        // An early end of the sound is no failure: the window is left short, and the peak finding
        // is told how many samples there are.
        if (got == 0)
            break;
    }
    return true;
}

// Tells the watcher how far the analysis is, a few times a second.
struct Progress {
    const ProgressWatcher *watcher = nullptr;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // Begins at the start time, so nothing is shown in the first quarter of a second and a quick
    // run shows nothing at all.
    std::chrono::steady_clock::time_point shown = started;
    // Whether something was shown, and so whether the display needs an end.
    bool any = false;
};

// done and count are samples of the part. 441000 samples at 44100 Hz done in 2 s are 10 s of
// sound, 5 times real time. The percentage is cut to a whole number, so 100 appears only when done
// reaches count.
void show_progress(Progress *p, std::int64_t done, std::int64_t count, double rate) {
    if (p->watcher->see == nullptr)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - p->shown < std::chrono::milliseconds(250))
        return;
    p->shown = now;
    const double elapsed = std::chrono::duration<double>(now - p->started).count();
    ProgressShown shown;
    shown.percent = static_cast<int>(100 * done / std::max<std::int64_t>(count, 1));
    shown.timesRealTime = elapsed > 0 ? static_cast<double>(done) / rate / elapsed : 0.0;
    p->watcher->see(p->watcher->context, shown);
    p->any = true;
}

void end_progress(Progress *p) {
    if (p->any) {
        ProgressShown shown;
        shown.finished = true;
        p->watcher->see(p->watcher->context, shown);
    }
}

// The analysis itself, once the sound is open and the output too.
void analyse(const Options &options, Sound *sound, const Settings &s, Writer *writer,
             Tracker *tracker, Report *report, const ProgressWatcher &watcher) {
    SpectrumShape shape;
    shape.rate = s.rate;
    shape.length = s.windowLength;
    shape.transform = s.transform;
    // The same limit goes to low_band_shape in choose_settings, so the two analyses meet at this
    // frequency.
    shape.lowest = s.window / 2;
    // Just under half the rate, and 32 kHz at most: 21609 Hz for a rate of 44100, 32000 for 96000.
    shape.highest = std::min(s.rate / 2 * 0.98, 32000.0);
    // The floor in dB is relative to the loudest sample of the part: with a peak of 0.5 and -60 dB
    // it is 0.0005. A silent part would give 0, so a tiny positive floor takes its place.
    const double floorAmplitude = report->peakSample * std::pow(10.0, s.floorDb / 20);
    shape.floor = std::max(floorAmplitude, 1e-9);
    shape.timeLimit = s.windowLength / 4.0;
    SpectrumTools tools;
    if (!make_spectrum_tools(shape, &tools)) {
        report->failure = system_failure(ENOMEM, nullptr, MSG_NO_TRANSFORM, s.transform);
        return;
    }
    LowBand low;
    const bool lowBand = s.lowBand.decimation > 0;
    // Tools made before this point must be freed on this way out, as the common release further
    // down is not reached.
    if (lowBand && !make_low_band(s.lowBand, s.rate, shape.floor, &low)) {
        free_spectrum_tools(&tools);
        report->failure = system_failure(ENOMEM, nullptr, MSG_NO_TRANSFORM, s.lowBand.transform);
        return;
    }
    const unsigned threads = options.threads > 0 ? options.threads : all_cores();
    // One of each per worker, indexed by the worker's number, so that threads finding peaks at
    // once share no working memory.
    std::vector<SpectrumScratch> scratch(threads), lowScratch(lowBand ? threads : 0);
    std::vector<std::vector<float>> decimated(threads);
    std::vector<std::vector<Peak>> lowPeaks(threads);
    for (SpectrumScratch &room : scratch)
        if (!make_scratch(tools, &room))
            throw std::bad_alloc();
    for (SpectrumScratch &room : lowScratch)
        if (!make_scratch(low.tools, &room))
            throw std::bad_alloc();
    // The farthest from a frame's centre that either analysis looks, so one window of samples
    // serves both.
    const std::int64_t half = std::max<std::int64_t>(s.windowLength / 2, lowBand ? low_band_span(low) : 0);
    // Goes on until a centre lies at or past the end of the part. 1000 samples with a hop of 128
    // make 7 + 2 = 9 frames, the last centred at 1024.
    const std::int64_t frames = (s.samples - 1) / s.hopSamples + 2;
    const std::int64_t batch = static_cast<std::int64_t>(threads) * kBatchPerThread;
    const double apart = kDuplicate * s.window;
    // Two batches of peaks: while one is tracked, the next one's are found.
    std::vector<FramePeaks> peaks[2] = {std::vector<FramePeaks>(static_cast<std::size_t>(batch)),
                                        std::vector<FramePeaks>(static_cast<std::size_t>(batch))};
    SampleWindow window;
    SoundFailure failure;
    Progress progress{&watcher};
    Crew crew;
    bool read = seek_sound(sound, s.from);
    if (!read)
        failure = {SoundFailure::ReadFailed, "cannot seek"};
    // The last batch may hold fewer frames, and the entries past its count still have the peaks of
    // an earlier batch, so loops go by this and not by the vector's size.
    const auto count_of = [&](std::int64_t first) {
        return static_cast<std::size_t>(std::min(batch, frames - first));
    };
    // Reads the samples of the batch from frame first; false when the
    // sound cannot be read.
    const auto read_batch = [&](std::int64_t first) {
        const auto count = static_cast<std::int64_t>(count_of(first));
        // The window spans the first centre less half to the last centre plus half. For frames 32
        // to 63 with a hop of 128 and half of 1024, that is samples 3072 up to, but not including,
        // 9089.
        const std::int64_t lastCentre = (first + count - 1) * s.hopSamples;
        return read_window(sound, first * s.hopSamples - half, lastCentre + half + 1, s.samples,
                           &window, &failure);
    };
    // The peaks of frame first + i into found[i].
    const auto find_peaks = [&](std::int64_t first, std::size_t i, unsigned worker,
                                std::vector<FramePeaks> *found) {
        std::vector<Peak> &these = (*found)[i].peaks;
        // The vectors are used again from batch to batch: they keep their memory but must lose
        // their old peaks.
        these.clear();
        const std::int64_t frame = first + static_cast<std::int64_t>(i);
        // The centre is counted from the window's first sample, so the window must not move while
        // any thread is in here.
        const std::int64_t centre = frame * s.hopSamples - window.start;
        const auto samples = static_cast<std::ptrdiff_t>(window.samples.size());
        frame_peaks(tools, window.samples.data(), samples, centre, &scratch[worker], &these);
        settle_peaks(&these, apart);
        // Low peaks come in some frames only; the patience of that band, set in analyse_into,
        // bridges the frames between.
        if (lowBand && frame % s.lowBand.every == 0) {
            std::vector<Peak> &below = lowPeaks[worker];
            below.clear();
            low_band_peaks(low, window.samples.data(), samples, centre, &decimated[worker],
                           &lowScratch[worker], &below);
            settle_peaks(&below, kDuplicate * s.lowBand.mainLobe);
            // Put in front because they lie below the others, which keeps the whole list rising in
            // frequency as index_peaks and the tracker require.
            these.insert(these.begin(), below.begin(), below.end());
        }
        index_peaks(&(*found)[i]);
    };
    const auto find_batch = [&](std::int64_t first, std::vector<FramePeaks> *found) {
        share_indices(
            count_of(first), threads, 1,
            [&](std::size_t i, unsigned worker) { find_peaks(first, i, worker, found); }, &crew);
    };
    bool tracked = true;
    const auto track_batch = [&](std::int64_t first, const std::vector<FramePeaks> &found) {
        // Tracking depends on order: each frame continues the partials left by the one before, so
        // this runs on one thread. After a refusal no further frame is offered.
        for (std::size_t i = 0; i < count_of(first) && tracked; ++i)
            tracked = track_frame(tracker, first + static_cast<std::int64_t>(i), found[i]);
    };
    // The frames settled in the batch before, written while this one is
    // tracked.
    std::vector<FrameRows> writing;
    const auto write_settled = [&] { hand_on(&writing, &writer->handed, write_frame, writer); };
    // On three threads or more, a worker writes before it finds peaks: the
    // tracking is the longest of the steps.
    const bool writeBeside = threads >= 3;
    // The loop expects the peaks of its batch to be ready, so the first batch is read and searched
    // before it.
    read = read && read_batch(0);
    if (read)
        find_batch(0, &peaks[0]);
    // turn alternates between 0 and 1: peaks[turn] is tracked while the other set is filled for
    // the next round.
    for (std::int64_t first = 0, turn = 0; read && tracked && first < frames;
         first += batch, turn ^= 1) {
        const std::int64_t next = first + batch;
        const bool more = next < frames;
        std::vector<FramePeaks> *found = &peaks[turn ^ 1];
        // On one thread, one after the other; else the tracking on this
        // thread while the crew finds the next batch's peaks.
        if (threads == 1) {
            track_batch(first, peaks[turn]);
            write_settled();
            // Nothing more is read once the last batch is reached or the tracking has stopped, and
            // neither counts as a failure to read.
            read = !more || !tracked || read_batch(next);
            if (more && read && tracked)
                find_batch(next, found);
        } else {
            // Read before the crew starts, since the workers use the window. Moving it on does not
            // disturb the tracking, which needs only peaks already found. If reading fails, this
            // batch is still tracked and the loop then ends.
            read = !more || read_batch(next);
            std::atomic<std::size_t> taken{0};
            // With no batch to come, count is 0 and the workers find nothing to take, though the
            // tracking and writing still run.
            const std::size_t count = more && read ? count_of(next) : 0;
            const auto find_next = [&](unsigned worker) {
                // The atomic counter gives each frame to one thread, and whoever is free takes the
                // next, so uneven frames spread out by themselves.
                for (std::size_t i; (i = taken.fetch_add(1)) < count;)
                    find_peaks(next, i, worker, found);
            };
            // Once it has tracked (and written), this thread helps find
            // the peaks left.
            run_beside_crew(
                &crew, threads,
                [&](unsigned worker) {
                    // One fixed worker writes, because the writer has no lock. It touches writing
                    // alone, while the tracker adds to its own settled list.
                    if (worker == 1 && writeBeside)
                        write_settled();
                    find_next(worker);
                },
                [&] {
                    track_batch(first, peaks[turn]);
                    if (!writeBeside)
                        write_settled();
                    // This thread takes part as worker 0 and uses that number's scratch.
                    find_next(0);
                });
        }
        // The order matters: the frames in writing have been written by now, so their memory goes
        // back to the tracker and the list is emptied. Only then may the newly settled frames take
        // its place, to be written in the next round.
        take_back(tracker, &writing);
        std::swap(writing, tracker->settled);
        // The next batch's first centre can lie past the end, hence the limit.
        show_progress(&progress, std::min(next * s.hopSamples, s.samples), s.samples, s.rate);
    }
    if (!tracked && tracker->tooManyPartials)
        report->failure = bad_file(options.input, MSG_TOO_MANY_PARTIALS);
    const bool ok = read && tracked;
    end_progress(&progress);
    // Reached after a failure as well, so the tools and scratch are released either way.
    for (SpectrumScratch &room : scratch)
        free_scratch(&room);
    for (SpectrumScratch &room : lowScratch)
        free_scratch(&room);
    free_spectrum_tools(&tools);
    if (lowBand)
        free_low_band(&low);
    // A failure to read replaces the message about too many partials, if both came up.
    if (failure.kind != SoundFailure::None)
        report->failure = sound_failure(failure, options.input);
    if (!ok)
        return;
    // Ending the open partials settles the last frames. Those in writing come from the last round
    // and are earlier, so they go out first, or the output would be out of order.
    finish_tracking(tracker);
    write_settled();
    hand_on(&tracker->settled, &writer->handed, write_frame, writer);
}

} // namespace

// A positive value in the request wins over a derived one. Later settings build on earlier ones,
// so the order counts: fundamental, resolution, window, hop, then least duration. from and samples
// are left for the caller to fill in.
Settings choose_settings(const AnalysisRequest &request, const FundamentalEstimate &estimate,
                         double rate) {
    Settings s;
    s.rate = rate;
    if (request.fundamental > 0) {
        s.fundamental = request.fundamental;
        s.source = Settings::Given;
    } else if (estimate.fundamental > 0) {
        s.fundamental = estimate.fundamental;
        s.source = Settings::Estimated;
        // A strong peak below the pitch takes over, or the resolution would be too coarse for it:
        // a pitch of 440 Hz with a lowest peak at 110 Hz gives 110.
        if (estimate.lowestPeak > 0 && estimate.lowestPeak < s.fundamental) {
            s.fundamental = estimate.lowestPeak;
            s.source = Settings::LowestPeak;
        }
    } else if (estimate.lowestPeak > kDefaultFundamental) {
        // No pitch: the lowest strong peak, unless it is lower than the
        // default (a sound of noise's lowest peak means little; the low
        // band takes what lies below).
        s.fundamental = estimate.lowestPeak;
        s.source = Settings::LowestPeak;
    } else {
        s.fundamental = kDefaultFundamental;
        s.source = Settings::Default;
    }
    // Partials closer than the fundamental (a bell's, a chord's) set the
    // resolution.
    double spacing = s.fundamental;
    // Applies when no fundamental was asked for. With an estimate of 200 Hz and peaks 50 Hz apart,
    // the resolution becomes 40 Hz and the main lobe 80 Hz.
    if (request.fundamental <= 0 && estimate.closestPeaks > 0)
        spacing = std::min(spacing, estimate.closestPeaks);
    s.resolution = request.resolution > 0 ? request.resolution : 0.8 * spacing;
    s.window = request.window > 0 ? request.window : 2 * s.resolution;
    s.windowLength = window_length(s.window, rate);
    // The smallest power of 2 at least twice the window: 2048 for a window of 1000 samples.
    s.transform = 1;
    while (s.transform < 2 * s.windowLength)
        s.transform *= 2;
    // A hop is a whole number of samples, 1 at least: 5 ms at 44100 Hz is 220.5, rounded to 221.
    // Unasked, it is an eighth of the window, but no less than about a millisecond.
    s.hopSamples =
        request.hopMs > 0
            ? std::max(1, static_cast<int>(std::lround(request.hopMs * rate / 1000)))
            : std::max({1, s.windowLength / 8, static_cast<int>(std::lround(rate / 1000))});
    // Taken back from the rounded hop, so that frame times agree with the samples the frames are
    // centred on.
    s.hop = s.hopSamples / rate;
    s.drift = request.drift > 0 ? request.drift : 0.25 * s.resolution;
    s.floorDb = request.floorDb;
    // Three hops unless asked for, which makes leastFrames 3.
    s.minDuration = request.minDurationMs > 0 ? request.minDurationMs / 1000 : 3 * s.hop;
    s.leastFrames = std::max(1, static_cast<int>(std::lround(s.minDuration / s.hop)));
    s.lowBand = low_band_shape(rate, s.window / 2, s.hopSamples);
    return s;
}

namespace {

// Opens the sound of the options (or the one held in memory) and settles
// what the analysis will be: its rate, channel and part checked, its
// loudest sample and fundamental found, the settings chosen. Returns false with the failure, the
// sound closed.
bool open_and_settle(const Options &options, const SoundInMemory *held, Sound *sound,
                     Report *report) {
    report->input = options.input;
    sound->channel = options.request.channel;
    // Three sources: the named file, a whole file's bytes held in memory, or bare samples with
    // their rate. The bytes win if both of the latter are there.
    const SoundFailure opened =
        held == nullptr ? open_sound(options.input, sound)
        : held->file != nullptr
            ? open_sound_bytes(reinterpret_cast<const unsigned char *>(held->file->data()),
                               held->file->size(), sound)
            : open_sound_samples(held->samples, held->count, held->rate, sound);
    if (opened.kind != SoundFailure::None) {
        report->failure = sound_failure(opened, options.input);
        return false;
    }
    // Checked before the output is opened. It applies to a sound read from a file descriptor, not
    // to one kept as bytes, and needs an output name.
    if (options.output != nullptr && sound->bytes.kept == nullptr &&
        same_file(sound->bytes.fd, options.output)) {
        report->failure = bad_option(options.output, MSG_SAME_FILE, options.output);
        close_sound(sound);
        return false;
    }
    report->rate = sound->info.samplerate;
    report->channels = sound->info.channels;
    report->channel = options.request.channel;
    report->soundSamples = sound->info.frames;
    const double rate = sound->info.samplerate;
    // From here on the first failure is the one that stays: later steps run only while no message
    // is set, and a single exit at the end closes the sound.
    if (report->rate < 8000 || report->rate > 192000) {
        report->failure = bad_option(options.input, MSG_BAD_RATE, options.input, report->rate);
    } else if (options.request.channel > report->channels) {
        report->failure = bad_option(options.input, MSG_NO_CHANNEL, options.input, report->channels,
                                     plural(report->channels), options.request.channel);
    }
    const AnalysisRequest &r = options.request;
    const std::int64_t frames = sound->info.frames;
    // Times past the end are cut to it, and a negative end means the whole rest. At 1000 Hz, from
    // 2 s in a sound of 1500 samples gives from = to = 1500, which is refused as empty just below.
    const std::int64_t from = std::min<std::int64_t>(std::llround(r.from * rate), frames);
    const std::int64_t to =
        r.to < 0 ? frames : std::min<std::int64_t>(std::llround(r.to * rate), frames);
    if (report->failure.message == nullptr && to <= from)
        report->failure = bad_file(options.input, MSG_NO_SAMPLES, options.input,
                                   frames > 0 ? " in the part asked for" : "");
    Survey found;
    SoundFailure failure;
    if (report->failure.message == nullptr &&
        !survey(sound, from, to - from, rate, &found, &failure))
        report->failure = sound_failure(failure, options.input);
    if (report->failure.message == nullptr) {
        report->peakSample = found.peak;
        report->estimate = estimate_fundamental(found.frames, rate);
        Settings &s = report->settings;
        s = choose_settings(r, report->estimate, rate);
        // Set after choose_settings, whose result overwrites the whole of the settings.
        s.from = from;
        s.samples = to - from;
        // The part must hold one full window, whose length is not known until the settings are
        // chosen.
        if (s.samples < s.windowLength)
            report->failure = bad_file(options.input, MSG_TOO_SHORT, options.input,
                                       static_cast<long long>(s.samples), s.windowLength);
    }
    if (report->failure.message != nullptr) {
        close_sound(sound);
        return false;
    }
    return true;
}

// Analyses the settled sound into out, and closes the sound. Returns false
// with the failure; a write that fails sets *writeError (0 for a short
// one).
bool analyse_into(const Options &options, Sound *sound, std::FILE *out,
                  const ProgressWatcher &watcher, Report *report, int *writeError) {
    const Settings &s = report->settings;
    Writer writer;
    writer.out = out;
    writer.secondsPerFrame = s.hop;
    // The header and the table of names go into the buffer first, ahead of any frame that
    // write_frame adds.
    SDIF_PutGlobalHeader(writer.bytes);
    SDIF_PutNameValueFrame(writer.bytes, 0, kStream, name_values(options, s));
    Tracker tracker;
    tracker.settings.hop = s.hop;
    tracker.settings.bands[0].drift = s.drift;
    // Band 1 is the low one. Its drift follows its own main lobe, since s.drift comes from the
    // finer limits of the main analysis.
    tracker.settings.bands[1].drift = kLowDrift * s.lowBand.mainLobe;
    // Low peaks come once in every frames, so a partial must outlast the gap. With one in 4 the
    // patience is 6: a partial last seen at frame 8 gets its chance at 12, and ends at 15 if it
    // found nothing.
    tracker.settings.bands[1].patience = s.lowBand.every + 2;
    tracker.settings.leastFrames = s.leastFrames;
    analyse(options, sound, s, &writer, &tracker, report, watcher);
    close_sound(sound);
    // Writes what is left below a full block; failed can be judged only after it.
    flush_bytes(&writer);
    if (writer.failed)
        *writeError = writer.error;
    if (report->failure.message != nullptr || writer.failed)
        return false;
    report->frames = writer.frames;
    report->rows = writer.handed.rows;
    report->partials = tracker.partials;
    report->loudest = writer.handed.loudest;
    if (report->loudest > 1)
        report->safeScale = trackmill::largest_safe_scale(report->loudest);
    return true;
}

} // namespace

// The sound is checked and the settings chosen before the output is opened, so a bad input never
// gets as far as creating one. The caller gets the pending output inside the report.
Report run_analyze(const Options &options, const ProgressWatcher &watcher) {
    Report report;
    Sound sound;
    if (!open_and_settle(options, nullptr, &sound, &report))
        return report;
    if (!open_output(options.output, &report.pending, MSG_CANNOT_CREATE, &report.failure)) {
        close_sound(&sound);
        return report;
    }
    report.outputPath = options.output;
    // Stays -1 unless a write fails, since 0 already stands for a short write without an errno.
    int writeError = -1;
    const bool analysed =
        analyse_into(options, &sound, report.pending.file, watcher, &report, &writeError);
    // A failure of the analysis keeps its own message; otherwise flushing may add one of its own,
    // which is why the failure is tested again below.
    if (report.failure.message == nullptr)
        flush_output(&report.pending, writeError >= 0 ? reason_of(writeError) : nullptr,
                     MSG_WRITE_FAILED, &report.failure);
    if (!analysed || report.failure.message != nullptr) {
        abandon_atomic_output(&report.pending);
        return report;
    }
    report.written = true;
    return report;
}

// Leaves bytes untouched unless the analysis succeeds. Without a sound in memory it reads the file
// the options name.
Report analyze_in_memory(const Options &options, const SoundInMemory &sound, std::string *bytes) {
    Report report;
    Sound held;
    const bool inMemory = sound.file != nullptr || sound.samples != nullptr;
    if (!open_and_settle(options, inMemory ? &sound : nullptr, &held, &report))
        return report;
    char *buffer = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&buffer, &size);
    if (out == nullptr)
        throw std::bad_alloc();
    int writeError = -1;
    const bool analysed =
        analyse_into(options, &held, out, ProgressWatcher{}, &report, &writeError);
    // The stream's buffer and size are final only after the close, so they are copied after it.
    // The buffer belongs to this function and is freed before anything further is thrown.
    const bool closed = std::fclose(out) == 0;
    if (analysed && closed)
        bytes->assign(buffer, size);
    std::free(buffer);
    if (analysed && !closed)
        throw std::bad_alloc(); // a stream in memory fails only for want of it
    report.written = analysed;
    return report;
}

int exit_status(const Report &report) {
    return report.failure.message == nullptr ? 0 : 1;
}

} // namespace analyze
