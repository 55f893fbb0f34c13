// The named temporary files of the process, removed when a signal ends it
// (SIGINT, SIGTERM, SIGHUP) or when a program gives up on its run: the one
// state the programs keep for the whole process, since a signal handler
// finds nothing else. An output's temporary file has no name where the file
// system allows; where it does not (network file systems), it is noted here.
#pragma once

#include <signal.h>

// The signals that end a program from a terminal or a session, which
// remove the files noted here.
inline constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// ENDING_SIGNALS as a set.
inline sigset_t ending_signals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : ENDING_SIGNALS)
        sigaddset(&ending, signal);
    return ending;
}

// Notes path as a temporary file to remove, and installs the handlers of
// the ending signals where they are not ignored or handled otherwise.
// Returns the note's number, or -1 when no note could be kept (every place
// taken, or a path too long).
int note_temporary(const char *path);

// Forgets note (from note_temporary; -1 is none): its file was renamed or
// removed.
void forget_temporary(int note);

// Removes every file noted, and forgets them. Safe in a signal handler.
void remove_temporaries();
