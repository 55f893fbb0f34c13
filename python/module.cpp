// _trackmill: the libraries' steps for the Python package trackmill, which
// gives them their names, their errors and their types. Each function takes
// paths and texts as bytes (os.fsencode's) and returns data, or a failure as
// a tuple (kind, text, offset, path) that the package raises; the work runs
// with the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "atomic_output.h"
#include "breakpoint_reader.h"
#include "census.h"
#include "gzip_input.h"
#include "inspect_messages.h"
#include "options.h"
#include "prepare_messages.h"
#include "prepare_options.h"
#include "program_files.h"
#include "render_messages.h"
#ifdef TRACKMILL_SOUND
#include "analyze_messages.h"
#include "analyze_options.h"
#include "page.h"
#include "report_messages.h"
#include "report_options.h"
#include "run_analyze.h"
#endif
#include "render_options.h"
#include "run.h"
#include "run_prepare.h"
#include "run_render.h"
#include "sdif.h"
#include "sdif_write.h"
#include "shared_input.h"

namespace py = pybind11;

namespace {

// A source as the package hands it on: a path, or the bytes of a file.
struct Source {
    std::optional<std::string> path;
    std::string_view bytes; // of the package's bytes object, which outlives the call
};

Source source_of(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data) {
    Source source;
    if (path)
        source.path = std::string(*path);
    if (data) {
        char *bytes = nullptr;
        Py_ssize_t size = 0;
        PyBytes_AsStringAndSize(data->ptr(), &bytes, &size);
        source.bytes = {bytes, static_cast<std::size_t>(size)};
    }
    return source;
}

// The kinds of failure the package raises as its error's subclasses.
enum FailureKind { kBadFile = 1, kBadOption = 2, kSystem = 3 };

py::tuple failure(int kind, const std::string &text, std::int64_t offset,
                  const std::optional<std::string> &path) {
    return py::make_tuple(kind, py::bytes(text),
                          offset < 0 ? py::object(py::none()) : py::int_(offset),
                          path ? py::object(py::bytes(*path)) : py::object(py::none()));
}

// What trackmill prints, by stream.
struct Printed {
    std::string out, err;
};

trackmill::MessageSink sink_into(Printed *printed) {
    return {[](void *context, const trackmill::Message &message) {
                auto *p = static_cast<Printed *>(context);
                const bool toStderr = trackmill::message_form(message.code).toStderr;
                (toStderr ? p->err : p->out) += trackmill::message_text(message);
            },
            printed};
}

// trackmill's run: (status, stdout, stderr, the breakpoint file's bytes).
py::tuple convert(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
                  const std::optional<py::bytes> &output, std::optional<double> scale,
                  std::optional<std::int64_t> partials) {
    const Source source = source_of(path, data);
    const std::optional<std::string> outputPath =
        output ? std::optional<std::string>(std::string(*output)) : std::nullopt;
    Printed printed;
    std::vector<unsigned char> kvb;
    int status = 1;
    {
        py::gil_scoped_release released;
        const trackmill::MessageSink sink = sink_into(&printed);
        trackmill::RunSettings settings;
        if (trackmill::begin_run(sink) &&
            (!scale || trackmill::settle_scale(*scale, &settings, sink)) &&
            (!partials || trackmill::settle_partial_limit(*partials, &settings, sink))) {
            trackmill::RunFiles files{.input = source.path ? source.path->c_str() : "<bytes>"};
            if (!source.path) {
                files.bytes = reinterpret_cast<const unsigned char *>(source.bytes.data());
                files.size = source.bytes.size();
            }
            files.output = outputPath ? outputPath->c_str() : nullptr;
            files.outputName = "<memory>";
            status = trackmill::run_conversion(files, settings, sink, &kvb);
        }
    }
    return py::make_tuple(status, py::bytes(printed.out), py::bytes(printed.err),
                          py::bytes(reinterpret_cast<const char *>(kvb.data()), kvb.size()));
}

// A track as an int16 array of shape (n, 2): milliseconds, value.
py::array_t<std::int16_t> track_array(const std::vector<breakpoint_file::Point> &track) {
    py::array_t<std::int16_t> array({static_cast<py::ssize_t>(track.size()), py::ssize_t{2}});
    static_assert(sizeof(breakpoint_file::Point) == 2 * sizeof(std::int16_t));
    if (!track.empty())
        std::memcpy(array.mutable_data(), track.data(), track.size() * sizeof track[0]);
    return array;
}

// The partials of a breakpoint file, as (amplitude, frequency) pairs of
// tracks, or a failure.
py::object breakpoints_of(const std::optional<py::bytes> &path,
                          const std::optional<py::bytes> &data) {
    const Source source = source_of(path, data);
    breakpoint_file::Contents contents;
    std::string failed;
    int kind = 0;
    {
        py::gil_scoped_release released;
        if (!source.path) {
            contents = breakpoint_file::parse(source.bytes);
        } else {
            SDIF_Input input;
            if (SDIF_OpenFile(source.path->c_str(), &input) != SDIF_Ok) {
                failed = "cannot open " + *source.path + ": " + std::strerror(errno);
                kind = kSystem;
            } else {
                if (!read_breakpoints(&input, &contents)) {
                    failed = "cannot read " + *source.path + ": " + reason_of(input.error);
                    kind = kSystem;
                }
                SDIF_CloseInput(&input);
            }
        }
    }
    const std::string name = source.path ? *source.path : "<bytes>";
    if (kind != 0)
        return failure(kind, failed, -1, source.path);
    if (!contents.error.empty() || !contents.otherKind.empty())
        return failure(kBadFile, name + ": " + breakpoint_file::error_text(contents),
                       contents.otherKind.empty() ? static_cast<std::int64_t>(contents.offset) : -1,
                       source.path);
    py::list partials;
    for (const breakpoint_file::Partial &partial : contents.partials)
        partials.append(
            py::make_tuple(track_array(partial.amplitude), track_array(partial.frequency)));
    return partials;
}

// The message of a companion as an error's text: without the program's
// name before it and the line end after it.
std::string error_text(const std::string &message, const char *program) {
    std::string text = message;
    const std::string prefix = std::string(program) + ": ";
    if (text.compare(0, prefix.size(), prefix) == 0)
        text.erase(0, prefix.size());
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The texts a log holds, for the package to warn with.
py::list logged_texts(const MessageLog &log, const char *program) {
    py::list texts;
    for (const LoggedMessage &message : log.messages)
        texts.append(py::bytes(error_text(message.text, program)));
    return texts;
}

// A command line of a companion from the package's keyword arguments,
// read by the program's own reader: the options as a struct (which points
// into *args), or the failure of one out of range.
template <typename Options>
bool read_command_line(command_line::Outcome (*read)(int, char **, Options *, const Console &),
                       const char *program, std::vector<std::string> *args, Options *options,
                       py::object *failed) {
    args->insert(args->begin(), program);
    std::vector<char *> argv;
    for (std::string &arg : *args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    MessageLog log;
    const Console console{nullptr, nullptr, &log};
    if (read(static_cast<int>(args->size()), argv.data(), options, console) ==
        command_line::Outcome::Run)
        return true;
    // The message, not the usage that may follow it.
    const auto said = std::find_if(log.messages.begin(), log.messages.end(),
                                   [](const LoggedMessage &m) { return m.message->toStderr; });
    *failed = failure(kBadOption, said != log.messages.end() ? error_text(said->text, program) : "",
                      -1, std::nullopt);
    return false;
}

// The partials of an analysis as trackmill-prepare reads it, each an
// array of shape (n, 5): time, frequency, amplitude, phase, bandwidth.
py::list partial_arrays(const std::vector<prepare::Partial> &partials) {
    py::list arrays;
    for (const prepare::Partial &partial : partials) {
        const std::size_t n = partial.points.size();
        py::array_t<double> array({static_cast<py::ssize_t>(n), py::ssize_t{5}});
        double *row = array.mutable_data();
        for (std::size_t i = 0; i < n; i++, row += 5) {
            const prepare::Point &point = partial.points[i];
            const prepare::PhaseAndBandwidth phase =
                i < partial.phases.size() ? partial.phases[i] : prepare::PhaseAndBandwidth{0, 0};
            row[0] = point.time;
            row[1] = point.frequency;
            row[2] = point.amplitude;
            row[3] = phase.phase;
            row[4] = phase.bandwidth;
        }
        arrays.append(std::move(array));
    }
    return arrays;
}

// An analysis as trackmill-prepare reads it: (partials, indices, frame
// type, stream), or a failure.
py::object read_sdif(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
                     std::optional<std::int32_t> stream) {
    const Source source = source_of(path, data);
    const std::string name = source.path ? *source.path : "<bytes>";
    prepare::Analysis analysis;
    analysis.withPhases = true;
    LoggedMessage failed;
    std::string refused;
    {
        py::gil_scoped_release released;
        SDIF_Input input;
        bool opened = true;
        if (!source.path) {
            SDIF_OpenMemory(reinterpret_cast<const unsigned char *>(source.bytes.data()),
                            source.bytes.size(), &input);
            if (const Decompressed d = open_decompressed(&input); !d.error.empty()) {
                failed = message_of(prepare::MSG_UNREADABLE, name.c_str(), d.error.c_str());
                opened = false;
            }
        } else {
            opened = open_analysis(name.c_str(), "", &input, prepare::MSG_CANNOT_OPEN,
                                   prepare::MSG_SAME_FILE, prepare::MSG_UNREADABLE, &failed);
        }
        if (opened) {
            refused = prepare::read_analysis(&input, stream.has_value(), stream.value_or(-1), false,
                                             &analysis);
            SDIF_CloseInput(&input);
        }
    }
    if (failed.message != nullptr)
        return failure(failed.message == &prepare::MSG_CANNOT_OPEN ? kSystem : kBadFile,
                       error_text(failed.text, "trackmill-prepare"), -1, source.path);
    if (!refused.empty())
        return failure(kBadFile, name + ": " + refused,
                       analysis.damagedFrame > 0 ? analysis.damagedFrame : -1, source.path);
    py::list indices;
    for (const prepare::Partial &partial : analysis.partials)
        indices.append(partial.index);
    return py::make_tuple(partial_arrays(analysis.partials), indices, analysis.frameType,
                          analysis.stream);
}

// Partials, arrays of shape (n, 5) as read_sdif gives them, as an SDIF
// analysis of frameType: its bytes, or why it cannot be written.
py::object
sdif_of(const std::vector<py::array_t<double, py::array::c_style | py::array::forcecast>> &arrays,
        const std::string &frameType) {
    std::vector<std::pair<double, std::vector<SDIF_PartialPoint>>> partials;
    for (std::size_t p = 0; p < arrays.size(); p++) {
        const auto &array = arrays[p];
        if (array.ndim() != 2 || array.shape(1) != 5)
            return failure(kBadOption,
                           "partial " + std::to_string(p) + " is not an array of shape (n, 5)", -1,
                           std::nullopt);
        const auto rows = array.unchecked<2>();
        std::vector<SDIF_PartialPoint> points;
        for (py::ssize_t i = 0; i < rows.shape(0); i++)
            points.push_back({rows(i, 0), static_cast<float>(rows(i, 1)),
                              static_cast<float>(rows(i, 2)), static_cast<float>(rows(i, 3)),
                              static_cast<float>(rows(i, 4))});
        partials.emplace_back(static_cast<double>(p + 1), std::move(points));
    }
    SDIF_Bytes bytes;
    std::string refused;
    {
        py::gil_scoped_release released;
        refused = SDIF_PutPartials(bytes, frameType, 1, partials);
    }
    if (!refused.empty())
        return failure(kBadOption, refused, -1, std::nullopt);
    return py::bytes(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// Opens a source as the companions open an analysis: a compressed file as
// what it holds. Returns true with *input, or false with the failure in the
// companion's messages.
bool open_source(const Source &source, const std::string &name, const MessageText &cannotOpen,
                 const MessageText &sameFile, const MessageText &cannotRead, SDIF_Input *input,
                 LoggedMessage *failed, Decompressed *found = nullptr) {
    if (source.path)
        return open_analysis(name.c_str(), "", input, cannotOpen, sameFile, cannotRead, failed,
                             found);
    SDIF_OpenMemory(reinterpret_cast<const unsigned char *>(source.bytes.data()),
                    source.bytes.size(), input);
    const Decompressed opened = open_decompressed(input);
    if (found != nullptr)
        *found = opened;
    if (opened.error.empty())
        return true;
    *failed = message_of(cannotRead, name.c_str(), opened.error.c_str());
    return false;
}

// trackmill-prepare's run in memory: (its file, its partials, one array a
// slot, its report's text), or a failure.
py::object prepare_of(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
                      const std::vector<std::string> &args) {
    const Source source = source_of(path, data);
    const std::string name = source.path ? *source.path : "<bytes>";
    std::vector<std::string> line = args;
    line.insert(line.end(), {"--", name, "<memory>"});
    prepare::Options options;
    py::object refused;
    if (!read_command_line(prepare::read_options, "trackmill-prepare", &line, &options, &refused))
        return refused;
    prepare::Report report;
    std::string sdif, text;
    prepare::Analysis slots;
    slots.withPhases = true;
    {
        py::gil_scoped_release released;
        SDIF_Input input;
        if (open_source(source, name, prepare::MSG_CANNOT_OPEN, prepare::MSG_SAME_FILE,
                        prepare::MSG_UNREADABLE, &input, &report.failure)) {
            report = prepare::prepare_in_memory(options, &input, &sdif);
            SDIF_CloseInput(&input);
            prepare::free_partials(&report.partials);
        }
        if (report.failure.message == nullptr) {
            text = printed([&](const Console &c) { prepare::print_report(report, c); }, true);
            SDIF_Input written = input_over(sdif);
            prepare::read_analysis(&written, false, -1, false, &slots);
        }
    }
    if (report.failure.message != nullptr) {
        const bool system = report.failure.message == &prepare::MSG_CANNOT_OPEN ||
                            report.failure.message == &prepare::MSG_WRITE_FAILED;
        const std::int64_t offset =
            report.failure.message == &prepare::MSG_UNREADABLE && report.analysis.damagedFrame > 0
                ? report.analysis.damagedFrame
                : -1;
        return failure(system ? kSystem : kBadFile,
                       error_text(report.failure.text, "trackmill-prepare"), offset, source.path);
    }
    // The partials of each slot (the file's index) as one: a reader parts a
    // slot where it has no row in a frame, and those parts come in time
    // order.
    std::stable_sort(slots.partials.begin(), slots.partials.end(),
                     [](const auto &a, const auto &b) { return a.index < b.index; });
    std::vector<prepare::Partial> bySlot;
    for (prepare::Partial &partial : slots.partials) {
        if (bySlot.empty() || bySlot.back().index != partial.index) {
            bySlot.push_back(std::move(partial));
            continue;
        }
        prepare::Partial &onto = bySlot.back();
        onto.points.insert(onto.points.end(), partial.points.begin(), partial.points.end());
        onto.phases.insert(onto.phases.end(), partial.phases.begin(), partial.phases.end());
    }
    return py::make_tuple(py::bytes(sdif), partial_arrays(bySlot), py::bytes(text));
}

// The names the package gives the kinds of advice.
const char *advice_name(inspect::AdviceKind kind) {
    using enum inspect::AdviceKind;
    switch (kind) {
    case OtherFrameTypes: return "other_frame_types";
    case Float64: return "float64";
    case NumberedFromZero: return "numbered_from_zero";
    case HighIndices: return "high_indices";
    case BeyondTimeLimit: return "beyond_time_limit";
    case BeforeTimeZero: return "before_time_zero";
    case LoudAmplitudes: return "loud_amplitudes";
    case HighFrequencies: return "high_frequencies";
    case Damaged: return "damaged";
    case DamagedBeyondSalvage: return "damaged_beyond_salvage";
    case TruncatedFrequencies: return "truncated_frequencies";
    case Compressed: return "compressed";
    case TrailingJunk: return "trailing_junk";
    case TextModeTransfer: return "text_mode_transfer";
    case NoPartials: return "no_partials";
    }
    return "";
}

// The census of an SDIF file as trackmill-inspect takes it: (text,
// streams, verdict, advice, damage offset), or a failure.
py::object census_of(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data) {
    const Source source = source_of(path, data);
    const std::string name = source.path ? *source.path : "<bytes>";
    inspect::Census census;
    LoggedMessage failed;
    std::string text;
    {
        py::gil_scoped_release released;
        SDIF_Input input;
        Decompressed found;
        bool opened = true;
        if (!source.path) {
            SDIF_OpenMemory(reinterpret_cast<const unsigned char *>(source.bytes.data()),
                            source.bytes.size(), &input);
            found = open_decompressed(&input);
            if (!found.error.empty()) {
                failed = message_of(inspect::MSG_CANNOT_READ, name.c_str(), found.error.c_str());
                opened = false;
            }
        } else {
            opened =
                open_analysis(name.c_str(), "", &input, inspect::MSG_CANNOT_OPEN,
                              inspect::MSG_SAME_FILE, inspect::MSG_CANNOT_READ, &failed, &found);
        }
        SharedInput shared;
        if (opened && !share_input(&input, &shared))
            failed = message_of(inspect::MSG_CANNOT_READ, name.c_str(), std::strerror(input.error));
        else if (opened)
            census = inspect::take_census(name.c_str(), shared, {},
                                          found.compressed ? &found.head : nullptr);
        if (opened)
            SDIF_CloseInput(&input);
        if (census.readError != 0)
            failed =
                message_of(inspect::MSG_CANNOT_READ, name.c_str(), std::strerror(census.readError));
        else if (census.refusal.message != nullptr)
            failed = census.refusal;
        else if (failed.message == nullptr)
            text = printed([&](const Console &c) { inspect::print_census(census, c); }, true);
    }
    if (failed.message != nullptr)
        return failure(failed.message == &inspect::MSG_NOT_SDIF ? kBadFile : kSystem,
                       error_text(failed.text, "trackmill-inspect"), -1, source.path);
    py::list streams;
    for (const inspect::FrameStream &s : census.streams)
        streams.append(
            py::make_tuple(s.type, s.stream, s.partial, s.frames,
                           s.times.any ? py::object(py::float_(s.times.first)) : py::none(),
                           s.times.any ? py::object(py::float_(s.times.last)) : py::none(), s.rows,
                           s.anyIndex ? py::object(py::float_(s.lowIndex)) : py::none(),
                           s.anyIndex ? py::object(py::float_(s.highIndex)) : py::none()));
    const inspect::Verdict &v = census.verdict;
    py::list warnings;
    for (const inspect::VerdictWarning &w : v.warnings)
        warnings.append(py::make_tuple(w.count, py::bytes(w.first)));
    py::list advice;
    for (const inspect::Advice &a : census.advice)
        advice.append(py::make_tuple(advice_name(a.kind), a.count, a.value, py::bytes(a.text)));
    return py::make_tuple(
        py::bytes(text), streams,
        py::make_tuple(v.status, py::bytes(v.error), warnings, v.conversion.converted,
                       v.conversion.outputCount),
        advice, census.damage.empty() ? py::object(py::none()) : py::int_(census.damageOffset));
}

// Writes bytes as the file path, through a temporary file renamed only once
// they are all written: None, or the failure.
py::object write_file(const py::bytes &path, const py::bytes &bytes) {
    const std::string name = path;
    const std::string_view data = bytes;
    std::string failed;
    {
        py::gil_scoped_release released;
        AtomicOutput output;
        if (!open_atomic_output(name.c_str(), &output)) {
            failed = "cannot create " + name + ": " + std::strerror(errno);
        } else if (!write_fully(fileno(output.file), data.data(), data.size())) {
            failed = "cannot write " + name + ": " + reason_of(errno);
            abandon_atomic_output(&output);
        } else if (!commit_atomic_output(&output)) {
            failed = "cannot write " + name + ": " + reason_of(errno);
        }
    }
    if (!failed.empty())
        return failure(kSystem, failed, -1, name);
    return py::none();
}

#ifdef TRACKMILL_SOUND
// trackmill-analyze's analysis in memory of a sound file (path or bytes) or
// of samples at a rate: (partials, indices, frame type, stream) as
// read_sdif gives them, or a failure.
py::object analyze_of(
    const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
    const std::optional<py::array_t<float, py::array::c_style | py::array::forcecast>> &samples,
    int rate, const std::vector<std::string> &args) {
    const Source source = source_of(path, data);
    const std::string name = source.path ? *source.path : samples ? "<samples>" : "<bytes>";
    std::vector<std::string> line = args;
    line.insert(line.end(), {"--", name, "<memory>"});
    analyze::Options options;
    py::object refused;
    if (!read_command_line(analyze::read_options, "trackmill-analyze", &line, &options, &refused))
        return refused;
    if (samples && samples->ndim() != 1)
        return failure(kBadOption, "samples: give an array of shape (n,)", -1, std::nullopt);
    const std::string file(source.bytes);
    analyze::Report report;
    std::string sdif;
    prepare::Analysis analysis;
    analysis.withPhases = true;
    {
        py::gil_scoped_release released;
        analyze::SoundInMemory held;
        if (samples)
            held = {.samples = samples->data(),
                    .count = static_cast<std::size_t>(samples->size()),
                    .rate = rate};
        else if (!source.path)
            held.file = &file;
        report = analyze::analyze_in_memory(options, held, &sdif);
        if (report.failure.message == nullptr) {
            SDIF_Input written = input_over(sdif);
            prepare::read_analysis(&written, false, -1, false, &analysis);
        }
    }
    if (report.failure.message != nullptr) {
        const MessageText *m = report.failure.message;
        const int kind = m == &analyze::MSG_CANNOT_OPEN || m == &analyze::MSG_CANNOT_KEEP ||
                                 m == &analyze::MSG_READ_FAILED || m == &analyze::MSG_NO_TRANSFORM
                             ? kSystem
                         : m == &analyze::MSG_BAD_RATE || m == &analyze::MSG_NO_CHANNEL ? kBadOption
                                                                                        : kBadFile;
        return failure(kind, error_text(report.failure.text, "trackmill-analyze"), -1, source.path);
    }
    py::list indices;
    for (const prepare::Partial &partial : analysis.partials)
        indices.append(partial.index);
    return py::make_tuple(partial_arrays(analysis.partials), indices, analysis.frameType,
                          analysis.stream);
}

// trackmill-report's page of a source, written to page: the summary's
// text, or a failure.
py::object report_of(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
                     const py::bytes &page, const std::vector<std::string> &args) {
    const Source source = source_of(path, data);
    const std::string name = source.path ? *source.path : "<bytes>";
    std::vector<std::string> line = args;
    line.insert(line.end(), {"--", name, std::string(page)});
    report::Options options;
    py::object refused;
    if (!read_command_line(report::read_options, "trackmill-report", &line, &options, &refused))
        return refused;
    report::Report made;
    std::string text;
    {
        py::gil_scoped_release released;
        made = report::run_report(options, source.path ? nullptr : &source.bytes);
        if (made.failure.message == nullptr) {
            text = printed([&](const Console &c) { report::print_summary(made, c); }, true);
            if (!commit_atomic_output(&made.pending))
                made.failure =
                    message_of(report::MSG_WRITE_FAILED, options.output, reason_of(errno));
        }
    }
    if (made.failure.message != nullptr) {
        const MessageText *m = made.failure.message;
        const bool system = m == &report::MSG_CANNOT_OPEN || m == &report::MSG_CANNOT_CREATE ||
                            m == &report::MSG_WRITE_FAILED;
        return failure(system ? kSystem : kBadFile,
                       error_text(made.failure.text, "trackmill-report"), -1, source.path);
    }
    return py::bytes(text);
}

// The failure of a render, by its kind.
int render_failure_kind(const MessageText *message) {
    using namespace render;
    for (const MessageText *file : {&MSG_MALFORMED, &MSG_TRACKMILL_REFUSES, &MSG_BAD_OUTPUT})
        if (message == file)
            return kBadFile;
    return kSystem;
}

// A float32 array that owns the samples.
py::array_t<float> owning_array(std::vector<float> samples) {
    auto *owned = new std::vector<float>(std::move(samples));
    const py::capsule free_samples(owned,
                                   [](void *v) { delete static_cast<std::vector<float> *>(v); });
    return py::array_t<float>({static_cast<py::ssize_t>(owned->size())}, owned->data(),
                              free_samples);
}

// The samples trackmill-render writes as 32-bit floats: (samples, the
// warnings and notices to give), or a failure.
py::object render_sound(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
                        const std::vector<std::string> &args) {
    const Source source = source_of(path, data);
    const std::string name = source.path ? *source.path : "<bytes>";
    std::vector<std::string> line = args;
    line.insert(line.end(), {"--", name, "-"});
    render::Options options;
    py::object failed;
    if (!read_command_line(render::read_options, "trackmill-render", &line, &options, &failed))
        return failed;
    std::vector<float> samples;
    MessageLog said;
    render::Report report;
    {
        py::gil_scoped_release released;
        const Console trackmill{nullptr, nullptr, &said};
        report = render::render_samples(options, source.path ? nullptr : &source.bytes, trackmill,
                                        &samples);
    }
    if (report.failure.message != nullptr)
        return failure(render_failure_kind(report.failure.message),
                       error_text(report.failure.text, "trackmill-render"), -1, source.path);
    py::list notes = logged_texts(said, "trackmill-render");
    if (report.nothing.message != nullptr)
        notes.append(py::bytes(error_text(report.nothing.text, "trackmill-render")));
    return py::make_tuple(owning_array(std::move(samples)), notes);
}
#endif

} // namespace

PYBIND11_MODULE(_trackmill, module) {
    module.doc() = "The steps of the trackmill package; use trackmill, not this module.";
    module.attr("version") = TRACKMILL_VERSION;
    module.def("convert", &convert, py::arg("path"), py::arg("data"), py::arg("output"),
               py::arg("scale"), py::arg("partials"));
    module.def("read_breakpoints", &breakpoints_of, py::arg("path"), py::arg("data"));
    module.def("read_sdif", &read_sdif, py::arg("path"), py::arg("data"), py::arg("stream"));
    module.def("write_sdif", &sdif_of, py::arg("partials"), py::arg("frame_type"));
    module.def("write_file", &write_file, py::arg("path"), py::arg("bytes"));
    module.def("census", &census_of, py::arg("path"), py::arg("data"));
    module.def("prepare", &prepare_of, py::arg("path"), py::arg("data"), py::arg("args"));
#ifdef TRACKMILL_SOUND
    module.def("analyze", &analyze_of, py::arg("path"), py::arg("data"), py::arg("samples"),
               py::arg("rate"), py::arg("args"));
    module.def("report", &report_of, py::arg("path"), py::arg("data"), py::arg("page"),
               py::arg("args"));
    module.def("render", &render_sound, py::arg("path"), py::arg("data"), py::arg("args"));
#endif
}
