// A table of error cases for a program of one input and one output: each
// run ends with status 1 and its message on standard error alone, leaves an
// existing output as it was and nothing beside it.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "program_run.h"
#include "sdif_fixture.h"

struct ErrorCase {
    const char *what;
    std::string input;
    std::string inputName;
    std::vector<std::string> args; // before the file names
    std::string output;
    std::string err;
};

inline void PrintTo(const ErrorCase &c, std::ostream *os) {
    *os << c.what;
}

// Writes the case's input, runs it over an existing output and checks it.
inline void expect_error(program::Runner run, const ErrorCase &c) {
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/" + c.inputName,
                                    fixture::Bytes(c.input.begin(), c.input.end())));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {c.inputName, c.output});
    const program::OverExisting over = program::run_over_existing(run, folder, args, c.output);
    EXPECT_EQ(over.outcome.status, 1);
    EXPECT_EQ(over.outcome.out, "");
    EXPECT_EQ(over.outcome.err, c.err);
    EXPECT_TRUE(over.untouched);
    EXPECT_TRUE(over.nothingBeside);
    program::remove_folder(folder);
}
