// Command line options -sN and -pN.
#include "options.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr std::int32_t kHighestPartialLimit = 1024;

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

bool fail_with_usage(const char *message, const Console &console) {
    std::fputs(message, console.err);
    print_usage(console.out);
    return false;
}

} // namespace

void print_usage(std::FILE *out) {
    std::fputs("TRACKMILL v1.01: convert sdif 1TRC data to Orvane tessel data file.\n"
               "usage: [-sN][-pN] trackmill infile.sdif outfile.kvb\n"
               "        -s   : apply amplitude scale factor N\n"
               "        -p   : keep only the first N partials.\n"
               "               (limit: 1024 partials)\n"
               "  NB: the source partial track indices are used directly\n"
               "      to select internal storage.\n"
               "      As these can be arbitrary values, the maximum\n"
               "      of 1024 partials may not be realised in all cases.\n",
               out);
}

void print_banner(std::FILE *out) {
    std::fputs("TRACKMILL v1.01\n", out);
}

bool read_options(int argc, char **argv, RunSettings *settings, int *firstPath,
                  const Console &console) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        const char *arg = argv[i];
        const char *value = arg + 2;
        switch (arg[1]) {
        case 'p':
            if (*value == '\0')
                return fail_with_usage("-p flag requires parameter.\n", console);
            settings->partialLimit = parse_int_clamped(value);
            if (settings->partialLimit < 1)
                return fail_with_usage("-p value too low: need at least one partial!\n", console);
            if (settings->partialLimit > kHighestPartialLimit) {
                std::fprintf(console.out, "Warning: -p value too high: setting to %d\n",
                             kHighestPartialLimit);
                settings->partialLimit = kHighestPartialLimit;
            }
            break;
        case 's': {
            if (*value == '\0')
                return fail_with_usage("-s flag requires parameter.\n", console);
            // atof's parsing, through strtod, which defines out-of-range
            // values. Zero and non-finite factors are tested after rounding
            // to single precision, the precision in which the factor is used.
            const float factor = static_cast<float>(std::strtod(value, nullptr));
            if (factor == 0.0f || !std::isfinite(factor)) {
                std::fputs("silly value for scalefac!\n", console.err);
                return false;
            }
            settings->scaleFactor = factor;
            settings->scaleGiven = true;
            break;
        }
        default:
            std::fprintf(console.err, "\nunrecognised flag option %s", arg);
            print_usage(console.out);
            return false;
        }
    }
    *firstPath = i;
    return true;
}
