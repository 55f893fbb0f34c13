// What the converter has to say, as data (include/trackmill/convert.h),
// and the texts of its codes.
#pragma once

#include "message_text.h"
#include "trackmill/convert.h"

namespace trackmill {

// The text of code, and the stream it goes to.
const MessageText &message_form(MessageCode code);

} // namespace trackmill
