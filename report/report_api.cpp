// trackmill-report for the library's callers: include/trackmill/report.h.
#include "trackmill/report.h"

#include <cerrno>

#include "page.h"
#include "program_files.h"
#include "report_messages.h"
#include "report_options.h"

namespace trackmill {

// Makes the page for a caller in the same process. The settings become named options and are taken
// through the program's own COMMAND_LINE, then run_report leaves the page in a pending file, the
// summary is printed into a string, and the commit puts the page in place. A failure of the run or
// of the commit ends in the same block, which returns false.
bool report(const Source &source, const std::string &page, const ReportSettings &s,
            std::string *summary, Failure *failure) {
    std::vector<command_line::Named> named;
    command_line::add_number(&named, "rate", s.rate);
    command_line::add_number(&named, "gain", s.gain);
    command_line::add_switch(&named, "compare", s.compare);
    if (s.title)
        named.push_back({"title", *s.title});
    command_line::add_switch(&named, "salvage", s.salvage);
    command_line::add_switch(&named, "exact", s.exact);
    command_line::add_number(&named, "fade", s.fade);
    command_line::add_number(&named, "max-partials", s.maxPartials);
    report::Options options;
    // Options keeps bare pointers; source and page outlive it here.
    options.input = source.path.c_str();
    options.output = page.c_str();
    if (!command_line::take_settings(report::COMMAND_LINE, named, &options, failure))
        return false;
    report::Report made = report::run_report(options, source.inMemory ? &source.bytes : nullptr);
    if (made.failure.message == nullptr) {
        *summary = printed([&](const Console &c) { report::print_summary(made, c); }, true);
        // By now the summary is already set, so it counts only when the function returns true.
        if (!commit_atomic_output(&made.pending))
            made.failure = system_failure(errno, page.c_str(), report::MSG_WRITE_FAILED,
                                          page.c_str(), reason_of(errno));
    }
    if (made.failure.message != nullptr) {
        *failure = failure_of(made.failure, "trackmill-report", source.inMemory);
        return false;
    }
    return true;
}

} // namespace trackmill
