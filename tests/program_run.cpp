#include "program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#if !defined(TRACKMILL_BINARY) || !defined(INSPECT_BINARY)
#error "TRACKMILL_BINARY and INSPECT_BINARY must name the built programs"
#endif

namespace program {

std::string make_folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "trackmill-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

void remove_folder(const std::string &folder) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string &path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

Outcome run_trackmill(const std::string &folder, const std::vector<std::string> &args,
                      unsigned timeoutSeconds) {
    return run_program(TRACKMILL_BINARY, "trackmill", folder, args, timeoutSeconds);
}

Outcome run_inspect(const std::string &folder, const std::vector<std::string> &args) {
    return run_program(INSPECT_BINARY, "trackmill-inspect", folder, args);
}

Outcome run_program(const char *binary, const char *name, const std::string &folder,
                    const std::vector<std::string> &args, unsigned timeoutSeconds) {
    const std::string outPath = folder + "/.stdout", errPath = folder + "/.stderr";
    std::vector<std::string> argvStrings = {name};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &arg : argvStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        alarm(timeoutSeconds);
        execv(binary, argv.data());
        _exit(127);
    }
    Outcome outcome;
    int wstatus = 0;
    if (pid < 0 || waitpid(pid, &wstatus, 0) != pid)
        return outcome;
    if (WIFEXITED(wstatus))
        outcome.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        outcome.signal = WTERMSIG(wstatus);
    outcome.out = read_file(outPath);
    outcome.err = read_file(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return outcome;
}

} // namespace program
