// Command line options -sN and -pN.
#include "options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "breakpoint_format.h"

namespace trackmill {

namespace {

// atoi's rules (leading white space, optional sign, digits up to the first
// other character, no digits give 0) with values beyond the 32-bit range
// clamped to its ends instead of undefined behaviour.
std::int32_t parse_int_clamped(const char *text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    std::int64_t value = 0;
    const std::int64_t cap = std::int64_t{INT32_MAX} + 1;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + (*text - '0');
        if (value > cap)
            value = cap;
    }
    if (negative)
        return static_cast<std::int32_t>(-value); // -cap is INT32_MIN
    return static_cast<std::int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

bool fail_with_usage(MessageCode code, const MessageSink &sink) {
    tell(sink, {code});
    tell(sink, {MessageCode::Usage});
    return false;
}

} // namespace

bool settle_partial_limit(std::int64_t limit, RunSettings *settings, const MessageSink &sink) {
    settings->partialLimit = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(limit, std::int64_t{INT32_MIN}, std::int64_t{INT32_MAX}));
    if (settings->partialLimit < 1)
        return fail_with_usage(MessageCode::PTooLow, sink);
    if (settings->partialLimit > MAX_PARTIALS) {
        tell(sink, {MessageCode::PTooHigh, {static_cast<double>(MAX_PARTIALS)}});
        settings->partialLimit = MAX_PARTIALS;
    }
    return true;
}

bool settle_scale(double factor, RunSettings *settings, const MessageSink &sink) {
    // Zero and non-finite factors are tested after rounding to single
    // precision, the precision in which the factor is used.
    const auto single = static_cast<float>(factor);
    if (single == 0.0f || !std::isfinite(single)) {
        tell(sink, {MessageCode::SSilly});
        return false;
    }
    settings->scaleFactor = single;
    settings->scaleGiven = true;
    return true;
}

bool read_options(int argc, char **argv, RunSettings *settings, int *firstPath,
                  const MessageSink &sink) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        const char *arg = argv[i];
        const char *value = arg + 2;
        switch (arg[1]) {
        case 'p':
            if (*value == '\0')
                return fail_with_usage(MessageCode::PWithoutValue, sink);
            if (!settle_partial_limit(parse_int_clamped(value), settings, sink))
                return false;
            break;
        case 's': {
            if (*value == '\0')
                return fail_with_usage(MessageCode::SWithoutValue, sink);
            // atof's parsing, through strtod, which defines out-of-range
            // values.
            if (!settle_scale(std::strtod(value, nullptr), settings, sink))
                return false;
            break;
        }
        default:
            tell(sink, {MessageCode::Unrecognised, {}, {arg}});
            tell(sink, {MessageCode::Usage});
            return false;
        }
    }
    *firstPath = i;
    return true;
}

bool read_trackmill_options(const std::vector<std::string> &options, RunSettings *settings,
                            const MessageSink &sink) {
    std::vector<std::string> args = {"trackmill"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int firstPath = 0;
    return read_options(static_cast<int>(args.size()), argv.data(), settings, &firstPath, sink);
}

} // namespace trackmill
