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

#include "console.h"
#include "gzip_input.h"
#include "prepare_messages.h"
#include "prepare_options.h"
#include "program_files.h"
#include "run_prepare.h"
#include "trackmill/analyses.h"
#include "trackmill/breakpoints.h"
#include "trackmill/census.h"
#include "trackmill/convert.h"
#ifdef TRACKMILL_SOUND
#include "analyze_messages.h"
#include "analyze_options.h"
#include "page.h"
#include "render_messages.h"
#include "render_options.h"
#include "report_messages.h"
#include "report_options.h"
#include "run_analyze.h"
#include "run_render.h"
#endif

namespace py = pybind11;

namespace {

// A source as the package hands it on: a path, or the bytes of a file
// (whose bytes object outlives the call).
trackmill::Source source_of(const std::optional<py::bytes> &path,
                            const std::optional<py::bytes> &data) {
    if (path)
        return trackmill::file_source(std::string(*path));
    char *bytes = nullptr;
    Py_ssize_t size = 0;
    PyBytes_AsStringAndSize(data->ptr(), &bytes, &size);
    return trackmill::bytes_source({bytes, static_cast<std::size_t>(size)});
}

// The kinds of failure the package raises as its error's subclasses.
enum FailureKind { kBadFile = 1, kBadOption = 2, kSystem = 3 };

py::tuple failure(int kind, const std::string &text, std::int64_t offset,
                  const std::optional<std::string> &path) {
    return py::make_tuple(kind, py::bytes(text),
                          offset < 0 ? py::object(py::none()) : py::int_(offset),
                          path ? py::object(py::bytes(*path)) : py::object(py::none()));
}

// A failure of the library, for the package to raise.
py::tuple failure(const trackmill::Failure &f) {
    const int kind = f.kind == trackmill::FailureKind::BadFile     ? kBadFile
                     : f.kind == trackmill::FailureKind::BadOption ? kBadOption
                                                                   : kSystem;
    return failure(kind, f.text, f.offset,
                   f.path.empty() ? std::nullopt : std::optional<std::string>(f.path));
}

// trackmill's run: (status, stdout, stderr, the breakpoint file's bytes).
py::tuple convert(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
                  const std::optional<py::bytes> &output, std::optional<double> scale,
                  std::optional<std::int64_t> partials) {
    const trackmill::Source source = source_of(path, data);
    const std::optional<std::string> outputPath =
        output ? std::optional<std::string>(std::string(*output)) : std::nullopt;
    trackmill::ConvertOutcome outcome;
    {
        py::gil_scoped_release released;
        outcome =
            trackmill::convert(source, outputPath ? &*outputPath : nullptr, {scale, partials});
    }
    return py::make_tuple(
        outcome.status, py::bytes(outcome.out), py::bytes(outcome.err),
        py::bytes(reinterpret_cast<const char *>(outcome.kvb.data()), outcome.kvb.size()));
}

// A track as an int16 array of shape (n, 2): milliseconds, value.
py::array_t<std::int16_t> track_array(const std::vector<trackmill::BreakpointPoint> &track) {
    py::array_t<std::int16_t> array({static_cast<py::ssize_t>(track.size()), py::ssize_t{2}});
    static_assert(sizeof(trackmill::BreakpointPoint) == 2 * sizeof(std::int16_t));
    if (!track.empty())
        std::memcpy(array.mutable_data(), track.data(), track.size() * sizeof track[0]);
    return array;
}

// The partials of a breakpoint file, as (amplitude, frequency) pairs of
// tracks, or a failure.
py::object breakpoints_of(const std::optional<py::bytes> &path,
                          const std::optional<py::bytes> &data) {
    const trackmill::Source source = source_of(path, data);
    std::vector<trackmill::BreakpointPartial> partials;
    trackmill::Failure failed;
    bool read = false;
    {
        py::gil_scoped_release released;
        read = trackmill::read_breakpoints(source, &partials, &failed);
    }
    if (!read)
        return failure(failed);
    py::list list;
    for (const trackmill::BreakpointPartial &partial : partials)
        list.append(py::make_tuple(track_array(partial.amplitude), track_array(partial.frequency)));
    return list;
}

// An analysis's partials, each an array of shape (n, 5): time, frequency,
// amplitude, phase, bandwidth; (partials, indices, frame type, stream).
py::tuple analysis_tuple(const trackmill::Analysis &analysis) {
    static_assert(sizeof(trackmill::PartialRow) == 5 * sizeof(double));
    py::list arrays, indices;
    for (const trackmill::AnalysisPartial &partial : analysis.partials) {
        py::array_t<double> array({static_cast<py::ssize_t>(partial.rows.size()), py::ssize_t{5}});
        if (!partial.rows.empty())
            std::memcpy(array.mutable_data(), partial.rows.data(),
                        partial.rows.size() * sizeof partial.rows[0]);
        arrays.append(std::move(array));
        indices.append(partial.index);
    }
    return py::make_tuple(arrays, indices, analysis.frameType, analysis.stream);
}

// An analysis as trackmill-prepare reads it, or a failure.
py::object read_sdif(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
                     std::optional<std::int32_t> stream) {
    const trackmill::Source source = source_of(path, data);
    trackmill::Analysis analysis;
    trackmill::Failure failed;
    bool read = false;
    {
        py::gil_scoped_release released;
        read = trackmill::read_sdif(source, stream, &analysis, &failed);
    }
    return read ? py::object(analysis_tuple(analysis)) : py::object(failure(failed));
}

// The analysis of an SDIF file's bytes that a step made, as read_sdif
// gives it; with bySlot, the partials of each index as one (a reader parts
// a prepared file's slot where it has no row in a frame, and those parts
// come in time order).
py::tuple analysis_of_bytes(const std::string &sdif, bool bySlot = false) {
    trackmill::Analysis analysis;
    trackmill::Failure failed;
    trackmill::read_sdif(trackmill::bytes_source(sdif), std::nullopt, &analysis, &failed);
    if (bySlot) {
        std::vector<trackmill::AnalysisPartial> &parts = analysis.partials;
        std::stable_sort(parts.begin(), parts.end(),
                         [](const auto &a, const auto &b) { return a.index < b.index; });
        std::vector<trackmill::AnalysisPartial> slots;
        for (trackmill::AnalysisPartial &part : parts) {
            if (!slots.empty() && slots.back().index == part.index)
                slots.back().rows.insert(slots.back().rows.end(), part.rows.begin(),
                                         part.rows.end());
            else
                slots.push_back(std::move(part));
        }
        parts = std::move(slots);
    }
    return analysis_tuple(analysis);
}

// Partials, arrays of shape (n, 5) as read_sdif gives them, as an SDIF
// analysis of frameType: its bytes, or why it cannot be written.
py::object
sdif_of(const std::vector<py::array_t<double, py::array::c_style | py::array::forcecast>> &arrays,
        const std::string &frameType) {
    std::vector<trackmill::AnalysisPartial> partials;
    for (std::size_t p = 0; p < arrays.size(); p++) {
        const auto &array = arrays[p];
        if (array.ndim() != 2 || array.shape(1) != 5)
            return failure(kBadOption,
                           "partial " + std::to_string(p) + " is not an array of shape (n, 5)", -1,
                           std::nullopt);
        trackmill::AnalysisPartial &partial = partials.emplace_back();
        partial.index = static_cast<double>(p + 1);
        partial.rows.resize(static_cast<std::size_t>(array.shape(0)));
        if (!partial.rows.empty())
            std::memcpy(partial.rows.data(), array.data(),
                        partial.rows.size() * sizeof partial.rows[0]);
    }
    std::vector<unsigned char> bytes;
    trackmill::Failure failed;
    bool written = false;
    {
        py::gil_scoped_release released;
        written = trackmill::write_sdif(partials, frameType, &bytes, &failed);
    }
    if (!written)
        return failure(failed);
    return py::bytes(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// Writes bytes as the file path, whole or not at all: None, or the failure.
py::object write_file(const py::bytes &path, const py::bytes &bytes) {
    const std::string name = path;
    const std::string_view data = bytes;
    trackmill::Failure failed;
    bool written = false;
    {
        py::gil_scoped_release released;
        written = trackmill::write_file(name, data, &failed);
    }
    return written ? py::object(py::none()) : py::object(failure(failed));
}

// The census of an SDIF file as trackmill-inspect takes it: (text,
// streams, verdict, advice, damage offset), or a failure.
py::object census_of(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data) {
    const trackmill::Source source = source_of(path, data);
    trackmill::Census census;
    trackmill::Failure failed;
    bool taken = false;
    {
        py::gil_scoped_release released;
        taken = trackmill::take_census(source, &census, &failed);
    }
    if (!taken)
        return failure(failed);
    const auto maybe = [](bool set, double value) {
        return set ? py::object(py::float_(value)) : py::object(py::none());
    };
    py::list streams;
    for (const trackmill::CensusStream &s : census.streams)
        streams.append(py::make_tuple(s.type, s.stream, s.partial, s.frames,
                                      maybe(s.timed, s.firstTime), maybe(s.timed, s.lastTime),
                                      s.rows, maybe(s.indexed, s.lowIndex),
                                      maybe(s.indexed, s.highIndex)));
    const trackmill::CensusVerdict &v = census.verdict;
    py::list warnings;
    for (const auto &[count, first] : v.warnings)
        warnings.append(py::make_tuple(count, py::bytes(first)));
    py::list advice;
    for (const trackmill::CensusAdvice &a : census.advice)
        advice.append(py::make_tuple(a.kind, a.count, a.value, py::bytes(a.text)));
    return py::make_tuple(
        py::bytes(census.text), streams,
        py::make_tuple(v.status, py::bytes(v.message), warnings, v.converted, v.partials), advice,
        census.damageOffset < 0 ? py::object(py::none()) : py::int_(census.damageOffset));
}

// A companion's message as a failure for the package to raise.
py::tuple failure(const LoggedMessage &message, const char *program, trackmill::FailureKind kind,
                  const trackmill::Source &source, std::int64_t offset = -1) {
    return failure(failure_of(message, program, kind, source.inMemory ? "" : source.path, offset));
}

// The texts a log holds, for the package to warn with.
py::list logged_texts(const MessageLog &log, const char *program) {
    py::list texts;
    for (const LoggedMessage &message : log.messages)
        texts.append(py::bytes(failure_of(message, program, trackmill::FailureKind::None).text));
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
    *failed = failure(failure_of(said != log.messages.end() ? *said : LoggedMessage{}, program,
                                 trackmill::FailureKind::BadOption));
    return false;
}

// The command line of a companion for a source and an output: the
// package's options, then the files.
std::vector<std::string> command_line_of(std::vector<std::string> args,
                                         const trackmill::Source &source,
                                         const std::string &output) {
    args.insert(args.end(), {"--", source.path, output});
    return args;
}

// trackmill-prepare's run in memory: (its file, its partials, one array a
// slot, its report's text), or a failure.
py::object prepare_of(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
                      const std::vector<std::string> &args) {
    const trackmill::Source source = source_of(path, data);
    std::vector<std::string> line = command_line_of(args, source, "<memory>");
    prepare::Options options;
    py::object refused;
    if (!read_command_line(prepare::read_options, "trackmill-prepare", &line, &options, &refused))
        return refused;
    prepare::Report report;
    std::string sdif, text;
    {
        py::gil_scoped_release released;
        SDIF_Input input;
        if (open_source(source, &input, prepare::MSG_CANNOT_OPEN, prepare::MSG_SAME_FILE,
                        prepare::MSG_UNREADABLE, &report.failure)) {
            report = prepare::prepare_in_memory(options, &input, &sdif);
            SDIF_CloseInput(&input);
            prepare::free_partials(&report.partials);
        }
        if (report.failure.message == nullptr)
            text = printed([&](const Console &c) { prepare::print_report(report, c); }, true);
    }
    if (report.failure.message != nullptr) {
        const MessageText *m = report.failure.message;
        const bool system = m == &prepare::MSG_CANNOT_OPEN || m == &prepare::MSG_WRITE_FAILED;
        const std::int64_t offset =
            m == &prepare::MSG_UNREADABLE && report.analysis.damagedFrame > 0
                ? report.analysis.damagedFrame
                : -1;
        return failure(report.failure, "trackmill-prepare",
                       system ? trackmill::FailureKind::System : trackmill::FailureKind::BadFile,
                       source, offset);
    }
    return py::make_tuple(py::bytes(sdif), analysis_of_bytes(sdif, true)[0], py::bytes(text));
}

#ifdef TRACKMILL_SOUND
// trackmill-analyze's analysis in memory of a sound file (path or bytes) or
// of samples at a rate: (partials, indices, frame type, stream) as
// read_sdif gives them, or a failure.
py::object analyze_of(
    const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
    const std::optional<py::array_t<float, py::array::c_style | py::array::forcecast>> &samples,
    int rate, const std::vector<std::string> &args) {
    trackmill::Source source =
        samples ? trackmill::bytes_source({}, "<samples>") : source_of(path, data);
    std::vector<std::string> line = command_line_of(args, source, "<memory>");
    analyze::Options options;
    py::object refused;
    if (!read_command_line(analyze::read_options, "trackmill-analyze", &line, &options, &refused))
        return refused;
    if (samples && samples->ndim() != 1)
        return failure(kBadOption, "samples: give an array of shape (n,)", -1, std::nullopt);
    const std::string file(source.bytes);
    analyze::Report report;
    std::string sdif;
    {
        py::gil_scoped_release released;
        analyze::SoundInMemory held;
        if (samples)
            held = {.samples = samples->data(),
                    .count = static_cast<std::size_t>(samples->size()),
                    .rate = rate};
        else if (source.inMemory)
            held.file = &file;
        report = analyze::analyze_in_memory(options, held, &sdif);
    }
    if (report.failure.message != nullptr) {
        const MessageText *m = report.failure.message;
        using enum trackmill::FailureKind;
        const trackmill::FailureKind kind =
            m == &analyze::MSG_CANNOT_OPEN || m == &analyze::MSG_CANNOT_KEEP ||
                    m == &analyze::MSG_READ_FAILED || m == &analyze::MSG_NO_TRANSFORM
                ? System
            : m == &analyze::MSG_BAD_RATE || m == &analyze::MSG_NO_CHANNEL ? BadOption
                                                                           : BadFile;
        return failure(report.failure, "trackmill-analyze", kind, source);
    }
    return analysis_of_bytes(sdif);
}

// trackmill-report's page of a source, written to page: the summary's
// text, or a failure.
py::object report_of(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
                     const py::bytes &page, const std::vector<std::string> &args) {
    const trackmill::Source source = source_of(path, data);
    std::vector<std::string> line = command_line_of(args, source, std::string(page));
    report::Options options;
    py::object refused;
    if (!read_command_line(report::read_options, "trackmill-report", &line, &options, &refused))
        return refused;
    report::Report made;
    std::string text;
    {
        py::gil_scoped_release released;
        made = report::run_report(options, source.inMemory ? &source.bytes : nullptr);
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
        return failure(made.failure, "trackmill-report",
                       system ? trackmill::FailureKind::System : trackmill::FailureKind::BadFile,
                       source);
    }
    return py::bytes(text);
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
    const trackmill::Source source = source_of(path, data);
    std::vector<std::string> line = command_line_of(args, source, "-");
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
        report = render::render_samples(options, source.inMemory ? &source.bytes : nullptr,
                                        trackmill, &samples);
    }
    if (report.failure.message != nullptr) {
        const MessageText *m = report.failure.message;
        const bool file = m == &render::MSG_MALFORMED || m == &render::MSG_TRACKMILL_REFUSES ||
                          m == &render::MSG_BAD_OUTPUT;
        return failure(report.failure, "trackmill-render",
                       file ? trackmill::FailureKind::BadFile : trackmill::FailureKind::System,
                       source);
    }
    py::list notes = logged_texts(said, "trackmill-render");
    if (report.nothing.message != nullptr)
        notes.append(py::bytes(
            failure_of(report.nothing, "trackmill-render", trackmill::FailureKind::None).text));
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
