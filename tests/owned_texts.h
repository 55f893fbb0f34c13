// Whether what a run printed consists of trackmill's own messages alone.
#pragma once

#include <string>

namespace owned_texts {

// True when text is a sequence of messages that trackmill prints on standard
// output (onStdout true) or standard error, with any numbers in their places;
// else false, with *rest set to what follows the last message recognised.
bool only_owned(const std::string &text, bool onStdout, std::string *rest);

} // namespace owned_texts
