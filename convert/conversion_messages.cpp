// The texts of the converter's messages.
#include "conversion_messages.h"

#include <cstdio>
#include <iterator>

#include "messages.h"

namespace trackmill {

// Turns a message code and its arguments into text, through a table indexed by the code's numeric
// value. message_text looks up the format, conversions_of reduces it to its type letters, and
// those letters pick the snprintf call whose argument types match. The assertion ties the table's
// length to the last code, so Written must stay last; it checks the count, not the order, which
// must follow the enumeration.
static_assert(std::size(TRACKMILL_MESSAGES) == static_cast<std::size_t>(MessageCode::Written) + 1);

const MessageText &message_form(MessageCode code) {
    return *TRACKMILL_MESSAGES[static_cast<std::size_t>(code)];
}

bool to_standard_error(MessageCode code) {
    return message_form(code).toStderr;
}

bool ends_run(MessageCode code) {
    return to_standard_error(code) && code != MessageCode::MultipleStreams;
}

namespace {

// The kinds of the format's conversions, in order: 'd', 'f' or 's'.
void conversions_of(const char *format, char kinds[3]) {
    int n = 0;
    for (const char *c = format; *c != '\0' && n < 2; ++c) {
        if (*c != '%')
            continue;
        // Steps over width and precision to the type letter, so a format with "%.2f" and then "%d"
        // yields "fd".
        while (*++c == '.' || (*c >= '0' && *c <= '9')) {
        }
        kinds[n++] = *c;
    }
    kinds[n] = '\0';
}

template <typename... Args> void formatted(std::string *text, const char *format, Args... args) {
    // The first call only measures. The second may write size + 1 characters, because its
    // terminator lands on the string's own.
    const int size = std::snprintf(nullptr, 0, format, args...);
    text->resize(static_cast<std::size_t>(size));
    std::snprintf(text->data(), text->size() + 1, format, args...);
}

} // namespace

void message_text(const Message &message, std::string *text) {
    const char *format = message_form(message.code).format;
    char kinds[3];
    conversions_of(format, kinds);
    // The numbers travel as floating point, while %d must be given an int.
    const auto whole = [&](int i) { return static_cast<int>(message.numbers[i]); };
    const std::string k = kinds;
    if (k.empty())
        text->assign(format);
    else if (k == "d")
        formatted(text, format, whole(0));
    else if (k == "f")
        formatted(text, format, message.numbers[0]);
    else if (k == "s")
        formatted(text, format, message.names[0]);
    else if (k == "ss")
        formatted(text, format, message.names[0], message.names[1]);
    else if (k == "fd")
        formatted(text, format, message.numbers[0], whole(1));
    else if (k == "dd")
        formatted(text, format, whole(0), whole(1));
    else // "ds"
        formatted(text, format, whole(0), message.names[0]);
}

std::string message_text(const Message &message) {
    std::string text;
    message_text(message, &text);
    return text;
}

} // namespace trackmill
