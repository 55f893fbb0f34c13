// trackmill-render's command line.
#include "render_options.h"

#include "render_messages.h"

namespace render {

namespace {

using command_line::Value;

// Each enumerator is the position of its row in kOptions, and take() switches on that index, so a
// row added, removed or moved needs the same change here.
enum OptionIndex { kRate, kBits, kGain, kNoNormalize, kTail, kThreads, kScale, kPartials };

// The -s row carries the help text for both letters; the -p row has none of its own.
const command_line::Option kOptions[] = {
    {"rate", 0, Value::Required, "--rate HZ", "sample rate (44100)"},
    {"bits", 0, Value::Required, "--bits B", "16, 24 or 32f (24)"},
    {"gain", 0, Value::Required, "--gain DB", "gain of the mix (0)"},
    {"no-normalize", 0, Value::None, "--no-normalize",
     "clip a mix beyond full scale instead of scaling it to -1 dBFS"},
    {"tail", 0, Value::Required, "--tail MS", "silence after the last breakpoint (0)"},
    {"threads", 0, Value::Required, "--threads N", "threads to render with (all cores)"},
    {nullptr, 's', Value::Attached, "-sN -pN",
     "(sdif input) trackmill's options for its conversion"},
    {nullptr, 'p', Value::Attached, nullptr, nullptr},
};

// Stores one parsed argument in the Options behind context. File names are tried first, then the
// options that need no number, then the numeric ones.
bool take(void *context, std::size_t option, const char *text, const Console &console) {
    Options *o = static_cast<Options *>(context);
    if (command_line::take_file(option, text, &o->input, &o->output))
        return true;
    switch (option) {
    case kNoNormalize: o->normalize = false; return true;
    // The text is kept unconverted in trackmillOptions, to be read when an SDIF input is
    // converted.
    case kScale:
    case kPartials:
        return command_line::take_trackmill_option(COMMAND_LINE, option, text, &o->trackmillOptions,
                                                   console);
    default: break;
    }
    // bits is assigned before it is tested, so after a refused value it still holds the refused
    // text.
    if (option == kBits) {
        o->bits = text;
        return o->bits == "16" || o->bits == "24" || o->bits == "32f" ||
               command_line::bad_value(COMMAND_LINE, console, option, text, "give 16, 24 or 32f");
    }
    double v = 0;
    // v may be used only after this returns true: the range check comes before the casts below,
    // which keeps them within int and unsigned.
    const auto number = [&](double low, double high, bool whole, const char *why) {
        return command_line::take_number(COMMAND_LINE, console, option, text, low, high, whole, why,
                                         &v);
    };
    switch (option) {
    case kRate:
        if (!number(1000, 768000, true, "give a whole number of Hz from 1000 to 768000"))
            return false;
        o->rate = static_cast<int>(v);
        break;
    // Kept in dB here; the render turns it into a factor, so 20 dB becomes 10 and -20 dB becomes
    // 0.1.
    case kGain:
        if (!number(-200, 200, false, "give dB from -200 to 200"))
            return false;
        o->gainDb = v;
        break;
    case kTail:
        if (!number(0, 3600000, false, "give milliseconds from 0 to 3600000"))
            return false;
        o->tailMs = v;
        break;
    // Zero is refused, so the default of 0, meaning all cores, is reached only by leaving the
    // option out.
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
    .name = "trackmill-render",
    .heading = "trackmill-render: hear what the synthesizer will play.\n"
               "usage: trackmill-render [options] in.kvb|in.sdif out.wav\n",
    .options = kOptions,
    .column = 14,
    .take = take,
    .notes = "        the format follows the extension of the output: .wav, .flac or .aiff\n",
};

// o travels as the untyped context that take() casts back, so it must point to an Options.
command_line::Outcome read_options(int argc, char **argv, Options *o, const Console &console) {
    return command_line::read(COMMAND_LINE, argc, argv, o, console);
}

} // namespace render
