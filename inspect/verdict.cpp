// What trackmill would do with a file.
#include "verdict.h"

#include <algorithm>
#include <new>

#include "conversion_messages.h"
#include "options.h"
#include "program_files.h"

namespace inspect {

using namespace trackmill;

namespace {

// A message as one line: without its line ends.
std::string one_line(const std::string &text) {
    std::string line = text;
    // Every line end goes, inner ones too, and nothing takes its place: "a\nb\n" becomes "ab".
    line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
    return line;
}

// The range of indices and times of the partials the file would hold.
void note_written(const PartialTable &table, std::int32_t outputCount, Verdict *verdict) {
    std::int32_t written = 0;
    // The scan ends once outputCount filled slots are counted, so a filled slot beyond that number
    // does not widen the ranges.
    for (int k = 0; k < TABLE_SLOTS && written < outputCount; k++) {
        const PartialRecord &record = table.partials[k];
        // A null tail marks a slot without points; the test must come before head is dereferenced
        // below.
        if (record.tail == nullptr)
            continue;
        // The first filled slot seeds both times, so that the min and max below start from a real
        // point and not from a default.
        if (written++ == 0) {
            verdict->firstIndex = k;
            // Stored times are in thousandths of a second: 1500 becomes 1.5.
            verdict->firstTime = record.head->points[0].time / 1000.0f;
            verdict->lastTime = verdict->firstTime;
        }
        // Overwritten for each slot counted, so it ends at the highest: with slots 3 and 7 filled,
        // the indices are 3 to 7.
        verdict->lastIndex = k;
        for (const BreakpointBlock *block = record.head; block != nullptr; block = block->next) {
            for (int i = 0; i < points_in_block(record, block); i++) {
                verdict->firstTime = std::min(verdict->firstTime, block->points[i].time / 1000.0f);
                verdict->lastTime = std::max(verdict->lastTime, block->points[i].time / 1000.0f);
            }
        }
    }
}

// The kinds of warning a verdict counts, in the order it tells them.
constexpr MessageCode kWarnings[] = {MessageCode::PTooHigh, MessageCode::MultipleStreams,
                                     MessageCode::HighIndex, MessageCode::TimeLimit};
constexpr std::size_t kWarningKinds = sizeof kWarnings / sizeof kWarnings[0];

// What trackmill would print, as the verdict keeps it.
struct Heard {
    Verdict *verdict;
    std::string text;
    VerdictWarning warnings[kWarningKinds];
};

// The error is the last message that ends the run (the stream warning,
// which has no line end, may come directly before it); of each kind of
// warning, the count and the first.
void hear(void *context, const Message &message) {
    auto *heard = static_cast<Heard *>(context);
    message_text(message, &heard->text);
    if (ends_run(message.code))
        heard->verdict->error = one_line(heard->text);
    for (std::size_t kind = 0; kind < kWarningKinds; ++kind) {
        if (message.code == kWarnings[kind] && heard->warnings[kind].count++ == 0)
            heard->warnings[kind].first = one_line(heard->text);
    }
}

} // namespace

Verdict predict_trackmill(const char *path, SDIF_Input *input,
                          const std::vector<std::string> &options) {
    Verdict verdict;
    Heard heard{&verdict, {}, {}};
    const MessageSink sink{[](void *context, const Message &message) { hear(context, message); },
                           &heard};
    RunSettings settings;
    if (!read_trackmill_options(options, &settings, sink))
        verdict.status = 1;
    else
        verdict.status = dry_run_input(path, input, settings, sink, &verdict.conversion);
    if (verdict.conversion.converted) {
        note_written(verdict.conversion.table, verdict.conversion.outputCount, &verdict);
        verdict.maxAmplitude = verdict.conversion.totals.maxAmp;
        verdict.maxFrequency = verdict.conversion.totals.maxFreq;
    }
    release_conversion(&verdict.conversion);
    // Memory that ran out here says nothing of trackmill's run.
    if (verdict.conversion.outOfMemory)
        throw std::bad_alloc();
    for (const VerdictWarning &seen : heard.warnings)
        if (seen.count > 0)
            verdict.warnings.push_back(seen);
    return verdict;
}

void print_verdict(const Verdict &verdict, std::FILE *out) {
    const Conversion &c = verdict.conversion;
    if (verdict.status != 0) {
        std::fprintf(out, "trackmill would exit 1: %s\n", verdict.error.c_str());
    } else if (!c.converted) {
        std::fprintf(out, "trackmill would exit 0: %s\n", verdict.error.c_str());
    } else {
        std::fprintf(out, "trackmill would exit 0: stream %d, %d frame%s, %d partial%s written",
                     c.collected.selectedStream, c.collected.framesAccepted,
                     plural(c.collected.framesAccepted), c.outputCount, plural(c.outputCount));
        if (c.outputCount > 0)
            std::fprintf(out, " (indices %d to %d), %.3f to %.3f s", verdict.firstIndex,
                         verdict.lastIndex, double{verdict.firstTime}, double{verdict.lastTime});
        if (c.clipped > 0)
            std::fprintf(out, ", %d value%s clipped\n", c.clipped, plural(c.clipped));
        else
            std::fputs(", no value clipped\n", out);
    }
    for (const VerdictWarning &warning : verdict.warnings)
        std::fprintf(out, "warning, %lld time%s: %s\n", static_cast<long long>(warning.count),
                     plural(warning.count), warning.first.c_str());
    if (c.clipped > 0)
        std::fprintf(out, "warning: %d value%s clipped to the 16-bit range\n", c.clipped,
                     plural(c.clipped));
    if (c.beforeZero > 0)
        std::fprintf(out, "warning: %d breakpoint time%s below 0 ms written as 0\n", c.beforeZero,
                     plural(c.beforeZero));
}

} // namespace inspect
