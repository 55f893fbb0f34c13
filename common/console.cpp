// The message log.
#include "console.h"

#include <cerrno>
#include <cstring>

// A message is known by the address of its MessageText, not by its words, so two with the same
// format count apart, and each must outlive the log, which keeps only pointers. The count grows
// even when the text is dropped: 10,002 calls with one message leave 10,000 texts and a count of
// 10,002.
void log_message(MessageLog *log, const MessageText &message, std::string text) {
    if (log->messages.size() < MESSAGE_LOG_LIMIT) {
        LoggedMessage &logged = log->messages.emplace_back();
        logged.message = &message;
        logged.text = std::move(text);
    }
    for (auto &[kind, count] : log->counts) {
        if (kind == &message) {
            count++;
            return;
        }
    }
    log->counts.push_back({&message, 1});
}

std::int64_t count_of(const MessageLog &log, const MessageText &message) {
    for (const auto &[kind, count] : log.counts) {
        if (kind == &message)
            return count;
    }
    return 0;
}

int checked_stdout(int status, const Console &console, const MessageText &failed) {
    // After a write that failed before, errno still holds its reason (the
    // callers keep it so); the flush may fail again and tell anew.
    const bool failedBefore = std::ferror(stdout) != 0;
    const int reasonBefore = failedBefore ? errno : 0;
    std::clearerr(stdout);
    // Cleared so that a value left by an earlier, unrelated call is not taken for the flush's
    // reason.
    errno = 0;
    if (std::fflush(stdout) == 0 && !failedBefore)
        return status;
    const int reason = errno != 0 ? errno : reasonBefore;
    say(console, failed, reason != 0 ? std::strerror(reason) : "short write");
    return 1;
}

void say_kept(const Console &console, const LoggedMessage &kept) {
    if (kept.message == nullptr)
        return;
    if (console.shown != nullptr && !console.shown(*kept.message))
        return;
    if (logs(console, *kept.message)) {
        log_message(console.log, *kept.message, kept.text);
        return;
    }
    // The text is already formatted, so it must not pass through printf again: a % from a file
    // name would be read as a conversion.
    std::fputs(kept.text.c_str(), kept.message->toStderr ? console.err : console.out);
}
