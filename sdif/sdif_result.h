// Result codes of the SDIF reader.
//
// Every reader operation returns one of these codes; the reader itself never
// prints. SDIF_ErrorText maps each code to its fixed message text.
#pragma once

using SdifResult = int;

inline constexpr SdifResult SDIF_Ok = 0;
inline constexpr SdifResult SDIF_SeeErrno = 1;             // open or close of the file failed
inline constexpr SdifResult SDIF_BadHeader = 2;            // global header malformed
inline constexpr SdifResult SDIF_FrameTooSmall = 3;        // frame size below 16
inline constexpr SdifResult SDIF_SkipFailed = 4;           // relative seek failed
inline constexpr SdifResult SDIF_BadDataType = 5;          // vocabulary only: never returned
inline constexpr SdifResult SDIF_PlatformUnsupported = 6;  // host unfit for the reader
inline constexpr SdifResult SDIF_EndOfData = 7;            // no further frame header
inline constexpr SdifResult SDIF_BadMatrixHeader = 8;      // vocabulary only: never returned
inline constexpr SdifResult SDIF_ObsoleteFile = 9;         // specVersion is not 3
inline constexpr SdifResult SDIF_ObsoleteTypes = 10;       // typesVersion below 1
inline constexpr SdifResult SDIF_WriteFailed = 11;         // vocabulary only: never returned
inline constexpr SdifResult SDIF_ReadFailed = 12;          // short read, end of file or error
inline constexpr SdifResult SDIF_OutOfMemory = 13;         // vocabulary only: never returned
inline constexpr SdifResult SDIF_DuplicateMatrixType = 14; // vocabulary only: never returned

inline constexpr int SDIF_ResultCount = 15;

// Returns the constant message text of code, or null for SDIF_PlatformUnsupported,
// whose entry is empty, and for any code outside 0 to 14.
const char *SDIF_ErrorText(SdifResult code);

// SDIF_ErrorText for a message: the empty entry, and any code without a
// text, as an empty string instead of null.
inline const char *SDIF_PrintableErrorText(SdifResult code) {
    const char *text = SDIF_ErrorText(code);
    return text != nullptr ? text : "";
}
