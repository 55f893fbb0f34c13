// _trackmill: the libraries' steps for the Python package trackmill, which
// gives them their names, their errors and their types. Each function takes
// paths and texts as bytes (os.fsencode's) and returns data, or a failure as
// a tuple (kind, text, offset, path) that the package raises; the work runs
// with the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "breakpoint_reader.h"
#include "options.h"
#include "program_files.h"
#include "run.h"
#include "sdif.h"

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

} // namespace

PYBIND11_MODULE(_trackmill, module) {
    module.doc() = "The steps of the trackmill package; use trackmill, not this module.";
    module.attr("version") = TRACKMILL_VERSION;
    module.def("convert", &convert, py::arg("path"), py::arg("data"), py::arg("output"),
               py::arg("scale"), py::arg("partials"));
    module.def("read_breakpoints", &breakpoints_of, py::arg("path"), py::arg("data"));
}
