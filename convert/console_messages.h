// trackmill's printer: its messages on a console's streams, or in its log.
#pragma once

#include <string>

#include "console.h"
#include "conversion_messages.h"

namespace trackmill {

struct ConsolePrinter {
    const Console *console;
    std::string text; // the last message's, kept for the next
};

// Prints message on its stream of the printer's console, or logs it there.
void print_message(ConsolePrinter *printer, const Message &message);

// A sink that prints through printer.
MessageSink printer_sink(ConsolePrinter *printer);

} // namespace trackmill
