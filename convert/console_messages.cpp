// trackmill's printer.
#include "console_messages.h"

#include <cstdio>

namespace trackmill {

// Formats a message into the printer's reused buffer and delivers it once: dropped if the
// console's shown filter refuses its form, logged if logs accepts it, otherwise written to
// standard output or standard error.
void print_message(ConsolePrinter *printer, const Message &message) {
    const Console &console = *printer->console;
    const MessageText &form = message_form(message.code);
    if (console.shown != nullptr && !console.shown(form))
        return;
    message_text(message, &printer->text);
    if (logs(console, form)) {
        log_message(console.log, form, printer->text);
        return;
    }
    std::fwrite(printer->text.data(), 1, printer->text.size(),
                form.toStderr ? console.err : console.out);
}

MessageSink printer_sink(ConsolePrinter *printer) {
    // The printer travels as the context pointer, so it must outlive the sink.
    return {[](void *context, const Message &message) {
                print_message(static_cast<ConsolePrinter *>(context), message);
            },
            printer};
}

} // namespace trackmill
