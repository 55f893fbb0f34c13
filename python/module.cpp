// _trackmill: the public library (include/trackmill/) for the Python
// package trackmill, which gives its steps their names, their errors and
// their types. Each function takes paths and texts as bytes (os.fsencode's)
// and returns data, or raises the package's error of a failure; the work
// runs with the GIL released.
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
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "trackmill/analyses.h"
#include "trackmill/breakpoints.h"
#include "trackmill/census.h"
#include "trackmill/convert.h"
#include "trackmill/prepare.h"
#ifdef TRACKMILL_SOUND
#include "trackmill/analysis.h"
#include "trackmill/render.h"
#include "trackmill/report.h"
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

// Runs a step of the library with the GIL released; returns what it does.
template <typename Step> auto released(const Step &step) {
    const py::gil_scoped_release released;
    return step();
}

// Raises the package's error of kind ("BadFileError", "OptionError" or
// "SystemFailureError") with the text, the offset and the path, decoded as
// os.fsdecode decodes.
[[noreturn]] void raise_error(const char *kind, const std::string &text, std::int64_t offset = -1,
                              const std::string &path = {}) {
    const py::object fsdecode = py::module_::import("os").attr("fsdecode");
    const py::object error =
        py::module_::import("trackmill")
            .attr(kind)(fsdecode(py::bytes(text)),
                        offset < 0 ? py::object(py::none()) : py::int_(offset),
                        path.empty() ? py::object(py::none()) : fsdecode(py::bytes(path)));
    PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

// Raises a failure of the library as the package's error of its kind.
[[noreturn]] void raise_error(const trackmill::Failure &f) {
    raise_error(f.kind == trackmill::FailureKind::BadFile     ? "BadFileError"
                : f.kind == trackmill::FailureKind::BadOption ? "OptionError"
                                                              : "SystemFailureError",
                f.text, f.offset, f.path);
}

// trackmill's run: (status, stdout, stderr, the breakpoint file's bytes).
py::tuple convert(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
                  const std::optional<py::bytes> &output, std::optional<double> scale,
                  std::optional<std::int64_t> partials) {
    const trackmill::Source source = source_of(path, data);
    const std::optional<std::string> outputPath =
        output ? std::optional<std::string>(std::string(*output)) : std::nullopt;
    const trackmill::ConvertOutcome outcome = released([&] {
        return trackmill::convert(source, outputPath ? &*outputPath : nullptr, {scale, partials});
    });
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
// tracks.
py::object breakpoints_of(const std::optional<py::bytes> &path,
                          const std::optional<py::bytes> &data) {
    const trackmill::Source source = source_of(path, data);
    std::vector<trackmill::BreakpointPartial> partials;
    trackmill::Failure failed;
    const bool read =
        released([&] { return trackmill::read_breakpoints(source, &partials, &failed); });
    if (!read)
        raise_error(failed);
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

// An analysis as trackmill-prepare reads it.
py::object read_sdif(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
                     std::optional<std::int32_t> stream) {
    const trackmill::Source source = source_of(path, data);
    trackmill::Analysis analysis;
    trackmill::Failure failed;
    const bool read =
        released([&] { return trackmill::read_sdif(source, stream, &analysis, &failed); });
    if (!read)
        raise_error(failed);
    return analysis_tuple(analysis);
}

// Partials, arrays of shape (n, 5) as read_sdif gives them, as an SDIF
// analysis of frameType: its bytes.
py::object
sdif_of(const std::vector<py::array_t<double, py::array::c_style | py::array::forcecast>> &arrays,
        const std::string &frameType) {
    std::vector<trackmill::AnalysisPartial> partials;
    for (std::size_t p = 0; p < arrays.size(); p++) {
        const auto &array = arrays[p];
        if (array.ndim() != 2 || array.shape(1) != 5)
            raise_error("OptionError",
                        "partial " + std::to_string(p) + " is not an array of shape (n, 5)");
        trackmill::AnalysisPartial &partial = partials.emplace_back();
        partial.index = static_cast<double>(p + 1);
        partial.rows.resize(static_cast<std::size_t>(array.shape(0)));
        if (!partial.rows.empty())
            std::memcpy(partial.rows.data(), array.data(),
                        partial.rows.size() * sizeof partial.rows[0]);
    }
    std::vector<unsigned char> bytes;
    trackmill::Failure failed;
    const bool written =
        released([&] { return trackmill::write_sdif(partials, frameType, &bytes, &failed); });
    if (!written)
        raise_error(failed);
    return py::bytes(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// Writes bytes as the file path, whole or not at all.
py::object write_file(const py::bytes &path, const py::bytes &bytes) {
    const std::string name = path;
    const std::string_view data = bytes;
    trackmill::Failure failed;
    const bool written = released([&] { return trackmill::write_file(name, data, &failed); });
    if (!written)
        raise_error(failed);
    return py::none();
}

// The census of an SDIF file as trackmill-inspect takes it: (text,
// streams, verdict, advice, damage offset).
py::object census_of(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data) {
    const trackmill::Source source = source_of(path, data);
    trackmill::Census census;
    trackmill::Failure failed;
    const bool taken = released([&] { return trackmill::take_census(source, &census, &failed); });
    if (!taken)
        raise_error(failed);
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

// What a setting holds: its value, set or not.
template <typename T> struct Held { using type = T; };
template <typename T> struct Held<std::optional<T>> { using type = T; };

// A field of a step's settings that a keyword argument of the package
// sets, by name.
template <typename Settings> struct Field {
    const char *name;
    std::variant<std::optional<double> Settings::*, std::optional<int> Settings::*,
                 std::optional<unsigned> Settings::*, bool Settings::*, int Settings::*,
                 double Settings::*, std::optional<std::string> Settings::*,
                 std::optional<std::pair<double, double>> Settings::*>
        member;
};

// A step's settings from the package's keyword arguments, by the fields'
// table; raises OptionError for an argument the step does not know.
template <typename Settings, std::size_t N>
void settings_of(const py::dict &options, const Field<Settings> (&fields)[N], Settings *settings) {
    for (const auto &item : options) {
        const std::string name = py::str(item.first);
        const py::handle value = item.second;
        const auto field = std::find_if(std::begin(fields), std::end(fields),
                                        [&](const Field<Settings> &f) { return name == f.name; });
        if (field == std::end(fields))
            raise_error("OptionError", "unrecognised option --" + name);
        std::visit(
            [&](auto member) {
                using Type = std::remove_reference_t<decltype(settings->*member)>;
                settings->*member = py::reinterpret_borrow<py::object>(value)
                                        .template cast<typename Held<Type>::type>();
            },
            field->member);
    }
}

using trackmill::PrepareSettings;

const Field<PrepareSettings> kPrepareFields[] = {
    {"stream", &PrepareSettings::stream},
    {"salvage", &PrepareSettings::salvage},
    {"exact", &PrepareSettings::exact},
    {"from_", &PrepareSettings::from},
    {"to", &PrepareSettings::to},
    {"min_duration", &PrepareSettings::minDuration},
    {"min_peak", &PrepareSettings::minPeak},
    {"band", &PrepareSettings::band},
    {"fade", &PrepareSettings::fade},
    {"max_partials", &PrepareSettings::maxPartials},
};

// trackmill-prepare's run in memory: (its file, its partials, one array a
// slot, its report's text).
py::object prepare_of(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
                      const py::dict &options) {
    trackmill::PrepareSettings settings;
    settings_of(options, kPrepareFields, &settings);
    const trackmill::Source source = source_of(path, data);
    trackmill::Prepared prepared;
    trackmill::Failure failed;
    const bool done =
        released([&] { return trackmill::prepare(source, settings, &prepared, &failed); });
    if (!done)
        raise_error(failed);
    return py::make_tuple(
        py::bytes(reinterpret_cast<const char *>(prepared.sdif.data()), prepared.sdif.size()),
        analysis_tuple(prepared.slots)[0], py::bytes(prepared.report));
}

#ifdef TRACKMILL_SOUND
using trackmill::AnalyzeSettings, trackmill::ReportSettings;

const Field<AnalyzeSettings> kAnalyzeFields[] = {
    {"resolution", &AnalyzeSettings::resolution},
    {"window", &AnalyzeSettings::window},
    {"hop", &AnalyzeSettings::hop},
    {"floor", &AnalyzeSettings::floor},
    {"drift", &AnalyzeSettings::drift},
    {"min_duration", &AnalyzeSettings::minDuration},
    {"f0", &AnalyzeSettings::f0},
    {"from_", &AnalyzeSettings::from},
    {"to", &AnalyzeSettings::to},
    {"channel", &AnalyzeSettings::channel},
    {"threads", &AnalyzeSettings::threads},
};

// trackmill-analyze's analysis of a sound file (path or bytes) or of
// samples at a rate: (partials, indices, frame type, stream) as read_sdif
// gives them.
py::object analyze_of(
    const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
    const std::optional<py::array_t<float, py::array::c_style | py::array::forcecast>> &samples,
    int rate, const py::dict &options) {
    trackmill::AnalyzeSettings settings;
    settings_of(options, kAnalyzeFields, &settings);
    if (samples && samples->ndim() != 1)
        raise_error("OptionError", "samples: give an array of shape (n,)");
    trackmill::Recording recording;
    if (samples) {
        recording.file = trackmill::bytes_source({}, "<samples>");
        recording.samples = samples->data();
        recording.count = static_cast<std::size_t>(samples->size());
        recording.rate = rate;
    } else {
        recording.file = source_of(path, data);
    }
    trackmill::Analysis analysis;
    trackmill::Failure failed;
    const bool analysed =
        released([&] { return trackmill::analyze(recording, settings, &analysis, &failed); });
    if (!analysed)
        raise_error(failed);
    return analysis_tuple(analysis);
}

const Field<ReportSettings> kReportFields[] = {
    {"rate", &ReportSettings::rate},       {"gain", &ReportSettings::gain},
    {"compare", &ReportSettings::compare}, {"title", &ReportSettings::title},
    {"salvage", &ReportSettings::salvage}, {"exact", &ReportSettings::exact},
    {"fade", &ReportSettings::fade},       {"max_partials", &ReportSettings::maxPartials},
};

// trackmill-report's page of a source, written to page: the summary's
// text.
py::object report_of(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
                     const py::bytes &page, const py::dict &options) {
    trackmill::ReportSettings settings;
    settings_of(options, kReportFields, &settings);
    const trackmill::Source source = source_of(path, data);
    const std::string pagePath = page;
    std::string summary;
    trackmill::Failure failed;
    const bool done =
        released([&] { return trackmill::report(source, pagePath, settings, &summary, &failed); });
    if (!done)
        raise_error(failed);
    return py::bytes(summary);
}

// A float32 array that owns the samples.
py::array_t<float> owning_array(std::vector<float> samples) {
    auto *owned = new std::vector<float>(std::move(samples));
    const py::capsule free_samples(owned,
                                   [](void *v) { delete static_cast<std::vector<float> *>(v); });
    const std::vector<py::ssize_t> shape = {static_cast<py::ssize_t>(owned->size())};
    return py::array_t<float>(shape, owned->data(), free_samples);
}

// The samples trackmill-render writes as 32-bit floats: (samples, the
// warnings and notices to give).
py::object render_sound(const std::optional<py::bytes> &path, const std::optional<py::bytes> &data,
                        int rate, double gain, bool normalize, double tail,
                        std::optional<unsigned> threads) {
    const trackmill::Source source = source_of(path, data);
    trackmill::Rendered rendered;
    trackmill::Failure failed;
    const bool done = released([&] {
        return trackmill::render(source, {rate, gain, normalize, tail, threads}, &rendered,
                                 &failed);
    });
    if (!done)
        raise_error(failed);
    py::list notes;
    for (const std::string &note : rendered.notes)
        notes.append(py::bytes(note));
    return py::make_tuple(owning_array(std::move(rendered.samples)), notes);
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
    module.def("prepare", &prepare_of, py::arg("path"), py::arg("data"), py::arg("options"));
#ifdef TRACKMILL_SOUND
    module.def("analyze", &analyze_of, py::arg("path"), py::arg("data"), py::arg("samples"),
               py::arg("rate"), py::arg("options"));
    module.def("report", &report_of, py::arg("path"), py::arg("data"), py::arg("page"),
               py::arg("options"));
    module.def("render", &render_sound, py::arg("path"), py::arg("data"), py::arg("rate"),
               py::arg("gain"), py::arg("normalize"), py::arg("tail"), py::arg("threads"));
#endif
}
