// trackmill-render for the library's callers: include/trackmill/render.h.
#include "trackmill/render.h"

#include "program_files.h"
#include "render_messages.h"
#include "render_options.h"
#include "run_render.h"

namespace trackmill {

// The settings are turned into named text options and read through the render program's own option
// table, so a value refused there makes this return false before anything is rendered, with the
// notes of an earlier call still in place.
bool render(const Source &source, const RenderSettings &s, Rendered *rendered, Failure *failure) {
    std::vector<command_line::Named> named = {
        {"rate", command_line::number_text(s.rate)},
        {"gain", command_line::number_text(s.gain)},
        {"tail", command_line::number_text(s.tail)},
    };
    if (!s.normalize)
        named.push_back({"no-normalize", std::nullopt});
    if (s.threads)
        named.push_back({"threads", command_line::number_text(*s.threads)});
    render::Options options;
    // This borrows the buffer of source.path, so source must stay unchanged until render_samples
    // returns.
    options.input = source.path.c_str();
    if (!command_line::take_settings(render::COMMAND_LINE, named, &options, failure))
        return false;
    rendered->notes.clear();
    // The lambda captures nothing, so the notes vector reaches it through the context pointer.
    const MessageSink notes{[](void *context, const Message &message) {
                                std::string text = message_text(message);
                                // The empty check comes first because back() on an empty string is
                                // undefined; a text of newlines alone becomes an empty note.
                                while (!text.empty() && text.back() == '\n')
                                    text.pop_back();
                                static_cast<std::vector<std::string> *>(context)->push_back(text);
                            },
                            &rendered->notes};
    const render::Report report = render::render_samples(
        options, source.inMemory ? &source.bytes : nullptr, notes, &rendered->samples);
    // Notes gathered before a failure stay in rendered.
    if (report.failure.message != nullptr) {
        *failure = failure_of(report.failure, "trackmill-render", source.inMemory);
        return false;
    }
    // This case still counts as success: its text becomes the last note.
    if (report.nothing.message != nullptr)
        rendered->notes.push_back(failure_of(report.nothing, "trackmill-render").text);
    return true;
}

} // namespace trackmill
