// The named temporary files of the process.
#include "temporary_names.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace {

// A process writes one output at a time, a few at most.
constexpr int kNotes = 8;

enum NoteState : int { kFree, kWriting, kNamed };

struct Note {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

Note notes[kNotes];
std::atomic<bool> handlersInstalled{false};

// Removes the files, then ends the process as the signal would have.
void on_ending_signal(int signal) {
    remove_temporaries();
    // The handler was reset as it was called: the signal now ends the process.
    raise(signal);
}

void install_handlers() {
    if (handlersInstalled.exchange(true))
        return;
    for (const int signal : ENDING_SIGNALS) {
        struct sigaction now;
        // A signal the caller ignores (nohup) or handles stays as it is.
        if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL)
            continue;
        struct sigaction ours {};
        ours.sa_handler = on_ending_signal;
        sigemptyset(&ours.sa_mask);
        ours.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(signal, &ours, nullptr);
    }
}

} // namespace

int note_temporary(const char *path) {
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX)
        return -1;
    install_handlers();
    for (int i = 0; i < kNotes; i++) {
        int expected = kFree;
        if (!notes[i].state.compare_exchange_strong(expected, kWriting))
            continue;
        std::memcpy(notes[i].path, path, length + 1);
        notes[i].state.store(kNamed, std::memory_order_release);
        return i;
    }
    return -1;
}

void forget_temporary(int note) {
    if (note >= 0)
        notes[note].state.store(kFree, std::memory_order_release);
}

void remove_temporaries() {
    for (Note &note : notes) {
        int expected = kNamed;
        if (note.state.compare_exchange_strong(expected, kWriting)) {
            unlink(note.path);
            note.state.store(kFree, std::memory_order_release);
        }
    }
}
