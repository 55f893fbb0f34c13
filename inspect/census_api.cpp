// The census for the library's callers: include/trackmill/census.h.
#include "trackmill/census.h"

#include <cstring>

#include "census.h"
#include "gzip_input.h"
#include "inspect_messages.h"
#include "program_files.h"
#include "shared_input.h"

namespace trackmill {

namespace {

// The cases name every kind and there is no default, so a kind added to AdviceKind without a case
// here would reach callers as an empty name.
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

} // namespace

// Whether failed.message is set decides the outcome: on failure only *failure is written and *out
// keeps what it held, on success the reverse. A damaged file still counts as a success.
bool take_census(const Source &source, Census *out, Failure *failure) {
    const char *name = source.path.c_str();
    SDIF_Input input;
    Decompressed found;
    LoggedMessage failed;
    inspect::Census census;
    if (open_source(source, &input, inspect::MSG_CANNOT_OPEN, inspect::MSG_SAME_FILE,
                    inspect::MSG_CANNOT_READ, &failed, &found)) {
        SharedInput shared;
        // When sharing fails, census keeps its defaults, readError 0 among them, so the checks
        // below leave this failure in place.
        if (!share_input(&input, &shared))
            failed = system_failure(input.error, name, inspect::MSG_CANNOT_READ, name,
                                    std::strerror(input.error));
        else
            census =
                inspect::take_census(name, shared, {}, found.compressed ? &found.head : nullptr);
        SDIF_CloseInput(&input);
        // A read error goes before a refusal: a header cut short by a failed read may be refused
        // too, and the errno tells the real cause.
        if (census.readError != 0)
            failed = system_failure(census.readError, name, inspect::MSG_CANNOT_READ, name,
                                    std::strerror(census.readError));
        else if (census.refusal.message != nullptr)
            failed = census.refusal;
    }
    if (failed.message != nullptr) {
        *failure = failure_of(failed, "trackmill-inspect", source.inMemory);
        return false;
    }
    out->text = printed([&](const Console &c) { inspect::print_census(census, c); }, true);
    // Callers may pass a Census used before, so each list is emptied before it is filled.
    out->streams.clear();
    // The values are matched by position, so their order must follow the fields of the caller's
    // struct.
    for (const inspect::FrameStream &s : census.streams)
        out->streams.push_back({s.type, s.stream, s.partial, s.frames, s.times.any, s.times.first,
                                s.times.last, s.rows, s.anyIndex, s.lowIndex, s.highIndex});
    const inspect::Verdict &v = census.verdict;
    out->verdict = {v.status, v.error, {}, v.conversion.converted, v.conversion.outputCount};
    for (const inspect::VerdictWarning &w : v.warnings)
        out->verdict.warnings.emplace_back(w.count, w.first);
    out->advice.clear();
    for (const inspect::Advice &a : census.advice)
        out->advice.push_back({advice_name(a.kind), a.count, a.value, a.text});
    // An intact census holds damageOffset 0, which reads like a real offset, so the damage text
    // decides and -1 stands for none.
    out->damageOffset = census.damage.empty() ? -1 : census.damageOffset;
    return true;
}

} // namespace trackmill
