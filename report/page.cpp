// The page's data: the input told by its content; an SDIF file's census
// beside trackmill's conversion in memory, and trackmill-prepare's defaults
// in memory when trackmill would not convert it; the partials of the
// breakpoint file, thinned; its sound through the renderer.
#include "page.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "breakpoint_format.h"
#include "gzip_input.h"
#include "options.h"
#include "parallel.h"
#include "partial_table.h"
#include "program_files.h"
#include "report_messages.h"
#include "sdif.h"
#include "shared_input.h"
#include "sound_input.h"

namespace report {

namespace {

// The columns across the time span in which a partial keeps its loudest
// point, a little more than the SVG's, for a canvas of some 2000 pixels.
constexpr int kColumns = 2048;

// A point is left out where the line between the points kept beside it
// passes within these of it: 2 cents of frequency, 0.5 dB of amplitude (or
// one step of the file's amplitudes), so that the lines drawn follow the
// file at any zoom of the time axis. A point is kept at least every
// kLongestStretch.
constexpr double kCentsTolerance = 2;
constexpr double kAmplitudeTolerance = 0.059253725177289; // 10^(0.5 / 20) - 1
constexpr std::size_t kLongestStretch = 64;

// Whether the points strictly between run[from] and run[to] lie near the
// line between them; octaves[j] is run[j]'s pitch in octaves above
// run[from] (log2 of their frequencies' ratio), for j from from to to.
bool near_line(const std::vector<inspect::PlotPoint> &run, std::size_t from, std::size_t to,
               const std::vector<double> &octaves) {
    const inspect::PlotPoint &a = run[from], &b = run[to];
    const double span = b.time - a.time;
    for (std::size_t i = from + 1; i < to; i++) {
        const inspect::PlotPoint &p = run[i];
        const double x = span > 0 ? (p.time - a.time) / span : 0;
        const double pitch = octaves[i - from] - x * octaves[to - from];
        const double amplitude = a.amplitude + x * (b.amplitude - a.amplitude);
        if (std::fabs(pitch) * 1200 > kCentsTolerance ||
            std::fabs(p.amplitude - amplitude) >
                std::max(kAmplitudeTolerance * p.amplitude, 1 / FULL_SCALE))
            return false;
    }
    return true;
}

// The points of a run that the lines need.
std::vector<DrawnPoint> simplified(const std::vector<inspect::PlotPoint> &run) {
    const auto drawn = [](const inspect::PlotPoint &p) {
        const auto clamped = [](double v) {
            return static_cast<std::int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
        };
        return DrawnPoint{clamped(p.time * 1000), clamped(p.frequency),
                          clamped(p.amplitude * FULL_SCALE)};
    };
    std::vector<DrawnPoint> kept{drawn(run.front())};
    std::size_t anchor = 0;
    // The pitches above the anchor, each worked out once while the anchor
    // stays.
    std::vector<double> octaves;
    const auto from_anchor = [&](std::size_t to) {
        while (anchor + octaves.size() <= to)
            octaves.push_back(
                std::log2(run[anchor + octaves.size()].frequency / run[anchor].frequency));
    };
    for (std::size_t i = 2; i < run.size(); i++) {
        if (i - anchor <= kLongestStretch) {
            from_anchor(i);
            if (near_line(run, anchor, i, octaves))
                continue;
        }
        anchor = i - 1;
        octaves.clear();
        kept.push_back(drawn(run[anchor]));
    }
    if (run.size() > 1)
        kept.push_back(drawn(run.back()));
    return kept;
}

// A partial's figures for the table, from its points.
void sum_up(const inspect::PlotPartial &partial, PagePartial *out) {
    const std::vector<inspect::PlotPoint> &points = partial.points;
    out->first = points.front().time;
    out->last = points.back().time;
    double peak = 0, weighted = 0, span = 0, plain = 0;
    for (std::size_t i = 0; i < points.size(); i++) {
        peak = std::max(peak, points[i].amplitude);
        plain += points[i].frequency;
        if (i == 0)
            continue;
        const inspect::PlotPoint &a = points[i - 1], &b = points[i];
        const double dt = std::max(0.0, b.time - a.time);
        weighted += (a.frequency + b.frequency) / 2 * dt;
        span += dt;
        out->energy += (a.amplitude * a.amplitude + b.amplitude * b.amplitude) / 2 * dt;
    }
    out->meanHz = span > 0 ? weighted / span : plain / static_cast<double>(points.size());
    out->peakDb = peak > 0 ? 20 * std::log10(peak) : -INFINITY;
}

// The partials of contents as the page draws and lists them, on all
// threads, a partial's points made while it is worked on (twice: for the
// extent of them all, then to thin them), so that memory holds the
// breakpoint file and what is drawn, never every point as a plot.
void gather_partials(const breakpoint_file::Contents &contents, Page *page) {
    // Partials without a frequency track are not drawn.
    std::vector<std::size_t> drawn;
    for (std::size_t p = 0; p < contents.partials.size(); p++) {
        if (!contents.partials[p].frequency.empty())
            drawn.push_back(p);
    }
    page->partials.assign(drawn.size(), {});
    const unsigned threads = all_cores();
    std::vector<OwnLine<inspect::PlotExtent>> extents(threads);
    share_indices(drawn.size(), threads, 1, [&](std::size_t i, unsigned worker) {
        const inspect::PlotPartial points =
            inspect::plot_partial(contents.partials[drawn[i]], drawn[i] + 1);
        page->partials[i].number = static_cast<int>(drawn[i] + 1);
        extents[worker].value.add(points);
        if (!points.points.empty())
            sum_up(points, &page->partials[i]);
    });
    inspect::PlotExtent extent;
    for (const auto &[e] : extents)
        extent.add(e);
    page->range = inspect::plot_range(extent);
    share_indices(drawn.size(), threads, 1, [&](std::size_t i, unsigned) {
        const inspect::PlotPartial points =
            inspect::plot_partial(contents.partials[drawn[i]], drawn[i] + 1);
        for (const auto &run : inspect::thinned_runs(points, page->range, kColumns))
            page->partials[i].runs.push_back(simplified(run));
    });
}

// The partials of a prepared file are slots: what each chains, from
// trackmill-prepare's partials, which are then freed.
void note_slots(Page *page) {
    prepare::Partials &chained = page->preparation.partials;
    for (PagePartial &slot : page->partials) {
        slot.lowHz = INFINITY;
        slot.highHz = 0;
    }
    for (const prepare::Partial &partial : chained) {
        const auto at = static_cast<std::size_t>(partial.slot - 1);
        if (at >= page->partials.size() || page->partials[at].number != partial.slot)
            continue;
        PagePartial &slot = page->partials[at];
        slot.chained++;
        for (const prepare::Point &point : partial.points) {
            slot.lowHz = std::min(slot.lowHz, double{point.frequency});
            slot.highHz = std::max(slot.highHz, double{point.frequency});
        }
    }
    for (PagePartial &slot : page->partials) {
        if (slot.chained == 0)
            slot.lowHz = 0;
    }
    prepare::free_partials(&chained);
}

// The page's sound of partials: 16-bit FLAC, normalised as the renderer does.
template <typename Partials>
bool make_sound(const Partials &partials, const Options &o, PageSound *sound,
                LoggedMessage *failure) {
    render::Options settings;
    settings.rate = o.rate;
    settings.gainDb = o.gainDb;
    settings.bits = "16";
    settings.output = o.output;
    render::SoundFormat format;
    if (const std::string unfit =
            render::sound_format("sound.flac", settings.bits, o.rate, &format);
        !unfit.empty()) {
        *failure = bad_file(o.output, MSG_MALFORMED, o.output, unfit.c_str());
        return false;
    }
    const render::RenderMessages say{&MSG_MALFORMED, &MSG_NO_MEMORY, &MSG_NO_SCRATCH};
    if (!render::render_in_memory(partials, settings, format, say, &sound->flac, &sound->figures)) {
        *failure = sound->figures.failure;
        return false;
    }
    sound->made = true;
    return true;
}

// The analysis as read, for --compare: the partials of the stream the
// breakpoint file comes from, in double precision, their amplitudes by
// trackmill's factor, up to the time limit; of an analysis trackmill
// converts, the partials it writes: indices 1 to the limit, as many as its
// -p keeps.
bool exact_partials(const Options &o, const SharedInput &shared, std::int32_t stream,
                    bool asTrackmill, std::vector<render::ExactPartial> *partials) {
    trackmill::RunSettings settings;
    if (!trackmill::read_trackmill_options(o.trackmillOptions, &settings,
                                           trackmill::IGNORED_MESSAGES))
        return false;
    const double factor = trackmill::amplitude_factor(settings.scaleFactor, settings.scaleGiven);
    SDIF_Input reader;
    open_reader(shared, &reader);
    prepare::Analysis analysis;
    const bool read = prepare::read_analysis(&reader, true, stream, true, &analysis).empty();
    SDIF_CloseInput(&reader);
    if (!read)
        return false;
    std::sort(
        analysis.partials.begin(), analysis.partials.end(),
        [](const prepare::Partial &a, const prepare::Partial &b) { return a.index < b.index; });
    for (const prepare::Partial &partial : analysis.partials) {
        if (asTrackmill && (!(partial.index >= 1 && partial.index <= MAX_PARTIALS) ||
                            static_cast<std::int64_t>(partials->size()) >= settings.partialLimit))
            continue;
        // Cut at 0 s and at the time limit as trackmill-prepare cuts them.
        prepare::Counts cutRows;
        const prepare::Points kept = prepare::cut(
            partial.points, static_cast<double>(LAST_MILLISECOND) / 1000, "", "", &cutRows);
        render::ExactPartial exact;
        for (const prepare::Point &point : kept) {
            const double ms = point.time * 1000;
            exact.amplitude.push_back({ms, point.amplitude * factor});
            exact.frequency.push_back({ms, point.frequency});
        }
        if (!exact.amplitude.empty())
            partials->push_back(std::move(exact));
    }
    return true;
}

// trackmill's conversion of the shared input in memory, its messages kept
// quiet (the census tells them). Returns true with contents of partials.
bool converted(const char *path, const SharedInput &shared, const Options &o,
               breakpoint_file::Contents *contents) {
    SDIF_Input reader;
    open_reader(shared, &reader);
    std::vector<unsigned char> kvb;
    const render::Converted outcome = render::convert_in_memory(path, o.trackmillOptions, &reader,
                                                                trackmill::IGNORED_MESSAGES, &kvb);
    SDIF_CloseInput(&reader);
    if (outcome.outcome != render::Converted::File)
        return false;
    *contents = breakpoint_file::parse(
        std::string_view(reinterpret_cast<const char *>(kvb.data()), kvb.size()));
    return contents->error.empty() && !contents->partials.empty();
}

// What trackmill-prepare makes of the input with its defaults, its census
// and trackmill's conversion of it. Returns true when that converts.
bool prepared(const Options &o, const SharedInput &shared, Page *page,
              breakpoint_file::Contents *contents) {
    // Named as beside the input, without its folders: a page is shared.
    const std::string name = std::filesystem::path(o.input).stem().string() + "-prepared.sdif";
    prepare::Options settings = o.preparing;
    settings.input = o.input;
    settings.output = name.c_str();
    SDIF_Input reader;
    open_reader(shared, &reader);
    SharedInput made;
    page->preparation = prepare::prepare_in_memory(settings, &reader, &made.bytes);
    SDIF_CloseInput(&reader);
    if (prepare::exit_status(page->preparation) != 0)
        return false;
    page->prepared = true;
    page->prepareCommand = "trackmill-prepare " +
                           (o.preparing.given.empty() ? "" : o.preparing.given + " ") +
                           shell_word(page->path) + " " + shell_word(name);
    page->preparedCensus = inspect::take_census(name.c_str(), made, o.trackmillOptions);
    return converted(name.c_str(), made, o, contents);
}

// The command that converts the input as the page shows it, and where its
// amplitudes clip, the one with the -s that keeps them.
void name_conversion(const Options &o, Page *page) {
    const std::string stem = std::filesystem::path(page->path).stem().string();
    const std::string files = shell_word(page->path) + " " + shell_word(stem + ".kvb");
    std::string options;
    for (const std::string &option : o.trackmillOptions)
        options += shell_word(option) + " ";
    page->convertCommand = "trackmill " + options + files;
    // Values clip for amplitudes beyond the range (the -s given or not), or
    // for frequencies that pass it, which no -s helps.
    const inspect::Verdict &verdict = page->census.verdict;
    if (verdict.conversion.clipped == 0 || verdict.maxFrequency >= BREAKPOINT_MAX + 1 ||
        !(verdict.maxAmplitude > 0))
        return;
    std::string kept;
    for (const std::string &option : o.trackmillOptions) {
        if (option.rfind("-s", 0) != 0)
            kept += shell_word(option) + " ";
    }
    page->scaleCommand =
        "trackmill -s" + trackmill::largest_safe_scale(verdict.maxAmplitude) + " " + kept + files;
}

// An SDIF input: the census beside trackmill's conversion, then
// trackmill-prepare's when that gives nothing to play (or always, for an
// analysis of a recording).
bool sdif_page(const Options &o, SDIF_Input *input, Page *page, breakpoint_file::Contents *contents,
               std::vector<render::ExactPartial> *exact, LoggedMessage *failure) {
    // trackmill-analyze's analyses go through trackmill-prepare, as its
    // commands say.
    const bool preparing = page->recording;
    SharedInput shared;
    if (!share_input(input, &shared)) {
        *failure = system_failure(input->error, o.input, MSG_CANNOT_READ, o.input,
                                  std::strerror(input->error));
        return false;
    }
    bool playable = false;
    run_beside([&] { playable = converted(page->path.c_str(), shared, o, contents); },
               [&] {
                   page->census =
                       inspect::take_census(page->path.c_str(), shared, o.trackmillOptions);
               });
    if ((!playable || preparing) && page->census.refusal.message == nullptr)
        playable = prepared(o, shared, page, contents) || playable;
    if (page->census.readError != 0) {
        *failure = system_failure(page->census.readError, o.input, MSG_CANNOT_READ, o.input,
                                  std::strerror(page->census.readError));
        return false;
    }
    if (page->census.changed || changed_since_shared(shared)) {
        *failure = system_failure(0, o.input, MSG_CHANGED, o.input);
        return false;
    }
    page->playable = playable;
    if (playable && !page->prepared)
        name_conversion(o, page);
    if (playable && o.compare) {
        const std::int32_t stream = page->prepared
                                        ? page->preparation.analysis.stream
                                        : page->census.verdict.conversion.collected.selectedStream;
        if (!exact_partials(o, shared, stream, !page->prepared, exact))
            exact->clear();
    }
    return true;
}

// A breakpoint file as input: its check.
bool breakpoint_page(const Options &o, SDIF_Input *input, Page *page,
                     breakpoint_file::Contents *contents, LoggedMessage *failure) {
    if (!read_breakpoints(input, contents)) {
        *failure = system_failure(input->error, o.input, MSG_CANNOT_READ, o.input,
                                  std::strerror(input->error));
        return false;
    }
    if (!contents->error.empty()) {
        *failure = bad_file(o.input, MSG_MALFORMED, o.input,
                            breakpoint_file::error_text(*contents).c_str());
        return false;
    }
    page->check = inspect::summarize_partials(*contents);
    page->playable = !contents->partials.empty();
    return true;
}

// The recording as the page plays it: the channel analysed, as 16-bit
// FLAC at its own rate, written by the renderer's writer.
bool recording_sound(const std::string &recording, PageSound *sound, LoggedMessage *failure) {
    analyze::Sound read;
    if (analyze::open_sound_bytes(reinterpret_cast<const unsigned char *>(recording.data()),
                                  recording.size(), &read)
            .kind != analyze::SoundFailure::None)
        return true; // the analysis read it; nothing else can fail here but the scratch file
    render::Mix mix;
    mix.samples = std::tmpfile();
    std::string failed = mix.samples == nullptr ? std::strerror(errno) : "";
    std::vector<float> block(1 << 15);
    analyze::SoundFailure readFailure;
    for (std::int64_t got;
         failed.empty() &&
         (got = analyze::read_samples(&read, block.data(), static_cast<std::int64_t>(block.size()),
                                      &readFailure)) > 0;) {
        for (std::int64_t i = 0; i < got; ++i)
            mix.peak = std::max(mix.peak,
                                static_cast<double>(std::fabs(block[static_cast<std::size_t>(i)])));
        if (std::fwrite(block.data(), sizeof(float), static_cast<std::size_t>(got), mix.samples) !=
            static_cast<std::size_t>(got))
            failed = reason_of(errno);
        mix.frames += got;
    }
    const int rate = read.info.samplerate;
    analyze::close_sound(&read);
    if (failed.empty() && std::fflush(mix.samples) != 0)
        failed = std::strerror(errno);
    render::SoundFormat format;
    if (failed.empty())
        failed = render::sound_format("sound.flac", "16", rate, &format);
    if (failed.empty())
        failed = render::write_sound_in_memory(format, rate, mix, 1, &sound->figures.clipped,
                                               &sound->flac);
    render::close_mix(&mix);
    if (!failed.empty()) {
        *failure = system_failure(0, nullptr, MSG_NO_SCRATCH, failed.c_str());
        return false;
    }
    sound->made = true;
    sound->figures.rate = rate;
    sound->figures.frames = mix.frames;
    return true;
}

// A recording as input: trackmill-analyze's analysis of it, in memory, and
// the page of that analysis, with the recording as a further sound.
bool recording_page(const Options &o, SDIF_Input *input, Page *page,
                    breakpoint_file::Contents *contents, std::vector<render::ExactPartial> *exact,
                    std::string *recording, LoggedMessage *failure) {
    if (!read_all(input, recording)) {
        *failure = system_failure(input->error, o.input, MSG_CANNOT_READ, o.input,
                                  std::strerror(input->error));
        return false;
    }
    page->recording = true;
    page->recordingName = page->path;
    page->path = std::filesystem::path(page->path).stem().string() + ".sdif";
    page->analyzeCommand =
        "trackmill-analyze " + shell_word(page->recordingName) + " " + shell_word(page->path);
    analyze::Options request;
    request.input = o.input;
    request.output = page->path.c_str();
    std::string analysis;
    page->analysis = analyze::analyze_in_memory(request, {.file = recording}, &analysis);
    if (!page->analysis.written) {
        *failure = page->analysis.failure; // in trackmill-analyze's words
        return false;
    }
    page->analysis.outputPath = page->path;
    page->analysis.input = page->recordingName; // the page shows no folders
    SDIF_Input over = input_over(analysis);
    const bool read = sdif_page(o, &over, page, contents, exact, failure);
    SDIF_CloseInput(&over);
    const std::string stem = std::filesystem::path(page->path).stem().string();
    page->breakpointCommand = page->prepared ? page->prepareCommand + " && trackmill " +
                                                   shell_word(stem + "-prepared.sdif") + " " +
                                                   shell_word(stem + ".kvb")
                                             : page->convertCommand;
    return read;
}

} // namespace

bool make_page(const Options &o, Page *page, LoggedMessage *failure,
               const std::string_view *bytes) {
    // The input's name without its folders, which the page does not show.
    page->path = std::filesystem::path(o.input).filename().string();
    page->title = o.titleGiven ? o.title : page->path;
    SDIF_Input input;
    if (bytes != nullptr ? !open_analysis_bytes(*bytes, o.input, &input, MSG_CANNOT_READ, failure)
                         : !open_analysis(o.input, o.output, &input, MSG_CANNOT_OPEN, MSG_SAME_FILE,
                                          MSG_CANNOT_READ, failure))
        return false;
    breakpoint_file::Contents contents;
    std::vector<render::ExactPartial> exact;
    std::string recording;
    page->sdif = SDIF_StartsAsSdif(&input);
    const unsigned char *head = nullptr;
    const std::size_t peeked = page->sdif ? 0 : SDIF_Peek(&input, 4, &head);
    const bool sound = analyze::looks_like_sound(head, peeked);
    page->sdif = page->sdif || sound;
    const bool read = sound
                          ? recording_page(o, &input, page, &contents, &exact, &recording, failure)
                      : page->sdif ? sdif_page(o, &input, page, &contents, &exact, failure)
                                   : breakpoint_page(o, &input, page, &contents, failure);
    SDIF_CloseInput(&input);
    if (!read)
        return false;
    if (!page->playable)
        return true;
    gather_partials(contents, page);
    if (page->prepared)
        note_slots(page);
    return make_sound(contents, o, &page->sound, failure) &&
           (exact.empty() || make_sound(exact, o, &page->comparison, failure)) &&
           (!page->recording || recording_sound(recording, &page->recordingSound, failure));
}

Report run_report(const Options &o, const std::string_view *bytes) {
    Report report;
    if (!make_page(o, &report.page, &report.failure, bytes))
        return report;
    if (!open_output(o.output, &report.pending, MSG_CANNOT_CREATE, &report.failure))
        return report;
    errno = 0;
    const bool written = write_page(report.page, report.pending.file);
    report.bytes = std::ftell(report.pending.file); // -1 for a pipe
    flush_output(&report.pending, written ? nullptr : reason_of(errno), MSG_WRITE_FAILED,
                 &report.failure);
    return report;
}

int exit_status(const Report &report) {
    return report.failure.message == nullptr ? 0 : 1;
}

} // namespace report
