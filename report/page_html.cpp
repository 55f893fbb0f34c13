// The page as one self-contained HTML file: the texts of the census and of
// trackmill-prepare as the programs print them, the partials and the sounds
// embedded as data (base64) for the page's script, which draws, plays and
// lists them. Nothing on the page is fetched from anywhere.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "breakpoint_format.h"
#include "page.h"
#include "page_assets.h"
#include "program_files.h"
#include "svg_plot.h"

namespace report {

namespace {

// Prints a finished Page as HTML, strictly from top to bottom, into one stream. write_page sets
// the order: head, title and put_lead, then put_texts for every page; put_player, put_sounds,
// put_data and the script follow only when the page is playable. Text from outside passes through
// put_text, while numbers and labels for the script pass through number and json_string, and
// points and sounds through put_base64. No helper reports a failed write; the stream's error flag
// keeps it until write_page looks at the end. print_summary is separate and writes one line to a
// console.
void put(std::FILE *out, const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), out);
}

// Text from the file or the command line, escaped and made valid UTF-8.
void put_text(std::FILE *out, const std::string &text) {
    put(out, inspect::xml_text(text));
}

// Writes the digits to the stream in pieces, so a long sound needs no second, larger copy in
// memory. No line breaks are put in, and n of 0 writes nothing.
void put_base64(std::FILE *out, const unsigned char *bytes, std::size_t n) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string line;
    line.reserve(4 * 1024);
    for (std::size_t i = 0; i < n; i += 3) {
        // Three bytes fill 24 bits, the first one highest, and bytes past the end count as zero. A
        // last lone byte 0x4D gives v = 0x4D0000, so the digits are number 19 (T) and 16 (Q), and
        // the two missing bytes become ==.
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < n ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < n ? std::uint32_t{bytes[i + 2]} : 0);
        line += kDigits[(v >> 18) & 63];
        line += kDigits[(v >> 12) & 63];
        line += i + 1 < n ? kDigits[(v >> 6) & 63] : '=';
        line += i + 2 < n ? kDigits[v & 63] : '=';
        // The line grows by four characters, so it goes out at exactly 4000, within the 4096
        // reserved.
        if (line.size() >= 4000) {
            put(out, line);
            line.clear();
        }
    }
    put(out, line);
}

// The partials' points as little-endian numbers: for each partial its
// number of runs, for each run its number of points (32 bits each), then
// each point's milliseconds, hertz and amplitude (16 bits each).
std::string points_of(const Page &page) {
    std::string bytes;
    // Lowest byte first by shifting, whatever the host's byte order: put(0x0102, 2) appends 02,
    // then 01. The name hides the stream's put inside this function.
    const auto put = [&](std::uint32_t v, int width) {
        for (int b = 0; b < width; b++)
            bytes += static_cast<char>((v >> (8 * b)) & 0xFF);
    };
    // The cast keeps the bit pattern, so -1 goes out as FF FF and has to be read back as a signed
    // 16-bit number.
    const auto put16 = [&](std::int16_t v) { put(static_cast<std::uint16_t>(v), 2); };
    // The counts are the only separators, so the bytes can only be read from the start, in this
    // order, which is also that of the rows in put_data. A partial with runs of 3 and 1 points
    // takes 4 + (4 + 18) + (4 + 6) = 36 bytes.
    for (const PagePartial &partial : page.partials) {
        put(static_cast<std::uint32_t>(partial.runs.size()), 4);
        for (const auto &run : partial.runs) {
            put(static_cast<std::uint32_t>(run.size()), 4);
            for (const DrawnPoint &point : run) {
                put16(point.ms);
                put16(point.hz);
                put16(point.amplitude);
            }
        }
    }
    return bytes;
}

// A number for the page's data: JSON has no infinity.
std::string number(double v, const char *format = "%.6g") {
    // NaN goes the same way as the infinities: printed as a word, either would make the whole JSON
    // object unreadable.
    if (!std::isfinite(v))
        return "null";
    // Holds the longest result of %.17g, which is 24 characters: sign, 17 digits, point and an
    // exponent such as e-308.
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// A JSON string of ASCII text for the script, safe inside its element.
std::string json_string(const std::string &text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte >= 0x7F || c == '<' || c == '&') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte < 0x7F ? byte : 0xFFFD);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Leaves the script its data in elements whose types the browser does not run: one JSON object,
// the points, then one element for each sound that was made.
void put_data(const Page &page, std::FILE *out) {
    std::fputs("<script type=\"application/json\" id=\"page-data\">{", out);
    // %.17g brings a double back from text unchanged, so the script works with the same range as
    // the page. The strings number returns are temporaries, but they live until the call has
    // ended, so c_str() is good here.
    std::fprintf(out, "\"t0\":%s,\"t1\":%s,\"f0\":%s,\"f1\":%s,\"ticks\":[",
                 number(page.range.t0, "%.17g").c_str(), number(page.range.t1, "%.17g").c_str(),
                 number(page.range.f0, "%.17g").c_str(), number(page.range.f1, "%.17g").c_str());
    for (std::size_t i = 0; i < page.range.ticks.size(); i++)
        std::fprintf(out, "%s[%s,%s]", i ? "," : "",
                     number(page.range.ticks[i].hz, "%.17g").c_str(),
                     json_string(page.range.ticks[i].label).c_str());
    std::fputs("],\"partials\":[", out);
    for (std::size_t i = 0; i < page.partials.size(); i++) {
        const PagePartial &p = page.partials[i];
        // Each row is an array, so position stands for the name: 0 number, 1 first, 2 last, 3 mean
        // frequency, 4 peak, 5 energy, and for a prepared file 6 to 8 for the slot's figures.
        // These are not the data-key numbers of put_player's table, where 3 is the duration.
        std::fprintf(out, "%s[%d,%s,%s,%s,%s,%s", i ? "," : "", p.number,
                     number(p.first, "%.3f").c_str(), number(p.last, "%.3f").c_str(),
                     number(p.meanHz, "%.2f").c_str(), number(p.peakDb, "%.2f").c_str(),
                     number(p.energy).c_str());
        if (page.prepared)
            std::fprintf(out, ",%d,%s,%s", p.chained, number(p.lowHz, "%.1f").c_str(),
                         number(p.highHz, "%.1f").c_str());
        std::fputs("]", out);
    }
    const render::Report &sound = page.sound.figures;
    std::fprintf(out,
                 "],\"rate\":%d,\"frames\":%" PRId64 ",\"compare\":%s,\"slots\":%s}</script>\n",
                 sound.rate, sound.frames, page.comparison.made ? "true" : "false",
                 page.prepared ? "true" : "false");
    // Base64 has no < among its digits, so this element and those of the sounds need no escaping.
    std::fputs("<script type=\"text/plain\" id=\"points\">", out);
    const std::string points = points_of(page);
    put_base64(out, reinterpret_cast<const unsigned char *>(points.data()), points.size());
    std::fputs("</script>\n", out);
    // The pairs hold pointers because an initializer list copies its elements, and each PageSound
    // carries a whole sound file. The names become the ids sound-flac, recording-flac and
    // comparison-flac.
    for (const auto &[id, sound_] :
         {std::pair{"sound", &page.sound}, std::pair{"recording", &page.recordingSound},
          std::pair{"comparison", &page.comparison}}) {
        if (!sound_->made)
            continue;
        std::fprintf(out, "<script type=\"text/plain\" id=\"%s-flac\">", id);
        put_base64(out, reinterpret_cast<const unsigned char *>(sound_->flac.data()),
                   sound_->flac.size());
        std::fputs("</script>\n", out);
    }
}

// The sentence at the top: what the page shows.
void put_lead(const Page &page, std::FILE *out) {
    // The order of the branches decides: a recording whose analysis also had to be prepared gets
    // the recording's sentence. The last branch is left for an SDIF input with nothing to play.
    std::fputs("<p class=\"lead\" id=\"lead\">", out);
    if (!page.sdif) {
        std::fputs("The check, the partials and the sound of this breakpoint file.", out);
    } else if (page.recording && page.playable) {
        std::fputs("The partials and the sound of the breakpoint file these commands make of "
                   "this recording: <code>",
                   out);
        put_text(out, page.analyzeCommand);
        std::fputs("</code>, <code>", out);
        put_text(out, page.breakpointCommand);
        std::fputs("</code>.", out);
        // The cast comes before the division, so whole numbers cannot lose the fraction: 66150
        // samples at 44100 Hz are 1.5 s, not 1.
        const double seconds =
            static_cast<double>(page.analysis.settings.samples) / page.analysis.settings.rate;
        if (seconds > TIME_LIMIT)
            std::fprintf(
                out, " The recording lasts %.2f s; the synthesizer's sound is its first %.2f s.",
                seconds, TIME_LIMIT);
        // This branch and the next close the paragraph themselves and return; the others rely on
        // the closing tag at the end of the function. A new branch must do one or the other, or
        // the tag is missing or doubled.
        std::fputs("</p>\n", out);
        return;
    } else if (page.prepared && page.playable) {
        std::fputs("trackmill would not convert this file as it is, so this page shows what "
                   "trackmill-prepare makes of it: <code>",
                   out);
        put_text(out, page.prepareCommand);
        std::fputs("</code></p>\n", out);
        return;
    } else if (page.playable) {
        std::fputs("The partials and the sound of the breakpoint file trackmill makes of this "
                   "file: <code>",
                   out);
        put_text(out, page.convertCommand);
        std::fputs("</code>", out);
        // An empty command means there is no clipping to tell of. The full stop waits until after
        // this block, so the sentence ends once either way.
        if (!page.scaleCommand.empty()) {
            std::fputs(". Its amplitudes pass the 16-bit range and clip; <code>", out);
            put_text(out, page.scaleCommand);
            std::fputs("</code> keeps them", out);
        }
        std::fputs(".", out);
    } else {
        std::fputs("Nothing to play: trackmill would not convert this file", out);
        if (!page.preparation.failure.text.empty()) {
            std::fputs(", and trackmill-prepare cannot make it convertible: ", out);
            std::string why = page.preparation.failure.text;
            // The message may end in a newline, which would part it from the full stop. Testing
            // for empty first keeps back() off an empty string.
            while (!why.empty() && why.back() == '\n')
                why.pop_back();
            put_text(out, why);
        }
        std::fputs(".", out);
    }
    std::fputs("</p>\n", out);
}

// Only the text is escaped; the id goes out as given, so it has to be a plain literal, and used
// once on the page.
void put_pre(std::FILE *out, const char *id, const std::string &text) {
    std::fprintf(out, "<pre id=\"%s\">", id);
    put_text(out, text);
    std::fputs("</pre>\n", out);
}

// Runs the programs' own print functions on the Console that printed supplies and takes back what
// they wrote, so a change of their wording reaches the page without a change here.
void put_texts(const Page &page, std::FILE *out) {
    std::fputs("<section id=\"texts\">\n", out);
    if (!page.sdif) {
        std::fputs("<h2>Check</h2>\n", out);
        put_pre(out, "check", printed([&](const Console &c) {
                    inspect::print_partials(page.path.c_str(), page.check, c.out);
                }));
    } else {
        if (page.recording) {
            std::fputs("<h2>trackmill-analyze</h2>\n", out);
            put_pre(out, "analysis",
                    printed([&](const Console &c) { analyze::print_report(page.analysis, c); }));
        }
        std::fputs("<h2>Census</h2>\n", out);
        put_pre(out, "census",
                printed([&](const Console &c) { inspect::print_census(page.census, c); }));
        if (page.prepared) {
            std::fputs("<h2>trackmill-prepare</h2>\n", out);
            put_pre(out, "preparation",
                    printed([&](const Console &c) { prepare::print_report(page.preparation, c); }));
            std::fputs("<h2>Census of the prepared file</h2>\n", out);
            put_pre(out, "prepared-census", printed([&](const Console &c) {
                        inspect::print_census(page.preparedCensus, c);
                    }));
        }
    }
    std::fputs("</section>\n", out);
}

// The renderer's reports of the sounds.
void put_sounds(const Page &page, std::FILE *out) {
    // Covers the rendered sounds only: a recording is embedded by put_data but gets no report
    // here.
    std::fputs("<section id=\"sounds\">\n<h2>Sound</h2>\n", out);
    put_pre(out, "render",
            printed([&](const Console &c) { render::print_report(page.sound.figures, c); }));
    if (page.comparison.made) {
        std::fputs("<h2>Sound of the analysis as read</h2>\n", out);
        put_pre(out, "comparison-render", printed([&](const Console &c) {
                    render::print_report(page.comparison.figures, c);
                }));
    }
    std::fputs("</section>\n", out);
}

// Writes a frame without content: the canvas and the table body are empty until the script fills
// them. The ids and data-key numbers are its handles, so check PAGE_SCRIPT before changing one.
void put_player(const Page &page, std::FILE *out) {
    std::fputs("<section id=\"player\">\n<h2>What the synthesizer will play</h2>\n"
               "<div class=\"controls\">"
               "<button id=\"play\" type=\"button\">Play</button> "
               "<span id=\"clock\">0.000 s</span>",
               out);
    // The switch goes round the sounds: the breakpoint file, the recording,
    // the analysis as read.
    if (page.recordingSound.made || page.comparison.made)
        std::fprintf(
            out,
            " <button id=\"switch\" type=\"button\" aria-pressed=\"false\">Hear %s</button> "
            "<span id=\"hearing\">hearing: the breakpoint file</span>",
            page.recordingSound.made ? "the recording" : "the analysis as read");
    std::fputs("<span class=\"hint\">space: play or pause · click: play from there · drag "
               "across the time axis: zoom in · double click: zoom out</span></div>\n",
               out);
    // The duration is the length of the range drawn, in whole milliseconds: 0.5 s to 2.25 s gives
    // 1750.
    std::fprintf(out,
                 "<div id=\"plot\" data-partials=\"%zu\" data-duration-ms=\"%.0f\">"
                 "<canvas id=\"canvas\"></canvas><div id=\"tip\" hidden></div></div>\n",
                 page.partials.size(), (page.range.t1 - page.range.t0) * 1000);
    std::fputs("<div id=\"legend\"><span>amplitude</span></div>\n</section>\n", out);
    // A prepared file's partials are slots, each chaining partials of the
    // analysis: a mean frequency over them would mean nothing.
    std::fprintf(out,
                 "<section id=\"list\">\n<h2>%s</h2>\n<p class=\"hint\">Click a heading to "
                 "sort, a row to show its %s on the plot.</p>\n"
                 "<div id=\"table\"><table id=\"partials\"><thead><tr>"
                 "<th data-key=\"0\">%s</th><th data-key=\"1\">first (s)</th>"
                 "<th data-key=\"2\">last (s)</th><th data-key=\"3\">duration (s)</th>"
                 "<th data-key=\"4\">%s</th><th data-key=\"5\">%s</th>"
                 "<th data-key=\"6\">peak (dB)</th><th data-key=\"7\">energy</th>"
                 "</tr></thead><tbody></tbody></table></div>\n</section>\n",
                 page.prepared ? "Slots" : "Partials", page.prepared ? "slot" : "partial",
                 page.prepared ? "slot" : "partial", page.prepared ? "partials" : "mean frequency",
                 page.prepared ? "frequencies" : "note");
}

} // namespace

bool write_page(const Page &page, std::FILE *out) {
    // The policy refuses every load except inline script and style, blob media, and data or blob
    // images. A linked font or style sheet added to the page would therefore not load.
    std::fputs("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
               "script-src 'unsafe-inline'; style-src 'unsafe-inline'; media-src blob:; "
               "img-src data: blob:\">\n<title>",
               out);
    put_text(out, page.title);
    std::fputs(" · trackmill-report</title>\n<style>\n", out);
    // fputs, since a percent sign in the style sheet or the script would be taken as a conversion
    // by fprintf.
    std::fputs(PAGE_STYLE, out);
    std::fputs("</style>\n</head>\n<body>\n<header>\n<h1>", out);
    put_text(out, page.title);
    std::fputs("</h1>\n<p class=\"file\">", out);
    put_text(out, page.path);
    std::fputs("</p>\n", out);
    put_lead(page, out);
    std::fputs("</header>\n", out);
    put_texts(page, out);
    if (page.playable) {
        put_player(page, out);
        put_sounds(page, out);
        put_data(page, out);
        // An inline script runs as soon as the parser has read it, so it must stand after the
        // elements and data it works on.
        std::fputs("<script>\n", out);
        std::fputs(PAGE_SCRIPT, out);
        std::fputs("</script>\n", out);
    }
    std::fputs("</body>\n</html>\n", out);
    // Flushing first brings out errors that show only when the buffer is written; ferror then adds
    // those of earlier calls. The stream stays open for the caller.
    return std::fflush(out) == 0 && !std::ferror(out);
}

// A null message marks a run that succeeded; otherwise the failure is all that is printed. A good
// run gives a line such as "name: 12 partials, 3.500 s of sound, 1.2 MB".
void print_summary(const Report &report, const Console &console) {
    say_kept(console, report.failure);
    if (report.failure.message != nullptr)
        return;
    const Page &page = report.page;
    std::fprintf(console.out, "%s: %zu partial%s", report.pending.path.c_str(),
                 page.partials.size(), plural(static_cast<std::int64_t>(page.partials.size())));
    if (page.sound.made)
        std::fprintf(console.out, ", %.3f s of sound",
                     static_cast<double>(page.sound.figures.frames) / page.sound.figures.rate);
    if (page.prepared)
        std::fputs(", as trackmill-prepare would make it", console.out);
    else if (page.sdif && !page.playable)
        std::fputs(", nothing to play", console.out);
    // The size starts at -1, meaning unknown, and is then left out. A megabyte is a million bytes
    // here: 2500000 prints as 2.5 MB.
    if (report.bytes >= 0)
        std::fprintf(console.out, ", %.1f MB", static_cast<double>(report.bytes) / 1e6);
    std::fputc('\n', console.out);
}

} // namespace report
