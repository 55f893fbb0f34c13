// The message text of every reader result code.
#include "sdif_result.h"

namespace {

const char *const kMessages[SDIF_ResultCount] = {
    "Everything's cool",
    "This program should display strerror(errno) instead of this string",
    "Bad SDIF header",
    "Frame header's size is too low for time tag and stream ID",
    "fseek() failed while skipping over data",
    "Unknown matrix data type encountered in SDIF_WriteFrame().",
    nullptr,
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
    if (code < 0 || code >= SDIF_ResultCount)
        return nullptr;
    return kMessages[code];
}
