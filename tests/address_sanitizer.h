// Whether the tests run under AddressSanitizer, whose shadow memory takes
// more address space than a test's limit on it leaves.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TRACKMILL_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRACKMILL_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef TRACKMILL_UNDER_ADDRESS_SANITIZER
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

inline constexpr const char *kNoRoomForTheSanitizer =
    "the address sanitizer needs more address space than the limit leaves";
