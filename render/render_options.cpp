// trackmill-render's command line.
#include "render_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "program_files.h"
#include "render_messages.h"

using namespace render;

namespace {

const Console kConsole{stdout, stderr};

bool bad_value(const char *option, const char *value, const char *why) {
    say(kConsole, MSG_BAD_VALUE, option, value, why);
    return false;
}

bool read_value(const std::string &option, const char *text, Options *o) {
    const char *name = option.c_str();
    if (option == "--bits") {
        o->bits = text;
        if (o->bits != "16" && o->bits != "24" && o->bits != "32f")
            return bad_value(name, text, "give 16, 24 or 32f");
        return true;
    }
    double v = 0;
    if (!parse_number(text, &v))
        return bad_value(name, text, "not a number");
    if (option == "--rate") {
        if (v != std::floor(v) || v < 1000 || v > 768000)
            return bad_value(name, text, "give a whole number of Hz from 1000 to 768000");
        o->rate = static_cast<int>(v);
    } else if (option == "--gain") {
        if (std::fabs(v) > 200)
            return bad_value(name, text, "give dB from -200 to 200");
        o->gainDb = v;
    } else if (option == "--tail") {
        if (v < 0 || v > 3600000)
            return bad_value(name, text, "give milliseconds from 0 to 3600000");
        o->tailMs = v;
    } else if (option == "--threads") {
        if (v != std::floor(v) || v < 1 || v > 256)
            return bad_value(name, text, "give a whole number from 1 to 256");
        o->threads = static_cast<unsigned>(v);
    }
    return true;
}

} // namespace

bool read_options(int argc, char **argv, Options *o) {
    std::vector<const char *> files;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "--version") {
            (arg == "--help" ? o->help : o->version) = true;
            return true;
        }
        if (arg == "--no-normalize") {
            o->normalize = false;
        } else if (arg == "--rate" || arg == "--bits" || arg == "--gain" || arg == "--tail" ||
                   arg == "--threads") {
            if (i + 1 == argc) {
                say(kConsole, MSG_NEEDS_VALUE, argv[i]);
                return false;
            }
            if (!read_value(arg, argv[++i], o))
                return false;
        } else if (files.empty() && arg.size() > 2 && (arg.rfind("-s", 0) == 0 || arg.rfind("-p", 0) == 0)) {
            o->trackmillOptions.push_back(arg);
        } else if (arg.size() > 1 && arg[0] == '-') {
            say(kConsole, MSG_UNRECOGNISED, argv[i]);
            say(kConsole, MSG_USAGE);
            return false;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) {
        say(kConsole, MSG_FILES);
        say(kConsole, MSG_USAGE);
        return false;
    }
    o->input = files[0];
    o->output = files[1];
    return true;
}
