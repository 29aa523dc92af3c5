// Symbol visibility of the extension-data library.
//
// The library is built with hidden visibility by default; only declarations
// marked MERIDEL_API form its binary interface. Consumers see the same macro
// expand to nothing special (or to an import declaration on Windows).
#pragma once

// MERIDEL_LOCAL keeps a member of an exported class out of the binary
// interface: private helpers that no user, and no derived class, ever calls.
#if defined(_WIN32)
#define MERIDEL_LOCAL
#else
#define MERIDEL_LOCAL __attribute__((visibility("hidden")))
#endif

// MERIDEL_INLINE_API keeps an inline member of an exported class in the
// binary interface, although the library hides inline members by default, so
// that the exported list does not depend on what the compiler inlines. (On
// Windows a class-wide export covers inline members anyway.)
#if defined(_WIN32)
#define MERIDEL_INLINE_API
#else
#define MERIDEL_INLINE_API __attribute__((visibility("default")))
#endif

#if defined(_WIN32)
#if defined(MERIDEL_EXTENSION_DATA_BUILD)
#define MERIDEL_API __declspec(dllexport)
#else
#define MERIDEL_API __declspec(dllimport)
#endif
#else
#define MERIDEL_API __attribute__((visibility("default")))
#endif
