// trackmill-render's command line.
#pragma once

#include <string>
#include <vector>

struct Options {
    bool help = false, version = false, normalize = true;
    int rate = 44100;
    std::string bits = "24";
    double gainDb = 0, tailMs = 0;
    unsigned threads = 0; // 0: all cores
    std::vector<std::string> trackmillOptions; // -sN, -pN
    const char *input = nullptr;
    const char *output = nullptr;
};

// Returns true with the options, or false after the message (and the usage
// where it belongs).
bool read_options(int argc, char **argv, Options *options);
