// Which sanitizer a test is built under. GCC names it with __SANITIZE_*__;
// clang only answers __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QX_UNDER_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define QX_UNDER_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_UNDER_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define QX_UNDER_TSAN 1
#endif
#endif
