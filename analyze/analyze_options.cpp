#include "analyze_options.h"

namespace analyze {

namespace {

using command_line::Value;

enum OptionIndex {
    kResolution,
    kWindow,
    kHop,
    kFloor,
    kDrift,
    kMinDuration,
    kFundamental,
    kFrom,
    kTo,
    kChannel,
    kThreads
};

const command_line::Option kOptions[] = {
    {"resolution", 0, Value::Required, "--resolution HZ",
     "partials this far apart are told apart (0.8 x the fundamental)"},
    {"window", 0, Value::Required, "--window HZ",
     "width of the window's main lobe (2 x the resolution)"},
    {"hop", 0, Value::Required, "--hop MS",
     "time between frames (an eighth of the window, 1 ms at least)"},
    {"floor", 0, Value::Required, "--floor DB", "peaks below the loudest sample by more go (-90)"},
    {"drift", 0, Value::Required, "--drift HZ",
     "most a partial moves from its prediction (a quarter of the resolution)"},
    {"min-duration", 0, Value::Required, "--min-duration MS",
     "partials shorter than this go (three frames)"},
    {"f0", 0, Value::Required, "--f0 HZ", "the fundamental, instead of its estimate"},
    {"from", 0, Value::Required, "--from S, --to S", "analyse this part of the sound"},
    {"to", 0, Value::Required, nullptr, nullptr},
    {"channel", 0, Value::Required, "--channel N", "analyse channel N alone (the mean of all)"},
    {"threads", 0, Value::Required, "--threads N", "threads to analyse with (all cores)"},
};

bool take(void *context, std::size_t option, const char *text, const Console &console) {
    Options *o = static_cast<Options *>(context);
    if (command_line::take_file(option, text, &o->input, &o->output))
        return true;
    AnalysisRequest &r = o->request;
    double v = 0;
    const auto number = [&](double low, double high, bool whole, const char *why) {
        return command_line::take_number(COMMAND_LINE, console, option, text, low, high, whole, why,
                                         &v);
    };
    switch (option) {
    case kResolution:
        if (!number(1, 20000, false, "give Hz from 1 to 20000"))
            return false;
        r.resolution = v;
        break;
    case kWindow:
        if (!number(1, 40000, false, "give Hz from 1 to 40000"))
            return false;
        r.window = v;
        break;
    case kHop:
        if (!number(0.05, 1000, false, "give milliseconds from 0.05 to 1000"))
            return false;
        r.hopMs = v;
        break;
    case kFloor:
        if (!number(-200, 0, false, "give dB from -200 to 0"))
            return false;
        r.floorDb = v;
        break;
    case kDrift:
        if (!number(0.01, 20000, false, "give Hz from 0.01 to 20000"))
            return false;
        r.drift = v;
        break;
    case kMinDuration:
        if (!number(0, 60000, false, "give milliseconds from 0 to 60000"))
            return false;
        r.minDurationMs = v;
        break;
    case kFundamental:
        if (!number(10, 20000, false, "give Hz from 10 to 20000"))
            return false;
        r.fundamental = v;
        break;
    case kFrom:
        if (!number(0, 1e7, false, "give seconds from 0"))
            return false;
        r.from = v;
        break;
    case kTo:
        if (!number(0, 1e7, false, "give seconds from 0"))
            return false;
        r.to = v;
        o->toText = text;
        break;
    case kChannel:
        if (!number(1, 1024, true, "give a whole number from 1"))
            return false;
        r.channel = static_cast<int>(v);
        break;
    case kThreads:
        if (!number(1, 256, true, "give a whole number from 1 to 256"))
            return false;
        o->threads = static_cast<unsigned>(v);
        break;
    default: break;
    }
    return true;
}

} // namespace

const command_line::Program COMMAND_LINE = {
    .name = "trackmill-analyze",
    .heading = "trackmill-analyze: analyse a recording into partials, an sdif file for "
               "trackmill-prepare.\n"
               "usage: trackmill-analyze [options] sound out.sdif\n",
    .options = kOptions,
    .column = 17,
    .take = take,
    .notes = "        the sound: any file libsndfile reads (WAV, AIFF, FLAC, Ogg), - for standard "
             "input\n",
};

command_line::Outcome read_options(int argc, char **argv, Options *o, const Console &console) {
    const command_line::Outcome outcome = command_line::read(COMMAND_LINE, argc, argv, o, console);
    if (outcome == command_line::Outcome::Run && o->request.to >= 0 &&
        o->request.to <= o->request.from) {
        command_line::bad_value(COMMAND_LINE, console, kTo, o->toText, "give a time after --from");
        return command_line::Outcome::Failed;
    }
    return outcome;
}

} // namespace analyze
