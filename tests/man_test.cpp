// The manual pages: groff finds nothing to warn about, they carry the
// project's version, and their DIAGNOSTICS list every fixed text of their
// program; the README's usage block is what trackmill prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "analyze_messages.h"
#include "analyze_options.h"
#include "command_line.h"
#include "inspect_messages.h"
#include "inspect_options.h"
#include "messages.h"
#include "prepare_messages.h"
#include "prepare_options.h"
#include "program_run.h"
#include "render_messages.h"
#include "render_options.h"
#include "report_messages.h"
#include "report_options.h"

namespace {

// One manual page and the texts its DIAGNOSTICS section must hold. The messages are held as
// pointers, so the tables they point into must outlive the tests.
struct Page {
    const char *name;
    std::vector<const MessageText *> messages;
    const command_line::Program *commandLine = nullptr; // its --help and --version too
};

// GoogleTest finds this by argument-dependent lookup and names the page in a failure, where it
// would otherwise dump the raw bytes of the struct.
void PrintTo(const Page &page, std::ostream *os) {
    *os << page.name;
}

// What a command prints on standard output and standard error.
std::string output_of(const std::string &command) {
    std::string text;
    // The redirection matters because groff writes its warnings to standard error, which popen
    // alone would not capture.
    std::FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    // This text is neither empty nor a page with sections, so a pipe that cannot be opened fails
    // the tests that use it instead of passing for silence.
    if (pipe == nullptr)
        return "cannot run " + command;
    char chunk[4096];
    std::size_t got;
    // The chunk has no terminating null, so the count from fread sets how much is appended; a
    // count of zero ends the loop.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        text.append(chunk, got);
    pclose(pipe);
    return text;
}

// Turns each run of whitespace, newlines included, into one space, so that groff's indentation and
// line breaks do not affect a comparison.
std::string squeezed(const std::string &text) {
    return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

std::string page_path(const Page &page) {
    return std::string(MAN_DIR) + "/" + page.name;
}

// trackmill-analyze's, trackmill-render's and trackmill-report's command
// lines, when they are built.
#ifdef TRACKMILL_ANALYZE
const command_line::Program *const kAnalyzeCommandLine = &analyze::COMMAND_LINE;
#else
// With a null pointer the DIAGNOSTICS test skips the command-line texts and still checks the
// page's own messages.
const command_line::Program *const kAnalyzeCommandLine = nullptr;
#endif
#ifdef TRACKMILL_RENDER
const command_line::Program *const kRenderCommandLine = &render::COMMAND_LINE;
const command_line::Program *const kReportCommandLine = &report::COMMAND_LINE;
#else
const command_line::Program *const kRenderCommandLine = nullptr;
const command_line::Program *const kReportCommandLine = nullptr;
#endif

class ManPage : public ::testing::TestWithParam<Page> {};

TEST_P(ManPage, GroffFindsNothingToWarnAbout) {
    EXPECT_EQ(output_of("groff -man -ww -z " + page_path(GetParam())), "");
}

TEST_P(ManPage, CarriesTheProjectVersion) {
    const std::string source = program::read_file(page_path(GetParam()));
    // The literals join into one, quotes included, so a version of 1.2 would need "trackmill 1.2"
    // in quotes in the page's source.
    EXPECT_NE(source.find("\"trackmill " TRACKMILL_VERSION "\""), std::string::npos);
}

TEST_P(ManPage, DiagnosticsListEveryMessage) {
    // The very long line length keeps messages from being wrapped, and the options passed to the
    // output driver keep escape sequences and overstriking out of the text.
    const std::string rendered =
        output_of("groff -man -Tascii -rLL=2000n -P-cbou " + page_path(GetParam()));
    const std::smatch section = [&] {
        std::smatch match;
        // [^] matches newlines too, and the lazy group stops at the next line made only of
        // capitals and spaces. Another section must therefore follow DIAGNOSTICS, or nothing
        // matches. The match points into rendered, which has to stay alive while it is used.
        std::regex_search(rendered, match, std::regex(R"(\nDIAGNOSTICS\n([^]*?)\n[A-Z][A-Z ]+\n)"));
        return match;
    }();
    ASSERT_FALSE(section.empty()) << rendered;
    const std::string diagnostics = squeezed(section[1].str());
    std::vector<std::string> texts;
    // The raw format is searched for, so a page shows placeholders such as %s literally.
    for (const MessageText *message : GetParam().messages)
        texts.push_back(message->format);
    if (const command_line::Program *program = GetParam().commandLine) {
        texts.push_back(command_line::usage(*program));
        texts.push_back(std::string(program->name) + " %s");
        for (const MessageText *message : command_line::COMMAND_LINE_MESSAGES) {
            std::string text = message->format; // "%s: ...", the program's name first
            // The message for the files it takes: one, or an input and an output.
            if (message ==
                (program->files == 1 ? &command_line::MSG_FILES : &command_line::MSG_ONE_FILE))
                continue;
            // Replaces the two characters of the leading %s, so "%s: text" becomes "NAME: text"
            // for a program called NAME.
            if (program->own == nullptr)
                texts.push_back(text.replace(0, 2, program->name));
        }
    }
    // Each line of a text is looked up separately, in no required order. For "\nab" the first line
    // is empty and skipped, then "ab" is searched for and start becomes 4, past the size of 3,
    // which ends the loop.
    for (const std::string &text : texts) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = squeezed(text.substr(start, end - start));
            const std::string trimmed = std::regex_replace(line, std::regex("^ | $"), "");
            if (!trimmed.empty()) {
                EXPECT_NE(diagnostics.find(trimmed), std::string::npos) << "missing: " << trimmed;
            }
            start = end + 1;
        }
    }
}

// A page with an empty message list must still have a DIAGNOSTICS section.
INSTANTIATE_TEST_SUITE_P(
    Pages, ManPage,
    ::testing::Values(Page{"trackmill.1", std::vector<const MessageText *>(
                                              std::begin(trackmill::TRACKMILL_MESSAGES),
                                              std::end(trackmill::TRACKMILL_MESSAGES))},
                      Page{"trackmill-inspect.1",
                           std::vector<const MessageText *>(std::begin(inspect::INSPECT_MESSAGES),
                                                            std::end(inspect::INSPECT_MESSAGES)),
                           &inspect::COMMAND_LINE},
                      Page{"trackmill-prepare.1",
                           std::vector<const MessageText *>(std::begin(prepare::PREPARE_MESSAGES),
                                                            std::end(prepare::PREPARE_MESSAGES)),
                           &prepare::COMMAND_LINE},
                      Page{"trackmill-tree.1", {}},
                      Page{"trackmill-render.1",
                           std::vector<const MessageText *>(std::begin(render::RENDER_MESSAGES),
                                                            std::end(render::RENDER_MESSAGES)),
                           kRenderCommandLine},
                      Page{"trackmill-report.1",
                           std::vector<const MessageText *>(std::begin(report::REPORT_MESSAGES),
                                                            std::end(report::REPORT_MESSAGES)),
                           kReportCommandLine},
                      Page{"trackmill-analyze.1",
                           std::vector<const MessageText *>(std::begin(analyze::ANALYZE_MESSAGES),
                                                            std::end(analyze::ANALYZE_MESSAGES)),
                           kAnalyzeCommandLine}),
    [](const ::testing::TestParamInfo<Page> &info) {
        // GoogleTest accepts only letters, digits and underscores here: "trackmill-tree.1" becomes
        // "trackmill_tree_1".
        return std::regex_replace(info.param.name, std::regex("[^A-Za-z0-9]"), "_");
    });

TEST(Readme, ShowsTheUsageTrackmillPrints) {
    const std::string readme = program::read_file(README_PATH);
    const std::string usage = trackmill::MSG_USAGE.format;
    // The match is exact, whitespace included, and the usage text must end in its own newline for
    // the closing fence to start a line.
    EXPECT_NE(readme.find("```\n" + usage + "```\n"), std::string::npos)
        << "the README's usage block differs from:\n"
        << usage;
}

} // namespace
