/*
 * Runs command-line programs in child processes for tests and collects how they ended and what
 * they printed. The run_* wrappers choose a binary and a time limit, and run_program does the
 * forking, redirecting and waiting. A test would make a folder, run programs inside it, inspect
 * the results and remove it. Input is fed by a separate writer process, which has to be ended and
 * reaped after use.
 */
#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#if !defined(TRACKMILL_BINARY) || !defined(INSPECT_BINARY) || !defined(PREPARE_BINARY)
#error "TRACKMILL_BINARY, INSPECT_BINARY and PREPARE_BINARY must name the built programs"
#endif

namespace program {

std::string make_folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "trackmill-test-XXXXXX").string();
    // mkdtemp replaces the six X characters inside pattern itself, so the returned string names
    // the created folder.
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

void remove_folder(const std::string &folder) {
    std::error_code error;
    // The error_code overload reports failure without throwing; the error is then dropped, so
    // cleanup doesn't fail a test.
    std::filesystem::remove_all(folder, error);
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened yields an empty string, the same as an empty file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int entries_in(const std::string &folder) {
    int n = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder))
        n++;
    return n;
}

OverExisting run_over_existing(Runner run, const std::string &folder,
                               const std::vector<std::string> &args, const std::string &output) {
    const std::string path = folder + "/" + output;
    // An output that is already there keeps its content; otherwise a four-byte file stands in for
    // it. This happens before the count, so in an empty folder entries is 1 and must still be 1
    // after the run.
    if (!file_exists(path)) {
        std::ofstream out(path, std::ios::binary);
        out << "keep";
    }
    const std::string before = read_file(path);
    const int entries = entries_in(folder);
    OverExisting result;
    result.outcome = run(folder, args);
    result.untouched = read_file(path) == before;
    // The capture files of run_program don't disturb this count, as it deletes them before
    // returning.
    result.nothingBeside = entries_in(folder) == entries;
    return result;
}

bool file_exists(const std::string &path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

Outcome run_trackmill(const std::string &folder, const std::vector<std::string> &args,
                      unsigned timeoutSeconds, const std::string *input) {
    return run_program(TRACKMILL_BINARY, "trackmill", folder, args, timeoutSeconds, input);
}

namespace {

// Writes all of bytes to fd; ends the process when the reader goes away.
[[noreturn]] void write_all_and_exit(int fd, const std::string &bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            _exit(0);
        // write may take only part of the data: if 4 of 10 bytes go through, the next call starts
        // at offset 4 and asks for 6.
        done += static_cast<std::size_t>(n);
    }
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(0);
}

} // namespace

int start_writer(const std::string &path, const std::string &bytes) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Bounds the whole life of the writer, including an open that blocks because path is a
        // FIFO with no reader yet.
        alarm(20);
        const int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0)
            _exit(1);
        write_all_and_exit(fd, bytes);
    }
    return pid;
}

void end_writer(int pid) {
    // A failed fork gives -1, and kill(-1) would signal every process the user may signal, while 0
    // would hit the caller's own group.
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    // Reaps the child, so it doesn't remain as a zombie even if it had finished before the kill.
    waitpid(pid, nullptr, 0);
}

std::string program_path(const std::string &name) {
#ifdef ANALYZE_BINARY
    if (name == "trackmill-analyze")
        return ANALYZE_BINARY;
#endif
#ifdef RENDER_BINARY
    if (name == "trackmill-render")
        return RENDER_BINARY;
    // REPORT_BINARY is guarded by RENDER_BINARY, so a build that defines the latter must define
    // both.
    if (name == "trackmill-report")
        return REPORT_BINARY;
#endif
    return name == "trackmill"           ? TRACKMILL_BINARY
           : name == "trackmill-inspect" ? INSPECT_BINARY
           : name == "trackmill-prepare" ? PREPARE_BINARY
                                         : "/nonexistent/" + name;
}

bool is_built(const std::string &name) {
    // rfind with position 0 tests only the prefix: an unknown "foo" maps to "/nonexistent/foo" and
    // counts as not built.
    return program_path(name).rfind("/nonexistent", 0) != 0;
}

Outcome run_inspect(const std::string &folder, const std::vector<std::string> &args) {
    return run_program(INSPECT_BINARY, "trackmill-inspect", folder, args);
}

Outcome run_prepare(const std::string &folder, const std::vector<std::string> &args) {
    return run_program(PREPARE_BINARY, "trackmill-prepare", folder, args);
}

Outcome run_render(const std::string &folder, const std::vector<std::string> &args,
                   const std::string *input) {
    // The temporary string from program_path lives until the full call ends, so the pointer stays
    // valid throughout the run.
    return run_program(program_path("trackmill-render").c_str(), "trackmill-render", folder, args,
                       10, input);
}

Outcome run_render(const std::string &folder, const std::vector<std::string> &args) {
    return run_render(folder, args, nullptr);
}

Outcome run_analyze(const std::string &folder, const std::vector<std::string> &args,
                    const std::string *input) {
    return run_program(program_path("trackmill-analyze").c_str(), "trackmill-analyze", folder, args,
                       30, input);
}

Outcome run_analyze(const std::string &folder, const std::vector<std::string> &args) {
    return run_analyze(folder, args, nullptr);
}

Outcome run_report(const std::string &folder, const std::vector<std::string> &args) {
    return run_program(program_path("trackmill-report").c_str(), "trackmill-report", folder, args,
                       30);
}

Outcome run_program(const char *binary, const char *name, const std::string &folder,
                    const std::vector<std::string> &args, unsigned timeoutSeconds,
                    const std::string *input) {
    int pipeEnds[2] = {-1, -1};
    if (input != nullptr && pipe(pipeEnds) != 0)
        return Outcome{};
    pid_t writer = -1;
    // A separate process does the writing, so input larger than the pipe's buffer can't block the
    // parent before the program starts reading.
    if (input != nullptr && (writer = fork()) == 0) {
        close(pipeEnds[0]);
        write_all_and_exit(pipeEnds[1], *input);
    }
    const std::string outPath = folder + "/.stdout", errPath = folder + "/.stderr";
    std::vector<std::string> argvStrings = {name};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // Pointers are taken only once argvStrings is complete, since growing it could move the
    // strings.
    for (std::string &arg : argvStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int in = input != nullptr ? pipeEnds[0] : open("/dev/null", O_RDONLY);
        if (input != nullptr)
            close(pipeEnds[1]);
        // Both capture files are opened before chdir, so a relative folder still resolves against
        // the caller's directory.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The alarm survives execv, so a program that overruns is killed by SIGALRM unless it
        // handles that signal, and this shows up in outcome.signal.
        alarm(timeoutSeconds);
        execv(binary, argv.data());
        // Reached only if execv fails; status 127 thus also marks a binary that doesn't exist.
        _exit(127);
    }
    if (input != nullptr) {
        // The parent must drop both ends: an open write end would keep the program from seeing end
        // of input, and an open read end would keep the writer from noticing that the program has
        // gone.
        close(pipeEnds[0]);
        close(pipeEnds[1]);
    }
    Outcome outcome;
    int wstatus = 0;
    const bool waited = pid > 0 && waitpid(pid, &wstatus, 0) == pid;
    end_writer(writer);
    if (!waited)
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
