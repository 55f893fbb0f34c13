// The page of trackmill-report as data: the census of an SDIF file (and,
// when trackmill would not convert it as it is, what trackmill-prepare makes
// of it) or the check of a breakpoint file; the partials of the breakpoint
// file the synthesizer will read, thinned for drawing and summed up for the
// table; its sound, and on request the analysis's own. make_page gathers
// it; write_page prints it as HTML.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "breakpoint_report.h"
#include "census.h"
#include "report_options.h"
#include "run_analyze.h"
#include "run_prepare.h"
#include "run_render.h"
#include "svg_plot.h"

namespace report {

// A point as drawn: as the breakpoint file holds it.
struct DrawnPoint {
    std::int16_t ms, hz, amplitude;
};

// A partial of the breakpoint file: its number there (from 1), its runs of
// points as drawn, and its figures for the table.
struct PagePartial {
    int number = 0;
    std::vector<std::vector<DrawnPoint>> runs;
    double first = 0, last = 0; // seconds, of its amplitude track
    double meanHz = 0;          // over its time
    double peakDb = 0;          // of its largest amplitude, 0 dB full scale
    double energy = 0;          // sum of (a1^2 + a2^2) / 2 x (t2 - t1), amplitude 1 full scale
    // Of a prepared file, whose partials are slots: the partials of the
    // analysis the slot chains, and the frequencies they span.
    int chained = 0;
    double lowHz = 0, highHz = 0;
};

struct PageSound {
    bool made = false;
    std::string flac;       // the sound file
    render::Report figures; // its length, peak and scaling
};

struct Page {
    std::string path, title; // the analysis's name without folders, the page's title
    bool sdif = false;
    // A recording as input: trackmill-analyze's analysis of it with the
    // defaults (path names it), the command that makes it, and the
    // recording itself as a further sound.
    bool recording = false;
    std::string recordingName;
    analyze::Report analysis;
    std::string analyzeCommand,
        breakpointCommand; // that make the analysis, then the breakpoint file
    PageSound recordingSound;
    inspect::Census census; // of an SDIF input
    // When trackmill would not convert the input as it is and trackmill-prepare can:
    bool prepared = false;
    prepare::Report preparation;
    std::string prepareCommand; // the command that makes that file
    // When trackmill converts the input as it is: the command, and where
    // values clip, the one whose -s keeps them.
    std::string convertCommand, scaleCommand;
    inspect::Census preparedCensus;
    std::vector<inspect::PartialSummary> check; // of a breakpoint file as input
    bool playable = false;                      // there is a breakpoint file to show and play
    inspect::PlotRange range;                   // of the partials drawn
    std::vector<PagePartial> partials;
    PageSound sound;      // the breakpoint file rendered
    PageSound comparison; // --compare: the analysis rendered from its own values
};

// What a run made, or the message that stopped it.
struct Report {
    Page page;
    long bytes = -1;       // of the page written, when its output tells
    AtomicOutput pending;  // written, and put in place only after the summary
    LoggedMessage failure; // empty after a run that succeeded
};

// The page of the input of the options: census, conversion in memory,
// trackmill-prepare's defaults when trackmill would not convert the file,
// partials and sounds; of the bytes of the input file, when given. Returns
// false with the failure.
bool make_page(const Options &options, Page *page, LoggedMessage *failure,
               const std::string_view *bytes = nullptr);

// make_page, then the page written into a temporary file for the options'
// output, left for commit_after_report once the summary is out.
Report run_report(const Options &options, const std::string_view *bytes = nullptr);

int exit_status(const Report &report);

// Prints the page as one self-contained HTML file. Returns false when a
// write fails.
bool write_page(const Page &page, std::FILE *out);

// Prints what was written on console's standard output, or the failure on
// its standard error.
void print_summary(const Report &report, const Console &console);

} // namespace report
