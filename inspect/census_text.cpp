// The census as trackmill-inspect prints it.
#include <cmath>
#include <cstdio>
#include <string>

#include "breakpoint_format.h"
#include "census.h"
#include "inspect_messages.h"
#include "program_files.h"
#include "sdif.h"

namespace inspect {

namespace {

// A time in seconds, or "no time" for the stamps of frames outside time.
std::string seconds(double time) {
    if (SDIF_IsNoTime(time))
        return "no time";
    char text[48];
    // Below 1e9 four decimals fit easily: 12.34567 gives "12.3457". A huge stamp such as 1e300
    // would need some 300 digits and be cut off by the buffer, so it goes out in the short form,
    // as does a NaN, for which the comparison is false.
    std::snprintf(text, sizeof text, std::fabs(time) < 1e9 ? "%.4f" : "%.6g", time);
    return text;
}

// An unset span still holds 0 for both ends, so without the test on any it would print as a real
// span, 0.0000 to 0.0000 s.
std::string span_text(const TimeSpan &span) {
    return span.any ? seconds(span.first) + " to " + seconds(span.last) + " s" : "no time";
}

void print_streams(const std::vector<FrameStream> &streams, std::FILE *out) {
    std::fputs(streams.empty() ? "no frames\n" : "frames by type and stream:\n", out);
    for (const FrameStream &s : streams) {
        std::fprintf(out, "  %s stream %d: %ld frame%s, %s", s.type.c_str(), s.stream, s.frames,
                     plural(s.frames), span_text(s.times).c_str());
        if (s.kinds.empty())
            std::fputs("; no matrices", out);
        // The first kind opens the list and later ones follow a comma; with no kinds the loop adds
        // nothing to the text above.
        for (std::size_t i = 0; i < s.kinds.size(); i++) {
            const MatrixKind &kind = s.kinds[i];
            std::fprintf(out, "%s%s %s %d column%s", i == 0 ? "; matrices " : ", ",
                         kind.type.c_str(), SDIF_DataTypeName(kind.dataType).c_str(), kind.columns,
                         plural(kind.columns));
        }
        std::fputc('\n', out);
    }
}

void print_partial_streams(const std::vector<FrameStream> &streams, std::FILE *out) {
    // The heading waits for the first stream that qualifies, so a file without one prints no bare
    // heading.
    bool first = true;
    for (const FrameStream &s : streams) {
        // Partial frames that held no matrix have no data types or rows to show; print_streams has
        // already listed them.
        if (!s.partial || s.kinds.empty())
            continue;
        if (first)
            std::fputs("partial streams:\n", out);
        first = false;
        std::fprintf(out, "  %s stream %d: %s, %lld row%s", s.type.c_str(), s.stream,
                     s.dataTypes.c_str(), static_cast<long long>(s.rows), plural(s.rows));
        // Without an index the low and high are both 0 and would pass for a real range. The count
        // at once comes from spans that run from an index's first row to its last, so a partial
        // counts as sounding through a gap in its rows.
        if (s.anyIndex)
            std::fprintf(out, ", indices %g to %g, at most %lld sounding at once", s.lowIndex,
                         s.highIndex, static_cast<long long>(s.mostAtOnce));
        std::fputc('\n', out);
    }
}

// What count, value and text hold depends on the kind, so each case may read only what the code
// that made the advice filled in.
void print_advice(const Advice &a, std::FILE *out) {
    const auto n = static_cast<long long>(a.count);
    switch (a.kind) {
    case AdviceKind::OtherFrameTypes:
        std::fprintf(out,
                     "advice: the partials are in %s frames, which trackmill does not read; "
                     "trackmill-prepare writes them as 1TRC frames\n",
                     a.text.c_str());
        break;
    case AdviceKind::Float64:
        std::fputs("advice: the matrices hold float64 numbers, which trackmill refuses; "
                   "trackmill-prepare writes them as float32\n",
                   out);
        break;
    case AdviceKind::NumberedFromZero:
        std::fputs("advice: the partials are numbered from 0, which trackmill refuses; "
                   "trackmill-prepare numbers them from 1\n",
                   out);
        break;
    // The endings carry the verb: 1 gives "1 partial index lies", 3 gives "3 partial indices lie".
    // An index counts from MAX_PARTIALS + 1 up, so a fraction above the limit is not reported.
    case AdviceKind::HighIndices:
        std::fprintf(out,
                     "advice: %lld partial ind%s above %d (up to %g), whose rows trackmill "
                     "drops; trackmill-prepare gives the partials slots 1 to %d by time\n",
                     n, n == 1 ? "ex lies" : "ices lie", MAX_PARTIALS, a.value, MAX_PARTIALS);
        break;
    case AdviceKind::BeyondTimeLimit:
        std::fprintf(out,
                     "advice: %lld partial%s sound%s beyond the %.2f-second limit and %s cut "
                     "there; trackmill-prepare --from and --to choose a window\n",
                     n, plural(n), n == 1 ? "s" : "", TIME_LIMIT, n == 1 ? "is" : "are");
        break;
    case AdviceKind::BeforeTimeZero:
        std::fprintf(out,
                     "advice: %lld row%s before time 0, where the synthesizer plays nothing; "
                     "trackmill-prepare cuts them\n",
                     n, n == 1 ? " lies" : "s lie");
        break;
    // The text is the bare number, printed as it came; rounding it here could raise the scale and
    // push the peak out of range again.
    case AdviceKind::LoudAmplitudes:
        std::fprintf(out,
                     "advice: amplitudes reach %.4f; -s%s keeps them within the 16-bit range\n",
                     a.value, a.text.c_str());
        break;
    case AdviceKind::HighFrequencies:
        std::fprintf(out,
                     "advice: frequencies reach %.0f Hz, beyond the %d Hz a breakpoint file "
                     "holds; trackmill-prepare drops such rows\n",
                     a.value, BREAKPOINT_MAX);
        break;
    case AdviceKind::Damaged:
        std::fprintf(out,
                     "advice: the file is damaged at byte %lld; trackmill-prepare --salvage "
                     "converts the frames before it\n",
                     n);
        break;
    // "Fewer than two" repeats the threshold of framesInWindow in take_census, which chooses
    // between this advice and the one above; the two must change together.
    case AdviceKind::DamagedBeyondSalvage:
        std::fprintf(out,
                     "advice: the file is damaged at byte %lld, and the frames before it hold "
                     "fewer than two frames of partials: nothing can be salvaged; fetch the "
                     "original again\n",
                     n);
        break;
    // A note, since it is given only where the conversion is otherwise without fault. The text is
    // a finished phrase: a lowest partial with a mean of 100.5 Hz that loses 0.5 Hz gives "8.6
    // cents at the lowest partial (101 Hz)".
    case AdviceKind::TruncatedFrequencies:
        std::fprintf(out,
                     "note: trackmill truncates frequencies to whole hertz: its partials lie "
                     "%.2f Hz flat on average, %s; trackmill-prepare rounds them\n",
                     a.value, a.text.c_str());
        break;
    // The command arrives with its file names already quoted for the shell, so it must be printed
    // unchanged.
    case AdviceKind::Compressed:
        std::fprintf(out,
                     "advice: the file is gzip-compressed, which trackmill does not read; what "
                     "it holds converts with: %s\n",
                     a.text.c_str());
        break;
    // The byte count travels in the double value and the offset in count: a file of 1000 bytes
    // with junk from byte 980 prints "the 20 bytes from byte 980". The text only selects the
    // wording and is not printed itself.
    case AdviceKind::TrailingJunk:
        // Advice where trackmill reads the junk as a frame and fails.
        std::fprintf(out,
                     "%s: the %.0f bytes from byte %lld begin no frame: trailing junk after the "
                     "last frame, which is whole%s\n",
                     a.text.empty() ? "note" : "advice", a.value, n,
                     a.text.empty() ? ""
                                    : "; trackmill reads them as a frame, trackmill-prepare "
                                      "leaves them out");
        break;
    case AdviceKind::NoPartials:
        std::fputs("advice: the file holds no partial frames (1TRC, 1HRM or RBEP): neither "
                   "trackmill nor trackmill-prepare can make a breakpoint file of it\n",
                   out);
        break;
    case AdviceKind::TextModeTransfer:
        std::fputs("advice: the file holds no byte 0x0D and its counts stop adding up: it looks "
                   "damaged by a text-mode transfer that turned CR LF into LF; fetch the "
                   "original again, in binary mode\n",
                   out);
        break;
    }
}

} // namespace

void print_census(const Census &c, const Console &console) {
    // A refused census has no header, size or streams worth printing, so the report stops after
    // the verdict, if there is one, and the refusal.
    if (c.refusal.message != nullptr) {
        if (c.verdictGiven)
            print_verdict(c.verdict, console.out);
        say_kept(console, c.refusal);
        return;
    }
    std::FILE *out = console.out;
    std::fprintf(out, "%s: SDIF, specVersion %d, typesVersion %d, header size %d, %lld bytes\n",
                 c.path.c_str(), c.header.specVersion, c.header.typesVersion, c.header.size,
                 static_cast<long long>(c.fileSize));
    print_streams(c.streams, out);
    print_partial_streams(c.streams, out);
    print_size_mismatches(c.sizeMismatches, out);
    print_verdict(c.verdict, out);
    for (const Advice &advice : c.advice)
        print_advice(advice, out);
    // The offset means something only when the damage text is set. The report above is printed in
    // full first, since it covers the frames before the damage.
    if (!c.damage.empty())
        say(console, MSG_DAMAGED, c.path.c_str(), static_cast<long long>(c.damageOffset),
            c.damage.c_str());
}

} // namespace inspect
