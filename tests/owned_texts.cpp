/*
 * Decides whether a captured stream consists wholly of trackmill's own messages. Each message
 * format becomes a regular expression, sorted by the stream it belongs to, and the text is then
 * consumed from the front, one whole message at a time. The first stretch that no pattern matches
 * ends the check and is handed back with all that follows it.
 */
#include "owned_texts.h"

#include <regex>
#include <vector>

#include "messages.h"

namespace owned_texts {

namespace {

const char *kNumber = R"((-?[0-9]+(\.[0-9]+)?|-?nan|-?inf))";

std::string escape(const std::string &text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// A message as a pattern: %d, %.2f and %.4f stand for numbers, %s for a file
// name of the tests (in.sdif, out.kvb, a regression input) or a reader text.
std::regex message(const std::string &text) {
    // Escaping comes first, which is why the placeholders below are spelled with a backslash:
    // "%.2f" has become "%\.2f". The loops end because no replacement contains a placeholder.
    std::string pattern = escape(text);
    for (const std::string placeholder : {"%d", "%\\.2f", "%\\.4f"}) {
        for (auto at = pattern.find(placeholder); at != std::string::npos;
             at = pattern.find(placeholder))
            pattern.replace(at, placeholder.size(), kNumber);
    }
    for (auto at = pattern.find("%s"); at != std::string::npos; at = pattern.find("%s"))
        pattern.replace(at, 2, R"([^\n]+)");
    return std::regex(pattern);
}

const std::vector<std::regex> &messages(bool onStdout) {
    static const auto build = [](bool toStderr) {
        std::vector<std::regex> list;
        for (const MessageText *text : trackmill::TRACKMILL_MESSAGES) {
            if (text->toStderr == toStderr)
                list.push_back(message(text->format));
        }
        return list;
    };
    // Built once, on the first call, and shared by later ones.
    static const std::vector<std::regex> out = build(false), err = build(true);
    return onStdout ? out : err;
}

} // namespace

bool only_owned(const std::string &text, bool onStdout, std::string *rest) {
    auto at = text.begin();
    while (at != text.end()) {
        bool matched = false;
        for (const std::regex &pattern : messages(onStdout)) {
            std::smatch match;
            // match_continuous ties the match to the current position, so foreign text can't be
            // skipped; an empty match is refused because it would never advance.
            if (std::regex_search(at, text.end(), match, pattern,
                                  std::regex_constants::match_continuous) &&
                match.length(0) > 0) {
                at += match.length(0);
                matched = true;
                break;
            }
        }
        // rest is set only on failure; empty text succeeds at once.
        if (!matched) {
            *rest = std::string(at, text.end());
            return false;
        }
    }
    return true;
}

} // namespace owned_texts
