// A fixed text of a program: a printf format and the stream it goes to.
#pragma once

struct MessageText {
    const char *format;
    bool toStderr;
};
