// Runs the built trackmill in a folder of its own and captures what it did.
#pragma once

#include <string>
#include <vector>

namespace program {

struct Outcome {
    int status = -1;        // exit status; -1 when killed by a signal
    int signal = 0;         // the signal that ended it, 0 if none
    std::string out;        // standard output
    std::string err;        // standard error
};

// A fresh temporary folder, removed with its contents by remove_folder.
std::string make_folder();
void remove_folder(const std::string &folder);

// Runs the trackmill binary with args in folder, standard input closed, and
// kills it after timeoutSeconds.
Outcome run_trackmill(const std::string &folder, const std::vector<std::string> &args,
                      unsigned timeoutSeconds = 10);

std::string read_file(const std::string &path);
bool file_exists(const std::string &path);

} // namespace program
