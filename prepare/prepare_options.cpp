// trackmill-prepare's command line.
#include "prepare_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "breakpoint_format.h"
#include "prepare_messages.h"
#include "program_files.h"

using namespace prepare;

namespace {

const Console kConsole{stdout, stderr};

bool bad_value(const char *option, const char *value, const char *why) {
    say(kConsole, MSG_BAD_VALUE, option, value, why);
    return false;
}

// Reads the value of one option. Returns false after the message.
bool read_value(const std::string &option, const char *text, Options *o) {
    double v = 0;
    const char *name = option.c_str();
    if (option == "--band") {
        const char *dash = std::strchr(text + (text[0] == '-' ? 1 : 0), '-');
        double low = 0, high = 0;
        if (dash == nullptr || !parse_number(std::string(text, dash).c_str(), &low) ||
            !parse_number(dash + 1, &high) || low < 0 || low > high)
            return bad_value(name, text, "give LO-HI in Hz, LO at most HI");
        o->shaping.bandLow = low;
        o->shaping.bandHigh = high;
        return true;
    }
    if (!parse_number(text, &v))
        return bad_value(name, text, "not a number");
    if (option == "--stream") {
        if (v != std::floor(v) || v < INT32_MIN || v > INT32_MAX)
            return bad_value(name, text, "a stream ID is a whole number");
        o->stream = static_cast<std::int32_t>(v);
        o->streamGiven = true;
    } else if (option == "--max-partials") {
        if (v != std::floor(v) || v < 1 || v > MAX_PARTIALS)
            return bad_value(name, text, "give a whole number from 1 to 1024");
        o->shaping.maxPartials = static_cast<int>(v);
    } else if (option == "--fade" || option == "--min-duration") {
        if (v < 0)
            return bad_value(name, text, "give milliseconds, at least 0");
        (option == "--fade" ? o->shaping.fadeMs : o->shaping.minDurationMs) = v;
    } else if (option == "--min-peak") {
        o->shaping.minPeakDb = v;
    } else if (option == "--from" || option == "--to") {
        if (v < 0)
            return bad_value(name, text, "give seconds, at least 0");
        (option == "--from" ? o->shaping.from : o->shaping.to) = v;
        (option == "--from" ? o->shaping.fromGiven : o->shaping.toGiven) = true;
    }
    return true;
}

} // namespace

bool read_options(int argc, char **argv, Options *o) {
    static const char *const kValued[] = {"--stream",       "--max-partials", "--fade",
                                          "--min-duration", "--min-peak",     "--band",
                                          "--from",         "--to"};
    std::vector<const char *> files;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "--version") {
            (arg == "--help" ? o->help : o->version) = true;
            return true;
        }
        if (arg == "--salvage") {
            o->salvage = true;
            o->given += (o->given.empty() ? "" : " ") + arg;
            continue;
        }
        bool valued = false;
        for (const char *name : kValued)
            valued = valued || arg == name;
        if (valued) {
            if (i + 1 == argc) {
                say(kConsole, MSG_NEEDS_VALUE, argv[i]);
                return false;
            }
            if (!read_value(arg, argv[++i], o))
                return false;
            o->given += (o->given.empty() ? "" : " ") + arg + " " + argv[i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            say(kConsole, MSG_UNRECOGNISED, argv[i]);
            say(kConsole, MSG_USAGE);
            return false;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (o->shaping.toGiven && o->shaping.to <= o->shaping.from)
        return bad_value("--to", std::to_string(o->shaping.to).c_str(), "must come after --from");
    if (files.size() != 2) {
        say(kConsole, MSG_FILES);
        say(kConsole, MSG_USAGE);
        return false;
    }
    o->input = files[0];
    o->output = files[1];
    return true;
}

