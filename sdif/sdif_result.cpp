// The message text of every reader result code.
#include "sdif_result.h"

namespace {

// Characters rather than pointers, so that the table holds no address to
// relocate and stays in read-only memory. The empty entry has no text.
constexpr char kMessages[SDIF_ResultCount][72] = {
    "Everything's cool",
    "This program should display strerror(errno) instead of this string",
    "Bad SDIF header",
    "Frame header's size is too low for time tag and stream ID",
    "fseek() failed while skipping over data",
    "Unknown matrix data type encountered in SDIF_WriteFrame().",
    "",
    "End of data",
    "Bad SDIF matrix header",
    "Obsolete SDIF file from an old version of SDIF",
    "Obsolete version of the standard SDIF frame and matrix types",
    "I/O error: couldn't write",
    "I/O error: couldn't read",
    "Out of memory",
    "Frame has two matrices with the same MatrixType",
};

} // namespace

const char *SDIF_ErrorText(SdifResult code) {
    if (code < 0 || code >= SDIF_ResultCount || kMessages[code][0] == '\0')
        return nullptr;
    return kMessages[code];
}
