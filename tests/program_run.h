// Runs the built programs in a folder of their own and captures what they did.
#pragma once

#include <string>
#include <vector>

namespace program {

struct Outcome {
    int status = -1; // exit status; -1 when killed by a signal
    int signal = 0;  // the signal that ended it, 0 if none
    std::string out; // standard output
    std::string err; // standard error
};

// A fresh temporary folder, removed with its contents by remove_folder.
std::string make_folder();
void remove_folder(const std::string &folder);

// Runs binary, as argv[0] name, with args in folder, and kills it after
// timeoutSeconds. Standard input is closed, or, when input is given, the
// read end of a pipe into which another process writes input.
Outcome run_program(const char *binary, const char *name, const std::string &folder,
                    const std::vector<std::string> &args, unsigned timeoutSeconds = 10,
                    const std::string *input = nullptr);

// A process that writes bytes into path (a FIFO, which it opens for
// writing) and ends; end_writer kills it if it has not ended yet.
int start_writer(const std::string &path, const std::string &bytes);
void end_writer(int pid);

// The path of a built program: trackmill, trackmill-inspect, and so on.
std::string program_path(const std::string &name);

// Whether the program is built: trackmill-render and trackmill-report are
// not without libsndfile.
bool is_built(const std::string &name);

// run_program for the built trackmill and trackmill-inspect.
Outcome run_trackmill(const std::string &folder, const std::vector<std::string> &args,
                      unsigned timeoutSeconds = 10, const std::string *input = nullptr);
Outcome run_inspect(const std::string &folder, const std::vector<std::string> &args);
Outcome run_prepare(const std::string &folder, const std::vector<std::string> &args);
Outcome run_render(const std::string &folder, const std::vector<std::string> &args);
// run_render with input on its standard input.
Outcome run_render(const std::string &folder, const std::vector<std::string> &args,
                   const std::string *input);

Outcome run_report(const std::string &folder, const std::vector<std::string> &args);
Outcome run_analyze(const std::string &folder, const std::vector<std::string> &args);
// run_analyze with input on its standard input.
Outcome run_analyze(const std::string &folder, const std::vector<std::string> &args,
                    const std::string *input);

// A run over an output that exists already: what it did, and whether the
// output still holds what it held, with nothing left beside it.
struct OverExisting {
    Outcome outcome;
    bool untouched = false;     // the output holds its old bytes
    bool nothingBeside = false; // the folder holds what it held before the run
};

using Runner = Outcome (*)(const std::string &folder, const std::vector<std::string> &args);

// Writes a few bytes to folder/output (unless it is a file of the folder
// already), then runs run with args in folder.
OverExisting run_over_existing(Runner run, const std::string &folder,
                               const std::vector<std::string> &args, const std::string &output);

std::string read_file(const std::string &path);
// The number of files and folders in folder (the runs' captures aside).
int entries_in(const std::string &folder);
bool file_exists(const std::string &path);

} // namespace program
