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
#include "render_messages.h"
#include "render_options.h"
#include "run.h"
#include "run_render.h"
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

#ifdef TRACKMILL_SOUND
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
    std::string text;
    for (const LoggedMessage &message : log.messages)
        if (message.message->toStderr)
            text += message.text;
    *failed = failure(kBadOption, error_text(text, program), -1, std::nullopt);
    return false;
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
#ifdef TRACKMILL_SOUND
    module.def("render", &render_sound, py::arg("path"), py::arg("data"), py::arg("args"));
#endif
}
