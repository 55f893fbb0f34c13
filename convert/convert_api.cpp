// trackmill's run for the library's callers: include/trackmill/convert.h.
#include "trackmill/convert.h"

#include "options.h"
#include "run.h"

namespace trackmill {

namespace {

// Runs a conversion in-process for a library caller and returns its status, messages and output in
// one ConvertOutcome. convert settles the settings and then hands the files to run_conversion.
// Each message goes through keep, which appends its text to err or out and then passes the message
// on to the caller's own sink, if there is one.
struct Printed {
    ConvertOutcome *outcome;
    const MessageSink *also;
};

void keep(void *context, const Message &message) {
    const Printed &p = *static_cast<const Printed *>(context);
    (to_standard_error(message.code) ? p.outcome->err : p.outcome->out) += message_text(message);
    if (p.also != nullptr)
        tell(*p.also, message);
}

} // namespace

ConvertOutcome convert(const Source &input, const std::string *output,
                       const ConvertSettings &settings, const MessageSink *also) {
    ConvertOutcome outcome;
    Printed printed{&outcome, also};
    const MessageSink sink{keep, &printed};
    RunSettings run;
    // Short-circuit order matters: the first refusal stops the rest, and the outcome returns with
    // its message and no conversion attempted.
    if (!begin_run(sink) || (settings.scale && !settle_scale(*settings.scale, &run, sink)) ||
        (settings.partials && !settle_partial_limit(*settings.partials, &run, sink)))
        return outcome;
    RunFiles files{.input = input.path.c_str()};
    if (input.inMemory) {
        files.bytes = reinterpret_cast<const unsigned char *>(input.bytes.data());
        files.size = input.bytes.size();
    }
    files.output = output != nullptr ? output->c_str() : nullptr;
    files.outputName = "<memory>";
    outcome.status = run_conversion(files, run, sink, &outcome.kvb);
    return outcome;
}

} // namespace trackmill
