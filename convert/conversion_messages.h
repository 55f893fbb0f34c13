// What the converter has to say, as data (include/trackmill/convert.h),
// and the texts of its codes.
#pragma once

#include "message_text.h"
#include "trackmill/convert.h"

namespace trackmill {

// The text of code, and the stream it goes to.
const MessageText &message_form(MessageCode code);

// Whether the message of code ends trackmill's run: an error, or the
// notice that there is nothing to convert. They are its messages on
// standard error but for the warning of more streams, after which it goes
// on.
bool ends_run(MessageCode code);

} // namespace trackmill
